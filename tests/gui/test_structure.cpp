/*
 * Drives the commands that add, remove, duplicate, move, split and fold exercises and questions,
 * then checks the project model, the cards, the count fields, the modified mark and the history
 * together. A dialog with expected texts or an answer is registered on the fixture's dialogs
 * before the action that opens it, so that order must be kept when a step is added. Refusal tests
 * copy the project by value first and compare it with the live one afterwards. Commands are
 * reached either by clicking the real button or by calling the app or cards area directly.
 * Exercise and question indices in calls count from 0, while the names and labels on screen count
 * from 1.
 */
#include <QTest>
#include <QTimer>

#include "card_helpers.h"
#include "core/storage/storage.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

using Labels = std::vector<std::string>;

class StructureTest : public AppTest {
  protected:
    // Nothing changed: same model, no modified mark, no pending refresh or snapshot.
    void expect_untouched(const Project& before) {
        // The comparison goes through to_dict, so a difference counts only if it shows in that
        // form.
        EXPECT_EQ(to_dict(app->project()), to_dict(before));
        EXPECT_FALSE(app->is_modified());
        EXPECT_FALSE(app->document().edit_pending());
        // One entry is the state of a freshly loaded project and each command adds another, so
        // this helper fits only when no command has succeeded since the last load.
        EXPECT_EQ(app->document().history().size(), 1u);
    }
    // The check runs later, when the dialog opens, so the lambda captures title and message by
    // copy; references to the caller's temporaries would dangle by then.
    void expect_warning(const QString& title, const QString& message) {
        dialogs->expect({"warning", {}, [=](const DialogCall& call) {
                             EXPECT_EQ(call.title, title);
                             EXPECT_EQ(call.message, message);
                         }});
    }
    // The answer is what the dialog hands back to the command: true lets the removal go on, false
    // must leave the project as it was.
    void expect_question(const QString& title, const QString& message, bool answer) {
        dialogs->expect({"yes_no", answer, [=](const DialogCall& call) {
                             EXPECT_EQ(call.title, title);
                             EXPECT_EQ(call.message, message);
                         }});
    }
    // Setting the text and applying it are separate steps, so a test can enter text the command
    // will reject and then read what the field shows afterwards.
    void set_exercise_count(const QString& text) {
        exercise_count_spin(app)->set_text_value(text);
        app->apply_exercise_count();
    }
    // Here e is the index of the exercise, so 1 means the second card. The field itself is passed
    // to the command, which reads the text from it and can put the old number back.
    void set_question_count(int e, const QString& text) {
        card(app, e)->question_count_spin->set_text_value(text);
        cards_area(app)->apply_question_count(e, card(app, e)->question_count_spin);
    }
};

// Builds one exercise per entry, with that many questions and the standard name for its position:
// {1, 2, 3} gives EXERCICE 1 with one question up to EXERCICE 3 with three. Using different sizes
// lets a test tell which exercise is where after names have been renumbered.
std::vector<Exercise> exercises_of(const std::vector<int>& sizes) {
    std::vector<Exercise> list;
    for (size_t i = 0; i < sizes.size(); ++i) {
        list.push_back(exercise("EXERCICE " + std::to_string(i + 1), questions(sizes[i])));
    }
    return list;
}

// These texts must match the application's messages character for character, as expect_warning
// compares whole strings.
const QString LIMIT_40 = "Le projet est limité à 40 exercices.";
const QString LIMIT_250 = "Le projet est limité à 250 questions au total.";

// The fixture starts with four exercises, so the new one lands at index 4 and takes the name
// EXERCICE 5.
TEST_F(StructureTest, AddExerciseAppendsOneHalfPointQuestionAndRebuilds) {
    QTest::mouseClick(add_exercise_button(app), Qt::LeftButton);
    ASSERT_EQ(app->project().exercises.size(), 5u);
    const Exercise& added = app->project().exercises[4];
    EXPECT_EQ(added.name, "EXERCICE 5");
    EXPECT_EQ(labels(added), Labels{"Q1"});
    EXPECT_EQ(added.questions[0].points, 0.5);
    EXPECT_EQ(cards(app).size(), 5u);
    EXPECT_EQ(exercise_count_spin(app)->text_value(), "5");
    EXPECT_TRUE(app->is_modified());
    // A command is its own history entry at once.
    EXPECT_FALSE(app->document().edit_pending());
    EXPECT_EQ(app->document().history().size(), 2u);
}

