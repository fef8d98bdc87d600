/*
 * Drives the window as a user would and checks that three things stay in step: the project in the
 * document, the widgets showing it, and the history behind Undo and Redo. Typing or filling a
 * field leaves an edit pending; fire_delays ends the waits, and only then does the history gain
 * its entry. Tests that count entries therefore call it after each edit, before undo or redo. The
 * later tests look at what surrounds the history: the error list, the cues reset by loading, and
 * the two pending states an edit starts.
 */
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "card_helpers.h"
#include "core/storage/storage.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

using gui::style_of;

class HistoryTest : public AppTest {
  protected:
    // Typed at the end of the title (a loaded title shows its beginning, the cursor there).
    void type_title(const QString& text) {
        // The false argument moves the cursor without selecting, so the typed keys extend the
        // title instead of replacing it.
        title_entry(app)->end(false);
        QTest::keyClicks(title_entry(app), text);
    }
    // Read from the model, not the entry, so that a test can compare the two after an undo.
    std::string title() const { return app->project().title; }
};

const char* const START_TITLE = "Tableau de correction";

// The history's rules have their own tests on the document; these check that the window
// follows it: the widgets after Undo and Redo, the real waits, the modified marks.

TEST_F(HistoryTest, AWordTypedWithoutPauseIsOneEntryAndOneUndo) {
    type_title(" final");
    EXPECT_EQ(app->document().history().size(), 1u);  // still pending
    fire_delays(app);
    ASSERT_EQ(app->document().history().size(), 2u);
    EXPECT_EQ(app->document().history().back()["title"], "Tableau de correction final");

    // The entry moves across rather than vanishing: the history goes from 2 back to 1 and the redo
    // side holds 1.
    app->undo();
    EXPECT_EQ(title(), START_TITLE);
    EXPECT_EQ(title_entry(app)->text(), START_TITLE);
    EXPECT_EQ(app->document().history().size(), 1u);
    EXPECT_EQ(app->document().redo_history().size(), 1u);

    app->redo();
    EXPECT_EQ(title_entry(app)->text(), QString(START_TITLE) + " final");
}

TEST_F(HistoryTest, ReturningToTheSavedStateClearsTheModifiedMarks) {
    type_title("x");
    fire_delays(app);
    EXPECT_EQ(window_of(app)->windowTitle(), "Nouveau projet * — Notagrille");
    EXPECT_EQ(file_label(app)->text(), "Nouveau projet • modifié");
    app->undo();
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(window_of(app)->windowTitle(), "Nouveau projet — Notagrille");
    EXPECT_EQ(file_label(app)->text(), "Nouveau projet");
    app->redo();
    EXPECT_TRUE(app->is_modified());
    EXPECT_EQ(window_of(app)->windowTitle(), "Nouveau projet * — Notagrille");
}

// Three values are in play: 0.50 at the start, 2 as a recorded edit, then "abc", which never
// reaches the model. The first undo only puts 2.00 back in the field and uses no history entry;
// the second steps back to 0.50.
TEST_F(HistoryTest, UndoWithAFieldErrorFirstRevertsTheFields) {
    points_field(app, 0, 0)->set_text_value("2");
    fire_delays(app);
    ASSERT_EQ(app->document().history().size(), 2u);
    points_field(app, 0, 0)->set_text_value("abc");
    fire_delays(app);
    EXPECT_EQ(app->document().history().size(), 2u);  // the model did not change

    app->undo();
    EXPECT_EQ(points_field(app, 0, 0)->text_value(), "2.00");
    EXPECT_EQ(message_label(app, 0, 0)->text(), "");
    EXPECT_TRUE(app->document().field_errors().empty());
    EXPECT_EQ(app->document().history().size(), 2u);
    EXPECT_TRUE(app->is_modified());

    app->undo();
    EXPECT_EQ(points_field(app, 0, 0)->text_value(), "0.50");
    EXPECT_FALSE(app->is_modified());
}

