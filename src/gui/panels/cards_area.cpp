// The cards area: its toolbar and scrolled stack, how it follows the document, each card's
// requests (an edit or a button, by the exercise's index) and the keyboard across the cards.

#include "gui/panels/cards_area.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "core/document/project_document.h"
#include "core/model/models.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/panels/panel_widgets.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui/widget_tree.h"
#include "gui/wrap_layout.h"

namespace notagrille::gui {

CardsArea::CardsArea(ProjectDocument& document, Dialogs& dialogs, QWidget* parent)
    : QFrame(parent), document_(document), dialogs_(dialogs) {
    setObjectName(QStringLiteral("cards_area"));
    build();
    listen_to_document();
}

void CardsArea::build() {
    set_style(this, QStringLiteral("App.TFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_toolbar());
    layout->addSpacing(6);

    scroll_area_ = new ScrolledFrame;
    scroll_area_->setObjectName(QStringLiteral("exercise_area"));
    scroll_area_->setAccessibleName(QStringLiteral("Exercices"));
    // A short window scrolls as a whole rather than squeeze the cards out of sight: the area
    // keeps room for a card's heading and its first rows.
    scroll_area_->setMinimumHeight(scroll_area_->fontMetrics().height() * 14);
    layout->addWidget(scroll_area_, 1);
}

// The count and the card commands on one line when the pane is wide enough, each group whole on
// a line of its own when it is not.
QWidget* CardsArea::build_toolbar() {
    auto* exercise_bar = make_frame(QStringLiteral("App.TFrame"));
    auto* bar_rows = new WrapLayout(exercise_bar);
    bar_rows->setContentsMargins(0, 0, 0, 0);
    bar_rows->setSpacing(6);
    auto* count_group = new QHBoxLayout;
    count_group->setContentsMargins(0, 0, 4, 0);
    count_group->setSpacing(0);
    auto* count_caption =
        make_label(QStringLiteral("&Nombre d'exercices :"), QStringLiteral("Muted.TLabel"));
    count_group->addWidget(count_caption);
    exercise_count_spin_ = new FreeSpinBox(1, MAX_EXERCISES, 1, 0);
    exercise_count_spin_->setObjectName(QStringLiteral("exercise_count_spin"));
    set_style(exercise_count_spin_, QStringLiteral("TSpinbox"));
    exercise_count_spin_->setAccessibleName(QStringLiteral("Nombre d'exercices"));
    exercise_count_spin_->set_text_value(QStringLiteral("4"));
    exercise_count_spin_->set_width_chars(5);
    count_caption->setBuddy(exercise_count_spin_);
    connect(exercise_count_spin_, &FreeSpinBox::stepped, this, [this] { apply_exercise_count(); });
    connect(exercise_count_spin_, &FreeSpinBox::returnPressed, this,
            [this] { apply_exercise_count(); });
    count_group->addLayout(padded(exercise_count_spin_, 6, 0, 5, 0));
    apply_count_button_ =
        make_command_button(QStringLiteral("Appliquer"), QStringLiteral("Tool.TButton"),
                            QStringLiteral("Appliquer le nombre d'exercices"));
    apply_count_button_->setObjectName(QStringLiteral("apply_exercise_count_button"));
    count_group->addWidget(apply_count_button_);
    bar_rows->add_group(count_group);
    auto* card_commands = new QHBoxLayout;
    card_commands->setContentsMargins(0, 0, 0, 0);
    card_commands->setSpacing(0);
    add_button_ = make_command_button(QStringLiteral("＋  Ajouter un exercice"),
                                      QStringLiteral("Primary.TButton"),
                                      QStringLiteral("Ajouter un exercice"));
    add_button_->setObjectName(QStringLiteral("add_exercise_button"));
    card_commands->addWidget(add_button_);
    collapse_all_button_ =
        make_command_button(QStringLiteral("Tout replier"), QStringLiteral("Tool.TButton"));
    collapse_all_button_->setObjectName(QStringLiteral("collapse_all_button"));
    card_commands->addLayout(padded(collapse_all_button_, 8, 0, 0, 0));
    expand_all_button_ =
        make_command_button(QStringLiteral("Tout déplier"), QStringLiteral("Tool.TButton"));
    expand_all_button_->setObjectName(QStringLiteral("expand_all_button"));
    card_commands->addLayout(padded(expand_all_button_, 6, 0, 0, 0));
    bar_rows->add_group(card_commands);
    return exercise_bar;
}

void CardsArea::listen_to_document() {
    document_.add_listener({
        .exercise_inserted = [this](int index) { card_inserted(index); },
        .exercise_removed = [this](int index) { card_removed(index); },
        .exercise_moved = [this](int from, int to) { card_moved(from, to); },
        .exercise_changed = [this](int index) { card_changed(index); },
        .exercises_changed = [this](const std::vector<int>& indices) { cards_changed(indices); },
        .question_changed =
            [this](int exercise, int question, QuestionField field) {
                question_changed(exercise, question, field);
            },
        .competences_changed =
            [this] {
                // A tag that had the focus may go with its competence, while the editor or the
                // window has it: the focus stays in the tag's row rather than going back to the
                // window's first control.
                const std::optional<CardFocus> focused = card_focus();
                const QPointer<QWidget> tag = window()->focusWidget();
                for (ExerciseCard* card : cards_)
                    card->show_tags();
                if (focused && focused->place.control == CardControl::question_tag &&
                    (!tag || !tag->isVisible()))
                    focus_card_control(*focused);
            },
        .question_competences_changed =
            [this](int exercise, int question) {
                if (exercise >= 0 && size_t(exercise) < cards_.size())
                    cards_[size_t(exercise)]->show_question_tags(question);
            },
    });
}

ExerciseCard* CardsArea::new_card(QWidget* parent, int index, bool build_now) {
    auto* card = new ExerciseCard(
        parent, [this]() -> const Project& { return project(); }, index, build_now);
    connect(card, &ExerciseCard::moveRequested, this, &CardsArea::move_exercise);
    connect(card, &ExerciseCard::duplicateRequested, this, &CardsArea::duplicate_exercise);
    connect(card, &ExerciseCard::deleteRequested, this, &CardsArea::delete_exercise);
    connect(card, &ExerciseCard::collapseToggled, this, &CardsArea::toggle_collapsed);
    connect(card, &ExerciseCard::questionAddRequested, this, &CardsArea::add_question);
    connect(card, &ExerciseCard::questionCountApplied, this, [this, card](int exercise) {
        apply_question_count(exercise, card->question_count_spin);
    });
    connect(card, &ExerciseCard::splitRequested, this, &CardsArea::split_question);
    connect(card, &ExerciseCard::questionRemoveRequested, this, &CardsArea::delete_question);
    connect(card, &ExerciseCard::pointsReturnPressed, this, &CardsArea::move_to_points_field);
    connect(card, &ExerciseCard::nameEdited, this, [this](int exercise, const QString& name) {
        document_.set_exercise_name(exercise, name.toStdString());
    });
    connect(card, &ExerciseCard::labelEdited, this,
            [this](int exercise, int question, const QString& text) {
                document_.set_question_label(exercise, question, text.toStdString());
            });
    connect(card, &ExerciseCard::tagToggled, this,
            [this, card](int exercise, int question, const QString& code, bool on) {
                if (!run_command([&] {
                        document_.set_question_competence(exercise, question, code.toStdString(),
                                                          on);
                    }))
                    card->show_question_tags(question);  // the button shows the tags kept
            });
    connect(card, &ExerciseCard::pointsEdited, this,
            [this](int exercise, int question, const QString& text) {
                document_.set_question_points(exercise, question, text.toStdString());
            });
    return card;
}

// The row's message follows the field edited last.
void CardsArea::question_changed(int exercise, int question, QuestionField field) {
    if (exercise < 0 || size_t(exercise) >= cards_.size())
        return;
    ExerciseCard* card = cards_[size_t(exercise)];
    const bool label = field == QuestionField::label;
    const std::string key =
        label ? question_label_key(exercise, question) : question_points_key(exercise, question);
    card->show_field_message(
        {label ? CardControl::question_label : CardControl::question_points, question},
        QString::fromStdString(document_.field_error(key)));
    card->update_total();
}

void CardsArea::toggle_collapsed(int index) {
    if (index < 0 || size_t(index) >= project().exercises.size())
        return;
    const size_t errors = document_.field_errors().size();
    document_.set_collapsed(index, !project().exercises[size_t(index)].collapsed);
    focus_card_control(CardFocus{index, {CardControl::toggle}});
    if (document_.field_errors().size() != errors) {
        // The field errors of the rows went with them: the status line and the export buttons
        // follow at once, with no edit to record.
        emit field_errors_dropped();
    }
}

void CardsArea::move_to_points_field(int exercise, int question, int step) {
    if (step == 0)
        return;
    int e = exercise;
    int q = question + step;
    while (e >= 0 && e < int(cards_.size())) {
        const int rows = built_card(e)->question_rows();
        if (q >= rows && step > 0) {
            ++e;
            q = 0;
        } else if (q < 0) {
            --e;
            q = e >= 0 ? built_card(e)->question_rows() - 1 : 0;
        } else {
            QWidget* field = cards_[size_t(e)]->control({CardControl::question_points, q});
            // As the Tab key would: the field's text is selected, ready to be typed over.
            field->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            scroll_area_->show_whole(field);
            return;
        }
    }
}

std::optional<CardFocus> CardsArea::card_focus() const {
    QWidget* focused = window()->focusWidget();
    if (!focused)
        return std::nullopt;
    for (const ExerciseCard* card : cards_) {
        if (!_is_descendant(focused, card))
            continue;
        if (const std::optional<CardPlace> place = card->place_of(focused))
            return CardFocus{card->index(), *place};
    }
    return std::nullopt;
}

void CardsArea::focus_card_control(CardFocus target) {
    if (cards_.empty()) {
        add_button_->setFocus(Qt::OtherFocusReason);
        return;
    }
    ExerciseCard* card = built_card(std::clamp(target.exercise, 0, int(cards_.size()) - 1));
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
    if (scroll_area_)
        scroll_area_->show_whole(control);
}

void CardsArea::chain_tabs(const std::vector<QWidget*>& before,
                           const std::vector<QWidget*>& after) {
    // Each card moves in the chain as one block, its controls in the order they were built, which
    // is the screen's. Qt moves a block for a compound control (one whose focus goes to a child),
    // which a card becomes for the time being; moving its controls one by one would walk past
    // the labels and frames left behind by every card before, for each control.
    for (ExerciseCard* card : cards_) {
        card->setFocusPolicy(Qt::TabFocus);
        card->setFocusProxy(card->name_entry);
    }
    std::vector<QWidget*> chain = before;
    chain.insert(chain.end(), {exercise_count_spin_, apply_count_button_, add_button_,
                               collapse_all_button_, expand_all_button_});
    chain.insert(chain.end(), cards_.begin(), cards_.end());
    chain.insert(chain.end(), after.begin(), after.end());
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    for (ExerciseCard* card : cards_) {
        card->setFocusProxy(nullptr);
        card->setFocusPolicy(Qt::NoFocus);
    }
}

}  // namespace notagrille::gui
