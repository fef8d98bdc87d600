// The window, offscreen, at the largest project: start-up to the first painted frame, the
// rebuild of every exercise card (kept or all new), opening the largest project over the default
// one, each structure command, one keystroke in a point field, Undo and Redo of a structural
// change, and the resident memory of the idle window with the largest project loaded.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_projects.h"
#include "core/storage/storage.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/panels/cards_area.h"
#include "gui/scrolled_frame.h"

namespace {

using namespace notagrille;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of this thread, in seconds: on a loaded machine the elapsed time also
// counts the waits for a processor.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The window's cards area, found as a test finds it.
gui::CardsArea& cards_area_of(const gui::NotagrilleApp& app) {
    return *app.parent()->findChild<gui::CardsArea*>(QStringLiteral("cards_area"));
}

benchmark::Counter average_ms(double seconds) {
    return benchmark::Counter(seconds * 1000, benchmark::Counter::kAvgIterations);
}

// Answers Yes to every question and takes the proposed number; counts the other boxes, which a
// command measured here must not show (it would have been refused).
class AgreeingDialogs : public gui::Dialogs {
  public:
    int boxes = 0;
    void warning(QWidget*, const QString&, const QString&) override { ++boxes; }
    void error(QWidget*, const QString&, const QString&) override { ++boxes; }
    void info(QWidget*, const QString&, const QString&) override { ++boxes; }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    std::optional<bool> ask_yes_no_cancel(QWidget*, const QString&, const QString&) override {
        return false;
    }
    bool ask_ok_cancel(QWidget*, const QString&, const QString&) override { return true; }
    std::optional<int> ask_integer(QWidget*, const QString&, const QString&, int, int,
                                   int initial) override {
        return initial;
    }
    QString open_file(QWidget*, const QString&, const QString&,
                      const QList<gui::FileFilter>&) override {
        return {};
    }
    QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&,
                      const QList<gui::FileFilter>&) override {
        return {};
    }
    QStringList open_files(QWidget*, const QString&, const QString&,
                           const QList<gui::FileFilter>&) override {
        return {};
    }
    QString choose_folder(QWidget*, const QString&, const QString&) override { return {}; }
};

gui::AppEnvironment bench_environment(std::shared_ptr<gui::Dialogs> dialogs = nullptr) {
    gui::AppEnvironment environment;
    environment.home = bench::bench_folder("notagrille_bench_window_home");
    environment.numbers_is_available = [] { return false; };
    environment.dialogs = std::move(dialogs);
    return environment;
}

// Notes the first paint event of any widget while installed on the application.
class PaintProbe : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// A shown main window with its controller, deleted with everything it owns.
struct Window {
    std::shared_ptr<AgreeingDialogs> dialogs = std::make_shared<AgreeingDialogs>();
    std::unique_ptr<QMainWindow> root = std::make_unique<QMainWindow>();
    gui::NotagrilleApp* app = new gui::NotagrilleApp(root.get(), bench_environment(dialogs));

