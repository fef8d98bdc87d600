// The options row, "Enregistrer sous…" and the export for several classes, through the window.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/storage/storage.h"
#include "gui/free_spin_box.h"
#include "gui/preview.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

namespace fs = std::filesystem;

// Drives the main window's option row, "Save As" and the export for several classes by acting on
// real widgets, then compares the project model, the undo history and what is drawn. The fixture's
// helpers bring the right tab forward before reading it, so a test can go from a click to the
// visible result in one expression. Tests that open a dialog queue its scripted answers in the
// order in which the program will ask for them, before the action that triggers it. History sizes
// count the starting state, so one edit gives 2.
class OptionsTest : public AppTest {
  protected:
    // What the preview and the structure show, their tab brought to the front.
    QStringList preview_texts() const {
        show_tab_of(app, workbook_preview(app));
        QStringList texts;
        // Cells without text are kept as empty strings, so positions in the returned list match
        // positions in the grid's cell list.
        for (const gui::PreviewCell& cell : workbook_preview(app)->grid()->cells())
            texts << cell.text;
        return texts;
    }
    QString summary() const {
        show_tab_of(app, preview_summary(app));
        return preview_summary(app)->text();
    }
    QLabel* structure_options() const {
        show_tab_of(app, options_summary(app));
        return options_summary(app);
    }
};

// Walks forward through four options and a typed number, then undoes them one by one back to the
// unmodified project. The history goes from 1 to 6 entries, so five undos must bring everything
// back.
TEST_F(OptionsTest, EachOptionIsOneHistoryEntryAndShowsInThePreviewAndStructure) {
    ASSERT_FALSE(mark_out_of_spin(app)->isEnabled());
    // isVisibleTo asks whether the label would show if its parent did, so the answer doesn't
    // depend on the parent itself being on screen.
    ASSERT_FALSE(structure_options()->isVisibleTo(structure_options()->parentWidget()));
    // Kept as the baseline: the mark must append to this text, and the last undo must give it back
    // unchanged.
    const QString plain_summary = summary();

    mark_check(app)->click();
    EXPECT_EQ(app->project().options.mark_out_of, 20.0);
    EXPECT_TRUE(mark_out_of_spin(app)->isEnabled());
    EXPECT_TRUE(app->is_modified());
    EXPECT_EQ(app->document().history().size(), 2u);
    // The preview is refreshed explicitly here, so the checks below don't depend on when a delayed
    // redraw would happen.
    app->update_preview();
    EXPECT_EQ(summary(), plain_summary + " · noté sur 20");
    EXPECT_TRUE(preview_texts().contains("NOTE"));
    EXPECT_TRUE(preview_texts().contains("/20"));

    // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is emitted
    // by hand to stand for a pick in the list. Index 4 must reach the model as a step of 1.0.
    emit mark_step_combo(app)->activated(4);  // "1"
    EXPECT_EQ(app->project().options.mark_step, 1.0);
    skip_unmarked_check(app)->click();
    statistics_check(app)->click();
    // Starting state, mark, step, unmarked copies and statistics: five entries, none merged with
    // its neighbour.
    EXPECT_EQ(app->document().history().size(), 5u);
    // The values are the mark, its step, the skipping of unmarked copies and the statistics sheet;
    // the options not listed keep their defaults, so this also checks that they were left alone.
    EXPECT_EQ(app->project().options, (ProjectOptions{20.0, 1.0, true, true}));
    app->update_preview();
    EXPECT_EQ(structure_options()->text(),
              "Options : note sur 20 arrondie au 1 point · élèves non corrigés hors des moyennes "
              "· feuille de statistiques");
    EXPECT_TRUE(structure_options()->isVisibleTo(structure_options()->parentWidget()));

    // Typing a number is a typed edit: one entry once the typing pauses.
    mark_out_of_spin(app)->set_text_value("4");
    // The second value arrives before the delays fire, so "4" must not get an entry of its own:
    // the history grows from 5 to 6, not to 7.
    mark_out_of_spin(app)->set_text_value("40");
    fire_delays(app);
    EXPECT_EQ(app->project().options.mark_out_of, 40.0);
    EXPECT_EQ(app->document().history().size(), 6u);
    EXPECT_TRUE(preview_texts().contains("/40"));

    // Undo walks back one option at a time, the row following the restored project.
    app->undo();
    // The typed edit is undone in one step, from 40 to 20, without passing through the
    // intermediate 4.
    EXPECT_EQ(mark_out_of_spin(app)->text_value(), "20");
    app->undo();
    EXPECT_FALSE(statistics_check(app)->isChecked());
    // Two undos in a row: the first takes back the unmarked copies option, the second the step,
    // which returns from 1 to 0,5.
    app->undo();
    app->undo();
    EXPECT_EQ(mark_step_combo(app)->currentText(), "0,5");
    app->undo();
    EXPECT_FALSE(mark_check(app)->isChecked());
    EXPECT_FALSE(mark_out_of_spin(app)->isEnabled());
    // Being back at the starting state clears the modified mark, although the history has been
    // used.
    EXPECT_FALSE(app->is_modified());
    app->update_preview();
    EXPECT_EQ(summary(), plain_summary);
    EXPECT_FALSE(preview_texts().contains("NOTE"));
}

