// The exercise cards' requests: each card reports an edit or a button by its index, and the
// controller changes the project, then has the cards follow.

#include <QString>
#include <exception>
#include <string>

#include "core/text.h"
#include "gui/app.h"
#include "gui/exercise_card.h"

namespace notagrille::gui {

Project& NotagrilleApp::_card_project() {
    return edit_project();
}

ExerciseCard* NotagrilleApp::_new_card(QWidget* parent, int index, bool build_now) {
    auto* card = new ExerciseCard(
        parent, [this]() -> const Project& { return _card_project(); }, index, build_now);
    connect(card, &ExerciseCard::moveRequested, this, &NotagrilleApp::move_exercise);
    connect(card, &ExerciseCard::duplicateRequested, this, &NotagrilleApp::duplicate_exercise);
    connect(card, &ExerciseCard::deleteRequested, this, &NotagrilleApp::delete_exercise);
    connect(card, &ExerciseCard::collapseToggled, this, &NotagrilleApp::toggle_collapsed);
    connect(card, &ExerciseCard::questionAddRequested, this, &NotagrilleApp::add_question);
    connect(card, &ExerciseCard::questionCountApplied, this, [this, card](int exercise) {
        apply_question_count(exercise, card->question_count_spin);
    });
    connect(card, &ExerciseCard::splitRequested, this, &NotagrilleApp::split_question);
    connect(card, &ExerciseCard::questionRemoveRequested, this, &NotagrilleApp::delete_question);
    connect(card, &ExerciseCard::pointsReturnPressed, this, &NotagrilleApp::move_to_points_field);
    connect(card, &ExerciseCard::nameEdited, this, [this](int exercise, const QString& name) {
        _card_project().exercises.at(size_t(exercise)).name = name.toStdString();
        changed();
    });
    connect(card, &ExerciseCard::labelEdited, this,
            [this, card](int exercise, int question, const QString& text) {
                _card_label_edited(card, exercise, question, text);
            });
    connect(card, &ExerciseCard::pointsEdited, this,
            [this, card](int exercise, int question, const QString& text) {
                _card_points_edited(card, exercise, question, text);
            });
    return card;
}

// A blank label is kept as typed and reported until a label is typed.
void NotagrilleApp::_card_label_edited(ExerciseCard* card, int exercise, int question,
                                       const QString& text) {
    const std::string label = text.toStdString();
    _card_project().exercises.at(size_t(exercise)).questions.at(size_t(question)).label = label;
    const std::string message = trim(label).empty() ? "Libellé obligatoire" : "";
    card->show_field_message({CardControl::question_label, question},
                             QString::fromStdString(message));
    set_input_error("question-label-" + std::to_string(exercise) + "-" + std::to_string(question),
                    message);
    changed();
}

// Points from 0 to the maximum are stored; anything else leaves the stored points alone and is
// reported until corrected.
void NotagrilleApp::_card_points_edited(ExerciseCard* card, int exercise, int question,
                                        const QString& text) {
    std::string message;
    try {
        const double points = parse_number(text.toStdString());
        if (points >= 0 && points <= MAX_POINTS_PER_QUESTION) {
            _card_project().exercises.at(size_t(exercise)).questions.at(size_t(question)).points =
                points == 0 ? 0.0 : points;  // no -0
        } else {
            message = "Nombre invalide";
        }
    } catch (const std::exception&) {
        message = "Nombre invalide";
    }
    card->show_field_message({CardControl::question_points, question},
                             QString::fromStdString(message));
    set_input_error("question-points-" + std::to_string(exercise) + "-" + std::to_string(question),
                    message);
    card->update_total();
    changed();
}

void NotagrilleApp::toggle_collapsed(int index) {
    if (index < 0 || size_t(index) >= project().exercises.size())
        return;
    Exercise& exercise = _card_project().exercises[size_t(index)];
    exercise.collapsed = !exercise.collapsed;
    rebuild_exercises(false, CardFocus{index, {CardControl::toggle}});
}

}  // namespace notagrille::gui
