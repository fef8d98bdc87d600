#pragma once

#include <QFrame>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/document/project_document.h"
#include "core/grid/grid_formats.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace notagrille::gui {

class Announcer;
class Dialogs;
class RememberedFolders;

// Writes a grid format to a file.
using GridWriter = std::function<void(const Project&, const std::filesystem::path&)>;

// What the export takes from the platform; tests pass a fake Numbers set-up.
struct ExportEnvironment {
    std::function<bool()> numbers_is_available;  // null: the real check
    GridWriter export_numbers;                   // null: the real export_numbers
};

// The footer of the window: the status line (spoken to a screen reader), the export format, the
// export button and "Voir les erreurs"; it runs the export of one grid and of one grid per class
// list.
class ExportFooter : public QFrame {
    Q_OBJECT
  public:
    ExportFooter(const ProjectDocument& document, Dialogs& dialogs, RememberedFolders& folders,
                 ExportEnvironment environment, QWidget* parent = nullptr);

    // Shows the news of a command in the status line and speaks it to a screen reader.
    void set_status(const QString& text, const QString& style_name);
    // Shows the text in the status line only.
    void show_status(const QString& text, const QString& style_name);
    // Speaks a text to a screen reader.
    void announce(const QString& text);
    // The status line and the two export buttons, after the error list.
    void show_readiness(const std::vector<std::string>& errors, int students);
    // Lists the field errors and the project's errors, each with its place.
    void show_errors();
    // Lists those messages (the first twenty) under "Éléments à corriger".
    void show_errors(const std::vector<std::string>& errors);
    void export_current_format();
    // Exports the workbook whatever the selector shows (it then shows Excel).
    void export_excel();
    void export_for_several_classes();
    // The footer's controls in screen order, for the window's Tab chain; the first is the
    // format selector.
    std::vector<QWidget*> controls() const;
    // The buttons, which the window binds to its commands.
    QPushButton* export_button() const { return export_button_; }
    QPushButton* error_button() const { return error_button_; }

  signals:
    // An export starts: a refresh due now would put the ready message back before the writer
    // starts.
    void export_started();
    // An export ended: the preview and the status line show the project again.
    void export_ended();

  private:
    const Project& project() const { return document_.project(); }
    void build(bool with_numbers);
    // The export format chosen in the selector.
    const GridFormat& selected_format() const;
    // What writes that format: its own writer, or the environment's Numbers stand-in.
    GridWriter writer_of(const GridFormat& format) const;
    // Shows that an export starts (the status line, the export button disabled) before the
    // writer holds the event loop.
    void begin_export(const QString& status);
    // The teacher agrees that Numbers opens to convert `what` ("le classeur").
    bool numbers_may_open(const QString& what);

    const ProjectDocument& document_;
    Dialogs& dialogs_;
    RememberedFolders& folders_;
    ExportEnvironment environment_;
    QLabel* status_label_ = nullptr;
    Announcer* announcer_ = nullptr;
    QString announced_status_;  // the error state last announced
    QComboBox* format_combo_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* error_button_ = nullptr;
};

}  // namespace notagrille::gui
