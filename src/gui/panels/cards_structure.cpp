// The structure commands (exercises and questions added, removed, moved, counted, split): the
// teacher's confirmations and the focus around the document's own commands, and the cards shown
// again as a whole.

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/document/project_document.h"
#include "core/storage/storage.h"
#include "gui/dialogs.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/panels/cards_area.h"
#include "gui/scrolled_frame.h"
#include "gui/widget_tree.h"

namespace notagrille::gui {

namespace {

QString text_of(const std::exception& refusal) {
    return QString::fromStdString(refusal.what());
}

}  // namespace

bool CardsArea::run_command(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const EditRefused& refusal) {
        dialogs_.warning(window(), QString::fromStdString(refusal.title), text_of(refusal));
        return false;
    }
}

void CardsArea::rebuild_exercises(std::optional<CardFocus> focus) {
    document_.renumber_without_edit();
    const bool had_errors = document_.clear_field_errors("question-");
    cards_follow(
        [&] {
            if (scroll_area_)
                reshape_cards(scroll_area_->content());
        },
        0, 0);
    if (focus && scroll_area_)
        focus_card_control(*focus);
    if (had_errors) {
        // The field errors of the rows went with them: the status line and the export buttons
        // follow at once, with no edit to record.
        emit field_errors_dropped();
    }
}

// The cards change where they are; what the view shows and the focus stay where they were.
void CardsArea::cards_follow(const std::function<void()>& change, int first, int last) {
    std::vector<int> shown;
    for (int index = std::max(first, 0); index < last; ++index)
        shown.push_back(index);
    cards_follow(change, shown);
}

void CardsArea::cards_follow(const std::function<void()>& change,
                             const std::vector<int>& shown_again) {
    const std::optional<CardFocus> focused = card_focus();
    const ExerciseCard* focused_card = focused ? cards_[size_t(focused->exercise)] : nullptr;
    const QPointer<QWidget> focus_widget = window()->focusWidget();
    const QPoint scrolled = scroll_area_ ? QPoint(scroll_area_->horizontalScrollBar()->value(),
                                                  scroll_area_->verticalScrollBar()->value())
                                         : QPoint();
    // Nothing paints before the event loop runs again: no need to suspend the area's updates,
    // which would walk every widget in it twice.
    change();
    // While several exercises come or go, the project is already as they leave it.
    const int shown = std::min(int(cards_.size()), int(project().exercises.size()));
    for (int index : shown_again) {
        if (index >= 0 && index < shown)
            cards_[size_t(index)]->show_exercise(index);
    }
    if (exercise_count_spin_)
        exercise_count_spin_->set_text_value(QString::number(project().exercises.size()));
    if (!scroll_area_)
        return;
    emit tab_order_changed();
    // The cards take their new places now, so that the view stays where it was.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll_area_->horizontalScrollBar()->setValue(scrolled.x());
    scroll_area_->verticalScrollBar()->setValue(scrolled.y());
    // A focus that was in a card stays on its control while that control is still there, in a
    // card still at that place; otherwise it goes to the same control of the card now in that
    // place.
    const bool focus_stays = focus_widget && window()->focusWidget() == focus_widget && focused &&
                             size_t(focused->exercise) < cards_.size() &&
                             cards_[size_t(focused->exercise)] == focused_card;
    if (focused && !focus_stays)
        focus_card_control(*focused);
}

void CardsArea::add_exercise() {
    if (!run_command([this] { document_.add_exercise(); }))
        return;
    // The new card's name, ready to be typed, as a new question's label is.
    focus_card_control(CardFocus{int(project().exercises.size()) - 1, {CardControl::name}});
}

namespace {

void show_count(FreeSpinBox* field, int count) {
    if (field)
        field->set_text_value(QString::number(count));
}

}  // namespace

std::optional<int> CardsArea::confirmed_count(FreeSpinBox* field, int current,
                                              const std::function<int(const std::string&)>& parse,
                                              const QString& title, const QString& question) {
    const QString text = field ? field->text_value() : QString();
    int requested = current;
    if (!run_command([&] { requested = parse(text.toStdString()); })) {
        show_count(field, current);
        return std::nullopt;
    }
    if (requested < current &&
        !dialogs_.ask_yes_no(window(), title, question.arg(current - requested))) {
        show_count(field, current);
        return std::nullopt;
    }
    return requested;
}

