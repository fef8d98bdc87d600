// New, Open, Save and the window's close request, with scripted dialogs and real project files.

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/storage/storage.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

namespace fs = std::filesystem;
using gui::style_of;

// Runs New, Open, Save and close against real project files in the test's home folder, with the
// answer to each expected dialog queued first. The commands share one path: a modified project
// brings up the save question, whose answer leads to saving, giving up the changes or stopping,
// and only then is the project replaced or the window closed. The tests read title, path, modified
// flag, history and remembered folder afterwards, since a cancelled or failed command must leave
// them as they were.
class FileCommandTest : public AppTest {
  protected:
    // A modified project, as after the teacher typed a new title.
    void modify(const std::string& title = "Devoir modifié") {
        app->document().set_title(title);
        // Commits the edit at once, so that history and snapshots taken later by a test do not
        // depend on when it lands.
        app->commit_pending_edit();
    }
    // A project file on disk with that title.
    fs::path project_file(const std::string& name, const std::string& title) {
        // Written with save_project, so the file has the application's own format. Nothing here
        // creates the `projets` folder beforehand.
        Project project = Project::default_project();
        project.title = title;
        const fs::path path = home.path() / "projets" / name;
        save_project(project, path);
        return path;
    }
    std::string title() const { return app->project().title; }
};

// Follows one unmodified project through New, Open, close and New again, with the file choice as
// the sole dialog.
TEST_F(FileCommandTest, UnmodifiedProjectIsReplacedWithoutAsking) {
    const fs::path file = project_file("devoir.ng.json", "Devoir de maths");
    app->new_project();  // no dialog at all
    dialogs->expect_open_file(qpath(file));
    app->open_project();
    EXPECT_EQ(title(), "Devoir de maths");
    EXPECT_EQ(app->document().path(), file);
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(file_label(app)->text(), "devoir.ng.json");
    EXPECT_EQ(title_entry(app)->text(), "Devoir de maths");
    // Opening a file starts the history afresh with the loaded state as its single entry.
    EXPECT_EQ(app->document().history().size(), 1u);
    // The folder of the opened file is remembered, and it is read back here from the settings on
    // disk.
    EXPECT_EQ(load_settings(home.path())["last_project_directory"], file.parent_path().string());
    EXPECT_TRUE(app->close());  // nothing to ask either

    // New gives the default project without a file.
    app->new_project();
    EXPECT_EQ(title(), "Tableau de correction");
    // New drops the path as well as the content, otherwise the next save would silently overwrite
    // the file opened before.
    EXPECT_FALSE(app->document().path().has_value());
    EXPECT_EQ(file_label(app)->text(), "Nouveau projet");
}

// Both dialogs are answered with an empty name, which means cancelled, so the checks on the call
// are the whole test.
TEST_F(FileCommandTest, OpenDialogUsesTheRememberedFolderAndBothFilters) {
    dialogs->expect({"open_file", QString(), [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Ouvrir un projet");
                         EXPECT_EQ(call.message, qpath(home.path()));
                         ASSERT_EQ(call.filters.size(), 2);
                         EXPECT_EQ(call.filters[0].name, "Projet Notagrille");
                         EXPECT_EQ(call.filters[0].patterns, "*.ng.json");
                         EXPECT_EQ(call.filters[1].name, "JSON");
                         EXPECT_EQ(call.filters[1].patterns, "*.json");
                     }});
    app->open_project();

    const fs::path remembered = home.path() / "classe";
    // This test never creates the remembered folder on disk; the dialog is still expected to start
    // there.
    app->settings.remember_folder(RememberedFolder::projects, remembered);
    dialogs->expect({"open_file", QString(),
                     [&](const DialogCall& call) { EXPECT_EQ(call.message, qpath(remembered)); }});
    app->open_project();
}

