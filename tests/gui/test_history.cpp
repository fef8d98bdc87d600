#include <QLabel>
#include <QTest>
#include <QTimer>

#include "card_helpers.h"
#include "core/storage.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

using gui::Snapshot;
using gui::style_of;

class HistoryTest : public AppTest {
  protected:
    // Typed at the end of the title (a loaded title shows its beginning, the cursor there).
    void type_title(const QString& text) {
        app->title_entry->end(false);
        QTest::keyClicks(app->title_entry, text);
    }
    std::string title() const { return app->project.title; }
};

const char* const START_TITLE = "Tableau de correction";

TEST_F(HistoryTest, AWordTypedWithoutPauseIsOneEntryAndOneUndo) {
    type_title(" final");
    EXPECT_EQ(app->_history.size(), 1u);  // still pending
    wait_ms(500);
    ASSERT_EQ(app->_history.size(), 2u);
    EXPECT_EQ(app->_history.back()["title"], "Tableau de correction final");

    app->undo();
    EXPECT_EQ(title(), START_TITLE);
    EXPECT_EQ(app->title_entry->text(), START_TITLE);
    EXPECT_EQ(app->_history.size(), 1u);
    EXPECT_EQ(app->_redo_history.size(), 1u);
}

TEST_F(HistoryTest, UndoSoonAfterTypingCommitsTheTypingFirstAndTakesItBack) {
    type_title("!");
    wait_ms(100);
    app->undo();
    EXPECT_EQ(title(), START_TITLE);
    ASSERT_EQ(app->_redo_history.size(), 1u);
    EXPECT_FALSE(app->_history_timer->isActive());
    app->redo();
    EXPECT_EQ(title(), std::string(START_TITLE) + "!");
    EXPECT_EQ(app->title_entry->text(), QString(START_TITLE) + "!");
}

TEST_F(HistoryTest, UndoAndRedoDoNothingAtTheEnds) {
    const Snapshot initial = to_dict(app->project);
    app->undo();
    app->redo();
    EXPECT_EQ(to_dict(app->project), initial);
    EXPECT_FALSE(app->dirty);
    EXPECT_EQ(app->_history.size(), 1u);
    EXPECT_TRUE(app->_redo_history.empty());

    type_title("x");
    wait_ms(500);
    app->redo();  // nothing was undone
    EXPECT_EQ(title(), std::string(START_TITLE) + "x");
    EXPECT_EQ(app->_history.size(), 2u);
}

TEST_F(HistoryTest, CollapsingKeepsTheRedoListAndACommittedEditEmptiesIt) {
    type_title("x");
    wait_ms(500);
    app->undo();
    ASSERT_EQ(app->_redo_history.size(), 1u);

    app->set_all_collapsed(true);
    wait_ms(500);
    EXPECT_EQ(app->_redo_history.size(), 1u);
    app->_commit_history();  // equal to the last entry: nothing recorded
    EXPECT_EQ(app->_redo_history.size(), 1u);
    EXPECT_EQ(app->_history.size(), 1u);

    card(app, 0)->name_entry->setText("Calcul");
    EXPECT_EQ(app->_redo_history.size(), 1u);  // not committed yet
    wait_ms(500);
    EXPECT_TRUE(app->_redo_history.empty());
}

TEST_F(HistoryTest, ReturningToTheSavedStateClearsTheModifiedMarks) {
    type_title("x");
    wait_ms(500);
    EXPECT_EQ(app->root->windowTitle(), "Nouveau projet * — Notagrille");
    EXPECT_EQ(app->file_label->text(), "Nouveau projet • modifié");
    app->undo();
    EXPECT_FALSE(app->dirty);
    EXPECT_EQ(app->root->windowTitle(), "Nouveau projet — Notagrille");
    EXPECT_EQ(app->file_label->text(), "Nouveau projet");
    app->redo();
    EXPECT_TRUE(app->dirty);
    EXPECT_EQ(app->root->windowTitle(), "Nouveau projet * — Notagrille");

    // Saved in the middle: stepping back past it marks the project modified again.
    app->_saved_snapshot = to_dict(app->project);
    app->undo();
    EXPECT_TRUE(app->dirty);
    app->redo();
    EXPECT_FALSE(app->dirty);
}

