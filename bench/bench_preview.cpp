// The deferred refresh of the window (summary, preview drawing, structure tree, status line) and
// the preview drawing alone, for the largest grid the limits allow and for the default project.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_projects.h"
#include "core/model/models.h"
#include "gui/app.h"
#include "gui/preview.h"

namespace {

using namespace notagrille;
using bench::application;
using bench::project_for;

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
    app->load_project(project_for(static_cast<int>(state.range(0))));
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
