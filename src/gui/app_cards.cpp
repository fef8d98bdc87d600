// The exercise cards' requests: each card reports an edit or a button by its index, the
// document makes the edit, and the cards follow its notifications.

#include <QString>
#include <string>

#include "gui/app.h"
#include "gui/exercise_card.h"

namespace notagrille::gui {

// Builds a card and connects its signals to the window before handing it over. The card gets a
// function that returns the project, not a reference to one, so each call reads the project the
// document holds at that moment.
ExerciseCard* NotagrilleApp::_new_card(QWidget* parent, int index, bool build_now) {
    auto* card = new ExerciseCard(
        parent, [this]() -> const Project& { return project(); }, index, build_now);
    connect(card, &ExerciseCard::moveRequested, this, &NotagrilleApp::move_exercise);
    connect(card, &ExerciseCard::duplicateRequested, this, &NotagrilleApp::duplicate_exercise);
    connect(card, &ExerciseCard::deleteRequested, this, &NotagrilleApp::delete_exercise);
    connect(card, &ExerciseCard::collapseToggled, this, &NotagrilleApp::toggle_collapsed);
    connect(card, &ExerciseCard::questionAddRequested, this, &NotagrilleApp::add_question);
    // The signal carries only the exercise's index, so the card is captured to reach its own count
    // field. The connection ends with the card that sends it, so the captured pointer is not used
    // after the card is gone.
    connect(card, &ExerciseCard::questionCountApplied, this, [this, card](int exercise) {
        apply_question_count(exercise, card->question_count_spin);
    });
    connect(card, &ExerciseCard::splitRequested, this, &NotagrilleApp::split_question);
    connect(card, &ExerciseCard::questionRemoveRequested, this, &NotagrilleApp::delete_question);
    connect(card, &ExerciseCard::pointsReturnPressed, this, &NotagrilleApp::move_to_points_field);
    connect(card, &ExerciseCard::nameEdited, this, [this](int exercise, const QString& name) {
        document_->set_exercise_name(exercise, name.toStdString());
    });
    connect(card, &ExerciseCard::labelEdited, this,
            [this](int exercise, int question, const QString& text) {
                document_->set_question_label(exercise, question, text.toStdString());
            });
    // The button has already switched on screen when the document is asked. If the command does
    // not go through, the card must show its tags again, or the button would differ from the
    // project.
    connect(card, &ExerciseCard::tagToggled, this,
            [this, card](int exercise, int question, const QString& code, bool on) {
                if (!_run_command([&] {
                        document_->set_question_competence(exercise, question, code.toStdString(),
                                                           on);
                    }))
                    card->show_question_tags(question);  // the button shows the tags kept
            });
    connect(card, &ExerciseCard::pointsEdited, this,
            [this](int exercise, int question, const QString& text) {
                document_->set_question_points(exercise, question, text.toStdString());
            });
    return card;
}

// The row's message follows the field edited last.
void NotagrilleApp::_question_changed(int exercise, int question, QuestionField field) {
    // A change to an exercise that has no card is ignored: there is no row to show its message on.
    if (exercise < 0 || size_t(exercise) >= cards.size())
        return;
    ExerciseCard* card = cards[size_t(exercise)];
    const bool label = field == QuestionField::label;
    // The document files field errors under a text key, one per question and field; a field other
    // than the label is looked up as points.
    const std::string key =
        label ? question_label_key(exercise, question) : question_points_key(exercise, question);
    card->show_field_message(
        {label ? CardControl::question_label : CardControl::question_points, question},
        QString::fromStdString(document_->field_error(key)));
    // Runs for a label as well as for points, as there is no branch on the field here.
    card->update_total();
}

void NotagrilleApp::toggle_collapsed(int index) {
    if (index < 0 || size_t(index) >= project().exercises.size())
        return;
    // Counted before folding, because the comparison below is how a dropped error is noticed: with
    // 2 errors before and 1 after, the status is refreshed; with 2 and 2 it is left alone.
    const size_t errors = document_->field_errors().size();
    document_->set_collapsed(index, !project().exercises[size_t(index)].collapsed);
    // The focus is put back on the same card's fold button, so the keyboard user can unfold it
    // again at once.
    _focus_card_control(CardFocus{index, {CardControl::toggle}});
    if (document_->field_errors().size() != errors) {
        // The field errors of the rows went with them: the status line and the export buttons
        // follow at once, with no edit to record.
        update_status();
    }
}

}  // namespace notagrille::gui
