#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/models.h"

namespace notagrille {

// Where one exercise's columns stand in the grid, 0-based.
struct ExerciseColumns {
    int first;
    int last;
    int total;
};

enum class ColumnKind {
    last_name,
    first_name,
    question,
    exercise_total,
    bonus,
    grand_total,
    student_maximum,
    mark
};

struct GridColumn {
    ColumnKind kind;
    int exercise = -1;  // the exercise's index, for question and exercise_total columns
    int question = -1;  // the question's index in its exercise, for question columns
};

// The shape of the correction grid, shared by the workbook and its statistics, the CSV, the
// preview and the readers of a filled grid: the two name columns, each exercise's question
// columns and total, the bonus when the project has one, the grand total, the student's own
// maximum when questions may be left unset, the mark column when the project has a mark, then the
// rows, with the fixed headings found in them. Columns and rows count from 0, as libxlsxwriter
// does: row 0 is the sheet's row 1 (see sheet_row_number in cell_names.h), column 0 is column A.
class GridLayout {
  public:
    static constexpr const char* sheet_name = "Correction";

    static constexpr int title_row = 0;
    // The exercises' names, after "NOM" and "Prénom", then "COPIE" and "NOTE".
    static constexpr int exercise_row = 1;
    // The questions' labels after "QUESTIONS", and "TOTAL" at the top of each total.
    static constexpr int question_row = 2;
    // The point values, after "BARÈME".
    static constexpr int rubric_row = 3;
    static constexpr int first_student_row = 4;
    static constexpr int last_name_column = 0;
    static constexpr int first_name_column = 1;
    static constexpr int first_question_column = 2;

    static constexpr const char* last_name_heading = "NOM";
    static constexpr const char* first_name_heading = "Prénom";
    static constexpr const char* questions_heading = "QUESTIONS";
    static constexpr const char* rubric_heading = "BARÈME";
    static constexpr const char* total_heading = "TOTAL";
    static constexpr const char* copy_heading = "COPIE";
    static constexpr const char* mark_heading = "NOTE";
    static constexpr const char* bonus_heading = "BONUS";
    // Above the points of the questions set to the student, when some may be « NP ».
    static constexpr const char* student_maximum_heading = "SUR";
    // Under "BONUS" and "SUR" on the questions' row.
    static constexpr const char* points_heading = "POINTS";
    // What a rate cell holds for a question not set to the student.
    static constexpr const char* not_set_text = "NP";
    // In the name columns of the averages' row, under the students.
    static constexpr const char* averages_heading = "MOYENNES";

    explicit GridLayout(const Project& project);

    const std::vector<GridColumn>& columns() const { return columns_; }
    const std::vector<ExerciseColumns>& exercises() const { return exercises_; }
    int grand_column() const { return grand_column_; }
    std::optional<int> mark_column() const { return mark_column_; }
    std::optional<int> bonus_column() const { return bonus_column_; }
    std::optional<int> student_maximum_column() const { return student_maximum_column_; }
    // The grid's last column: the mark, else the student's maximum, else the grand total.
    int last_column() const { return static_cast<int>(columns_.size()) - 1; }
    int student_count() const { return student_count_; }
    // The last student row (first_student_row - 1 without students) and the averages row.
    int end_row() const { return first_student_row + student_count_ - 1; }
    int average_row() const { return first_student_row + student_count_; }

  private:
    std::vector<GridColumn> columns_;
    std::vector<ExerciseColumns> exercises_;
    int grand_column_ = 0;
    std::optional<int> mark_column_;
    std::optional<int> bonus_column_;
    std::optional<int> student_maximum_column_;
    int student_count_ = 0;
};

// A number in the %g form with a decimal comma, for French text: "12,5", "7,75", "20".
std::string decimal_comma_text(double value);
// The mark column's scale heading: "/20", "/12,5".
std::string mark_scale_text(double out_of);

// The student rows of one column of the grid, written so that they follow the rows the teacher
// inserts anywhere among them, directly above "MOYENNES" included: the range runs from the point
// values' row to the averages row, both of which grow it on an insertion, and INDEX takes its
// inside. `sheet` is empty or "Correction!" (the references are then absolute).
// "INDEX(C$4:C40,2):INDEX(C$4:C40,ROWS(C$4:C40)-1)".
std::string student_rows_range(int column, int average_row, const std::string& sheet = {});

}  // namespace notagrille