TEST_F(StructureTest, ExerciseCommandsStopAtFortyExercises) {
    // The parentheses matter: they make forty entries of 1, where braces would make the two
    // entries 40 and 1. Forty questions stay far below 250, so only the exercise limit can stop
    // the commands.
    load_exercises(app, exercises_of(std::vector<int>(40, 1)));
    const Project before = app->project();
    expect_warning("Limite atteinte", LIMIT_40);
    app->add_exercise();
    expect_warning("Limite atteinte", LIMIT_40);
    button(card(app, 39), "⧉  Dupliquer")->click();
    expect_untouched(before);
}

TEST_F(StructureTest, ExerciseCommandsStopAtTheQuestionTotal) {
    // 100 + 100 + 50 is exactly 250 questions in only three exercises, so the refusals below come
    // from the question total and not from the limit of 40.
    load_exercises(app, exercises_of({100, 100, 50}));
    const Project before = app->project();
    expect_warning("Limite atteinte", LIMIT_250);
    app->add_exercise();
    expect_warning("Limite atteinte", LIMIT_250);
    cards_area(app)->duplicate_exercise(2);
    expect_warning("Limite atteinte", LIMIT_250);
    // Raising the count to 4 would bring another four questions, 254 in all, so it is refused and
    // the field returns to 3.
    set_exercise_count("4");
    EXPECT_EQ(exercise_count_spin(app)->text_value(), "3");
    expect_untouched(before);

    // One question short of the total: an exercise of one question still fits.
    load_exercises(app, exercises_of({100, 100, 49}));
    app->add_exercise();
    // 249 + 1 reaches 250, which shows that the total itself is allowed and only going beyond it
    // is refused.
    EXPECT_EQ(app->project().question_count(), 250);
}

TEST_F(StructureTest, InvalidExerciseCountWarnsAndPutsTheCurrentNumberBack) {
    const Project before = app->project();
    // 0 and 41 lie just outside the range; the others are not whole numbers as written, including
    // 2.0, the empty text and 3x with its trailing letter.
    for (const char* text : {"abc", "0", "41", "2.0", "", "3x"}) {
        SCOPED_TRACE(text);
        expect_warning("Nombre invalide", "Le nombre d'exercices doit être compris entre 1 et 40.");
        set_exercise_count(text);
        EXPECT_EQ(exercise_count_spin(app)->text_value(), "4");
    }
    // Spaces around the number are accepted, and 4 is already the current count, so no dialog is
    // expected and nothing may be recorded.
    set_exercise_count(" 4 ");
    expect_untouched(before);
}

TEST_F(StructureTest, ExerciseCountAddsFourQuestionExercisesAndAsksBeforeRemoving) {
    // A leading plus sign is read as part of the number, so this means six exercises in total and
    // not six more.
    set_exercise_count("+6");
    ASSERT_EQ(app->project().exercises.size(), 6u);
    EXPECT_EQ(app->project().exercises[5].name, "EXERCICE 6");
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(labels(app->project().exercises[5]), (Labels{"Q1", "Q2", "Q3", "Q4"}));
    // Four questions of 0.5 points each make 2.
    EXPECT_EQ(app->project().exercises[5].total(), 2);

    // Going from 6 exercises to 2 removes the last 4, the number quoted in the prompt.
    const QString question =
        "Les 4 dernier(s) exercice(s) et leurs questions seront supprimés. Continuer ?";
    expect_question("Réduire le nombre d'exercices", question, false);
    set_exercise_count("2");
    EXPECT_EQ(app->project().exercises.size(), 6u);
    // After a refusal the field must go back to 6, or it would disagree with the project that was
    // kept.
    EXPECT_EQ(exercise_count_spin(app)->text_value(), "6");

    expect_question("Réduire le nombre d'exercices", question, true);
    set_exercise_count("2");
    EXPECT_EQ(names(app->project()), (Labels{"EXERCICE 1", "EXERCICE 2"}));
    EXPECT_EQ(cards(app).size(), 2u);
}

