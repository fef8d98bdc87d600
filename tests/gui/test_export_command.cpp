// The preview and structure tabs, the status line, the error list and the export command, in the
// real window with scripted dialogs.

#include <QComboBox>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/error.h"
#include "core/model/palettes.h"
#include "core/storage/storage.h"
#include "gui/preview.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

namespace fs = std::filesystem;
using gui::style_of;

// Drives the export command and the tabs around it in the real window, answering its dialogs from
// a script. Each dialog a command will open is queued on `dialogs` beforehand, with its answer and
// sometimes a check that runs when it appears; the test then triggers the command and reads
// labels, buttons, settings and files. Tests that change the model call update_preview() before
// reading the status line. A counting helper shows whether a cancelled export left anything in the
// home folder, and replacement Numbers hooks let that format be tested without the application.
std::size_t files_under(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The bool adds 0 or 1. Folders add nothing, and files lying directly in a `.notagrille`
        // folder are left out, so a count of zero still holds when such files are present.
        count += entry.is_regular_file() && entry.path().parent_path().filename() != ".notagrille";
    }
    return count;
}

// Adds format selection by visible text and a fresh reading of the status line to the shared
// application fixture.
class ExportCommandTest : public AppTest {
  protected:
    void select_format(const QString& text) {
        // findText returns -1 for a text that is not in the list, and setCurrentIndex(-1) would
        // silently clear the selection. The assertion leaves this helper alone, so the calling
        // test continues after a failure.
        const int index = export_format_combo(app)->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        export_format_combo(app)->setCurrentIndex(index);
    }
    QString status() const { return status_label(app)->text(); }
};

// Pins what the user sees before touching anything: a project without errors, with the export
// button on and the error button off.
TEST_F(ExportCommandTest, DefaultProjectIsReadyToExport) {
    app->update_preview();
    show_tab_of(app, preview_summary(app));
    // The figures follow from the default project: 4 exercises of 4 questions make 16, and 16
    // questions at 0.5 make 8 points.
    EXPECT_EQ(preview_summary(app)->text(),
              "4 exercice(s) · 16 question(s) · 35 élève(s) · total 8 points");
    EXPECT_EQ(status(), "Prêt à exporter · 8 points · 35 élèves");
    EXPECT_EQ(style_of(status_label(app)), "Success.TLabel");
    EXPECT_TRUE(export_button(app)->isEnabled());
    EXPECT_FALSE(error_button(app)->isEnabled());
    EXPECT_EQ(workbook_preview(app)->scene()->sceneRect().height(), 743);

    QTreeWidget* tree = structure_tree(app);
    show_tab_of(app, tree);
    EXPECT_EQ(tree->headerItem()->text(0), "Type");
    EXPECT_EQ(tree->headerItem()->text(1), "Libellé");
    EXPECT_EQ(tree->headerItem()->text(2), "Barème");
    EXPECT_GE(tree->columnWidth(0), 90);
    // Column 0 holds the indentation as well as the text, so its width must cover both or the
    // longest type name would be cut on child rows.
    EXPECT_GE(tree->columnWidth(0),
              tree->fontMetrics().horizontalAdvance("Sous-question") + tree->indentation());
    EXPECT_EQ(tree->columnWidth(1), 220);
    EXPECT_EQ(tree->columnWidth(2), 90);
    // Stops here on a wrong count, because topLevelItem returns null past the end and the loop
    // would dereference it.
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* exercise = tree->topLevelItem(i);
        EXPECT_TRUE(exercise->isExpanded());
        EXPECT_EQ(exercise->text(0), "Exercice");
        EXPECT_EQ(exercise->text(1), QStringLiteral("EXERCICE %1").arg(i + 1));
        // Four questions at 0.5 give 2, shown without decimals, while the 0.5 of a single question
        // keeps its own.
        EXPECT_EQ(exercise->text(2), "2");
        ASSERT_EQ(exercise->childCount(), 4);
        EXPECT_EQ(exercise->child(3)->text(0), "Question");
        EXPECT_EQ(exercise->child(3)->text(1), "Q4");
        EXPECT_EQ(exercise->child(3)->text(2), "0.5");
    }
}