void CardsArea::apply_exercise_count() {
    const int current = int(project().exercises.size());
    const std::optional<int> requested = confirmed_count(
        exercise_count_spin_, current,
        [this](const std::string& text) { return document_.exercise_count_from_text(text); },
        QStringLiteral("Réduire le nombre d'exercices"),
        QStringLiteral(
            "Les %1 dernier(s) exercice(s) et leurs questions seront supprimés. Continuer ?"));
    if (!requested || *requested == current)
        return;
    if (!run_command([&] { document_.set_exercise_count(*requested); }))
        show_count(exercise_count_spin_, current);
}

void CardsArea::delete_exercise(int index) {
    if (index < 0 || size_t(index) >= project().exercises.size())
        return;
    const std::string& name = project().exercises[size_t(index)].name;
    const QString shown = name.empty() ? QStringLiteral("Exercice") : QString::fromStdString(name);
    if (!dialogs_.ask_yes_no(
            window(), QStringLiteral("Supprimer l'exercice"),
            QStringLiteral("Supprimer « %1 » et toutes ses questions ?").arg(shown))) {
        return;
    }
    document_.delete_exercise(index);
    // The card that takes its place, or the one before when it was the last.
    focus_card_control(CardFocus{index, {CardControl::delete_exercise}});
}

void CardsArea::duplicate_exercise(int index) {
    if (index < 0 || size_t(index) >= project().exercises.size())
        return;
    if (run_command([&] { document_.duplicate_exercise(index); }))
        focus_card_control(CardFocus{index, {CardControl::duplicate}});
}

void CardsArea::move_exercise(int index, int offset) {
    const int destination = index + offset;
    const int count = int(project().exercises.size());
    if (index < 0 || index >= count || destination < 0 || destination >= count)
        return;
    document_.move_exercise(index, offset);
    // The moved card's same button, ready to move it further.
    focus_card_control(
        CardFocus{destination, {offset < 0 ? CardControl::move_up : CardControl::move_down}});
}

void CardsArea::set_all_collapsed(bool collapsed) {
    const size_t errors = document_.field_errors().size();
    document_.set_all_collapsed(collapsed);
    if (document_.field_errors().size() != errors)
        emit field_errors_dropped();  // as for one card
}

void CardsArea::add_question(int exercise_index) {
    if (exercise_index < 0 || size_t(exercise_index) >= project().exercises.size())
        return;
    if (!run_command([&] { document_.add_question(exercise_index); }))
        return;
    const int rows = int(project().exercises[size_t(exercise_index)].questions.size());
    focus_card_control(CardFocus{exercise_index, {CardControl::question_label, rows - 1}});
}

void CardsArea::apply_question_count(int exercise_index, FreeSpinBox* count_field) {
    if (exercise_index < 0 || size_t(exercise_index) >= project().exercises.size())
        return;
    const int current = int(project().exercises[size_t(exercise_index)].questions.size());
    const std::optional<int> confirmed = confirmed_count(
        count_field, current,
        [this](const std::string& text) { return document_.question_count_from_text(text); },
        QStringLiteral("Réduire le nombre de questions"),
        QStringLiteral("Les %1 dernière(s) question(s) seront supprimées. Continuer ?"));
    if (!confirmed)
        return;
    const int requested = *confirmed;
    // The teacher stays on the count field or its button, whichever was used.
    const bool from_field = count_field && _is_descendant(window()->focusWidget(), count_field);
    if (!run_command([&] { document_.set_question_count(exercise_index, requested); })) {
        show_count(count_field, current);
        return;
    }
    if (requested == current)
        return;
    focus_card_control(CardFocus{
        exercise_index, {from_field ? CardControl::question_count : CardControl::apply_count}});
}

void CardsArea::delete_question(int exercise_index, int question_index) {
    if (!run_command([&] { document_.delete_question(exercise_index, question_index); }))
        return;
    // The row that now stands where the deleted one was (the last row after the last one).
    focus_card_control(CardFocus{exercise_index, {CardControl::question_remove, question_index}});
}

void CardsArea::split_question(int exercise_index, int question_index) {
    if (exercise_index < 0 || size_t(exercise_index) >= project().exercises.size() ||
        question_index < 0 ||
        size_t(question_index) >= project().exercises[size_t(exercise_index)].questions.size())
        return;
    int maximum = 0;
    if (!run_command([&] { maximum = document_.split_limit(exercise_index, question_index); }))
        return;
    const std::optional<int> count = dialogs_.ask_integer(
        window(), QStringLiteral("Sous-questions"), QStringLiteral("Nombre de sous-questions :"), 2,
        maximum, std::min(3, maximum));
    if (!count || *count < 2 || *count > maximum)
        return;
    document_.split_question(exercise_index, question_index, *count);
    // Each part carries the full points of the source: the teacher shares them out next.
    focus_card_control(CardFocus{exercise_index, {CardControl::question_points, question_index}});
}

}  // namespace notagrille::gui
