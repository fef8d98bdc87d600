// The keyboard: the Tab order of the window, the focus after the cards are rebuilt, and Return
// from one point field to the next.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>
#include <vector>

#include "gui/app.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/scrolled_frame.h"

namespace notagrille::gui {

void NotagrilleApp::move_to_points_field(int exercise, int question, int step) {
    if (step == 0)
        return;
    int e = exercise;
    int q = question + step;
    while (e >= 0 && e < int(cards.size())) {
        const int rows = _built_card(e)->question_rows();
        if (q >= rows && step > 0) {
            ++e;
            q = 0;
        } else if (q < 0) {
            --e;
            q = e >= 0 ? _built_card(e)->question_rows() - 1 : 0;
        } else {
            QWidget* field = cards[size_t(e)]->control({CardControl::question_points, q});
            // As the Tab key would: the field's text is selected, ready to be typed over.
            field->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            exercise_area->show_whole(field);
            return;
        }
    }
}

std::optional<CardFocus> NotagrilleApp::_card_focus() const {
    QWidget* focused = root->focusWidget();
    if (!focused)
        return std::nullopt;
    for (const ExerciseCard* card : cards) {
        if (!_is_descendant(focused, card))
            continue;
        if (const std::optional<CardPlace> place = card->place_of(focused))
            return CardFocus{card->index(), *place};
    }
    return std::nullopt;
}

void NotagrilleApp::_focus_card_control(CardFocus target) {
    if (cards.empty()) {
        add_exercise_button->setFocus(Qt::OtherFocusReason);
        return;
    }
    ExerciseCard* card = _built_card(std::clamp(target.exercise, 0, int(cards.size()) - 1));
    QWidget* control = card->control(target.place);
    if (!control)  // a folded card has no rows
        control = card->toggle_button;
    // "Monter" on the card now first (or "Descendre" on the last) is disabled: its other move.
    if (!control->isEnabled() && (target.place.control == CardControl::move_up ||
                                  target.place.control == CardControl::move_down)) {
        control =
            card->control({target.place.control == CardControl::move_up ? CardControl::move_down
                                                                        : CardControl::move_up});
    }
    if (!control || !control->isEnabled())
        control = card->name_entry;
    // Not a Tab: the text of the control is not selected.
    control->setFocus(Qt::OtherFocusReason);
    if (exercise_area)
        exercise_area->show_whole(control);
}

void NotagrilleApp::_order_tab_chain() {
    // Each card moves in the chain as one block, its controls in the order they were built, which
    // is the screen's. Qt moves a block for a compound control (one whose focus goes to a child),
    // which a card becomes for the time being; moving its controls one by one would walk past
    // the labels and frames left behind by every card before, for each control.
    for (ExerciseCard* card : cards) {
        card->setFocusPolicy(Qt::TabFocus);
        card->setFocusProxy(card->name_entry);
    }
    std::vector<QWidget*> chain = {undo_button,
                                   redo_button,
                                   new_button,
                                   open_button,
                                   save_button,
                                   save_as_button,
                                   several_classes_button,
                                   title_entry,
                                   palette_combo,
                                   mark_check,
                                   mark_out_of_spin,
                                   mark_step_combo,
                                   skip_unmarked_check,
                                   statistics_check,
                                   competences_button,
                                   exercise_count_spin,
                                   apply_exercise_count_button,
                                   add_exercise_button,
                                   collapse_all_button,
                                   expand_all_button};
    chain.insert(chain.end(), cards.begin(), cards.end());
    // The notebook, likewise, moves with everything inside its tabs.
    chain.insert(chain.end(), {notebook, export_format_combo, export_button, error_button});
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    for (ExerciseCard* card : cards) {
        card->setFocusProxy(nullptr);
        card->setFocusPolicy(Qt::NoFocus);
    }
}

}  // namespace notagrille::gui
