#pragma once

// Filled correction workbooks for the results tests, written cell by cell with libxlsxwriter so
// that a test can break any heading, point value or stored result it likes.

#include <xlsxwriter.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "core/base/text.h"
#include "core/model/models.h"
#include "core/spreadsheet/cell_names.h"
#include "core/spreadsheet/cell_text.h"

namespace notagrille::test {

// A formula with the result a spreadsheet stored (none: no stored result).
struct Formula {
    std::string text;
    std::optional<double> result;
};

using BookCell = std::variant<double, std::string, Formula>;
using BookCells = std::map<std::string, BookCell>;  // by reference: "C5"

// The headings, point values, names and averages label of the project's grid, as the export
// writes them, with no rate typed and no formula.
inline BookCells grid_cells(const Project& project) {
    BookCells cells;
    cells["A1"] = project.title;
    cells["A2"] = std::string("NOM");
    cells["B2"] = std::string("Prénom");
    cells["A3"] = std::string("QUESTIONS");
    cells["A4"] = std::string("BARÈME");
    int column = 2;
    for (const Exercise& exercise : project.exercises) {
        cells[column_letters(column) + "2"] = safe_excel_text(exercise.name);
        for (const Question& question : exercise.questions) {
            cells[column_letters(column) + "3"] = safe_excel_text(question.label);
            cells[column_letters(column) + "4"] = question.points;
            ++column;
        }
        cells[column_letters(column++) + "3"] = std::string("TOTAL");
    }
    // The columns the options add: the bonus before the copy's total, the student's own maximum
    // and the mark after it.
    const auto heading = [&](const char* above, const char* below) {
        cells[column_letters(column) + "2"] = std::string(above);
        cells[column_letters(column++) + "3"] = std::string(below);
    };
    if (project.options.bonus_points)
        heading("BONUS", "POINTS");
    heading("COPIE", "TOTAL");
    if (project.options.not_set_questions)
        heading("SUR", "POINTS");
    if (project.options.mark_out_of)
        heading("NOTE", ("/" + format_g(*project.options.mark_out_of)).c_str());
    const auto students = project.effective_students();
    int row = 5;
    for (const Student& student : students) {
        cells["A" + std::to_string(row)] = safe_excel_text(student.last_name());
        cells["B" + std::to_string(row)] = safe_excel_text(student.first_name());
        ++row;
    }
    cells["A" + std::to_string(row)] = std::string("MOYENNES");
    return cells;
}

// Writes the cells on a sheet named `sheet_name`; `other_sheet_first` puts an empty sheet
// before it, active.
inline void write_book(const std::filesystem::path& path, const BookCells& cells,
                       const std::string& sheet_name = "Correction") {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheet_name.c_str());
    for (const auto& [reference, value] : cells) {
        const lxw_row_t row = lxw_name_to_row(reference.c_str());
        const lxw_col_t col = lxw_name_to_col(reference.c_str());
        if (const double* number = std::get_if<double>(&value)) {
            worksheet_write_number(sheet, row, col, *number, nullptr);
        } else if (const std::string* text = std::get_if<std::string>(&value)) {
            worksheet_write_string(sheet, row, col, text->c_str(), nullptr);
        } else {
            const Formula& formula = std::get<Formula>(value);
            if (formula.result)
                worksheet_write_formula_num(sheet, row, col, formula.text.c_str(), nullptr,
                                            *formula.result);
            else
                worksheet_write_formula_str(sheet, row, col, formula.text.c_str(), nullptr, "");
        }
    }
    workbook_close(book);
}

// The small class of the results tests: two exercises, the second with a single question; four
// named students.
inline Project small_results_project() {
    Project project;
    project.title = "Devoir 3";
    project.exercises = {{"Fractions", {{"Q1", 1}, {"Q2", 1.5}}}, {"Géométrie", {{"1.a", 2}}}};
    project.student_mode = MODE_NAMED;
    project.students = {
        {"DUPONT", "Jean"}, {"MARTIN", "Zoé"}, {"BERNARD", "Léa"}, {"PETIT", "Hugo"}};
    return project;
}

// Its filled grid: DUPONT marked (0.625 → 0.75 and 2), MARTIN absent, BERNARD unmarked, PETIT
// half-marked.
inline BookCells small_results_class(const Project& project) {
    BookCells cells = grid_cells(project);
    cells["C5"] = 0.1;
    cells["D5"] = 0.35;
    cells["F5"] = 1.0;
    cells["C6"] = std::string("ABS");
    cells["C8"] = 0.5;
    return cells;
}

}  // namespace notagrille::test
