#include "gui_fixture.h"

#include "gui/delay_timers.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace notagrille::test {

std::string& screenshot_folder() {
    static std::string folder;
    return folder;
}

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

DialogAnswer ScriptedDialogs::take(const DialogCall& call) {
    calls.push_back(call);
    if (script.empty()) {
        ADD_FAILURE() << "unexpected dialog " << call.kind << " « " << call.title.toStdString()
                      << " » : " << call.message.toStdString();
        return {call.kind, {}, {}};
    }
    DialogAnswer answer = script.front();
    script.pop_front();
    EXPECT_EQ(answer.kind, call.kind)
        << "dialog « " << call.title.toStdString() << " » : " << call.message.toStdString();
    if (answer.check)
        answer.check(call);
    return answer;
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& message) {
    take({"warning", title, message});
}
void ScriptedDialogs::error(QWidget*, const QString& title, const QString& message) {
    take({"error", title, message});
}
void ScriptedDialogs::info(QWidget*, const QString& title, const QString& message) {
    take({"info", title, message});
}
bool ScriptedDialogs::ask_yes_no(QWidget*, const QString& title, const QString& message) {
    auto a = take({"yes_no", title, message});
    return std::holds_alternative<bool>(a.value) && std::get<bool>(a.value);
}
std::optional<bool> ScriptedDialogs::ask_yes_no_cancel(QWidget*, const QString& title,
                                                       const QString& message) {
    auto a = take({"yes_no_cancel", title, message});
    if (auto* v = std::get_if<std::optional<bool>>(&a.value))
        return *v;
    return std::nullopt;
}
bool ScriptedDialogs::ask_ok_cancel(QWidget*, const QString& title, const QString& message) {
    auto a = take({"ok_cancel", title, message});
    return std::holds_alternative<bool>(a.value) && std::get<bool>(a.value);
}
std::optional<int> ScriptedDialogs::ask_integer(QWidget*, const QString& title,
                                                const QString& prompt, int minimum, int maximum,
                                                int initial) {
    DialogCall call{"integer", title, prompt};
    call.minimum = minimum;
    call.maximum = maximum;
    call.initial = initial;
    auto a = take(call);
    if (auto* v = std::get_if<std::optional<int>>(&a.value))
        return *v;
    return std::nullopt;
}
QString ScriptedDialogs::open_file(QWidget*, const QString& title, const QString& folder,
                                   const QList<gui::FileFilter>& filters) {
    DialogCall call{"open_file", title, folder};
    call.filters = filters;
    auto a = take(call);
    if (auto* v = std::get_if<QString>(&a.value))
        return *v;
    return {};
}
QString ScriptedDialogs::save_file(QWidget*, const QString& title, const QString& folder,
                                   const QString& initial_name, const QString& default_suffix,
                                   const QList<gui::FileFilter>& filters) {
    DialogCall call{"save_file", title, folder, initial_name, default_suffix, filters};
    auto a = take(call);
    if (auto* v = std::get_if<QString>(&a.value))
        return *v;
    return {};
}

QStringList ScriptedDialogs::open_files(QWidget*, const QString& title, const QString& folder,
                                        const QList<gui::FileFilter>& filters) {
    DialogCall call{"open_files", title, folder};
    call.filters = filters;
    auto a = take(call);
    if (auto* v = std::get_if<QStringList>(&a.value))
        return *v;
    return {};
}
QString ScriptedDialogs::choose_folder(QWidget*, const QString& title, const QString& folder) {
    auto a = take({"choose_folder", title, folder});
    if (auto* v = std::get_if<QString>(&a.value))
        return *v;
    return {};
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("notagrille_test_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void AppTest::SetUp() {
    dialogs = std::make_shared<ScriptedDialogs>();
    environment.home = home.path();
    environment.dialogs = dialogs;
    environment.numbers_is_available = [] { return false; };
    start();
}

void AppTest::start() {
    if (window) {
        window->removeEventFilter(app);
        delete window;
    }
    window = new QMainWindow;
    app = new gui::NotagrilleApp(window, environment);
    window->resize(1500, 928);
    window->show();
    QApplication::processEvents();
}

void AppTest::TearDown() {
    if (window) {
        window->removeEventFilter(app);
        delete window;
        window = nullptr;
        app = nullptr;
    }
    EXPECT_TRUE(dialogs->script.empty())
        << dialogs->script.size() << " expected dialog(s) not shown";
}

void fire_delay(gui::NotagrilleApp* app, Delay delay) {
    auto* timers = app->findChild<gui::DelayTimers*>();
    ASSERT_NE(timers, nullptr);
    timers->fire(delay);
}

void fire_delays(gui::NotagrilleApp* app) {
    fire_delay(app, Delay::preview);
    fire_delay(app, Delay::history);
}

bool process_events_until(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit_ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
    return done();
}

void AppTest::screenshot(const std::string& name, int width, int height) {
    if (screenshot_folder().empty())
        return;
    std::filesystem::create_directories(screenshot_folder());
    window->resize(width, height);
    QApplication::processEvents();
    window->grab().save(QString::fromStdString(screenshot_folder() + "/" + name + ".png"));
}

void AppTest::press_in_title_field(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    title_entry(app)->setFocus();
    QApplication::processEvents();
    QTest::keyClick(title_entry(app), key, modifiers);
    QApplication::processEvents();
}

}  // namespace notagrille::test