TEST_F(StructureTest, DeleteExerciseAsksByNameAndRenumbersTheRest) {
    load_exercises(app, exercises_of({1, 2, 3}));
    expect_question("Supprimer l'exercice", "Supprimer « EXERCICE 1 » et toutes ses questions ?",
                    false);
    cards_area(app)->delete_exercise(0);
    EXPECT_EQ(app->project().exercises.size(), 3u);
    EXPECT_FALSE(app->is_modified());

    // From the card's own button: the card that handles the click is rebuilt away.
    dialogs->expect_yes_no(true);
    QTest::mouseClick(button(card(app, 0), "×  Supprimer l'exercice"), Qt::LeftButton);
    EXPECT_EQ(names(app->project()), (Labels{"EXERCICE 1", "EXERCICE 2"}));
    // Names alone cannot show which exercise went, since they are renumbered. Two questions in
    // first place prove that the one-question exercise was removed.
    EXPECT_EQ(app->project().exercises[0].questions.size(), 2u);
    EXPECT_EQ(card(app, 1)->title(), "EXERCICE 2");
    EXPECT_TRUE(app->is_modified());

    // With an empty name the prompt falls back to the plain word Exercice.
    app->document().set_exercise_name(0, "");
    expect_question("Supprimer l'exercice", "Supprimer « Exercice » et toutes ses questions ?",
                    true);
    cards_area(app)->delete_exercise(0);
    // The remaining exercise was EXERCICE 2 until the deletion above moved it to first place, so
    // the prompt now calls it EXERCICE 1.
    expect_question("Supprimer l'exercice", "Supprimer « EXERCICE 1 » et toutes ses questions ?",
                    true);
    cards_area(app)->delete_exercise(0);
    EXPECT_TRUE(app->project().exercises.empty());
    EXPECT_TRUE(cards(app).empty());
    // Deleting can empty the project and the field then shows 0, although typing 0 into that field
    // is rejected.
    EXPECT_EQ(exercise_count_spin(app)->text_value(), "0");
}

TEST_F(StructureTest, DuplicateInsertsADeepCopyRightAfterItsSource) {
    load_exercises(app, exercises_of({1, 2, 3}));
    app->document().set_collapsed(1, true);
    cards_area(app)->duplicate_exercise(1);
    // The copy takes index 2 and pushes the former EXERCICE 3 to fourth place, where its standard
    // name becomes EXERCICE 4. The copy's own name carries a suffix and is not renumbered.
    EXPECT_EQ(names(app->project()),
              (Labels{"EXERCICE 1", "EXERCICE 2", "EXERCICE 2 (copie)", "EXERCICE 4"}));
    EXPECT_EQ(app->project().exercises[2].questions.size(), 2u);
    EXPECT_TRUE(app->project().exercises[2].collapsed);
    EXPECT_EQ(app->project().exercises[3].questions.size(), 3u);  // the former third
    // Editing the copy at index 2 must not reach its source at index 1, which would happen if the
    // two shared their questions.
    app->document().set_question_points(2, 0, "7");
    EXPECT_EQ(app->project().exercises[1].questions[0].points, 0.5);
}