TEST_F(HistoryTest, UndoWithAFieldErrorFirstRevertsTheFields) {
    points_field(app, 0, 0)->set_text_value("2");
    wait_ms(500);
    ASSERT_EQ(app->_history.size(), 2u);
    points_field(app, 0, 0)->set_text_value("abc");
    wait_ms(500);
    EXPECT_EQ(app->_history.size(), 2u);  // the model did not change

    app->undo();
    EXPECT_EQ(points_field(app, 0, 0)->text_value(), "2.00");
    EXPECT_EQ(message_label(app, 0, 0)->text(), "");
    EXPECT_TRUE(app->input_errors.empty());
    EXPECT_EQ(app->_history.size(), 2u);
    EXPECT_TRUE(app->_redo_history.empty());
    EXPECT_TRUE(app->dirty);

    app->undo();
    EXPECT_EQ(points_field(app, 0, 0)->text_value(), "0.50");
    EXPECT_FALSE(app->dirty);
}

TEST_F(HistoryTest, HistoryKeepsTheLastHundredStates) {
    for (int i = 1; i <= 100; ++i) {
        app->project.title = "T" + std::to_string(i);
        app->_commit_history();
    }
    ASSERT_EQ(app->_history.size(), 100u);  // 101 states: the first was dropped
    EXPECT_EQ(app->_history.front()["title"], "T1");
    for (int i = 0; i < 100; ++i)
        app->undo();
    EXPECT_EQ(title(), "T1");
    EXPECT_EQ(app->_redo_history.size(), 99u);
}

TEST_F(HistoryTest, UndoAndRedoStepOverASnapshotTheReaderRefuses) {
    const Snapshot initial = to_dict(app->project);
    Project oversized = app->project;
    oversized.exercises.assign(3, exercise("EXERCICE 1", questions(84)));  // 252 questions
    const Snapshot unreadable = to_dict(oversized);
    ASSERT_THROW(project_from_dict(unreadable), std::exception);
    app->project.title = "Fin";
    const Snapshot last = to_dict(app->project);
    app->_history = {initial, unreadable, last};

    app->undo();
    EXPECT_EQ(to_dict(app->project), initial);
    EXPECT_EQ(app->_history, std::vector<Snapshot>{initial});
    EXPECT_EQ(app->_redo_history, (std::vector<Snapshot>{last, unreadable}));

    app->redo();
    EXPECT_EQ(to_dict(app->project), last);
    EXPECT_EQ(app->_history, (std::vector<Snapshot>{initial, unreadable, last}));
    EXPECT_TRUE(app->_redo_history.empty());

    // Nothing restorable in that direction: nothing moves.
    app->_history = {unreadable, last};
    app->undo();
    EXPECT_EQ(to_dict(app->project), last);
    EXPECT_EQ(app->_history.size(), 2u);
    app->_redo_history = {unreadable};
    app->redo();
    EXPECT_EQ(to_dict(app->project), last);
    EXPECT_EQ(app->_redo_history.size(), 1u);
}

TEST_F(HistoryTest, UndoAndRedoBringCollapsedCardsBackExpanded) {
    card(app, 0)->name_entry->setText("Calcul");
    wait_ms(500);
    app->set_all_collapsed(true);
    app->undo();
    EXPECT_FALSE(app->project.exercises[0].collapsed);
    EXPECT_EQ(card(app, 0)->toggle_button->text(), "▴  Replier");
    app->set_all_collapsed(true);
    app->redo();
    EXPECT_EQ(card(app, 0)->name_entry->text(), "Calcul");
    EXPECT_EQ(card(app, 0)->toggle_button->text(), "▴  Replier");
}

