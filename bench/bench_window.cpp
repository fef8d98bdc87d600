// The window, offscreen, at the largest project: start-up to the first painted frame, the
// rebuild of every exercise card, one keystroke in a point field, Undo and Redo of a structural
// change, and the resident memory of the idle window with the largest project loaded.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "bench_projects.h"
#include "core/storage.h"
#include "gui/app.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"

namespace {

using namespace notagrille;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

gui::AppEnvironment bench_environment() {
    gui::AppEnvironment environment;
    environment.home = bench::bench_folder("notagrille_bench_window_home");
    environment.numbers_is_available = [] { return false; };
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
    std::unique_ptr<QMainWindow> root = std::make_unique<QMainWindow>();
    gui::NotagrilleApp* app = new gui::NotagrilleApp(root.get(), bench_environment());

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
    void load(Project project) const {
        app->load_project(std::move(project));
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
// cards (size 0), up to the next painted frame; handler_ms is the call alone.
void BM_RebuildExercises(benchmark::State& state) {
    bench::application();
    const Window window;
    window.load(bench::project_for(static_cast<int>(state.range(0))));
    double handler = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        window.app->rebuild_exercises();
        handler += seconds_since(start);
        window.settle();
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["handler_ms"] =
        benchmark::Counter(handler * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RebuildExercises)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Opening the largest project over the default one: every card is new (none has the shape of
// an old one), from the call that copies the project into the window to the next painted frame.
void BM_LoadLargestOverDefault(benchmark::State& state) {
    bench::application();
    const Window window;
    const Project largest = bench::largest_project();
    for (auto _ : state) {
        window.load(bench::project_for(0));
        const Clock::time_point start = Clock::now();
        window.load(largest);
        state.SetIterationTime(seconds_since(start));
    }
}
BENCHMARK(BM_LoadLargestOverDefault)->Unit(benchmark::kMillisecond)->UseManualTime();

// One keystroke in the point field of a question of the 21st exercise: from setting the field's
// text to the return of its handler (model, field style, message, card total, changed). The
// window then paints and the deferred refresh is cancelled, outside the measure.
void BM_KeystrokeInPointField(benchmark::State& state) {
    bench::application();
    const Window window;
    window.load(bench::largest_project());
    gui::FreeSpinBox* field = nullptr;
    for (auto* spin : window.app->cards.at(20)->findChildren<gui::FreeSpinBox*>()) {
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

// Undo then Redo of the removal of the last exercise of the largest project, each up to the next
// painted frame.
void BM_UndoRedoStructuralChange(benchmark::State& state) {
    bench::application();
    const Window window;
    window.load(bench::largest_project());
    window.app->edit_project().exercises.pop_back();
    window.app->rebuild_exercises();
    window.app->commit_pending_edit();
    window.settle();
    double undo = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        window.app->undo();
        window.settle();
        const double undo_time = seconds_since(start);
        start = Clock::now();
        window.app->redo();
        window.settle();
        undo += undo_time;
        state.SetIterationTime(undo_time + seconds_since(start));
    }
    if (window.app->project().exercises.size() != MAX_EXERCISES - 1)
        state.SkipWithError("Undo and Redo did not restore the changed state");
    state.counters["undo_ms"] = benchmark::Counter(undo * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UndoRedoStructuralChange)->Unit(benchmark::kMillisecond)->UseManualTime();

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