TEST_F(StructureTest, MovingSwapsNeighboursAndDoesNothingPastTheEnds) {
    load_exercises(app, {exercise("Calcul", questions(1)), exercise("EXERCICE 2", questions(2)),
                         exercise("EXERCICE 3", questions(3))});
    const Project before = app->project();
    // Moving the first card up or the last one down is ignored without a warning, so no dialog is
    // registered.
    QTest::mouseClick(button(card(app, 0), "↑  Monter"), Qt::LeftButton);
    button(card(app, 2), "↓  Descendre")->click();
    expect_untouched(before);

    // A custom name moves with its exercise; standard names stay in place.
    cards_area(app)->move_exercise(0, 1);
    // The exercises swap, yet the one with two questions is now called EXERCICE 1, because a
    // standard name follows the position.
    EXPECT_EQ(names(app->project()), (Labels{"EXERCICE 1", "Calcul", "EXERCICE 3"}));
    EXPECT_EQ(app->project().exercises[0].questions.size(), 2u);
    // The second argument is the direction, -1 for up. The sizes go from 2, 1, 3 to 2, 3, 1, with
    // Calcul last.
    cards_area(app)->move_exercise(2, -1);
    EXPECT_EQ(names(app->project()), (Labels{"EXERCICE 1", "EXERCICE 2", "Calcul"}));
    EXPECT_EQ(app->project().exercises[1].questions.size(), 3u);
    EXPECT_TRUE(app->is_modified());
}

TEST_F(StructureTest, CollapseAllAndExpandAllLeaveTheProjectUnmodified) {
    const Project before = app->project();
    QTest::mouseClick(collapse_all_button(app), Qt::LeftButton);
    for (const Exercise& e : app->project().exercises)
        EXPECT_TRUE(e.collapsed);
    for (gui::ExerciseCard* c : cards(app))
        EXPECT_EQ(c->toggle_button->text(), "▾  Déplier");
    // Folding is a matter of display: it must leave the to_dict form, the modified mark and the
    // history as they were.
    expect_untouched(before);
    QTest::mouseClick(expand_all_button(app), Qt::LeftButton);
    for (const Exercise& e : app->project().exercises)
        EXPECT_FALSE(e.collapsed);
    EXPECT_FALSE(app->is_modified());
}

TEST_F(StructureTest, AddQuestionNumbersAfterSubquestionsAndStopsAtTheLimits) {
    // The third value marks a subquestion. Q2a and Q2b share the number 2, so the next question is
    // Q3, where counting rows would give Q4.
    load_exercises(app, {exercise("EXERCICE 1", {{"Q1", 1}, {"Q2a", 1, true}, {"Q2b", 1, true}})});
    QTest::mouseClick(button(card(app, 0), "＋ Ajouter une question"), Qt::LeftButton);
    EXPECT_EQ(labels(app->project().exercises[0]), (Labels{"Q1", "Q2a", "Q2b", "Q3"}));
    EXPECT_EQ(app->project().exercises[0].questions[3].points, 0.5);
    EXPECT_FALSE(app->project().exercises[0].questions[3].is_subquestion);

    const QString limits = "Limites : 100 questions par exercice et 250 au total.";
    // Here the exercise is full at 100 while the project holds only 101 questions; the later case
    // has room in the exercise but a total of 250. Both give the same message.
    load_exercises(app, exercises_of({100, 1}));
    Project before = app->project();
    expect_warning("Limite atteinte", limits);
    cards_area(app)->add_question(0);
    expect_untouched(before);

    load_exercises(app, exercises_of({100, 100, 50}));
    before = app->project();
    expect_warning("Limite atteinte", limits);
    cards_area(app)->add_question(2);
    expect_untouched(before);
}

