#include "gui/app.h"

#include <QDir>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include "core/storage.h"
#include "gui/dialogs.h"

// Placeholder bodies: this area is being written.

namespace notagrille::gui {

AppEnvironment AppEnvironment::system() {
    AppEnvironment env;
    env.home = QDir::homePath().toStdString();
    return env;
}

NotagrilleApp::NotagrilleApp(QMainWindow* root_window, AppEnvironment environment)
    : QObject(root_window), root(root_window), env(std::move(environment)) {
    if (!env.dialogs) env.dialogs = std::make_shared<QtDialogs>();
    project = Project::default_project();
    settings = load_settings(env.home);
    _saved_snapshot = to_dict(project);
    _preview_timer = new QTimer(this);
    _preview_timer->setSingleShot(true);
    _history_timer = new QTimer(this);
    _history_timer->setSingleShot(true);
    connect(_preview_timer, &QTimer::timeout, this, [this] { update_preview(); });
    connect(_history_timer, &QTimer::timeout, this, [this] { _commit_history(); });
    root->setWindowTitle(QStringLiteral("Notagrille"));
    _build_ui();
    _bind_shortcuts();
    _bind_global_scrolling();
    _load_project_into_ui();
    _reset_history();
    root->installEventFilter(this);
}

NotagrilleApp::~NotagrilleApp() = default;

bool NotagrilleApp::eventFilter(QObject* watched, QEvent* event) {
    return QObject::eventFilter(watched, event);
}

void NotagrilleApp::_build_ui() {}
void NotagrilleApp::_title_changed(const QString&) {}
void NotagrilleApp::_palette_changed(const QString&) {}
void NotagrilleApp::_update_window_title() {}
Dialogs& NotagrilleApp::dialogs() { return *env.dialogs; }
QString NotagrilleApp::project_display_name() const { return {}; }
void NotagrilleApp::set_status(const QString&, const QString&) {}
QString NotagrilleApp::initial_folder(const char*) const { return {}; }
void NotagrilleApp::remember_folder(const char*, const std::filesystem::path&) {}
void NotagrilleApp::save_settings_now() {}

}  // namespace notagrille::gui
