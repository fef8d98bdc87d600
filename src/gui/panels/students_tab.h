#pragma once

#include <QFrame>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/document/project_document.h"
#include "core/model/models.h"

class QDropEvent;
class QRadioButton;
class QLabel;
class QPushButton;
class QTreeView;

namespace notagrille::gui {

class Dialogs;
class FreeSpinBox;
class RememberedFolders;
class StudentTableModel;

// Runs the student dialog: the student typed, or nothing when cancelled.
using StudentDialogRunner = std::function<std::optional<Student>(
    QWidget* parent, const QString& title, const std::optional<Student>& initial)>;

// The "Élèves" tab: a head count or a named list, the import of a class list (a file chosen or
// dropped) and the editing of the named list (dialog, deletion, clearing, a cell edited in
// place). Each change is an edit of the document; the tab follows its notifications.
class StudentsTab : public QFrame {
    Q_OBJECT
  public:
    // `run_dialog` null: the real StudentDialog.
    StudentsTab(ProjectDocument& document, Dialogs& dialogs, RememberedFolders& folders,
                StudentDialogRunner run_dialog, QWidget* parent = nullptr);

    // Shows the project's students as loaded; the change handlers record nothing meanwhile.
    void show_students();
    // The list commands of the window.
    void import_student_file();
    // Replaces the named list with the students read from that file (the import command and a
    // dropped file).
    void import_students_from_path(const std::filesystem::path& path);
    void add_student();
    void edit_selected_student();
    void delete_selected_students();
    void clear_students();
    // The buttons of the list commands, which the window binds to them.
    QPushButton* import_button() const { return import_button_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* edit_button() const { return edit_button_; }
    QPushButton* delete_button() const { return delete_button_; }
    QPushButton* clear_button() const { return clear_button_; }

    std::function<void()> bell;  // sounded by a refused cell edit; null: QApplication::beep()

  signals:
    // The named list is shown (true) or the head count: the list commands follow.
    void named_list_shown(bool shown);
    // A refused cell edit whose entry was already left: the window speaks the reason.
    void announce(const QString& text);

  private:
    const Project& project() const { return document_.project(); }
    void build();
    void listen_to_document();
    void count_changed(const QString& text);
    void mode_changed(const QString& mode);
    void show_mode();
    void show_count_error();
    void install_drop_target(QWidget* widget);
    void drop_student_file(QDropEvent* event);
    void edit_refused(const QString& reason);

    ProjectDocument& document_;
    Dialogs& dialogs_;
    RememberedFolders& folders_;
    StudentDialogRunner run_dialog_;
    // the mode
    QRadioButton* anonymous_radio_ = nullptr;
    QRadioButton* named_radio_ = nullptr;
    bool refreshing_ = false;  // the radios and the count are set from the project
    // the head count
    QWidget* anonymous_frame_ = nullptr;
    FreeSpinBox* student_count_spin_ = nullptr;
    QLabel* student_count_error_ = nullptr;
    // the named list
    QWidget* named_frame_ = nullptr;
    QLabel* drop_zone_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* clear_button_ = nullptr;
    QTreeView* student_list_ = nullptr;  // shows student_model_; edits its cells in place
    StudentTableModel* student_model_ = nullptr;
};

}  // namespace notagrille::gui