// Walks through the three answers in turn. Each step starts from the state the previous one left,
// so the order of the blocks matters.
TEST_F(FileCommandTest, PromptAnswersDecideWhetherTheCommandGoesOn) {
    // Cancel: nothing happens.
    modify();
    // The answer is an optional bool: no value stands for Cancel, false for No and true for Yes.
    dialogs->expect({"yes_no_cancel", std::optional<bool>(), [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Modifications non enregistrées");
                         EXPECT_EQ(call.message,
                                   "Voulez-vous enregistrer le projet avant de continuer ?");
                     }});
    app->new_project();
    EXPECT_EQ(title(), "Devoir modifié");
    EXPECT_TRUE(app->is_modified());

    // No, then cancelling the open dialog: the modified project stays, still modified.
    dialogs->expect_yes_no_cancel(false);
    // Answering No does not discard anything yet; the changes are lost only when another project
    // really takes their place.
    dialogs->expect_open_file({});
    app->open_project();
    EXPECT_EQ(title(), "Devoir modifié");
    EXPECT_TRUE(app->is_modified());

    // Yes on a project never saved: the save dialog; cancelling it cancels the New.
    dialogs->expect_yes_no_cancel(true);
    dialogs->expect_save_file({});
    app->new_project();
    EXPECT_EQ(title(), "Devoir modifié");
    EXPECT_TRUE(app->is_modified());

    // Yes and a file chosen: saved, then replaced.
    const fs::path saved = home.path() / "devoir.ng.json";
    dialogs->expect_yes_no_cancel(true);
    dialogs->expect_save_file(qpath(saved));
    app->new_project();
    EXPECT_EQ(title(), "Tableau de correction");
    EXPECT_FALSE(app->document().path().has_value());
    EXPECT_FALSE(app->is_modified());
    // Reading the file back shows the old project was written before New replaced it.
    EXPECT_EQ(load_project(saved).title, "Devoir modifié");

    // No: the changes are given up.
    modify("Brouillon");
    dialogs->expect_yes_no_cancel(false);
    app->new_project();
    EXPECT_EQ(title(), "Tableau de correction");
    EXPECT_FALSE(app->is_modified());
}

// Text that is not a number in a points field stops the save before any file is chosen: an error
// box is queued after the Yes, but no save dialog.
TEST_F(FileCommandTest, FieldErrorBlocksSavingAndCancelsTheCommand) {
    modify();
    // Indices count from 0 while the message counts from 1, so (0, 0) is reported as "Exercice 1,
    // Q1".
    app->document().set_question_points(0, 0, "abc");
    dialogs->expect_yes_no_cancel(true);
    dialogs->expect({"error", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Éléments à corriger");
                         EXPECT_TRUE(call.message.startsWith("• Exercice 1, Q1 : Nombre invalide"))
                             << call.message.toStdString();
                     }});
    app->new_project();
    // A save that was asked for and refused also stops New, so the project with the faulty field
    // stays open for correction.
    EXPECT_EQ(title(), "Devoir modifié");
    EXPECT_TRUE(app->is_modified());
    EXPECT_FALSE(app->document().path().has_value());
}

// An empty title blocks an export, but unfinished work can still be saved and comes back with its
// title empty.
TEST_F(FileCommandTest, ModelErrorsDoNotBlockSaving) {
    app->document().set_title("");
    const fs::path path = home.path() / "sans_titre.ng.json";
    dialogs->expect_save_file(qpath(path));
    EXPECT_TRUE(app->save_project());
    EXPECT_EQ(load_project(path).title, "");
}

// The first save asks for a name, the second reuses the path, and a new project asks again from
// the folder last used.
TEST_F(FileCommandTest, SaveDialogThenSilentResave) {
    modify();
    const fs::path folder = home.path() / "devoirs";
    // The chosen folder `devoirs` is not created by this test, yet the save is expected to
    // succeed.
    dialogs->expect({"save_file", qpath(folder / "devoir.ng.json"), [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Enregistrer le projet");
                         EXPECT_EQ(call.message, qpath(home.path()));
                         EXPECT_EQ(call.initial_name, "mon_tableau.ng.json");
                         EXPECT_EQ(call.default_suffix, "ng.json");
                         ASSERT_EQ(call.filters.size(), 1);
                         EXPECT_EQ(call.filters[0].name, "Projet Notagrille");
                         EXPECT_EQ(call.filters[0].patterns, "*.ng.json");
                     }});
    // Taken after modify(), so an equal size after saving means the save added no undo step.
    const std::size_t history = app->document().history().size();
    ASSERT_TRUE(app->save_project());
    const fs::path path = folder / "devoir.ng.json";
    EXPECT_EQ(app->document().path(), path);
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(file_label(app)->text(), "devoir.ng.json");
    EXPECT_EQ(status_label(app)->text(), "Projet enregistré : devoir.ng.json");
    EXPECT_EQ(style_of(status_label(app)), "Success.TLabel");
    // The saved snapshot has to match the current project, in line with the cleared modified flag.
    EXPECT_EQ(app->document().saved_snapshot(), to_dict(app->project()));
    EXPECT_EQ(app->document().history().size(), history);
    // Compares bytes, so the file must hold exactly the text project_to_text gives, with nothing
    // before or after it.
    EXPECT_EQ(read_bytes(path), project_to_text(app->project()));
    EXPECT_EQ(load_settings(home.path())["last_project_directory"], folder.string());

    // Saving again asks nothing and writes the new state.
    modify("Deuxième version");
    // No dialog is queued here, as the project already has a path.
    ASSERT_TRUE(app->save_project());
    EXPECT_EQ(load_project(path).title, "Deuxième version");
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(file_label(app)->text(), "devoir.ng.json");

    // The next new project's save dialog starts in that folder.
    app->new_project();
    dialogs->expect({"save_file", QString(),
                     [&](const DialogCall& call) { EXPECT_EQ(call.message, qpath(folder)); }});
    // Cancelling the save dialog counts as not saved, and callers such as New rely on that false
    // to stop.
    EXPECT_FALSE(app->save_project());
}

