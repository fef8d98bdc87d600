#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/palettes.h"

namespace notagrille {

inline constexpr const char* VERSION_TEXT = NOTAGRILLE_VERSION;  // from CMake's project()

inline constexpr int MAX_EXERCISES = 40;
inline constexpr int MAX_QUESTIONS_PER_EXERCISE = 100;
inline constexpr int MAX_TOTAL_QUESTIONS = 250;
inline constexpr int MAX_STUDENTS = 500;
inline constexpr double MAX_POINTS_PER_QUESTION = 1000.0;

// The mark out of N: N is a number from 1 to MAX_MARK_OUT_OF, rounded to one of MARK_STEPS.
inline constexpr double MIN_MARK_OUT_OF = 1.0;
inline constexpr double MAX_MARK_OUT_OF = 1000.0;
inline constexpr double MARK_STEPS[] = {0.01, 0.1, 0.25, 0.5, 1.0};
inline constexpr double DEFAULT_MARK_STEP = 0.5;

inline constexpr const char* MODE_ANONYMOUS = "anonymous";
inline constexpr const char* MODE_NAMED = "named";

// The single reader of every point value, typed or stored. Trims, takes a comma as the decimal
// point, accepts digits of any script and single underscores between digits. Throws Error with
// "le nombre doit être fini" for infinity, not-a-number and overflowing literals, and with a
// message naming the text for anything else that is not a number.
double parse_number(std::string_view text);
double parse_number(double value);

// A decimal whole number: surrounding white space, an optional sign and single underscores
// between digits (digits of any script); nullopt for anything else, a decimal point included,
// or a value beyond the range of long long.
std::optional<long long> parse_whole_number(std::string_view text);

// The points a typed text gives a question: a number from 0 to MAX_POINTS_PER_QUESTION (never
// -0); nullopt for anything else.
std::optional<double> points_from_text(std::string_view text);
// The N of a typed "mark out of N": a number from MIN_MARK_OUT_OF to MAX_MARK_OUT_OF; nullopt
// for anything else.
std::optional<double> mark_out_of_from_text(std::string_view text);

struct Question {
    std::string label = "Q1";
    double points = 0.5;
    bool is_subquestion = false;

    std::vector<std::string> errors(const std::string& prefix = "Question") const;
    bool operator==(const Question&) const = default;
};

struct Exercise {
    std::string name = "EXERCICE 1";
    std::vector<Question> questions;
    bool collapsed = false;  // editor state only: never saved nor part of a snapshot

    double total() const;
    // index: the exercise's position in the project, counted from 1.
    std::vector<std::string> errors(int index) const;
    void renumber_standard_questions();
    bool operator==(const Exercise&) const = default;
};

// An immutable value: renaming a student puts a new value in its place in the list.
class Student {
  public:
    Student(std::string last_name, std::string first_name)
        : last_name_(std::move(last_name)), first_name_(std::move(first_name)) {}

    const std::string& last_name() const { return last_name_; }
    const std::string& first_name() const { return first_name_; }
    // Trimmed and case-folded last name, then first name: equal keys are the same person.
    std::pair<std::string, std::string> normalized_key() const;

    bool operator==(const Student&) const = default;

  private:
    std::string last_name_;
    std::string first_name_;
};

// What the grid computes beyond the totals. The defaults give the plain grid.
struct ProjectOptions {
    std::optional<double> mark_out_of;  // none: no mark column
    double mark_step = DEFAULT_MARK_STEP;
    // A student with no rate typed has no points, no total and no mark, and the averages leave
    // him out (instead of counting him as 0).
    bool skip_unmarked = false;
    bool statistics_sheet = false;
    // A rate cell may hold « NP »: the question was not set to that student, whose maximum then
    // leaves its points out (the « SUR » column).
    bool not_set_questions = false;
    // A « BONUS » column of points added to (or taken off) the copy's total.
    bool bonus_points = false;

    bool is_default() const { return *this == ProjectOptions{}; }
    bool operator==(const ProjectOptions&) const = default;
};

// Whether `step` is one of MARK_STEPS.
bool is_mark_step(double step);
// The number of decimals a mark rounded to `step` shows: 2 for 0.01 and 0.25, 1 for 0.1 and
// 0.5, 0 for 1.
int mark_step_decimals(double step);

struct Project {
    std::string title = "Tableau de correction";
    std::string palette = DEFAULT_PALETTE;
    std::vector<Exercise> exercises;
    std::string student_mode = MODE_ANONYMOUS;
    int anonymous_count = 35;
    std::vector<Student> students;
    ProjectOptions options;

    // Four exercises of four half-point questions, 35 anonymous students.
    static Project default_project();

    double total() const;
    int question_count() const;
    // The rows of the grid: the named list, or NOM_i / Prénom_i for the anonymous head count.
    std::vector<Student> effective_students() const;
    // Number of rows effective_students() would give, without building them.
    int effective_student_count() const;

    // The ordered French messages that block the export; empty when the project is ready.
    std::vector<std::string> errors() const;
    void renumber_standard_labels();
};

// The letter suffix of the sub-question at position k of its group: a, b, …, z, aa, ab, …
std::string _alpha_suffix(int k);

// An export refuses an invalid project before writing anything: throws Error("Export
// impossible :\n- …") listing the first ten of the project's errors, one per line.
void refuse_invalid_export(const Project& project);

}  // namespace notagrille