TEST_F(StructureTest, QuestionCountChecksRangeThenTotalThenAsksBeforeRemoving) {
    const Project before = app->project();
    for (const char* text : {"0", "101", "abc", "1,5"}) {
        SCOPED_TRACE(text);
        expect_warning("Nombre invalide",
                       "Le nombre de questions doit être compris entre 1 et 100.");
        set_question_count(1, text);
        EXPECT_EQ(card(app, 1)->question_count_spin->text_value(), "4");
    }
    // Going from 4 questions to 1 would remove 3. Refusing puts 4 back in the field and records
    // nothing.
    expect_question("Réduire le nombre de questions",
                    "Les 3 dernière(s) question(s) seront supprimées. Continuer ?", false);
    set_question_count(1, "1");
    EXPECT_EQ(card(app, 1)->question_count_spin->text_value(), "4");
    expect_untouched(before);

    expect_question("Réduire le nombre de questions",
                    "Les 2 dernière(s) question(s) seront supprimées. Continuer ?", true);
    set_question_count(1, "2");
    EXPECT_EQ(labels(app->project().exercises[1]), (Labels{"Q1", "Q2"}));
    // Growing needs no confirmation. The new questions continue the numbering from Q3, and six at
    // 0.5 points total 3.
    set_question_count(1, "6");
    EXPECT_EQ(labels(app->project().exercises[1]), (Labels{"Q1", "Q2", "Q3", "Q4", "Q5", "Q6"}));
    EXPECT_EQ(app->project().exercises[1].total(), 3);

    // Over the total, even for an unchanged count.
    load_exercises(app, exercises_of({100, 100, 50}));
    expect_warning("Limite atteinte", LIMIT_250);
    // 51 is within the range for one exercise, but 100 + 100 + 51 is 251, so the check on the
    // total refuses it.
    set_question_count(2, "51");
    EXPECT_EQ(card(app, 2)->question_count_spin->text_value(), "50");
    // Loading does not enforce the total, which lets the test start at 251 and apply the count the
    // exercise already has.
    load_exercises(app, exercises_of({100, 100, 51}));
    expect_warning("Limite atteinte", LIMIT_250);
    set_question_count(2, "51");
}

TEST_F(StructureTest, DeleteQuestionKeepsTheLastOneWithoutAsking) {
    load_exercises(app, exercises_of({1, 3}));
    const Project before = app->project();
    // The last question is protected by a warning instead of a yes or no prompt, so there is no
    // answer to give.
    expect_warning("Suppression impossible", "Un exercice doit conserver au moins une question.");
    cards_area(app)->delete_question(0, 0);
    expect_untouched(before);

    // The button is found by its descriptive name, which counts from 1. No dialog is registered,
    // as deleting one of several questions does not ask.
    QTest::mouseClick(named<QPushButton>(card(app, 1), "Supprimer la question 1 de l'exercice 2"),
                      Qt::LeftButton);
    EXPECT_EQ(labels(app->project().exercises[1]), (Labels{"Q1", "Q2"}));
    EXPECT_TRUE(app->is_modified());
}

TEST_F(StructureTest, SplitReplacesAQuestionWithSubquestionsOfItsFullPoints) {
    load_exercises(app, {exercise("EXERCICE 1", {{"Q1", 1}, {"Q2", 2}, {"Q3", 1}})});
    dialogs->expect({"integer", std::optional<int>(3), [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Sous-questions");
                         EXPECT_EQ(call.message, "Nombre de sous-questions :");
                         EXPECT_EQ(call.minimum, 2);
                         // Splitting removes one question and adds n, so 3 - 1 + n may not exceed
                         // 100, which gives 98. The project total would still allow 248.
                         EXPECT_EQ(call.maximum, 98);
                         EXPECT_EQ(call.initial, 3);
                     }});
    QTest::mouseClick(
        named<QPushButton>(card(app, 0), "Diviser en sous-questions la question 2 de l'exercice 1"),
        Qt::LeftButton);
    const Exercise& e = app->project().exercises[0];
    EXPECT_EQ(labels(e), (Labels{"Q1", "Q2a", "Q2b", "Q2c", "Q3"}));
    for (int q = 1; q <= 3; ++q) {
        EXPECT_TRUE(e.questions[size_t(q)].is_subquestion);
        EXPECT_EQ(e.questions[size_t(q)].points, 2);
    }
    // Each subquestion keeps the full 2 points instead of a share of them: 1 + 3 × 2 + 1 = 8.
    EXPECT_EQ(e.total(), 8);
    EXPECT_EQ(label_field(app, 0, 2)->text(), "Q2b");

    // A cancelled prompt changes nothing.
    load_exercises(app, exercises_of({2}));
    const Project before = app->project();
    dialogs->expect_integer(std::nullopt);
    cards_area(app)->split_question(0, 0);
    expect_untouched(before);
}

