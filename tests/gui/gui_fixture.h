#pragma once

// Shared fixture of the GUI tests: the real window, offscreen, with a temporary home folder and
// scripted dialogs that fail the test on any dialog it did not expect.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "gui/app.h"
#include "gui/dialogs.h"
#include "window_widgets.h"

namespace notagrille::test {

std::string& screenshot_folder();

// A path as the dialogs hand it over, and a whole file's bytes.
QString qpath(const std::filesystem::path& path);
std::string read_bytes(const std::filesystem::path& path);

// One recorded dialog call.
struct DialogCall {
    std::string kind;  // "warning", "error", "info", "yes_no", "yes_no_cancel", "ok_cancel",
                       // "integer", "open_file", "save_file", "open_files", "choose_folder"
    QString title;
    QString message;  // message, prompt; for file dialogs: the initial folder
    QString initial_name;
    QString default_suffix;
    QList<gui::FileFilter> filters;
    int minimum = 0, maximum = 0, initial = 0;
};

// An expected dialog and the answer to give. `check` may inspect the call.
struct DialogAnswer {
    std::string kind;
    // yes_no / ok_cancel: bool; yes_no_cancel: optional<bool>; integer: optional<int>;
    // open_file / save_file / choose_folder: QString (empty = cancelled); open_files:
    // QStringList. Boxes: ignored.
    std::variant<std::monostate, bool, std::optional<bool>, std::optional<int>, QString,
                 QStringList>
        value;
    std::function<void(const DialogCall&)> check;
};

class ScriptedDialogs : public gui::Dialogs {
  public:
    std::deque<DialogAnswer> script;
    std::vector<DialogCall> calls;

    void expect(DialogAnswer answer) { script.push_back(std::move(answer)); }
    void expect_box(const std::string& kind) { script.push_back({kind, {}, {}}); }
    void expect_yes_no(bool answer) { script.push_back({"yes_no", answer, {}}); }
    void expect_yes_no_cancel(std::optional<bool> answer) {
        script.push_back({"yes_no_cancel", answer, {}});
    }
    void expect_ok_cancel(bool answer) { script.push_back({"ok_cancel", answer, {}}); }
    void expect_integer(std::optional<int> answer) { script.push_back({"integer", answer, {}}); }
    void expect_open_file(const QString& path) { script.push_back({"open_file", path, {}}); }
    void expect_save_file(const QString& path) { script.push_back({"save_file", path, {}}); }
    void expect_open_files(const QStringList& paths) {
        script.push_back({"open_files", paths, {}});
    }
    void expect_choose_folder(const QString& path) {
        script.push_back({"choose_folder", path, {}});
    }
    const DialogCall& last() const { return calls.back(); }

    void warning(QWidget*, const QString& title, const QString& message) override;
    void error(QWidget*, const QString& title, const QString& message) override;
    void info(QWidget*, const QString& title, const QString& message) override;
    bool ask_yes_no(QWidget*, const QString& title, const QString& message) override;
    std::optional<bool> ask_yes_no_cancel(QWidget*, const QString& title,
                                          const QString& message) override;
    bool ask_ok_cancel(QWidget*, const QString& title, const QString& message) override;
    std::optional<int> ask_integer(QWidget*, const QString& title, const QString& prompt,
                                   int minimum, int maximum, int initial) override;
    QString open_file(QWidget*, const QString& title, const QString& folder,
                      const QList<gui::FileFilter>& filters) override;
    QString save_file(QWidget*, const QString& title, const QString& folder,
                      const QString& initial_name, const QString& default_suffix,
                      const QList<gui::FileFilter>& filters) override;
    QStringList open_files(QWidget*, const QString& title, const QString& folder,
                           const QList<gui::FileFilter>& filters) override;
    QString choose_folder(QWidget*, const QString& title, const QString& folder) override;

  private:
    DialogAnswer take(const DialogCall& call);
};

// A fresh temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Ends the window's waits now, as a pause in the teacher's typing does: the refresh of the
// preview and the status line, then the history entry of the edit typed.
void fire_delays(gui::NotagrilleApp* app);
// Ends only that wait (a short pause ends the preview's, not the history's).
void fire_delay(gui::NotagrilleApp* app, Delay delay);
// Runs the event loop until `done` holds, for `limit_ms` at most: whether it holds. For what
// only a real Qt timer or the event loop brings (a tool tip, a card built from the loop).
bool process_events_until(const std::function<bool()>& done, int limit_ms = 5000);

// The main window with its controller, a temporary home and scripted dialogs.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the window; call again after changing `environment` in a test.
    void start();
    // Saves a PNG of the window into the screenshot folder when one was given.
    void screenshot(const std::string& name, int width = 1500, int height = 928);
    // A shortcut pressed while the teacher types in the title field.
    void press_in_title_field(Qt::Key key, Qt::KeyboardModifiers modifiers);

    TempDir home;
    std::shared_ptr<ScriptedDialogs> dialogs;
    gui::AppEnvironment environment;
    QMainWindow* window = nullptr;
    gui::NotagrilleApp* app = nullptr;
};

// Tests named Screenshots.* render the window into the folder given by --screenshots=DIR
// (`make screenshots`); without the option they only check that the state can be reached.
class Screenshots : public AppTest {};

}  // namespace notagrille::test