// Found by the soak: Undo with a field in error puts the fields back, and the rebuild renames an
// exercise called "EXERCICE 7" in the first place. The newest history entry must follow, or the
// next Undo takes that renaming for an edit and seems to do nothing.
TEST_F(HistoryTest, FieldRevertThatRenumbersANameStaysTheNewestEntry) {
    type_title(" 2");
    wait_ms(500);
    card(app, 0)->name_entry->setText("EXERCICE 7");
    wait_ms(500);
    ASSERT_EQ(app->_history.size(), 3u);
    points_field(app, 0, 0)->set_text_value("abc");
    app->_history_timer->stop();

    app->undo();
    EXPECT_TRUE(app->input_errors.empty());
    EXPECT_EQ(app->project.exercises[0].name, "EXERCICE 1");
    EXPECT_EQ(app->_history.size(), 3u);
    EXPECT_EQ(app->_history.back(), to_dict(app->project));

    app->undo();
    app->undo();
    EXPECT_EQ(title(), START_TITLE);
}

// Found by the soak: folding a card rebuilds the cards, which renumbers a label typed out of
// place ("Q9" as the first question). Folding is no edit: the newest history entry and the saved
// state follow the renumbered project, so Undo still steps back one real edit at a time.
TEST_F(HistoryTest, FoldingThatRenumbersALabelIsNoEdit) {
    type_title(" 2");
    wait_ms(500);
    label_field(app, 0, 0)->setText("Q9");
    wait_ms(500);
    ASSERT_EQ(app->_history.size(), 3u);
    app->_saved_snapshot = app->_history.back();  // as if just saved
    app->dirty = false;

    card(app, 0)->toggle_button->click();
    EXPECT_EQ(app->project.exercises[0].questions[0].label, "Q1");
    EXPECT_EQ(app->_history.size(), 3u);
    EXPECT_EQ(app->_history.back(), to_dict(app->project));
    EXPECT_EQ(app->_saved_snapshot, to_dict(app->project));
    EXPECT_FALSE(app->dirty);

    app->undo();
    app->undo();
    EXPECT_EQ(title(), START_TITLE);
}

TEST_F(HistoryTest, FieldErrorsComeFirstWithoutRepeats) {
    points_field(app, 0, 0)->set_text_value("abc");
    points_field(app, 1, 2)->set_text_value("-3");
    app->title_entry->setText("  ");
    EXPECT_EQ(app->all_errors(),
              (std::vector<std::string>{"Nombre invalide", "Le titre du devoir est vide."}));

    // A replaced message keeps its place; an empty one removes the key.
    app->set_input_error("student-count", "Entre 1 et 500");
    app->set_input_error("question-points-0-0", "Autre");
    app->set_input_error("question-points-1-2", "");
    std::vector<std::string> keys;
    for (const auto& [key, message] : app->input_errors)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"question-points-0-0", "student-count"}));
    EXPECT_EQ(app->input_errors[0].second, "Autre");
}

TEST_F(HistoryTest, LoadingResetsTheTitleAndHeadCountCues) {
    app->title_entry->setText(" ");
    ASSERT_EQ(style_of(app->title_entry), "Invalid.TEntry");
    app->project.title = "Devoir 3";
    app->_load_project_into_ui();
    EXPECT_EQ(style_of(app->title_entry), "TEntry");
    app->project.title = "";
    app->_load_project_into_ui();
    EXPECT_EQ(style_of(app->title_entry), "Invalid.TEntry");

    ASSERT_NE(app->student_count_spin, nullptr);
    app->student_count_spin->set_text_value("0");
    app->project.anonymous_count = 28;
    app->_load_project_into_ui();
    EXPECT_EQ(app->student_count_spin->text_value(), "28");
    EXPECT_EQ(style_of(app->student_count_spin), "TSpinbox");
    ASSERT_NE(app->student_count_error, nullptr);
    EXPECT_EQ(app->student_count_error->text(), "");
    EXPECT_TRUE(app->input_errors.empty());
}

TEST_F(HistoryTest, ChangedSchedulesBothJobsUnlessRefreshing) {
    app->_refreshing = true;
    app->changed();
    EXPECT_FALSE(app->dirty);
    EXPECT_FALSE(app->_preview_timer->isActive());
    app->_refreshing = false;
    app->changed();
    EXPECT_TRUE(app->dirty);
    EXPECT_EQ(app->_preview_timer->interval(), 180);
    EXPECT_EQ(app->_history_timer->interval(), 450);
    EXPECT_TRUE(app->_preview_timer->isActive());
    EXPECT_TRUE(app->_history_timer->isActive());
}

}  // namespace
}  // namespace notagrille::test
