// Writing the correction workbook: the largest grid the limits allow and the default project.
// bench/openpyxl_grid.py writes the same largest grid with openpyxl, for comparison.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_projects.h"
#include "core/grid/excel_export.h"
#include "core/model/models.h"

namespace {

using namespace notagrille;
using bench::largest_project;

void run_export(benchmark::State& state, const Project& project) {
    if (!project.errors().empty()) {
        state.SkipWithError("the benchmark project is invalid");
        return;
    }
    const std::filesystem::path destination =
        bench::bench_folder("notagrille_bench_export") / "grille.xlsx";
    for (auto _ : state)
        export_project(project, destination);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(destination));
}

void BM_ExportLargestProject(benchmark::State& state) {
    run_export(state, largest_project());
}
// Every option on: the mark column, the guarded totals of unmarked students and the statistics
// sheet. Kept within 1.2 times the row above.
void BM_ExportLargestProjectEveryOption(benchmark::State& state) {
    Project project = largest_project();
    project.options = {20.0, 0.5, true, true};
    run_export(state, project);
}
// Every question tagged with two of six competences: the « Compétences » sheet. Kept within 1.3
// times the first row.
void BM_ExportLargestProjectCompetences(benchmark::State& state) {
    run_export(state, bench::largest_project_with_competences());
}
void BM_ExportDefaultProject(benchmark::State& state) {
    run_export(state, Project::default_project());
}

BENCHMARK(BM_ExportLargestProject)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportLargestProjectEveryOption)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportLargestProjectCompetences)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportDefaultProject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
