// The model's costly paths at the largest project and the default one: validation, label
// numbering, one history commit (the mapping form and its comparison with the last state), the
// project file written and read back, and the CSV grid.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_projects.h"
#include "core/grid/export_formats.h"
#include "core/model/models.h"
#include "core/storage/storage.h"

namespace {

using namespace notagrille;
using bench::project_for;

void BM_Errors(benchmark::State& state) {
    const Project project = project_for(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto messages = project.errors();
        benchmark::DoNotOptimize(messages);
    }
}
BENCHMARK(BM_Errors)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenumberStandardLabels(benchmark::State& state) {
    Project project = project_for(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        project.renumber_standard_labels();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenumberStandardLabels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What one history commit costs when nothing changed: the mapping of the current state and its
// comparison with the last one kept (equal, so compared to the end).
void BM_HistoryCommit(benchmark::State& state) {
    const Project project = project_for(static_cast<int>(state.range(0)));
    const Mapping last = to_dict(project);
    for (auto _ : state) {
        Mapping snapshot = to_dict(project);
        bool same = snapshot == last;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_HistoryCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::filesystem::path project_file() {
    return bench::bench_folder("notagrille_bench_model") / "projet.ng.json";
}

void BM_SaveProject(benchmark::State& state) {
    const Project project = project_for(static_cast<int>(state.range(0)));
    const std::filesystem::path path = project_file();
    for (auto _ : state)
        save_project(project, path);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadProject(benchmark::State& state) {
    const std::filesystem::path path = project_file();
    save_project(project_for(static_cast<int>(state.range(0))), path);
    for (auto _ : state) {
        Project loaded = load_project(path);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open then save, the pair the 10 ms target is about.
void BM_LoadAndSaveProject(benchmark::State& state) {
    const std::filesystem::path path = project_file();
    save_project(project_for(static_cast<int>(state.range(0))), path);
    for (auto _ : state)
        save_project(load_project(path), path);
}
BENCHMARK(BM_LoadAndSaveProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCsv(benchmark::State& state) {
    const Project project = project_for(static_cast<int>(state.range(0)));
    const std::filesystem::path destination =
        bench::bench_folder("notagrille_bench_model") / "grille.csv";
    for (auto _ : state)
        export_csv(project, destination);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(destination));
}
BENCHMARK(BM_ExportCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