TEST_F(StructureTest, SplitPromptShrinksWithTheLimits) {
    load_exercises(app, exercises_of({99}));
    dialogs->expect({"integer", std::optional<int>(2), [](const DialogCall& call) {
                         // With 99 questions, 99 - 1 + n may reach 100 only for n up to 2. The
                         // suggested value, normally 3, has to drop to 2 as well.
                         EXPECT_EQ(call.maximum, 2);
                         EXPECT_EQ(call.initial, 2);
                     }});
    cards_area(app)->split_question(0, 5);
    EXPECT_EQ(app->project().exercises[0].questions.size(), 100u);

    const Project before = app->project();
    expect_warning("Limite atteinte", "Le projet est limité à 250 questions.");
    cards_area(app)->split_question(0, 0);
    // Only the model is compared, because the successful split above already added to the history
    // and expect_untouched would fail.
    EXPECT_EQ(to_dict(app->project()), to_dict(before));

    // The last exercise has room for more, but at 250 questions a split into even two would make
    // 251, so the warning replaces the prompt.
    load_exercises(app, exercises_of({100, 100, 50}));
    expect_warning("Limite atteinte", "Le projet est limité à 250 questions.");
    cards_area(app)->split_question(2, 0);
}

TEST_F(StructureTest, RebuildDropsQuestionErrorsOnly) {
    // Two errors of different kinds are set up: one on a question row, which the rebuild discards,
    // and one on the student count, which must survive it.
    points_field(app, 0, 0)->set_text_value("abc");
    app->document().set_student_count("0");
    cards_area(app)->rebuild_exercises();
    ASSERT_EQ(app->document().field_errors().size(), 1u);
    EXPECT_EQ(app->document().field_errors()[0].first, "student-count");
    // The rejected text never reached the model, so the rebuilt field shows the stored value
    // again, with normal style and no message.
    EXPECT_EQ(points_field(app, 0, 0)->text_value(), "0.50");
    EXPECT_EQ(gui::style_of(points_field(app, 0, 0)), "TSpinbox");
    EXPECT_EQ(message_label(app, 0, 0)->text(), "");
}

}  // namespace
}  // namespace notagrille::test

namespace notagrille::test {
namespace {

// Folding drops the field errors of the rebuilt rows: the status line and the two export buttons
// follow at once, with no edit recorded and no modified mark of its own.
TEST_F(AppTest, FoldingWithAFieldErrorRefreshesTheStatusAndButtons) {
    struct Case {
        const char* fold;
        // The button is looked up only when it is clicked, from the app passed in, since each case
        // starts again and opens a project before that.
        std::function<QPushButton*(gui::NotagrilleApp*)> button;
    };
    // The error sits on the first card, yet folding the third card or all of them must clear it
    // too.
    const Case cases[] = {
        {"the card in error", [](gui::NotagrilleApp* a) { return card(a, 0)->toggle_button; }},
        {"another card", [](gui::NotagrilleApp* a) { return card(a, 2)->toggle_button; }},
        {"every card", [](gui::NotagrilleApp* a) { return collapse_all_button(a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fold);
        start();
        open_through_dialog(app, *dialogs, home.path(), Project::default_project());
        points_field(app, 0, 1)->set_text_value("abc");
        fire_delays(app);  // refreshed; the model did not change, so nothing was recorded
        ASSERT_EQ(status_label(app)->text(), "1 erreur(s) à corriger avant l'export.");
        ASSERT_FALSE(export_button(app)->isEnabled());
        // Kept to compare after the fold, as a modified mark would change the window title.
        const QString title = window->windowTitle();

        QTest::mouseClick(c.button(app), Qt::LeftButton);
        // The status shows the default project's 8 points, as the rejected text changed nothing in
        // the model.
        EXPECT_EQ(status_label(app)->text(), "Prêt à exporter · 8 points · 35 élèves");
        EXPECT_TRUE(export_button(app)->isEnabled());
        EXPECT_FALSE(error_button(app)->isEnabled());
        EXPECT_EQ(window->windowTitle(), title);
        // Delayed work runs before the undo, so an edit wrongly left pending by the fold would be
        // recorded by now and the undo would expose it.
        fire_delays(app);
        const Project before = app->project();
        app->undo();  // nothing to take back: the fold was no edit
        EXPECT_EQ(to_dict(app->project()), to_dict(before));
    }
}

}  // namespace
}  // namespace notagrille::test