// Checks two options that change the columns of the grid: where their headings land, how the
// structure tab words them, and that undo removes the later one first.
TEST_F(OptionsTest, NotSetQuestionsAndBonusAddTheirColumnsAndUndoOneAtATime) {
    not_set_check(app)->click();
    bonus_check(app)->click();
    EXPECT_TRUE(app->project().options.not_set_questions);
    EXPECT_TRUE(app->project().options.bonus_points);
    EXPECT_EQ(app->document().history().size(), 3u);
    app->update_preview();
    const QStringList texts = preview_texts();
    // Presence is checked before order because indexOf gives -1 for a missing text, and a missing
    // "BONUS" would then pass the "less than" comparison below.
    for (const char* heading : {"BONUS", "SUR", "POINTS"})
        EXPECT_TRUE(texts.contains(heading)) << heading;
    // BONUS before the copy's total, SUR after it.
    EXPECT_LT(texts.indexOf("BONUS"), texts.indexOf("COPIE"));
    EXPECT_GT(texts.indexOf("SUR"), texts.indexOf("COPIE"));
    EXPECT_EQ(structure_options()->text(),
              "Options : questions non proposées (NP) · points bonus / malus");

    app->undo();
    EXPECT_FALSE(bonus_check(app)->isChecked());
    EXPECT_TRUE(not_set_check(app)->isChecked());
    app->undo();
    EXPECT_FALSE(not_set_check(app)->isChecked());
    EXPECT_FALSE(app->is_modified());
    app->update_preview();
    EXPECT_FALSE(preview_texts().contains("SUR"));
    EXPECT_FALSE(preview_texts().contains("BONUS"));
}

// Follows a bad number through its three effects: the field's style, the error list and the export
// button. It then leaves the error in two ways, by typing a valid number and by unticking the
// option.
TEST_F(OptionsTest, AnInvalidMarkIsAFieldErrorThatBlocksTheExport) {
    mark_check(app)->click();
    mark_out_of_spin(app)->set_text_value("0");
    EXPECT_EQ(gui::style_of(mark_out_of_spin(app)), "Invalid.TSpinbox");
    // Comparing the whole vector also proves that the bad mark is reported once and that nothing
    // else is in error.
    EXPECT_EQ(app->all_errors(),
              std::vector<std::string>{"Note sur : entrez un nombre compris entre 1 et 1000."});
    EXPECT_EQ(app->project().options.mark_out_of, 20.0);  // the model keeps the last valid number
    app->update_preview();
    EXPECT_FALSE(export_button(app)->isEnabled());

    // A decimal comma is accepted on input and stored as 12.5, and the valid value clears the
    // error without a further step.
    mark_out_of_spin(app)->set_text_value("12,5");
    EXPECT_TRUE(app->all_errors().empty());
    EXPECT_EQ(app->project().options.mark_out_of, 12.5);

    // Unticking drops the mark and its field error together.
    mark_out_of_spin(app)->set_text_value("abc");
    mark_check(app)->click();
    EXPECT_TRUE(app->all_errors().empty());
    EXPECT_FALSE(app->project().options.mark_out_of);
    EXPECT_EQ(gui::style_of(mark_out_of_spin(app)), "TSpinbox");
}