// Replaces the project with one small exercise whose total and row types can be checked by hand.
TEST_F(ExportCommandTest, StructureTreeFollowsTheModelAndColoursSubquestions) {
    Project project = app->project();
    project.exercises.resize(1);
    project.exercises[0].name = "Géométrie";
    // The third value marks a subquestion and is left out for Q1. The points add up to 1.5 + 0.25
    // + 2 = 3.75, expected both on the exercise row and in the summary.
    project.exercises[0].questions = {{"Q1", 1.5}, {"Q2a", 0.25, true}, {"Q2b", 2, true}};
    app->load_project(project);
    app->update_preview();
    QTreeWidget* tree = structure_tree(app);
    show_tab_of(app, tree);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* exercise = tree->topLevelItem(0);
    EXPECT_EQ(exercise->text(1), "Géométrie");
    EXPECT_EQ(exercise->text(2), "3.75");
    ASSERT_EQ(exercise->childCount(), 3);
    const QColor primary = gui::color("primary");
    EXPECT_EQ(exercise->child(0)->text(0), "Question");
    // The plain question is the control: without it, a tree painted wholly in the primary colour
    // would pass.
    EXPECT_NE(exercise->child(0)->foreground(0).color(), primary);
    for (int q : {1, 2}) {
        QTreeWidgetItem* sub = exercise->child(q);
        EXPECT_EQ(sub->text(0), "Sous-question");
        // The row type is also stored as item data, apart from the displayed French label.
        EXPECT_EQ(sub->data(0, Qt::UserRole).toString(), "subquestion");
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(sub->foreground(column).color(), primary);
        }
    }
    EXPECT_EQ(exercise->child(1)->text(2), "0.25");
    show_tab_of(app, preview_summary(app));
    EXPECT_EQ(preview_summary(app)->text(),
              "1 exercice(s) · 3 question(s) · 35 élève(s) · total 3.75 points");
}

// A title made of spaces counts as empty. It switches the two buttons the other way round from the
// default project.
TEST_F(ExportCommandTest, EmptyTitleBlocksTheExportAndListsTheError) {
    app->document().set_title("   ");
    app->update_preview();
    EXPECT_EQ(status(), "1 erreur(s) à corriger avant l'export.");
    EXPECT_EQ(style_of(status_label(app)), "Status.TLabel");
    EXPECT_FALSE(export_button(app)->isEnabled());
    EXPECT_TRUE(error_button(app)->isEnabled());

    // The error button and the export shortcut both show the list, and no save dialog.
    for (int i = 0; i < 2; ++i)
        dialogs->expect_box("error");
    error_button(app)->click();
    app->export_current_format();
    // Exactly two calls for two commands shows that neither path opened a save dialog besides its
    // error box.
    ASSERT_EQ(dialogs->calls.size(), 2u);
    for (const DialogCall& call : dialogs->calls) {
        EXPECT_EQ(call.title, "Éléments à corriger");
        EXPECT_EQ(call.message, "• Le titre du devoir est vide.");
    }
}

// The status line counts all 25 errors while the box stops at 20.
TEST_F(ExportCommandTest, ErrorListShowsOnlyTheFirstTwenty) {
    std::vector<Student> students;
    for (int i = 1; i <= 25; ++i)
        students.emplace_back("NOM" + std::to_string(i), "");
    app->document().set_students(students);
    const std::vector<std::string> errors = app->all_errors();
    ASSERT_EQ(errors.size(), 25u);
    app->update_preview();
    EXPECT_EQ(status(), "25 erreur(s) à corriger avant l'export.");

    dialogs->expect_box("error");
    app->show_errors();
    const QStringList lines = dialogs->last().message.split('\n');
    // Exactly 20 lines also rules out a closing line about the errors left out.
    ASSERT_EQ(lines.size(), 20);
    for (int i = 0; i < 20; ++i) {
        // The box keeps the order of all_errors() and puts a bullet before each message.
        EXPECT_EQ(lines[i], "• " + QString::fromStdString(errors[i]));
    }
}

TEST_F(ExportCommandTest, NoErrorMeansNoErrorBox) {
    app->show_errors();
    EXPECT_TRUE(dialogs->calls.empty());
}

