#include <QMainWindow>
#include <QString>
#include <exception>
#include <filesystem>

#include "core/storage.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "gui/qt_paths.h"

namespace notagrille::gui {

namespace {

const FileFilter PROJECT_FILTER{QStringLiteral("Projet Notagrille"), QStringLiteral("*.ng.json")};
const FileFilter JSON_FILTER{QStringLiteral("JSON"), QStringLiteral("*.json")};

}  // namespace

bool NotagrilleApp::_confirm_discard() {
    if (!dirty)
        return true;
    const std::optional<bool> answer = dialogs().ask_yes_no_cancel(
        root, QStringLiteral("Modifications non enregistrées"),
        QStringLiteral("Voulez-vous enregistrer le projet avant de continuer ?"));
    if (!answer)
        return false;
    if (*answer)
        return save_project();
    return true;
}

void NotagrilleApp::new_project() {
    if (!_confirm_discard())
        return;
    project = Project::default_project();
    project_path.reset();
    dirty = false;
    _load_project_into_ui();
    _reset_history();
}

void NotagrilleApp::open_project() {
    if (!_confirm_discard())
        return;
    const QString chosen = dialogs().open_file(root, QStringLiteral("Ouvrir un projet"),
                                               initial_folder("last_project_directory"),
                                               {PROJECT_FILTER, JSON_FILTER});
    if (chosen.isEmpty())
        return;
    const std::filesystem::path path = path_of(chosen);
    Project loaded;
    try {
        loaded = load_project(path);
    } catch (const std::exception& failure) {
        dialogs().error(root, QStringLiteral("Ouverture impossible"),
                        QString::fromStdString(failure.what()));
        return;
    }
    project = std::move(loaded);
    project_path = path;
    remember_folder("last_project_directory", path);
    save_settings_now();
    dirty = false;
    _load_project_into_ui();
    _reset_history();
}

namespace {

// Saves the project, asking for the path when `ask_path` is set or the project has no file yet.
bool save_with(NotagrilleApp& app, bool ask_path) {
    if (!app.input_errors.empty()) {
        app.show_errors();
        return false;
    }
    // The project reader refuses a file with more questions than this, so such a file could
    // never be opened again: refuse to write it.
    if (app.project.question_count() > MAX_TOTAL_QUESTIONS) {
        app.dialogs().error(app.root, QStringLiteral("Enregistrement impossible"),
                            QStringLiteral("Le projet compte %1 questions ; %2 au maximum peuvent "
                                           "être enregistrées.")
                                .arg(app.project.question_count())
                                .arg(MAX_TOTAL_QUESTIONS));
        return false;
    }

    std::filesystem::path path;
    if (app.project_path && !ask_path) {
        path = *app.project_path;
    } else {
        const bool has_file = app.project_path.has_value();
        const QString chosen =
            app.dialogs().save_file(app.root,
                                    has_file ? QStringLiteral("Enregistrer le projet sous")
                                             : QStringLiteral("Enregistrer le projet"),
                                    has_file ? text_of(app.project_path->parent_path())
                                             : app.initial_folder("last_project_directory"),
                                    has_file ? text_of(app.project_path->filename())
                                             : QStringLiteral("mon_tableau.ng.json"),
                                    QStringLiteral("ng.json"), {PROJECT_FILTER});
        if (chosen.isEmpty())
            return false;
        path = path_of(chosen);
    }

    try {
        notagrille::save_project(app.project, path);
    } catch (const std::exception& failure) {
        app.dialogs().error(app.root, QStringLiteral("Enregistrement impossible"),
                            QString::fromStdString(failure.what()));
        return false;
    }
    app.project_path = path;
    app.remember_folder("last_project_directory", path);
    app.save_settings_now();
    app.dirty = false;
    app._saved_snapshot = to_dict(app.project);
    app._update_window_title();
    app.set_status(QStringLiteral("Projet enregistré : %1").arg(text_of(path.filename())),
                   QStringLiteral("Success.TLabel"));
    return true;
}

}  // namespace

bool NotagrilleApp::save_project() {
    return save_with(*this, false);
}

bool NotagrilleApp::save_project_as() {
    return save_with(*this, true);
}

bool NotagrilleApp::close() {
    if (!_confirm_discard())
        return false;
    save_settings_now();
    return true;
}

}  // namespace notagrille::gui
