#pragma once

// What the filled workbook says about the class: counts, statistics of the totals and marks,
// each question's and exercise's success, the distribution of marks, and the marks in the form
// school software takes them.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/results/results.h"

namespace notagrille {

struct Statistics {
    int count = 0;
    double mean = 0;
    double median = 0;
    double minimum = 0;
    double maximum = 0;
    double standard_deviation = 0;  // of the population: the class is the whole population
};

struct QuestionReport {
    int marked = 0;                             // students with a rate in that cell
    std::optional<double> success_rate;         // the mean rate of those students
    std::optional<double> share_at_least_half;  // their share with a rate of 50 % or more
};

struct ExerciseReport {
    int counted = 0;  // marked students with points in that exercise
    std::optional<double> average_points;
};

struct MarkBin {
    double from = 0;
    double to = 0;  // excluded, except for the last bin
    int count = 0;
};

// One competence over the class.
struct CompetenceReport {
    int assessed = 0;                 // students with a rate in it
    std::optional<double> mean_rate;  // the mean of their rates, rounded to 9 decimals
    int mean_level = 0;               // the level of that mean; 0 without one
    std::array<int, COMPETENCE_LEVEL_COUNT> level_counts{};  // students at each level, MI first
};

struct ClassReport {
    int marked = 0;
    int absent = 0;
    int unmarked = 0;
    std::optional<Statistics> total;        // over the marked students
    std::optional<Statistics> mark;         // with a mark out of N
    std::vector<QuestionReport> questions;  // in grid order
    std::vector<ExerciseReport> exercises;
    // Ten bins of equal width over 0 to the mark's N (or the maximum total without a mark).
    // With « NP » and no mark, the bins are of each total over its student's own maximum, from
    // 0 to 1 (`scale_is_share`), and a student whose every question is « NP » is in none.
    double scale = 0;
    bool scale_is_mark = false;
    bool scale_is_share = false;
    std::vector<MarkBin> distribution;
    std::vector<CompetenceReport> competences;  // one per competence of the results
};

ClassReport class_report(const ClassResults& results);

// The number with a decimal comma and at most `decimals` decimals, trailing zeros removed:
// 13.5 gives "13,5", 14 gives "14", 12.25 gives "12,25".
std::string decimal_comma(double value, int decimals = 2);

// The mark a student gets in the school software: the mark out of N, or the total without a
// mark option; "Abs" for an absent student, empty for an unmarked one.
std::string school_mark(const StudentResult& student, const ClassResults& results);

// The marks as they go to the school software: with a named class list, one per student of the
// project's list, in its order, empty for a student the workbook does not hold (or holds twice),
// and never a row that is not one of them; for an anonymous project, one per row of the sheet.
struct MarkLine {
    std::string last_name;
    std::string first_name;
    std::string mark;  // as school_mark gives it; empty without one
};
std::vector<MarkLine> mark_lines(const ClassResults& results);

// The marks file: UTF-8 with a byte-order mark, ";" between fields, CR LF after each record,
// "Nom;Prénom;Note" then one record per line of mark_lines. Rows of the workbook that are not
// students of the project are left out (the notes name them).
std::string marks_csv(const ClassResults& results);
// Writes marks_csv under the replacement rule.
void write_marks_csv(const ClassResults& results, const std::filesystem::path& destination);

// The marks column alone, one line per line of mark_lines, ready to paste.
std::string marks_column(const ClassResults& results);

// What the teacher is told once the marks are copied (`saved` false) or saved in the marks
// file: "27 notes copiées dans l'ordre de la liste du projet · 2 élèves sans note".
std::string marks_status(const ClassResults& results, bool saved = false);

// Each competence over the class, with the results' thresholds.
std::vector<CompetenceReport> competence_reports(const ClassResults& results);

// The levels as they go to the school software: UTF-8 with a byte-order mark, ";" between
// fields, CR LF after each record, "Nom;Prénom" then one column per competence code, then one
// record per line of mark_lines holding each level as 1, 2, 3 or 4 (empty when not assessed,
// for an absent student and for a student the workbook does not hold).
std::string competences_csv(const ClassResults& results);
// Writes competences_csv under the replacement rule.
void write_competences_csv(const ClassResults& results, const std::filesystem::path& destination);

}  // namespace notagrille
