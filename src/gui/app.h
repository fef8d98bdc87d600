#pragma once

// NotagrilleApp: the front of the main window. The project, its file, its history and its
// field errors live in a ProjectDocument; the window forwards the commands to it and refreshes
// the widgets from its notifications. The areas of the window are panels (src/gui/panels), each
// given the document and the dialogs it needs: the cards area (CardsArea: the exercise toolbar
// and the stack of cards, the structure commands and their focus), the options row
// (OptionsRow), the students tab (StudentsTab), the preview and structure tabs (PreviewTab,
// StructureTab), the results tab (ResultsTab) and the footer (ExportFooter: the status line and
// the export, of one grid or one per class list). A panel follows the document's notifications
// and tells the front through Qt signals what concerns the window; it never writes into another
// panel or the front. The front builds the window (app_window.cpp), owns the panels, binds
// their buttons to its commands and keeps the window's operations, forwarding those that a
// panel carries out: history and the preview's refresh (app_history.cpp), files
// (app_files.cpp) and the wheel routing (app_scrolling.cpp). The shortcut router
// (ShortcutRouter) holds the commands as actions, the menu bar and F6 between the areas, and
// runs the front's operations. Its widgets are private: tests find them by their object names.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/document/project_document.h"
#include "core/grid/grid_formats.h"
#include "core/model/models.h"
#include "core/storage/settings.h"
#include "gui/remembered_folders.h"
#include "gui/widget_tree.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWheelEvent;
class QWidget;
class QPoint;

namespace notagrille::gui {

class ExportFooter;
class CardsArea;
class DelayTimers;
class Dialogs;
class OptionsRow;
class PreviewTab;
class ShortcutRouter;
class StructureTab;
class StudentsTab;
class WorkbookPreview;

// What the window takes from the platform; tests pass a temporary home, scripted dialogs and a
// fake Numbers set-up.
struct AppEnvironment {
    std::filesystem::path home;                  // the user's home folder, looked up once
    std::shared_ptr<Dialogs> dialogs;            // null: the real Qt dialogs
    std::function<bool()> numbers_is_available;  // null: the real check
    // The Numbers writer; null: the real export_numbers.
    std::function<void(const Project&, const std::filesystem::path&)> export_numbers;
    // Runs the student dialog; null: the real StudentDialog. Returns the student or nothing.
    std::function<std::optional<Student>(QWidget* parent, const QString& title,
                                         const std::optional<Student>& initial)>
        student_dialog;

    static AppEnvironment system();
};

class NotagrilleApp : public QObject {
    Q_OBJECT
  public:
    NotagrilleApp(QMainWindow* root, AppEnvironment environment = AppEnvironment::system());
    ~NotagrilleApp() override;

    // ---- state ------------------------------------------------------------------------------
    QMainWindow* root;
    AppEnvironment env;
    Settings settings;
    // The project, its file, its history and its field errors: every edit goes through it.
    const ProjectDocument& document() const { return *document_; }
    ProjectDocument& document() { return *document_; }
    const Project& project() const { return document_->project(); }
    bool is_modified() const { return document_->is_modified(); }
    // The widgets are being filled from the project: their change handlers record nothing.
    bool is_refreshing() const { return refreshing_; }
    // A refresh of the preview and the status line waits for the end of a burst of edits.
    bool preview_pending() const;

    // ---- window (app_window.cpp) ------------------------------------------------------------
    void palette_changed(const QString& label);
    void update_window_title();
    Dialogs& dialogs();
    // "{name}" of the project file, or "Nouveau projet".
    QString project_display_name() const;
    // Shows the news of a command in the status line and speaks it to a screen reader.
    void set_status(const QString& text, const QString& style_name);
    // Shows the text in the status line only.
    void show_status(const QString& text, const QString& style_name);
    // The folder last used for that kind of file, or the home folder.
    QString initial_folder(RememberedFolder which) const;
    // Remembers the folder of `file`.
    void remember_folder(RememberedFolder which, const std::filesystem::path& file);

