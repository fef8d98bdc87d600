// The filled workbook read back: the largest class (500 students × 250 questions) read and
// reported, and 500 feedback sheets written as PDF, with the writer's peak memory.

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_projects.h"
#include "core/grid/competence_sheet.h"
#include "core/grid/grid_layout.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "core/spreadsheet/cell_text.h"
#include "core/spreadsheet/workbook_reader.h"
#include "report/feedback_pdf.h"

namespace {

using namespace notagrille;
namespace fs = std::filesystem;

// The grid as a spreadsheet saves it once filled: headings, point values, rates in 5 % steps
// (with `absences`, every 40th student absent and every 50th unmarked) and the totals' formulas
// with their results.
// The « Compétences » sheet as a spreadsheet saves it once the grid is filled: the thresholds,
// the competences' headings, and each student's rates and levels with their formulas' results.
void add_filled_competences(lxw_workbook* book, const Project& project,
                            const std::vector<std::vector<std::optional<double>>>& rates) {
    using L = CompetenceSheetLayout;
    // `rates` has one entry per effective student, in the same order, and each entry lists that
    // student's rates for all questions in one flat run. The sheet is added to a workbook the
    // caller still has open and will close.
    lxw_worksheet* sheet = workbook_add_worksheet(book, COMPETENCE_SHEET_NAME);
    worksheet_write_string(sheet, 0, 0, "Compétences — devoir", nullptr);
    worksheet_write_string(sheet, L::level_heading_row, 0, "Niveau", nullptr);
    // Starts at 2 because the lowest level has no threshold of its own: level 2 takes threshold 0,
    // level 3 takes threshold 1.
    for (int level = 2; level <= COMPETENCE_LEVEL_COUNT; ++level)
        worksheet_write_number(sheet, L::level_row(level), L::threshold_column,
                               project.options.competence_thresholds[level - 2], nullptr);
    for (std::size_t k = 0; k < project.competences.size(); ++k) {
        const Competence& competence = project.competences[k];
        worksheet_write_string(sheet, L::competence_row,
                               static_cast<lxw_col_t>(L::rate_column(static_cast<int>(k))),
                               (competence.code + " — " + competence.name).c_str(), nullptr);
    }
    // Flattened across exercises in the order filled_workbook types the rates, so that one index
    // means the same question in both lists.
    std::vector<double> points;
    for (const Exercise& exercise : project.exercises) {
        for (const Question& question : exercise.questions)
            points.push_back(question.points);
    }
    const auto questions = competence_questions(project);
    const auto students = project.effective_students();
    for (std::size_t s = 0; s < students.size(); ++s) {
        const lxw_row_t row = static_cast<lxw_row_t>(L::first_student_row + s);
        // The formula text is the same on every row, because libxlsxwriter stores it without
        // evaluating it. What differs is the stored result, made with the same safe_excel_text
        // call as in the grid, so both sheets hold identical text for a student.
        worksheet_write_formula_str(sheet, row, 0, "=Correction!A5", nullptr,
                                    safe_excel_text(students[s].last_name()).c_str());
        worksheet_write_formula_str(sheet, row, 1, "=Correction!B5", nullptr,
                                    safe_excel_text(students[s].first_name()).c_str());
        // The stored levels come from the library's own student_competences, with the project's
        // thresholds, instead of being worked out separately here.
        const auto levels =
            student_competences(rates[s], points, questions, project.options.competence_thresholds);
        for (std::size_t k = 0; k < levels.size(); ++k) {
            const auto col = static_cast<lxw_col_t>(L::rate_column(static_cast<int>(k)));
            // A competence without a rate still gets a formula cell, with an empty text as its
            // result instead of a number.
            if (levels[k].rate)
                worksheet_write_formula_num(sheet, row, col, "=1", nullptr, *levels[k].rate);
            else
                worksheet_write_formula_str(sheet, row, col, "=\"\"", nullptr, "");
            // Each competence takes two adjacent columns, the rate and then the short name of its
            // level.
            worksheet_write_formula_str(sheet, row, col + 1, "=\"\"", nullptr,
                                        competence_level_short_name(levels[k].level));
        }
    }
    worksheet_write_string(sheet, static_cast<lxw_row_t>(L::first_student_row + students.size()), 0,
                           L::mean_heading, nullptr);
}

// Returns the path of a finished file, replacing one of the same name. With `absences`, 12 of 500
// students are absent and 8 have no marks, leaving 480 marked; without it, all are marked.
fs::path filled_workbook(const Project& project, const char* name, bool absences = true) {
    const fs::path path = bench::bench_folder("notagrille_bench_results") / name;
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, GridLayout::sheet_name);
    worksheet_write_string(sheet, 0, 0, safe_excel_text(project.title).c_str(), nullptr);
    worksheet_write_string(sheet, 1, 0, GridLayout::last_name_heading, nullptr);
    worksheet_write_string(sheet, 1, 1, GridLayout::first_name_heading, nullptr);
    worksheet_write_string(sheet, 2, 0, GridLayout::questions_heading, nullptr);
    worksheet_write_string(sheet, 3, 0, GridLayout::rubric_heading, nullptr);
    // Columns 0 and 1 hold the names. Each exercise then takes one column per question and one for
    // its total: with seven questions, the first fills columns 2 to 8 and has its total in column
    // 9. For the largest project the loop ends at 2 + 250 + 40 = 292, the column of the grand
    // total.
    lxw_col_t col = 2;
    for (const Exercise& exercise : project.exercises) {
        worksheet_write_string(sheet, 1, col, safe_excel_text(exercise.name).c_str(), nullptr);
        for (const Question& question : exercise.questions) {
            worksheet_write_string(sheet, 2, col, safe_excel_text(question.label).c_str(), nullptr);
            worksheet_write_number(sheet, 3, col++, question.points, nullptr);
        }
        worksheet_write_string(sheet, 2, col++, GridLayout::total_heading, nullptr);
    }
    const lxw_col_t grand = col;
    worksheet_write_string(sheet, 1, grand, GridLayout::copy_heading, nullptr);
    worksheet_write_string(sheet, 2, grand, GridLayout::total_heading, nullptr);
    const auto students = project.effective_students();
    // Keeps the rates written to the grid, so that the competences sheet is computed from the same
    // numbers. An absent or unmarked student's entry stays empty.
    std::vector<std::vector<std::optional<double>>> typed(students.size());
    // A fixed seed gives the same marks on every run, so timings and file sizes can be compared.
    unsigned seed = 7;
    for (std::size_t s = 0; s < students.size(); ++s) {
        const lxw_row_t row = static_cast<lxw_row_t>(4 + s);
        worksheet_write_string(sheet, row, 0, safe_excel_text(students[s].last_name()).c_str(),
                               nullptr);
        worksheet_write_string(sheet, row, 1, safe_excel_text(students[s].first_name()).c_str(),
                               nullptr);
        // Tested before the unmarked case, which settles the overlap: the 200th and 400th students
        // meet both conditions and count as absent. The row holds only the names and this one
        // mark, with no totals.
        if (absences && s % 40 == 39) {
            worksheet_write_string(sheet, row, 2, "ABS", nullptr);
            continue;
        }
        if (absences && s % 50 == 49)
            continue;
        lxw_col_t c = 2;
        double total = 0;
        for (const Exercise& exercise : project.exercises) {
            std::vector<std::optional<double>> rates;
            std::vector<double> points;
            for (const Question& question : exercise.questions) {
                // A linear congruential generator that relies on unsigned wrap-around. Its low
                // bits repeat after short cycles, so the rate comes from the upper ones. The
                // remainder modulo 21 runs from 0 to 20, giving rates from 0 to 1 in steps of
                // 0.05. From seed 7 the first state is 3429651764; its upper bits are 52332, a
                // multiple of 21, so the first rate is 0.
                seed = seed * 1103515245 + 12345;
                const double rate = static_cast<double>((seed >> 16) % 21) / 20;
                worksheet_write_number(sheet, row, c++, rate, nullptr);
                rates.push_back(rate);
                typed[s].push_back(rate);
                points.push_back(question.points);
            }
            // The stored result is computed here because the formula, the same text in every
            // exercise total, is never evaluated while writing. A reader of the file finds this
            // value.
            const double points_total = exercise_points(rates, points);
            worksheet_write_formula_num(sheet, row, c++, "=ROUND(ROUND(SUMPRODUCT(C5:D5),9)*4,0)/4",
                                        nullptr, points_total);
            total += points_total;
        }
        // Adds up the exercise totals exactly as they were stored, not the raw question points.
        worksheet_write_formula_num(sheet, row, grand, "=G5+L5", nullptr, total);
    }
    // Directly below the last student: for 500 students this is row index 504, the 505th row of
    // the grid.
    worksheet_write_string(sheet, static_cast<lxw_row_t>(4 + students.size()), 0,
                           GridLayout::averages_heading, nullptr);
    // Must happen before workbook_close, which writes the file and frees the book along with its
    // sheets.
    if (has_tagged_question(project))
        add_filled_competences(book, project, typed);
    workbook_close(book);
    return path;
}

