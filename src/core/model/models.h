#pragma once

#include <array>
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
    // The codes of the competences the question exercises, in the project's list order.
    std::vector<std::string> competences;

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
    // Its name is "EXERCICE" and a number, which follows its place in the project.
    bool has_standard_name() const;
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

// A competence the questions exercise: a short code (1 to 4 upper-case letters or digits,
// unique in the project) and its name.
struct Competence {
    std::string code;
    std::string name;
    bool operator==(const Competence&) const = default;
};

inline constexpr std::size_t MAX_COMPETENCE_CODE_LENGTH = 4;
inline constexpr int MAX_COMPETENCES = 30;

// The rates that cut the four levels of mastery: below the first, insufficient; from the first,
// fragile; from the second, satisfactory; from the third, very good.
using CompetenceThresholds = std::array<double, 3>;
inline constexpr CompetenceThresholds DEFAULT_COMPETENCE_THRESHOLDS = {0.4, 0.6, 0.8};

// The four levels, 1 (« Maîtrise insuffisante ») to 4 (« Très bonne maîtrise »).
inline constexpr int COMPETENCE_LEVEL_COUNT = 4;
// The level's name in full, and its short form (« MI », « MF », « MS », « TBM »); level 1 to 4.
const char* competence_level_name(int level);
const char* competence_level_short_name(int level);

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
    CompetenceThresholds competence_thresholds = DEFAULT_COMPETENCE_THRESHOLDS;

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
    std::vector<Competence> competences;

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
    bool operator==(const Project&) const = default;
};

// Whether `code` is a competence code: 1 to MAX_COMPETENCE_CODE_LENGTH upper-case ASCII letters
// or digits.
bool is_competence_code(std::string_view code);
// A typed code as the project keeps it: trimmed and upper-cased (ASCII letters only).
std::string normalized_competence_code(std::string_view typed);
// Whether three thresholds cut the scale: 0 < first < second < third <= 1.
bool are_competence_thresholds(const CompetenceThresholds& thresholds);
// The French message refusing `thresholds`, empty when they are valid.
std::string competence_thresholds_error(const CompetenceThresholds& thresholds);

// The level (1 to 4) of a success rate. Rates are compared rounded to nine decimals, as the
// workbook's formulas do, so that 0.4 computed as a weighted mean (0.39999999999999997) is at
// the first threshold.
int competence_level(double rate, const CompetenceThresholds& thresholds);
// The rate a level comparison uses: `rate` rounded to nine decimals.
double rate_for_level(double rate);

// The ready list for mathematics: « Chercher » CH, « Modéliser » MO, « Représenter » RE,
// « Raisonner » RA, « Calculer » CA, « Communiquer » CO.
std::vector<Competence> mathematics_competences();
// The position of `code` in the project's list, or -1.
int competence_index(const Project& project, std::string_view code);
// Whether any question of the project is tagged.
bool has_tagged_question(const Project& project);
// The codes of the competences no question exercises, in list order: not an error, but the
// status says so.
std::vector<std::string> unused_competences(const Project& project);
// The status line's note on them: "Compétence sans question : CO" or "Compétences sans
// question : MO, RE"; empty when every one is exercised.
std::string unused_competences_message(const Project& project);
// How many tags the questions would lose if the list became `kept`: the tags of codes it lacks.
int tags_lost_with(const Project& project, const std::vector<Competence>& kept);

// The letter suffix of the sub-question at position k of its group: a, b, …, z, aa, ab, …
std::string _alpha_suffix(int k);

// An export refuses an invalid project before writing anything: throws Error("Export
// impossible :\n- …") listing the first ten of the project's errors, one per line.
void refuse_invalid_export(const Project& project);

}  // namespace notagrille