TEST_F(HistoryTest, UndoAndRedoBringCollapsedCardsBackExpanded) {
    card(app, 0)->name_entry->setText("Calcul");
    fire_delays(app);
    app->set_all_collapsed(true);
    app->undo();
    EXPECT_FALSE(app->project().exercises[0].collapsed);
    EXPECT_EQ(card(app, 0)->toggle_button->text(), "▴  Replier");
    // Folded again so that redo, too, starts from closed cards; the fold in between must not
    // discard the redo entry.
    app->set_all_collapsed(true);
    app->redo();
    EXPECT_EQ(card(app, 0)->name_entry->text(), "Calcul");
    EXPECT_EQ(card(app, 0)->toggle_button->text(), "▴  Replier");
}

// Found by the soak: folding a card rebuilds the cards, which renumbers a label typed out of
// place ("Q9" as the first question). Folding is no edit, so Undo still steps back one real edit
// at a time.
TEST_F(HistoryTest, FoldingThatRenumbersALabelIsNoEdit) {
    type_title(" 2");
    fire_delays(app);
    label_field(app, 0, 0)->setText("Q9");
    fire_delays(app);
    // The starting state, the title and the label.
    ASSERT_EQ(app->document().history().size(), 3u);

    card(app, 0)->toggle_button->click();
    EXPECT_EQ(app->project().exercises[0].questions[0].label, "Q1");
    EXPECT_FALSE(app->document().edit_pending());
    EXPECT_EQ(app->document().history().size(), 3u);
    // The last entry takes the renumbered label in place. If it still held "Q9", the project would
    // differ from its own latest entry without any edit.
    EXPECT_EQ(app->document().history().back(), to_dict(app->project()));

    app->undo();
    app->undo();
    EXPECT_EQ(title(), START_TITLE);
    EXPECT_EQ(title_entry(app)->text(), START_TITLE);
}

// Both point fields give the same message, which is listed once. The title of spaces counts as
// empty, and its error, coming from the project, follows.
TEST_F(HistoryTest, FieldErrorsComeBeforeTheProjectsWithoutRepeats) {
    points_field(app, 0, 0)->set_text_value("abc");
    points_field(app, 1, 2)->set_text_value("-3");
    title_entry(app)->setText("  ");
    EXPECT_EQ(app->all_errors(),
              (std::vector<std::string>{"Nombre invalide", "Le titre du devoir est vide."}));
}

TEST_F(HistoryTest, LoadingResetsTheTitleAndHeadCountCues) {
    title_entry(app)->setText(" ");
    ASSERT_EQ(style_of(title_entry(app)), "Invalid.TEntry");
    Project project = app->project();
    project.title = "Devoir 3";
    app->load_project(project);
    EXPECT_EQ(style_of(title_entry(app)), "TEntry");
    // Loading works the cue out from the new title rather than just clearing it, so an empty one
    // is marked at once.
    project.title = "";
    app->load_project(project);
    EXPECT_EQ(style_of(title_entry(app)), "Invalid.TEntry");

    ASSERT_NE(student_count_spin(app), nullptr);
    // The loaded count must replace the typed 0 along with its style, message and field error.
    student_count_spin(app)->set_text_value("0");
    project.anonymous_count = 28;
    app->load_project(project);
    EXPECT_EQ(student_count_spin(app)->text_value(), "28");
    EXPECT_EQ(style_of(student_count_spin(app)), "TSpinbox");
    ASSERT_NE(student_count_error(app), nullptr);
    EXPECT_EQ(student_count_error(app)->text(), "");
    EXPECT_TRUE(app->document().field_errors().empty());
}

TEST_F(HistoryTest, AnEditStartsTheRefreshAndTheHistoryWaits) {
    // Set on the document directly, so the window has to react to the model and not to its own
    // title field.
    app->document().set_title("Devoir");
    EXPECT_TRUE(app->is_modified());
    EXPECT_TRUE(app->preview_pending());
    EXPECT_TRUE(app->document().edit_pending());
    // Two separate waits are ended here: this one for the history entry, the next for the preview.
    app->commit_pending_edit();
    app->refresh_now();
    EXPECT_FALSE(app->preview_pending());
    EXPECT_FALSE(app->document().edit_pending());
}

}  // namespace
}  // namespace notagrille::test