// Runs the same command once per format and cancels each time, so the dialog's contents are
// checked and nothing may change.
TEST_F(ExportCommandTest, SaveDialogOffersTheTitleAsFileNameInEveryFormat) {
    // Both hooks are set before start(), so the started application offers Numbers and calls a
    // writer that merely records having been reached.
    environment.numbers_is_available = [] { return true; };
    bool numbers_written = false;
    environment.export_numbers = [&](const Project&, const fs::path&) { numbers_written = true; };
    start();
    app->document().set_title("Contrôle 2");
    app->update_preview();
    // Taken after the refresh, so the later comparisons show that a cancelled export puts back the
    // same text.
    const QString ready = status();

    struct Case {
        QString format, name, title, filter_name, pattern, suffix;
    };
    // In the suggested name the space of the title becomes an underscore and the accent stays:
    // "Contrôle 2" gives "Contrôle_2" plus the format's extension.
    const std::vector<Case> cases = {
        {"Excel (.xlsx)", "Contrôle_2.xlsx", "Exporter le tableau Excel", "Classeur Excel",
         "*.xlsx", "xlsx"},
        {"CSV (.csv)", "Contrôle_2.csv", "Exporter la grille CSV", "Fichier CSV", "*.csv", "csv"},
        {"Numbers (.numbers)", "Contrôle_2.numbers", "Exporter le tableau Numbers",
         "Document Numbers", "*.numbers", "numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        select_format(c.format);
        dialogs->expect_save_file({});  // cancelled
        app->export_current_format();
        const DialogCall& call = dialogs->last();
        EXPECT_EQ(call.title, c.title);
        EXPECT_EQ(call.initial_name, c.name);
        EXPECT_EQ(call.default_suffix, c.suffix);
        EXPECT_EQ(call.message, qpath(home.path()));  // initial folder
        ASSERT_EQ(call.filters.size(), 1);
        EXPECT_EQ(call.filters[0].name, c.filter_name);
        EXPECT_EQ(call.filters[0].patterns, c.pattern);
        EXPECT_EQ(status(), ready);
        EXPECT_TRUE(export_button(app)->isEnabled());
    }

    // Cancelling the Numbers confirmation writes nothing either.
    dialogs->expect_save_file(qpath(home.path() / "devoir.numbers"));
    // Numbers is still selected, being the last case of the loop. Its confirmation comes after the
    // save dialog, so a destination has been chosen by the time the user declines.
    dialogs->expect({"ok_cancel", false, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Conversion avec Numbers");
                         EXPECT_EQ(call.message,
                                   "Numbers va s'ouvrir brièvement pour convertir le classeur. "
                                   "Lors du premier export, macOS peut demander l'autorisation "
                                   "de contrôler Numbers.");
                     }});
    app->export_current_format();
    EXPECT_FALSE(numbers_written);
    EXPECT_EQ(status(), ready);
    EXPECT_EQ(files_under(home.path()), 0u);
    // The folder chosen in the save dialog is not remembered when the export is then abandoned.
    EXPECT_TRUE(app->settings.folder(RememberedFolder::exports).empty());
}

// Exports a workbook and then a CSV file into the same folder, and checks the files themselves as
// well as the dialogs.
TEST_F(ExportCommandTest, ExportWritesTheFilesAndRemembersTheFolder) {
    const fs::path folder = home.path() / "exports";
    fs::create_directories(folder);
    const fs::path workbook = folder / "devoir.xlsx";
    const fs::path grid = folder / "devoir.csv";
    // Snapshot and history size are taken before the first export and compared after the second,
    // so a change made by either would show.
    const auto snapshot_before = to_dict(app->project());
    const std::size_t history_before = app->document().history().size();

    dialogs->expect_save_file(qpath(workbook));
    // The check runs while the box is being shown, which is the one moment when the order of
    // status line and box can be observed.
    dialogs->expect({"info", {}, [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Export terminé");
                         EXPECT_EQ(call.message, "Le fichier a été créé :\n" + qpath(workbook));
                         // The status line is back before the box shows.
                         EXPECT_EQ(status_label(app)->text(),
                                   "Prêt à exporter · 8 points · 35 élèves");
                     }});
    app->export_current_format();
    ASSERT_TRUE(fs::exists(workbook));
    // Reads the settings back from disk, which shows the folder was written out and not just kept
    // in memory.
    EXPECT_EQ(load_settings(home.path())["last_export_directory"], folder.string());

    // Opens the workbook with openpyxl, a reader independent of the writer, so the test needs that
    // module in the system's Python. An unreadable file makes the script exit with a non-zero
    // code.
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, openpyxl\n"
                                      "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                      "ws = wb.active\n"
                                      "print(wb.sheetnames[0], ws.max_row)\n",
                                      qpath(workbook)});
    // Allows 60 seconds; the exit code and output are meaningful once the process has finished.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script prints the sheet name first and the row count after it, so the prefix tests the
    // name.
    EXPECT_TRUE(QString(python.readAllStandardOutput()).startsWith("Correction ")) << "sheet";

    // The next export starts in that folder.
    select_format("CSV (.csv)");
    dialogs->expect({"save_file", qpath(grid),
                     [&](const DialogCall& call) { EXPECT_EQ(call.message, qpath(folder)); }});
    dialogs->expect_box("info");
    app->export_current_format();
    const std::string csv = read_bytes(grid);
    // The three bytes are the UTF-8 byte order mark, and rfind with position 0 succeeds only at
    // the very start, so the mark must come before the header.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFNom;Prénom;", 0), 0u) << csv.substr(0, 40);
    // The last of the 35 students is looked for, so a list cut short would be noticed.
    EXPECT_NE(csv.find("NOM_35;Prénom_35"), std::string::npos);

    // An export leaves the project, its modified flag and its history alone.
    EXPECT_EQ(to_dict(app->project()), snapshot_before);
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(app->document().history().size(), history_before);
}