    // ---- change tracking and history (app_history.cpp) -----------------------------------------
    // Fills every widget from the project; their change handlers record nothing meanwhile.
    void load_project_into_ui();
    // Shows `project` as a project just opened from `path` (none: a new one): no history, not
    // modified.
    void load_project(Project project, std::optional<std::filesystem::path> path = std::nullopt);
    std::vector<std::string> all_errors() const;
    // Records a pending edit in the history now instead of at the end of its wait.
    void commit_pending_edit();
    // Runs the refresh of the preview and the status line now when one waits.
    void refresh_now();
    void undo();
    void redo();

    // ---- project file commands (app_files.cpp) -------------------------------------------------
    void new_project();
    void open_project();
    bool save_project();
    // Asks for a new path, proposing the current name, and saves there; the project is then
    // that file.
    bool save_project_as();
    // The window's close request: true when the window may close.
    bool close();

    // ---- the cards area's commands (CardsArea) -------------------------------------------------
    void add_exercise();
    void apply_exercise_count();
    // Folds or unfolds every card.
    void set_all_collapsed(bool collapsed);

    // ---- the preview, the status line and the export (ExportFooter) ----------------------------
    // Shows the project again in the preview and structure tabs and the status line.
    void update_preview();
    // The status line and the two export buttons, after the error list (part of update_preview).
    void update_status();
    void show_errors();
    void export_current_format();
    // Exports the workbook whatever the selector shows (it then shows Excel).
    void export_excel();
    void export_for_several_classes();

    // ---- the students tab's commands (StudentsTab) --------------------------------------------
    void import_student_file();
    void add_student();
    void edit_selected_student();
    void delete_selected_students();
    void clear_students();

    // ---- commands, menu bar and areas (the shortcut router) ----------------------------------
    // The window's command of that name ("undo", "save_as", "add_exercise", …): one action shared
    // by its menu entry, its button and its shortcuts.
    QAction* action(const std::string& name) const;
    // Undo and Redo are offered only when there is something to undo or redo.
    void update_history_commands();
    // F6 (step 1) and Shift+F6 (-1): the focus goes to the next area of the window, the editing
    // pane, the tabs and the footer in turn, where it was last in that area.
    void focus_next_area(int step);
    // Lists every shortcut (Aide > Raccourcis clavier).
    void show_shortcuts();

    // ---- scroll routing and shortcuts (app_scrolling.cpp) --------------------------------------
    void _bind_global_scrolling();
    // true when the event was used (it must stop there).
    QWidget* _wheel_panel(QWidget* widget, const QPoint& pointer) const;
    bool _route_mousewheel(QWheelEvent* event);
    bool _route_shift_mousewheel(QWheelEvent* event);
    bool _route_touchpad_scroll(QWheelEvent* event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ---- widgets ------------------------------------------------------------------------------
    QLabel* file_label = nullptr;
    QLineEdit* title_entry = nullptr;
    QComboBox* palette_combo = nullptr;
    OptionsRow* options_row_ = nullptr;
    QTabWidget* notebook = nullptr;
    ExportFooter* footer_ = nullptr;
    QPushButton* undo_button = nullptr;
    QPushButton* redo_button = nullptr;
    QPushButton* new_button = nullptr;
    QPushButton* open_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* save_as_button = nullptr;
    QPushButton* several_classes_button = nullptr;
    CardsArea* cards_area_ = nullptr;
    // preview and structure tabs
    PreviewTab* preview_tab_ = nullptr;
    StructureTab* structure_tab_ = nullptr;
    StudentsTab* students_tab_ = nullptr;

    // window (app_window.cpp)
    void _build_ui();
    // A click on the button triggers that command; `follow_enabled`: it is enabled as the
    // command is.
    void bind_button(QPushButton* button, const std::string& name, bool follow_enabled = false);
    void _title_changed(const QString& text);
    void show_title_cue();
    // files (app_files.cpp)
    bool _confirm_discard();
    bool save_to(bool ask_path);
    // The views follow the document's notifications.
    void _listen_to_document();
    // The Tab key visits the controls in screen order: toolbar, title row, options, the cards
    // area, the tabs, then the footer.
    void _order_tab_chain();

    // Where the file dialogs open.
    RememberedFolders folders_;
    DelayTimers* timers_ = nullptr;
    ShortcutRouter* router_ = nullptr;
    std::unique_ptr<ProjectDocument> document_;
    bool refreshing_ = false;
};

}  // namespace notagrille::gui
