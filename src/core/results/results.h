#pragma once

// The correction workbook read back once the teacher has filled it: every student's rates,
// absences, exercise points, total and mark, computed again from the rates and the point values
// of the sheet, and checked against the results the spreadsheet stored.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/model/models.h"
#include "core/results/competence_results.h"

namespace notagrille {

enum class StudentStatus { marked, absent, unmarked };

struct ResultQuestion {
    std::string label;
    double points = 0;         // row 4 of the sheet, which may differ from the project
    std::uint32_t column = 0;  // 0 is column A
};

struct ResultExercise {
    std::string name;
    std::vector<ResultQuestion> questions;
    double points = 0;  // the sum of its questions' points of row 4
    std::uint32_t total_column = 0;
};

struct StudentResult {
    std::string last_name;
    std::string first_name;
    std::uint32_t row = 0;  // the student's row in the sheet, counted from 1
    StudentStatus status = StudentStatus::unmarked;
    // One per question, in grid order; nullopt where the cell is blank (or the student absent).
    std::vector<std::optional<double>> rates;
    // One per question, in grid order: the cell holds « NP », the question was not set to him.
    std::vector<bool> not_set;
    // One per exercise: rounded to the quarter point; nullopt without points (absent, unmarked,
    // or an exercise without any rate when unmarked students are skipped).
    std::vector<std::optional<double>> exercise_points;
    std::optional<double> total;
    std::optional<double> mark;  // only with a mark out of N
    // The points of the questions set to him: the grid's maximum less those of his « NP ».
    double maximum = 0;
    std::optional<double> bonus;  // the « BONUS » cell, when filled (negative for a malus)

    bool has_not_set() const;
    // One per competence of the project, in its order.
    std::vector<StudentCompetence> competences;
};

// Something the reading noticed and the teacher should know, such as a point value changed in
// the sheet or a stored result that differs from the computation. `cell` is "F12", or empty.
struct ResultNote {
    std::string cell;
    std::string message;
};

// A student of the project's list and the workbook row that holds his results.
struct ListedStudent {
    std::string last_name;
    std::string first_name;
    // Index in ClassResults::students; nullopt when the workbook has no row for him, or two.
    std::optional<std::size_t> result;
};

struct ClassResults {
    std::string title;
    std::string palette;     // the project's palette key
    ProjectOptions options;  // the project's: the mark out of N, its step, unmarked students
    std::vector<ResultExercise> exercises;
    double max_total = 0;  // the sum of every point value of row 4
    // In the order of the project's class list; students the list does not hold follow, in the
    // sheet's order. A student found in two rows is in neither: he is named in the notes.
    std::vector<StudentResult> students;
    // With a named class list, every student of the project's list, in its order, whether the
    // workbook holds him or not; empty for an anonymous project, whose rows stand for themselves.
    std::vector<ListedStudent> listed;
    bool follows_list = false;  // a named class list: the marks go out in its order
    std::vector<ResultNote> notes;
    // The project's competences, and the thresholds of their levels: those of the workbook's
    // « Compétences » sheet when it holds valid ones, else the project's.
    std::vector<Competence> competences;
    CompetenceThresholds competence_thresholds = DEFAULT_COMPETENCE_THRESHOLDS;

    int question_count() const;
};

// Texts that mark a student as absent in a rate cell, compared without case: "ABS", "absent".
bool is_absence_text(std::string_view text);
// « NP » in a rate cell, compared without case and spaces around: a question not set.
bool is_not_set_text(std::string_view text);

// Reads the filled correction workbook at `path` (.xlsx, or .ods saved by LibreOffice) for the
// project it was exported from. The grid is found by its headings: the "Correction" sheet, else
// the active sheet, else the first other sheet that holds them. Its headings must be the grid's,
// and its question columns those of the project, in order and with the same labels; the point
// values of row 4 are used as they stand. Each rate cell holds a number from 0 to 1, an absence
// text, or nothing. Exercise points are the sum of rate × point value rounded to 9 decimals, then
// to the nearest quarter point, halves away from zero, in exact decimal arithmetic; the mark is
// total / maximum × N rounded the same way to the step. Differences with the project and with the
// results stored in the sheet are listed in `notes`, never used. Rows are matched to the project's
// named students by their names as they stand, then without accents, case, hyphens or doubled
// spaces (a note gives both spellings); a student in two rows is counted in neither. Throws Error
// with a French message naming the file or the cells for a file that cannot be read, is not a
// workbook of ours, does not match the project, or holds values that are not rates; OtherClassError
// when the rows match fewer than half of the project's students, unless `other_class_accepted`.
ClassResults read_results(const Project& project, const std::filesystem::path& path,
                          bool other_class_accepted = false);

// The refusal of a workbook whose rows match fewer than half of the project's students: the
// workbook of another class, or the wrong project opened. The teacher may go on all the same
// (read_results with other_class_accepted).
class OtherClassError : public Error {
  public:
    OtherClassError(const std::string& message, int found, int listed)
        : Error(message), found(found), listed(listed) {}
    int found;   // students of the project's list the workbook holds
    int listed;  // students of the project's list
};

// A question's points on a student's sheet: rate × point value computed on the decimal values
// and rounded to `decimals`, halves up, as the marks are: 30 % of 0,75 gives 0,23.
double question_points(double rate, double points, int decimals = 2);

// The smallest and largest bonus, in points; a bonus is a whole number of quarter points.
inline constexpr double MAX_BONUS = 1000.0;

// ---- the steps, open to tests -------------------------------------------------------------------

// Σ rate × point value rounded to 9 decimals, then to the quarter point, halves away from zero.
double exercise_points(const std::vector<std::optional<double>>& rates,
                       const std::vector<double>& points);
// total / maximum × out_of rounded to 9 decimals, then to a multiple of step, halves away from
// zero. nullopt when the maximum is 0.
std::optional<double> mark_of(double total, double maximum, double out_of, double step);

}  // namespace notagrille