// Makes the write fail by choosing a path already taken by a folder, then checks that the window
// is usable again and the remembered folder unchanged.
TEST_F(ExportCommandTest, FailedExportShowsTheWriterMessageAndRestoresTheWindow) {
    const fs::path previous = home.path() / "avant";
    fs::create_directories(previous);
    // A folder is remembered beforehand and differs from the parent of the failing path, so
    // replacing it by mistake would be visible.
    app->settings.remember_folder(RememberedFolder::exports, previous);
    const fs::path occupied = home.path() / "dossier.csv";  // a folder where the file should go
    fs::create_directories(occupied);
    select_format("CSV (.csv)");

    dialogs->expect({"save_file", qpath(occupied),
                     [&](const DialogCall& call) { EXPECT_EQ(call.message, qpath(previous)); }});
    dialogs->expect({"error", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Export impossible");
                         EXPECT_FALSE(call.message.isEmpty());
                     }});
    app->export_current_format();
    // The failed export must not have removed or replaced the folder standing at its destination.
    EXPECT_TRUE(fs::is_directory(occupied));
    EXPECT_TRUE(export_button(app)->isEnabled());
    EXPECT_EQ(status(), "Prêt à exporter · 8 points · 35 élèves");
    EXPECT_EQ(app->settings.folder(RememberedFolder::exports), previous);
    EXPECT_EQ(load_settings(home.path())["last_export_directory"], previous.string());
}

// Uses the replacement writer as a probe: it runs in the middle of the export and notes what the
// window shows at that moment.
TEST_F(ExportCommandTest, NumbersExportShowsItsProgressAndItsFailure) {
    environment.numbers_is_available = [] { return true; };
    QString status_during;
    QString style_during;
    // Both flags start at the opposite of what is expected, so the test also fails if the writer
    // never runs.
    bool button_during = true;
    bool refresh_due_during = true;
    bool fail = false;
    environment.export_numbers = [&](const Project&, const fs::path& destination) {
        status_during = status_label(app)->text();
        style_during = style_of(status_label(app));
        button_during = export_button(app)->isEnabled();
        refresh_due_during = app->preview_pending();
        // `fail` is captured by reference, so the same writer succeeds in the first export and
        // throws in the second without a restart.
        if (fail)
            throw Error("Numbers n'a pas répondu à temps.");
        std::ofstream(destination) << "numbers";
    };
    start();
    select_format("Numbers (.numbers)");
    const fs::path destination = home.path() / "devoir.numbers";

    dialogs->expect_save_file(qpath(destination));
    dialogs->expect_ok_cancel(true);
    dialogs->expect_box("info");
    app->document().set_title("Titre");  // a refresh falling due must not hide the message
    app->export_current_format();
    // The new title was set just before the export, yet no refresh may still be waiting once the
    // writer runs.
    EXPECT_FALSE(refresh_due_during);
    EXPECT_EQ(status_during, "Export Numbers (.numbers) en cours…");
    EXPECT_EQ(style_during, "Status.TLabel");
    EXPECT_FALSE(button_during);
    EXPECT_TRUE(fs::exists(destination));

    // Second round: the message thrown by the writer must reach the error box word for word, and
    // the button and status line must recover.
    fail = true;
    dialogs->expect_save_file(qpath(destination));
    dialogs->expect_ok_cancel(true);
    dialogs->expect({"error", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Export impossible");
                         EXPECT_EQ(call.message, "Numbers n'a pas répondu à temps.");
                     }});
    app->export_current_format();
    EXPECT_TRUE(export_button(app)->isEnabled());
    EXPECT_EQ(status(), "Prêt à exporter · 8 points · 35 élèves");
}

// Starting from CSV, the Excel command switches the selected format itself, and the selection
// stays on Excel although the dialog is cancelled.
TEST_F(ExportCommandTest, ExportExcelSelectsTheWorkbookFormat) {
    select_format("CSV (.csv)");
    dialogs->expect_save_file({});
    app->export_excel();
    EXPECT_EQ(dialogs->last().title, "Exporter le tableau Excel");
    EXPECT_EQ(export_format_combo(app)->currentText(), "Excel (.xlsx)");
}

// Tabs are numbered from 0, so index 1 is the second tab; the structure tab below is index 2.
TEST_F(Screenshots, PreviewTab) {
    notebook(app)->setCurrentIndex(1);
    app->update_preview();
    screenshot("preview_tab");
}

TEST_F(Screenshots, StructureTab) {
    notebook(app)->setCurrentIndex(2);
    app->update_preview();
    screenshot("structure_tab");
}

}  // namespace
}  // namespace notagrille::test