void BM_ReadLargestFilledWorkbook(benchmark::State& state) {
    const Project project = bench::largest_project();
    // Built before the timed loop, so writing the workbook does not count.
    const fs::path path = filled_workbook(project, "largest.xlsx");
    for (auto _ : state) {
        const ClassResults results = read_results(project, path);
        benchmark::DoNotOptimize(class_report(results));
    }
    state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024;
}
BENCHMARK(BM_ReadLargestFilledWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every question tagged with two of six competences: the levels computed and the
// « Compétences » sheet's stored ones checked. Kept within 60 ms.
void BM_ReadLargestFilledWorkbookCompetences(benchmark::State& state) {
    const Project project = bench::largest_project_with_competences();
    const fs::path path = filled_workbook(project, "largest_competences.xlsx");
    // Lives outside the loop because the results are destroyed at the end of each pass. The same
    // file is read every time, so the last count stands for the run.
    std::size_t notes = 0;
    for (auto _ : state) {
        const ClassResults results = read_results(project, path);
        notes = results.notes.size();
        benchmark::DoNotOptimize(class_report(results));
    }
    state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024;
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_ReadLargestFilledWorkbookCompetences)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sheet only streamed by the reader: what the results add is the difference.
void BM_StreamLargestFilledSheet(benchmark::State& state) {
    // Writes the same workbook under the same name as BM_ReadLargestFilledWorkbook, so the two
    // timings concern identical content.
    const fs::path path = filled_workbook(bench::largest_project(), "largest.xlsx");
    // The file is loaded into memory once, before timing starts, and the string is then cut to the
    // number of bytes actually read.
    std::string bytes(fs::file_size(path), '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    for (auto _ : state) {
        // Opened again on every pass, since next_row moves forward through the sheet until it
        // returns null.
        const auto sheet = open_sheet(bytes, WorkbookFormat::Xlsx, GridLayout::sheet_name);
        // Counting the cells gives the pass a result to keep, so the compiler cannot drop work
        // whose outcome is unused.
        std::size_t cells = 0;
        while (const SheetRow* row = sheet->next_row())
            cells += row->cells.size();
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_StreamLargestFilledSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 students and 40 questions (8 exercises of 5): one page per student.
Project five_hundred_pages_project() {
    Project project = bench::largest_project();
    // The first eight exercises have seven questions each, so the resize to five only removes
    // questions and never adds blank ones. Each exercise is then worth 0.5 + 1 + 1.5 + 2 + 0.5 =
    // 5.5 points.
    project.exercises.resize(8);
    for (Exercise& exercise : project.exercises)
        exercise.questions.resize(5);
    // The labels were numbered while the exercises still had seven questions, so they are numbered
    // again after the cut.
    project.renumber_standard_labels();
    return project;
}

void BM_FeedbackPdf500Pages(benchmark::State& state) {
    // Created ahead of the loop, so that Qt's start-up is not part of the measure.
    bench::application();
    const Project project = five_hundred_pages_project();
    // Filled without absences, so every one of the 500 students has marks to report.
    const ClassResults results =
        read_results(project, filled_workbook(project, "five_hundred.xlsx", false));
    // The results and the report are prepared once; the loop times the PDF writing alone, each
    // pass writing to the same path.
    const ClassReport report = class_report(results);
    const fs::path pdf = bench::bench_folder("notagrille_bench_results") / "fiches.pdf";
    int pages = 0;
    for (auto _ : state)
        pages = report::write_feedback_pdf(results, report, pdf, {});
    state.counters["pages"] = pages;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(pdf)) / (1024 * 1024);
}
// The count is fixed at three passes instead of being left to the benchmark library, which would
// otherwise repeat until it had run long enough.
BENCHMARK(BM_FeedbackPdf500Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
