#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace notagrille::gui {

// One file-dialog filter: its name and its patterns ("*.csv *.txt").
struct FileFilter {
    QString name;
    QString patterns;
};

// The modal boxes and file dialogs of the window, behind an interface so that tests can script
// the answers. Every box is owned by `parent` (the main window).
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual void warning(QWidget* parent, const QString& title, const QString& message) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& message) = 0;
    virtual void info(QWidget* parent, const QString& title, const QString& message) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& message) = 0;
    // true: Yes, false: No, nullopt: Cancel or the box was closed.
    virtual std::optional<bool> ask_yes_no_cancel(QWidget* parent, const QString& title,
                                                  const QString& message) = 0;
    virtual bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& message) = 0;
    // nullopt when cancelled; the prompt itself refuses values outside the bounds.
    virtual std::optional<int> ask_integer(QWidget* parent, const QString& title,
                                           const QString& prompt, int minimum, int maximum,
                                           int initial) = 0;
    // An empty string when no file was chosen.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& folder,
                              const QList<FileFilter>& filters) = 0;
    // default_suffix without the leading dot ("ng.json", "xlsx"), appended when the chosen
    // name has no extension.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& folder,
                              const QString& initial_name, const QString& default_suffix,
                              const QList<FileFilter>& filters) = 0;
    // Several existing files at once; empty when none was chosen.
    virtual QStringList open_files(QWidget* parent, const QString& title, const QString& folder,
                                   const QList<FileFilter>& filters) = 0;
    // An existing folder; an empty string when none was chosen.
    virtual QString choose_folder(QWidget* parent, const QString& title, const QString& folder) = 0;
};

// The real dialogs: QMessageBox, QFileDialog and QInputDialog.
class QtDialogs : public Dialogs {
  public:
    void warning(QWidget* parent, const QString& title, const QString& message) override;
    void error(QWidget* parent, const QString& title, const QString& message) override;
    void info(QWidget* parent, const QString& title, const QString& message) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& message) override;
    std::optional<bool> ask_yes_no_cancel(QWidget* parent, const QString& title,
                                          const QString& message) override;
    bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& message) override;
    std::optional<int> ask_integer(QWidget* parent, const QString& title, const QString& prompt,
                                   int minimum, int maximum, int initial) override;
    QString open_file(QWidget* parent, const QString& title, const QString& folder,
                      const QList<FileFilter>& filters) override;
    QString save_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& initial_name, const QString& default_suffix,
                      const QList<FileFilter>& filters) override;
    QStringList open_files(QWidget* parent, const QString& title, const QString& folder,
                           const QList<FileFilter>& filters) override;
    QString choose_folder(QWidget* parent, const QString& title, const QString& folder) override;
};

}  // namespace notagrille::gui