// A regular file stands where a folder is needed, so `fichier/devoir.ng.json` cannot be created
// and the write fails.
TEST_F(FileCommandTest, FailedSaveKeepsPathAndModifiedFlag) {
    const fs::path blocker = home.path() / "fichier";
    std::ofstream(blocker) << "pas un dossier";
    modify();
    dialogs->expect_save_file(qpath(blocker / "devoir.ng.json"));
    dialogs->expect({"error", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Enregistrement impossible");
                         EXPECT_FALSE(call.message.isEmpty());
                     }});
    EXPECT_FALSE(app->save_project());
    EXPECT_FALSE(app->document().path().has_value());
    EXPECT_TRUE(app->is_modified());
    // The folder is remembered after a successful save, not as soon as the dialog is answered.
    EXPECT_TRUE(app->settings.folder(RememberedFolder::projects).empty());
}

// Opens a good file, modifies it, then tries three bad ones; after each failure the whole visible
// and stored state must match what was noted before.
TEST_F(FileCommandTest, FailedOpenChangesNothing) {
    const fs::path good = project_file("devoir.ng.json", "Devoir de maths");
    dialogs->expect_open_file(qpath(good));
    app->open_project();
    modify("Devoir de maths, corrigé");
    // `auto` makes a copy, so the comparison in the loop is with the history as it stood before
    // the failed attempts.
    const auto history = app->document().history();
    const QString window_title = window->windowTitle();
    const QString badge = file_label(app)->text();
    ASSERT_TRUE(badge.endsWith(" • modifié"));

    const fs::path broken = home.path() / "abime.ng.json";
    // This JSON is cut off before its closing brace, whereas the array written below is valid JSON
    // of the wrong shape. The third path does not exist at all.
    std::ofstream(broken) << "{\"format\": \"autre chose\"";
    const fs::path other_folder = home.path() / "ailleurs";
    fs::create_directories(other_folder);
    // Placed in another folder on purpose: if a failed open updated the remembered folder, the
    // last check of the loop would see `ailleurs`.
    const fs::path refused = other_folder / "vide.json";
    std::ofstream(refused) << "[]";
    for (const fs::path& bad : {broken, refused, home.path() / "absent.ng.json"}) {
        SCOPED_TRACE(bad.string());
        // The question comes up again on every pass because the previous failure left the project
        // modified.
        dialogs->expect_yes_no_cancel(false);  // give up the changes…
        dialogs->expect_open_file(qpath(bad));
        dialogs->expect({"error", {}, [](const DialogCall& call) {
                             EXPECT_EQ(call.title, "Ouverture impossible");
                             EXPECT_FALSE(call.message.isEmpty());
                         }});
        app->open_project();  // …yet the failed read keeps them
        EXPECT_EQ(title(), "Devoir de maths, corrigé");
        EXPECT_EQ(app->document().path(), good);
        EXPECT_TRUE(app->is_modified());
        EXPECT_EQ(app->document().history(), history);
        EXPECT_EQ(window->windowTitle(), window_title);
        EXPECT_EQ(file_label(app)->text(), badge);
        EXPECT_EQ(app->settings.folder(RememberedFolder::projects), good.parent_path());
    }
}

// Saving refuses a project that is too large, so the application cannot produce a file it could
// not open again.
TEST_F(FileCommandTest, SaveRefusesAProjectTheReaderWouldRefuse) {
    Project big = Project::default_project();
    // Three exercises of 100 questions make 300, above the 250 named in the message.
    big.exercises.assign(3, Exercise{"EXERCICE", std::vector<Question>(100)});
    // Loading with a path lets the save go ahead without a dialog, so the error box is the one
    // thing queued.
    app->load_project(big, home.path() / "grand.ng.json");
    dialogs->expect({"error", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Enregistrement impossible");
                         EXPECT_TRUE(call.message.contains("250"));
                     }});
    EXPECT_FALSE(app->save_project());
    // The refusal must come before the destination is created, or an unusable file would be left
    // behind.
    EXPECT_FALSE(fs::exists(home.path() / "grand.ng.json"));
}

// Closes once through the window itself and once through the application; both have to ask while
// changes are unsaved.
TEST_F(FileCommandTest, CancelAtCloseKeepsTheWindow) {
    modify();
    dialogs->expect_yes_no_cancel(std::nullopt);
    // Cancel makes close() return false: the close request was refused and the window stays
    // visible.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(app->is_modified());

    // No: the window closes and the settings are written.
    dialogs->expect_yes_no_cancel(false);
    EXPECT_TRUE(app->close());
    EXPECT_TRUE(fs::exists(settings_file(home.path())));
}

}  // namespace
}  // namespace notagrille::test