// Loads a project with options set, checks that the row shows them, then uses the same window to
// check the accessible names and the tab order.
TEST_F(OptionsTest, OptionsComeBackFromTheProjectFileAndTheRowIsNamedForScreenReaders) {
    Project project = Project::default_project();
    // The mark must be set for the tab order part below: its number field is disabled without a
    // mark, and Tab skips disabled widgets.
    project.options = {12.5, 0.25, true, false};
    const fs::path file = home.path() / "options.ng.json";
    save_project(project, file);
    dialogs->expect_open_file(qpath(file));
    app->open_project();
    EXPECT_TRUE(mark_check(app)->isChecked());
    EXPECT_EQ(mark_out_of_spin(app)->text_value(), "12.5");
    EXPECT_EQ(mark_step_combo(app)->currentText(), "0,25");
    EXPECT_TRUE(skip_unmarked_check(app)->isChecked());
    EXPECT_FALSE(statistics_check(app)->isChecked());
    // Filling the row from the file changes several widgets, but must not count as an edit.
    EXPECT_FALSE(app->is_modified());

    // The casts give the braced list one element type; with different widget pointer types the
    // loop could not deduce it.
    for (QWidget* control :
         {static_cast<QWidget*>(mark_check(app)), static_cast<QWidget*>(mark_out_of_spin(app)),
          static_cast<QWidget*>(mark_step_combo(app)),
          static_cast<QWidget*>(skip_unmarked_check(app)),
          static_cast<QWidget*>(statistics_check(app)), static_cast<QWidget*>(not_set_check(app)),
          static_cast<QWidget*>(bonus_check(app)), static_cast<QWidget*>(save_as_button(app)),
          static_cast<QWidget*>(several_classes_button(app))}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        EXPECT_FALSE(control->accessibleDescription().isEmpty())
            << control->accessibleName().toStdString();
    }
    // The options follow the palette in the tab order.
    window->activateWindow();
    // Qt reports a focus widget only within the active window, so activation comes before setFocus
    // and the Tab presses.
    QApplication::setActiveWindow(window);
    palette_combo(app)->setFocus();
    for (QWidget* expected :
         {static_cast<QWidget*>(mark_check(app)), static_cast<QWidget*>(mark_out_of_spin(app)),
          static_cast<QWidget*>(mark_step_combo(app)),
          static_cast<QWidget*>(skip_unmarked_check(app)),
          static_cast<QWidget*>(statistics_check(app)), static_cast<QWidget*>(not_set_check(app)),
          static_cast<QWidget*>(bonus_check(app))}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // A compound control may hand the keyboard focus to an inner widget such as a line edit,
        // so focus on a descendant counts as well.
        EXPECT_TRUE(focused == expected || expected->isAncestorOf(focused))
            << expected->accessibleName().toStdString();
    }
}

// ---- Enregistrer sous… ---------------------------------------------------------------------

TEST_F(OptionsTest, SaveAsAsksForANewPathAndTheProjectBecomesThatFile) {
    const fs::path first = home.path() / "2nde4" / "devoir.ng.json";
    dialogs->expect_save_file(qpath(first));
    ASSERT_TRUE(app->save_project());
    // Read before any later edit, these bytes are the reference for showing that neither Save As
    // nor the following Save touches the first file.
    const std::string first_text = read_bytes(first);

    app->document().set_title("Devoir 2nde 2");
    const fs::path second = home.path() / "2nde2" / "devoir.ng.json";
    // The callback looks at the request itself: the dialog must start in the current file's folder
    // and propose its current name.
    dialogs->expect({"save_file", qpath(second), [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Enregistrer le projet sous");
                         EXPECT_EQ(call.message, qpath(first.parent_path()));
                         EXPECT_EQ(call.initial_name, "devoir.ng.json");
                         EXPECT_EQ(call.default_suffix, "ng.json");
                     }});
    // Goes through Ctrl+Shift+S with the focus in a text field, so the shortcut has to work while
    // the teacher is typing.
    press_in_title_field(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app->document().path(), second);
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(read_bytes(first), first_text);
    EXPECT_EQ(load_project(second).title, "Devoir 2nde 2");

    // From then on, Save writes that file without asking.
    app->document().set_title("Devoir 2nde 2, corrigé");
    // No dialog answer is queued for this save, since the path chosen by Save As must be reused.
    ASSERT_TRUE(app->save_project());
    EXPECT_EQ(load_project(second).title, "Devoir 2nde 2, corrigé");
    EXPECT_EQ(read_bytes(first), first_text);

    // A cancelled Save As keeps the file and the modified mark.
    app->document().set_title("autre");
    dialogs->expect_save_file(QString());
    EXPECT_FALSE(app->save_project_as());
    EXPECT_EQ(app->document().path(), second);
    EXPECT_TRUE(app->is_modified());
}

