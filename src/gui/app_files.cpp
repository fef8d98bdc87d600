/*
 * Carries out the new, open, save and close commands. Those that would drop the current project
 * first go through the same question, which may itself save and which stops the command on a
 * cancel or a failed save. Reading and writing are left to the storage functions, whose exceptions
 * become an error dialog. The document is replaced or marked as saved only once the file operation
 * has succeeded.
 */
#include <QMainWindow>
#include <QString>
#include <exception>
#include <filesystem>

#include "common/qt_strings.h"
#include "core/base/error.h"
#include "core/storage/storage.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "gui/window_memory.h"

namespace notagrille::gui {

namespace {

// Opening offers both filters, this one first; saving offers this one alone.
const FileFilter PROJECT_FILTER{QStringLiteral("Projet Notagrille"), QStringLiteral("*.ng.json")};
const FileFilter JSON_FILTER{QStringLiteral("JSON"), QStringLiteral("*.json")};

}  // namespace

// Returns true when the caller may go on. No answer means cancel, yes means save first, no means
// drop the changes.
bool NotagrilleApp::_confirm_discard() {
    if (!is_modified())
        return true;
    const std::optional<bool> answer = dialogs().ask_yes_no_cancel(
        root, QStringLiteral("Modifications non enregistrées"),
        QStringLiteral("Voulez-vous enregistrer le projet avant de continuer ?"));
    if (!answer)
        return false;
    // The save's own result decides: a failed write, a field error or a cancelled file dialog
    // returns false, and the project stays open.
    if (*answer)
        return save_project();
    return true;
}

void NotagrilleApp::new_project() {
    if (!_confirm_discard())
        return;
    // Loaded without a path, so the first save will ask for one.
    load_project(Project::default_project());
}

void NotagrilleApp::open_project() {
    if (!_confirm_discard())
        return;
    const QString chosen = dialogs().open_file(root, QStringLiteral("Ouvrir un projet"),
                                               initial_folder(RememberedFolder::projects),
                                               {PROJECT_FILTER, JSON_FILTER});
    if (chosen.isEmpty())
        return;
    const std::filesystem::path path = path_of(chosen);
    // Read into a local project, so a file that cannot be read leaves the current one untouched.
    Project loaded;
    try {
        // The namespace is needed: inside the class, the bare name finds the member function that
        // shows a project.
        loaded = notagrille::load_project(path);
    } catch (const std::exception& failure) {
        dialogs().error(root, QStringLiteral("Ouverture impossible"),
                        QString::fromStdString(message_of_failure(failure)));
        return;
    }
    remember_folder(RememberedFolder::projects, path);  // writes the settings file
    load_project(std::move(loaded), path);
}

// Saves the project, asking for the path when `ask_path` is set or the project has no file yet.
bool NotagrilleApp::save_to(bool ask_path) {
    // Only field errors block a save. The project's own errors do not, so unfinished work can be
    // stored, though the dialog lists both kinds.
    if (!document().field_errors().empty()) {
        show_errors();
        return false;
    }
    // The project reader refuses a file with more questions than this, so such a file could
    // never be opened again: refuse to write it.
    if (project().question_count() > MAX_TOTAL_QUESTIONS) {
        dialogs().error(root, QStringLiteral("Enregistrement impossible"),
                        QStringLiteral("Le projet compte %1 questions ; %2 au maximum peuvent "
                                       "être enregistrées.")
                            .arg(project().question_count())
                            .arg(MAX_TOTAL_QUESTIONS));
        return false;
    }

    std::filesystem::path path;
    if (document().path() && !ask_path) {
        path = *document().path();
    } else {
        // A project that has a file proposes that file's folder and name; a new one proposes the
        // remembered folder and a default name.
        const bool has_file = document().path().has_value();
        const QString chosen =
            dialogs().save_file(root,
                                has_file ? QStringLiteral("Enregistrer le projet sous")
                                         : QStringLiteral("Enregistrer le projet"),
                                has_file ? text_of(document().path()->parent_path())
                                         : initial_folder(RememberedFolder::projects),
                                has_file ? text_of(document().path()->filename())
                                         : QStringLiteral("mon_tableau.ng.json"),
                                QStringLiteral("ng.json"), {PROJECT_FILTER});
        // Cancelling counts as not saved, which also stops a command waiting for this save.
        if (chosen.isEmpty())
            return false;
        path = path_of(chosen);
    }

    try {
        notagrille::save_project(project(), path);
    } catch (const std::exception& failure) {
        dialogs().error(root, QStringLiteral("Enregistrement impossible"),
                        QString::fromStdString(message_of_failure(failure)));
        return false;
    }
    remember_folder(RememberedFolder::projects, path);  // writes the settings file
    // Reached only after a complete write: on a failure the document is not told of the new path
    // and is not marked as saved.
    document_->mark_saved(path);
    set_status(QStringLiteral("Projet enregistré : %1").arg(text_of(path.filename())),
               QStringLiteral("Success.TLabel"));
    return true;
}

bool NotagrilleApp::save_project() {
    return save_to(false);
}

bool NotagrilleApp::save_project_as() {
    return save_to(true);
}

bool NotagrilleApp::close() {
    if (!_confirm_discard())
        return false;
    // The window's state is taken only once closing is agreed, while the window still exists.
    settings.remember_window(capture_window_state(root));
    return true;
}

}  // namespace notagrille::gui
