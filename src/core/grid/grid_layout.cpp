/*
 * Turns a project into the ordered list of grid columns, and builds the texts and cell ranges that
 * depend on that grid. The constructor appends columns from left to right and reads each index
 * from the list's size just before appending, so the order of its steps is the order on the sheet.
 * Optional columns that the project lacks keep an empty index.
 */
#include "core/grid/grid_layout.h"

#include <algorithm>

#include "core/base/text.h"
#include "core/spreadsheet/cell_names.h"

namespace notagrille {

GridLayout::GridLayout(const Project& project) : student_count_(project.effective_student_count()) {
    columns_.reserve(static_cast<std::size_t>(project.question_count()) + project.exercises.size() +
                     4);
    columns_.push_back({ColumnKind::last_name});
    columns_.push_back({ColumnKind::first_name});
    for (std::size_t e = 0; e < project.exercises.size(); ++e) {
        const int exercise = static_cast<int>(e);
        const int first = static_cast<int>(columns_.size());
        const auto& questions = project.exercises[e].questions;
        for (std::size_t q = 0; q < questions.size(); ++q)
            columns_.push_back({ColumnKind::question, exercise, static_cast<int>(q)});
        // With three questions in the first exercise, `first` is 2 and `total` is 5, giving {2, 4,
        // 5}. An exercise without questions gets `last` equal to `first` - 1.
        const int total = static_cast<int>(columns_.size());
        columns_.push_back({ColumnKind::exercise_total, exercise});
        exercises_.push_back({first, total - 1, total});
    }
    if (project.options.bonus_points) {
        bonus_column_ = static_cast<int>(columns_.size());
        columns_.push_back({ColumnKind::bonus});
    }
    grand_column_ = static_cast<int>(columns_.size());
    columns_.push_back({ColumnKind::grand_total});
    if (project.options.not_set_questions) {
        student_maximum_column_ = static_cast<int>(columns_.size());
        columns_.push_back({ColumnKind::student_maximum});
    }
    if (project.options.mark_out_of) {
        mark_column_ = static_cast<int>(columns_.size());
        columns_.push_back({ColumnKind::mark});
    }
}

std::string decimal_comma_text(double value) {
    std::string text = format_g(value);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string mark_scale_text(double out_of) {
    return "/" + decimal_comma_text(out_of);
}

// For column 2 and averages row 39 without a sheet, `whole` is C$4:C40, 37 rows. INDEX 2 is C5,
// the first student, and INDEX 36 is C39, the last one, just above the averages.
std::string student_rows_range(int column, int average_row, const std::string& sheet) {
    const std::string letters = column_letters(column);
    const std::string fixed_column = sheet.empty() ? "" : "$";
    const std::string whole = sheet + fixed_column + letters + "$" +
                              std::to_string(sheet_row_number(GridLayout::rubric_row)) + ":" +
                              fixed_column + letters + (sheet.empty() ? "" : "$") +
                              std::to_string(sheet_row_number(average_row));
    return "INDEX(" + whole + ",2):INDEX(" + whole + ",ROWS(" + whole + ")-1)";
}

}  // namespace notagrille