// ---- Exporter pour plusieurs classes… --------------------------------------------------------

TEST_F(OptionsTest, SeveralClassesWriteOneGridEachAndOneSummaryNamesTheFailure) {
    const fs::path lists = home.path() / "listes";
    fs::create_directories(lists);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the export reads it.
    std::ofstream(lists / "2nde2.csv") << "Nom;Prénom\nDUPONT;Marie\nMartin;Léa\n";
    std::ofstream(lists / "2nde4.csv") << "Nom;Prénom\nPetit;Lucas\n";
    // A header with no student under it makes this list fail. It is chosen between the two good
    // ones, so the export must carry on after a failure.
    std::ofstream(lists / "vide.csv") << "Nom;Prénom\n";
    const fs::path out = home.path() / "tableaux";
    fs::create_directories(out);
    // Snapshot of the whole project, to prove that exporting other classes' lists doesn't replace
    // its own students.
    const Mapping before = to_dict(app->project());
    const std::size_t history = app->document().history().size();

    dialogs->expect(
        {"open_files",
         QStringList{qpath(lists / "2nde2.csv"), qpath(lists / "vide.csv"),
                     qpath(lists / "2nde4.csv")},
         [](const DialogCall& call) { EXPECT_EQ(call.title, "Choisir les listes des classes"); }});
    dialogs->expect_choose_folder(qpath(out));
    // One failed list turns the summary into a warning; the later run without failures ends in an
    // "info" box.
    dialogs->expect({"warning", {}, [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Export pour plusieurs classes");
                         EXPECT_EQ(call.message,
                                   "Fichier(s) créé(s) dans " + qpath(out) +
                                       " :\n"
                                       "• Tableau_de_correction_2nde2.xlsx (2 élève(s))\n"
                                       "• Tableau_de_correction_2nde4.xlsx (1 élève(s))\n"
                                       "\n"
                                       "Liste(s) non exportée(s) :\n"
                                       "• vide.csv : Aucun élève valide n'a été trouvé dans "
                                       "cette liste.");
                     }});
    several_classes_button(app)->click();
    EXPECT_TRUE(fs::exists(out / "Tableau_de_correction_2nde2.xlsx"));
    EXPECT_TRUE(fs::exists(out / "Tableau_de_correction_2nde4.xlsx"));
    // The count shows that the failed list left no file behind, not even a partial one.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
    // The project itself does not change.
    EXPECT_EQ(to_dict(app->project()), before);
    EXPECT_EQ(app->document().history().size(), history);
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(load_settings(home.path())["last_export_directory"], out.string());

    // Again in CSV: the files of the same names are there, the teacher is asked first.
    export_format_combo(app)->setCurrentText("CSV (.csv)");
    // The folder holds .xlsx files so far, so this first CSV export has nothing to overwrite and
    // goes straight to the final box.
    dialogs->expect_open_files({qpath(lists / "2nde4.csv")});
    dialogs->expect_choose_folder(qpath(out));
    dialogs->expect_box("info");
    press_in_title_field(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(fs::exists(out / "Tableau_de_correction_2nde4.csv"));

    dialogs->expect_open_files({qpath(lists / "2nde4.csv")});
    dialogs->expect_choose_folder(qpath(out));
    // The CSV file now exists, so a question comes after the folder choice. The answer is no, and
    // no summary box is queued after it.
    dialogs->expect_yes_no(false);
    app->export_for_several_classes();
}

// With an empty title the error box is the one dialog queued: the check has to come before the
// list and folder dialogs.
TEST_F(OptionsTest, SeveralClassesRefuseAProjectWithErrorsBeforeAskingForLists) {
    title_entry(app)->setText("");
    dialogs->expect({"error", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Éléments à corriger");
                         EXPECT_EQ(call.message, "• Le titre du devoir est vide.");
                     }});
    app->export_for_several_classes();
}

}  // namespace
}  // namespace notagrille::test
