// The deferred refresh of the window (summary, preview drawing, structure tree, status line) and
// the preview drawing alone, for the largest grid the limits allow and for the default project.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/models.h"
#include "gui/app.h"
#include "gui/preview.h"

namespace {

using namespace notagrille;

QApplication& application() {
    static int argc = 1;
    static char name[] = "notagrille_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// 40 exercises, 250 questions, 500 named students: 20 rows of 293 columns are drawn.
Project largest_project() {
    Project project;
    for (int e = 0; e < MAX_EXERCISES; ++e) {
        Exercise exercise;
        exercise.name = "EXERCICE " + std::to_string(e + 1);
        const int count = e < 10 ? 7 : 6;
        for (int q = 0; q < count; ++q) {
            exercise.questions.push_back({"Q" + std::to_string(q + 1), 0.5 * (1 + q % 4)});
        }
        project.exercises.push_back(std::move(exercise));
    }
    project.student_mode = MODE_NAMED;
    for (int s = 1; s <= MAX_STUDENTS; ++s) {
        project.students.emplace_back("ÉLÈVE" + std::to_string(s), "Prénom" + std::to_string(s));
    }
    return project;
}

Project project_for(int size) {
    return size == 0 ? Project::default_project() : largest_project();
}

void BM_UpdatePreview(benchmark::State& state) {
    application();
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / "notagrille_bench_preview";
    gui::AppEnvironment environment;
    environment.home = home;
    environment.numbers_is_available = [] { return false; };
    QMainWindow window;
    auto* app = new gui::NotagrilleApp(&window, environment);
    window.resize(1500, 928);
    window.show();
    app->project = project_for(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        app->update_preview();
        QApplication::processEvents();  // the drawing's paint and the tree's layout
    }
    window.removeEventFilter(app);
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_UpdatePreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreviewRender(benchmark::State& state) {
    application();
    gui::WorkbookPreview preview;
    preview.resize(700, 600);
    const Project project = project_for(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        preview.render(project);
    }
}
BENCHMARK(BM_PreviewRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
