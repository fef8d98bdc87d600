// Writing the correction workbook: the largest grid the limits allow and the default project.
// bench/openpyxl_grid.py writes the same largest grid with openpyxl, for comparison.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/excel_export.h"
#include "core/models.h"

namespace {

using namespace notagrille;

// 40 exercises (10 of 7 questions, 30 of 6: 250 questions), the third and fourth question of
// each split into sub-questions, half-point to two-point values; 500 named students with
// accented names. 293 columns × 505 rows.
Project largest_project() {
    Project project;
    project.title = "Évaluation commune de fin d'année — mathématiques";
    for (int e = 0; e < MAX_EXERCISES; ++e) {
        Exercise exercise;
        exercise.name = "EXERCICE " + std::to_string(e + 1);
        const int count = e < 10 ? 7 : 6;
        for (int q = 0; q < count; ++q) {
            Question question;
            question.points = 0.5 * (1 + q % 4);
            question.is_subquestion = q == 2 || q == 3;
            question.label = question.is_subquestion ? "Q1a" : "Q1";
            exercise.questions.push_back(question);
        }
        project.exercises.push_back(exercise);
    }
    project.renumber_standard_labels();
    project.student_mode = MODE_NAMED;
    for (int s = 1; s <= MAX_STUDENTS; ++s) {
        project.students.emplace_back("LEFÈVRE-DUPRÉ " + std::to_string(s),
                                      "Éléonore-Anaïs " + std::to_string(s));
    }
    return project;
}

std::filesystem::path bench_folder() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "notagrille_bench_export";
    std::filesystem::create_directories(folder);
    return folder;
}

void run_export(benchmark::State& state, const Project& project) {
    if (!project.errors().empty()) {
        state.SkipWithError("the benchmark project is invalid");
        return;
    }
    const std::filesystem::path destination = bench_folder() / "grille.xlsx";
    for (auto _ : state)
        export_project(project, destination);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(destination));
}

void BM_ExportLargestProject(benchmark::State& state) {
    run_export(state, largest_project());
}
void BM_ExportDefaultProject(benchmark::State& state) {
    run_export(state, Project::default_project());
}

BENCHMARK(BM_ExportLargestProject)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportDefaultProject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