    Window() {
        root->show();
        settle();
    }
    ~Window() {
        root.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs what the event loop has pending (deferred deletes, layout, painting) without letting
    // the deferred refresh or the history commit fall due.
    void settle() const {
        app->commit_pending_edit();
        app->refresh_now();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Opens the project with every card built, as the event loop leaves the window.
    void load(Project project) const {
        app->load_project(std::move(project));
        cards_area_of(*app).build_pending_cards();
        settle();
    }
};

// Milliseconds since this process was started, as the kernel recorded it (10 ms ticks): the
// start-up a teacher meets includes loading the program and its libraries.
double milliseconds_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field;)
        ++i;
    unsigned long long start_ticks = 0;
    fields >> start_ticks;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double now_ms = static_cast<double>(now.tv_sec) * 1000 + now.tv_nsec / 1e6;
    return now_ms -
           static_cast<double>(start_ticks) * 1000 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// From the creation of the main window to its first painted frame, the application object
// already running. The first window of the process (fonts, style sheet) is reported apart, and
// so, when this benchmark is the first to run in its process (`make bench` runs it alone first),
// is the whole start-up: from the start of the process, through the creation of the application
// object, to the first frame.
void BM_StartUpToFirstFrame(benchmark::State& state) {
    const bool fresh_process = QCoreApplication::instance() == nullptr;
    bench::application();
    static double first_window_ms = -1;
    static double process_ms = -1;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            PaintProbe probe;
            qApp->installEventFilter(&probe);
            auto root = std::make_unique<QMainWindow>();
            new gui::NotagrilleApp(root.get(), bench_environment());  // owned by the window
            root->show();
            while (!probe.painted && seconds_since(start) < 10)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            const double elapsed = seconds_since(start);
            state.SetIterationTime(elapsed);
            if (first_window_ms < 0) {
                first_window_ms = elapsed * 1000;
                if (fresh_process)
                    process_ms = milliseconds_since_process_start();
            }
            qApp->removeEventFilter(&probe);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["first_window_ms"] = first_window_ms;
    if (process_ms >= 0)
        state.counters["from_process_start_ms"] = process_ms;
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// The structural rebuild of 40 cards and 250 question rows (size 1), or of the default project's
// cards (size 0), up to the next painted frame, every card kept; handler_ms is the call alone.
// Times rebuild_exercises() to the next frame, `prepare` running untimed before each one and
// `after`, when given, after the frame.
void time_rebuilds(benchmark::State& state, const Window& window,
                   const std::function<void()>& prepare,
                   const std::function<void(Clock::time_point)>& after = nullptr,
                   const std::function<void()>& rebuild = nullptr) {
    double handler = 0;
    double cpu = 0;
    for (auto _ : state) {
        prepare();
        const double cpu_start = thread_seconds();
        const Clock::time_point start = Clock::now();
        if (rebuild)
            rebuild();
        else
            cards_area_of(*window.app).rebuild_exercises();
        handler += seconds_since(start);
        window.settle();
        state.SetIterationTime(seconds_since(start));
        cpu += thread_seconds() - cpu_start;
        if (after)
            after(start);
    }
    state.counters["handler_ms"] = average_ms(handler);
    state.counters["cpu_ms"] = average_ms(cpu);
}

void BM_RebuildExercises(benchmark::State& state) {
    bench::application();
    const Window window;
    window.load(bench::project_for(static_cast<int>(state.range(0))));
    time_rebuilds(state, window, [] {});
}
BENCHMARK(BM_RebuildExercises)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same rebuild when every card is new: the area held no card before. The cards out of sight
// are built by the event loop after that frame; all_cards_ms goes on until they all are.
void BM_RebuildExercisesAllNew(benchmark::State& state) {
    bench::application();
    const Window window;
    const Project largest = bench::largest_project();
    window.load(largest);
    double all_cards = 0;
    time_rebuilds(
        state, window,
        [&] {
            Project empty = largest;
            empty.exercises.clear();
            window.app->load_project(empty);
            window.settle();
        },
        [&](Clock::time_point start) {
            while (cards_area_of(*window.app).cards_pending() && seconds_since(start) < 10)
                QApplication::processEvents();
            all_cards += seconds_since(start);
        },
        [&] { window.app->load_project(largest); });
    state.counters["all_cards_ms"] = average_ms(all_cards);
}
BENCHMARK(BM_RebuildExercisesAllNew)->Unit(benchmark::kMillisecond)->UseManualTime();

// Opening the largest project over the default one, from the call that copies the project into
// the window to its first painted frame; all_cards_ms goes on until the cards out of sight,
// built by the event loop, are all there.
void BM_LoadLargestOverDefault(benchmark::State& state) {
    bench::application();
    const Window window;
    const Project largest = bench::largest_project();
    double cpu = 0;
    double all_cards = 0;
    for (auto _ : state) {
        window.load(bench::project_for(0));
        PaintProbe probe;
        qApp->installEventFilter(&probe);
        const double cpu_start = thread_seconds();
        const Clock::time_point start = Clock::now();
        window.app->load_project(largest);
        while (!probe.painted && seconds_since(start) < 10)
            QApplication::processEvents();
        state.SetIterationTime(seconds_since(start));
        cpu += thread_seconds() - cpu_start;
        qApp->removeEventFilter(&probe);
        while (cards_area_of(*window.app).cards_pending() && seconds_since(start) < 10)
            QApplication::processEvents();
        all_cards += seconds_since(start);
        window.settle();
    }
    state.counters["cpu_ms"] = average_ms(cpu);
    state.counters["all_cards_ms"] = average_ms(all_cards);
}
BENCHMARK(BM_LoadLargestOverDefault)->Unit(benchmark::kMillisecond)->UseManualTime();

// One structure command at the largest project, as the window's buttons run it, from the call
// to the next painted frame. `start` makes the project the command starts from: the largest one
// less its last exercise for a command that adds (the largest is at the limits).
struct StructureCommand {
    const char* name;
    std::function<void(Project&)> start;
    std::function<void(gui::NotagrilleApp&)> run;
};

// The window's widgets, found as a test finds them.
gui::FreeSpinBox* exercise_count_field(const gui::NotagrilleApp& app) {
    return app.parent()->findChild<gui::FreeSpinBox*>(QStringLiteral("exercise_count_spin"));
}

gui::ExerciseCard* card_at(const gui::NotagrilleApp& app, int index) {
    auto* area = app.parent()->findChild<gui::ScrolledFrame*>(QStringLiteral("exercise_area"));
    return qobject_cast<gui::ExerciseCard*>(area->content()->layout()->itemAt(index)->widget());
}

void without_last_exercise(Project& project) {
    project.exercises.pop_back();
}

void all_folded(Project& project) {
    for (Exercise& exercise : project.exercises)
        exercise.collapsed = true;
}

const std::vector<StructureCommand>& structure_commands() {
    static const std::vector<StructureCommand> commands = {
        {"add exercise", without_last_exercise, [](auto& app) { app.add_exercise(); }},
        {"raise exercise count", without_last_exercise,
         [](auto& app) {
             exercise_count_field(app)->set_text_value(QStringLiteral("40"));
             app.apply_exercise_count();
         }},
        {"lower exercise count", nullptr,
         [](auto& app) {
             exercise_count_field(app)->set_text_value(QStringLiteral("39"));
             app.apply_exercise_count();
         }},
        {"delete first exercise", nullptr,
         [](auto& app) { cards_area_of(app).delete_exercise(0); }},
        {"duplicate exercise 11", without_last_exercise,
         [](auto& app) { cards_area_of(app).duplicate_exercise(10); }},
        {"move exercise 10 down", nullptr,
         [](auto& app) { cards_area_of(app).move_exercise(9, 1); }},
        {"fold first card", nullptr, [](auto& app) { card_at(app, 0)->toggle_button->click(); }},
        {"fold every card", nullptr, [](auto& app) { app.set_all_collapsed(true); }},
        {"unfold every card", all_folded, [](auto& app) { app.set_all_collapsed(false); }},
        {"add question", without_last_exercise,
         [](auto& app) { cards_area_of(app).add_question(0); }},
        {"raise question count", without_last_exercise,
         [](auto& app) {
             gui::FreeSpinBox* field = card_at(app, 0)->question_count_spin;
             field->set_text_value(QStringLiteral("10"));
             cards_area_of(app).apply_question_count(0, field);
         }},
        {"lower question count", nullptr,
         [](auto& app) {
             gui::FreeSpinBox* field = card_at(app, 0)->question_count_spin;
             field->set_text_value(QStringLiteral("4"));
             cards_area_of(app).apply_question_count(0, field);
         }},
        {"delete question", nullptr, [](auto& app) { cards_area_of(app).delete_question(0, 0); }},
        {"split question", without_last_exercise,
         [](auto& app) { cards_area_of(app).split_question(0, 0); }},
    };
    return commands;
}

void BM_StructureCommand(benchmark::State& state) {
    bench::application();
    const StructureCommand& command = structure_commands().at(size_t(state.range(0)));
    state.SetLabel(command.name);
    const Window window;
    Project start = bench::largest_project();
    if (command.start)
        command.start(start);
    // Opened as a file opens, every card unfolded: folding keeps the rows it hides.
    Project opened = start;
    for (Exercise& exercise : opened.exercises)
        exercise.collapsed = false;
    window.load(opened);
    double cpu = 0;
    for (auto _ : state) {
        window.app->load_project(start);
        window.settle();
        const double cpu_start = thread_seconds();
        const Clock::time_point time = Clock::now();
        command.run(*window.app);
        window.settle();
        state.SetIterationTime(seconds_since(time));
        cpu += thread_seconds() - cpu_start;
    }
    state.counters["cpu_ms"] = average_ms(cpu);
    const Project& changed = window.app->project();
    auto folds = [](const Project& project) {
        std::vector<bool> folded;
        for (const Exercise& exercise : project.exercises)
            folded.push_back(exercise.collapsed);
        return folded;
    };
    if (window.dialogs->boxes > 0 ||
        (to_dict(changed) == to_dict(start) && folds(changed) == folds(start)))
        state.SkipWithError("the command was refused or changed nothing");
}
BENCHMARK(BM_StructureCommand)->DenseRange(0, 13)->Unit(benchmark::kMillisecond)->UseManualTime();

// One keystroke in the point field of a question of the 21st exercise: from setting the field's
// text to the return of its handler (model, field style, message, card total, changed). The
// window then paints and the deferred refresh is cancelled, outside the measure.
void BM_KeystrokeInPointField(benchmark::State& state) {
    bench::application();
    const Window window;
    window.load(bench::largest_project());
    gui::FreeSpinBox* field = nullptr;
    for (auto* spin : card_at(*window.app, 20)->findChildren<gui::FreeSpinBox*>()) {
        if (spin->accessibleName().startsWith(QStringLiteral("Barème")))
            field = spin;
    }
    if (!field) {
        state.SkipWithError("no point field in the card");
        return;
    }
    const QString texts[] = {QStringLiteral("1,5"), QStringLiteral("1,75")};
    int turn = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        field->set_text_value(texts[turn++ % 2]);
        state.SetIterationTime(seconds_since(start));
        window.settle();
    }
}
BENCHMARK(BM_KeystrokeInPointField)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Undo then Redo of the removal of the last exercise of the largest project (0) or of its first
// one (1), each up to the next painted frame.
void BM_UndoRedoStructuralChange(benchmark::State& state) {
    bench::application();
    const Window window;
    window.load(bench::largest_project());
    window.app->document().delete_exercise(
        state.range(0) == 0 ? int(window.app->project().exercises.size()) - 1 : 0);
    window.settle();
    double undo = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu_start = thread_seconds();
        Clock::time_point start = Clock::now();
        window.app->undo();
        window.settle();
        const double undo_time = seconds_since(start);
        start = Clock::now();
        window.app->redo();
        window.settle();
        undo += undo_time;
        state.SetIterationTime(undo_time + seconds_since(start));
        cpu += thread_seconds() - cpu_start;
    }
    state.counters["cpu_ms"] = average_ms(cpu);
    if (window.app->project().exercises.size() != MAX_EXERCISES - 1)
        state.SkipWithError("Undo and Redo did not restore the changed state");
    state.counters["undo_ms"] = average_ms(undo);
}
BENCHMARK(BM_UndoRedoStructuralChange)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

double status_megabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key + ":") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024;
        }
    }
    return -1;
}

// The resident memory of the process once the window shows the largest project, read from its
// project file, and has run its deferred refresh. Meaningful when run alone
// (--benchmark_filter=BM_IdleResident): other benchmarks leave their own memory behind.
void BM_IdleResident(benchmark::State& state) {
    bench::application();
    const std::filesystem::path path =
        bench::bench_folder("notagrille_bench_window") / "largest.ng.json";
    save_project(bench::largest_project(), path);
    for (auto _ : state) {
        const Window window;
        window.load(load_project(path));
        window.app->update_preview();
        window.settle();
        state.counters["rss_MB"] = status_megabytes("VmRSS");
        state.counters["peak_rss_MB"] = status_megabytes("VmHWM");
    }
}
BENCHMARK(BM_IdleResident)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
