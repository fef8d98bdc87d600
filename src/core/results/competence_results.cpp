/*
 * Works out each student's rate and level per competence from the question rates, and compares
 * them with what the workbook's competence sheet shows. competence_questions gives the question
 * positions that student_competences averages over. CompetenceSheetCheck reads the sheet as a
 * stream, once and forwards: its constructor consumes the heading rows, takes thresholds and
 * columns from them and keeps the first row beyond, from which compare goes on. Differences only
 * become notes; the computed values stand.
 */
#include "core/results/competence_results.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "core/base/text.h"
#include "core/grid/competence_sheet.h"
#include "core/spreadsheet/cell_names.h"

namespace notagrille {

namespace {

using L = CompetenceSheetLayout;

// Cell differences that get a note of their own; those beyond are summed up in a single one.
constexpr std::size_t MAX_NOTED = 10;

// Layout rows and the numbers carried by the stream's rows are two numberings: this one and
// cell_at convert between them, and a row is not to be compared with row->number directly.
std::uint32_t number_of(int row) {
    return static_cast<std::uint32_t>(sheet_row_number(row));
}

std::string cell_at(int column, std::uint32_t number) {
    return cell_name(column, row_of_sheet_number(number));
}

// A missing row or cell reads as empty text, so callers can compare without testing for null.
std::string text_at(const SheetRow* row, int column) {
    if (row == nullptr)
        return {};
    const SheetCell* cell = row->cell(static_cast<std::uint32_t>(column));
    return cell ? trim(cell->text) : std::string();
}

// "45 %", "37,5 %": a rate as the teacher reads it.
std::string percent_text(double rate) {
    // 0.375 is written "37.50", cut to "37.5" and shown as "37,5 %". The zeros stop at the point,
    // so 1 gives "100.00", then "100." and "100 %", keeping the zeros of the whole part.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", rate * 100);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    for (char& c : text) {
        if (c == '.')
            c = ',';
    }
    return text + " %";
}

std::string thresholds_text(const CompetenceThresholds& thresholds) {
    return percent_text(thresholds[0]) + ", " + percent_text(thresholds[1]) + " et " +
           percent_text(thresholds[2]);
}

std::string in_quotes(std::string_view text) {
    return "« " + std::string(text) + " »";
}

}  // namespace

// For each competence of the project, the positions of its questions, counted through all
// exercises in order: after an exercise of three questions, the next one starts at position 3. The
// rates and points given to student_competences must follow the same numbering.
std::vector<std::vector<std::size_t>> competence_questions(const Project& project) {
    std::vector<std::vector<std::size_t>> questions(project.competences.size());
    std::size_t position = 0;
    for (const Exercise& exercise : project.exercises) {
        for (const Question& question : exercise.questions) {
            for (const std::string& code : question.competences) {
                const int index = competence_index(project, code);
                // A code the project's list does not hold has a negative index and is passed over.
                if (index >= 0)
                    questions[std::size_t(index)].push_back(position);
            }
            // Advances for a question without competences too, or all later positions would shift.
            ++position;
        }
    }
    return questions;
}

// Mean of the rates weighted by the points: 0.5 on 2 points and 1 on 6 points give (1 + 6) / 8 =
// 0.875.
std::vector<StudentCompetence> student_competences(
    const std::vector<std::optional<double>>& rates, const std::vector<double>& points,
    const std::vector<std::vector<std::size_t>>& questions,
    const CompetenceThresholds& thresholds) {
    std::vector<StudentCompetence> competences(questions.size());
    for (std::size_t k = 0; k < questions.size(); ++k) {
        double weighted = 0;
        double counted = 0;
        for (const std::size_t q : questions[k]) {
            // A question without a rate leaves both sums, so it neither lowers the mean nor counts
            // as zero.
            if (q >= rates.size() || q >= points.size() || !rates[q])
                continue;
            weighted += *rates[q] * points[q];
            counted += points[q];
        }
        // With no rated question, or only questions worth 0 points, the competence keeps its
        // default and nothing is divided by zero.
        if (counted > 0) {
            // The level is chosen from the rounded rate, so it belongs to the very value stored
            // beside it.
            const double rate = rate_for_level(weighted / counted);
            competences[k] = {rate, competence_level(rate, thresholds)};
        }
    }
    return competences;
}

// The project's thresholds hold from the start and are replaced only if the sheet supplies valid
// ones. A null stream leaves them in place and reads nothing.
CompetenceSheetCheck::CompetenceSheetCheck(std::unique_ptr<SheetStream> stream,
                                           const Project& project)
    : stream_(std::move(stream)),
      competences_(project.competences),
      thresholds_(project.options.competence_thresholds) {
    if (stream_)
        read_thresholds(project);
}

void CompetenceSheetCheck::read_thresholds(const Project& project) {
    // The heading rows are copied because they are looked up by number after the stream has moved
    // on.
    std::map<std::uint32_t, SheetRow> top;
    const SheetRow* row = nullptr;
    while ((row = stream_->next_row()) && row->number < number_of(L::first_student_row))
        top[row->number] = *row;
    // The loop ends by reading one row too far. That row is the first student's, or null at the
    // end of the sheet; compare must begin with it, as the stream will not give it again.
    pending_ = row;
    const auto at = [&](int sheet_row) -> const SheetRow* {
        const auto found = top.find(number_of(sheet_row));
        return found == top.end() ? nullptr : &found->second;
    };
    // The workbook gives its active sheet when it has none of that name: the grid.
    found_ = text_at(at(L::title_row), 0).starts_with("Compétences") &&
             text_at(at(L::level_heading_row), L::level_name_column) == "Niveau";
    if (!found_)
        return;
    // Comes before the thresholds, since the return on invalid ones must still leave compare with
    // its columns.
    read_competence_columns(at(L::competence_row));
    CompetenceThresholds sheet{};
    bool numbers = true;
    // The lowest level has no threshold, so levels from 2 up fill the array from index 0.
    for (int level = 2; level <= COMPETENCE_LEVEL_COUNT; ++level) {
        const SheetRow* level_row = at(L::level_row(level));
        const SheetCell* cell =
            level_row ? level_row->cell(static_cast<std::uint32_t>(L::threshold_column)) : nullptr;
        if (cell == nullptr || cell->kind != CellKind::Number) {
            numbers = false;
            break;
        }
        sheet[std::size_t(level - 2)] = cell->number;
    }
    const std::string where = cell_name(L::threshold_column, L::level_row(2)) + ":" +
                              cell_name(L::threshold_column, L::level_row(COMPETENCE_LEVEL_COUNT));
    // A missing, non-numeric or unordered threshold rejects the whole set; sheet and project
    // values are never mixed.
    if (!numbers || !are_competence_thresholds(sheet)) {
        notes_.push_back({where, "Les seuils des niveaux de la feuille " +
                                     in_quotes(COMPETENCE_SHEET_NAME) +
                                     " ne sont pas des taux croissants : ceux du projet (" +
                                     thresholds_text(thresholds_) + ") sont retenus."});
        return;
    }
    if (sheet != project.options.competence_thresholds) {
        notes_.push_back({where, "Seuils des niveaux : " + thresholds_text(sheet) +
                                     " dans le classeur, " +
                                     thresholds_text(project.options.competence_thresholds) +
                                     " dans le projet ; le classeur est suivi."});
    }
    // From here on the workbook's thresholds are the ones in force, even where they differ from
    // the project's.
    thresholds_ = sheet;
}

// The sheet's competences by the code of their heading ("CH — Chercher"): a list edited since
// the export leaves each competence where the sheet has it.
void CompetenceSheetCheck::read_competence_columns(const SheetRow* headings) {
    const std::string separator = " — ";
    for (std::size_t k = 0;; ++k) {
        const int column = L::rate_column(int(k));
        const std::string heading = text_at(headings, column);
        const std::size_t end = heading.find(separator);
        // The first heading without the separator ends the list, so the competence columns must
        // follow one another without a gap.
        if (end == std::string::npos)
            break;
        rate_columns_[heading.substr(0, end)] = column;
    }
}

void CompetenceSheetCheck::compare(const std::vector<Expected>& students) {
    if (!found_)
        return;
    // Each name found once among the grid's students; a name in two rows is not checked.
    std::map<std::pair<std::string, std::string>, const Expected*> by_name;
    // The count is needed besides the map: with erasing alone, a third row of the same name would
    // be entered again as if it were unique.
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const Expected& student : students) {
        const auto key = std::pair{student.last_name, student.first_name};
        if (++seen[key] == 1)
            by_name[key] = &student;
        else
            by_name.erase(key);
    }
    std::size_t differences = 0;
    std::string first_beyond;
    // Counts every difference but stores ten. With 13, the eleventh cell is remembered and carries
    // the closing note about the 3 others.
    const auto note = [&](const std::string& cell, const std::string& message) {
        if (differences++ < MAX_NOTED)
            notes_.push_back({cell, message});
        else if (first_beyond.empty())
            first_beyond = cell;
    };
    // Starts on the row the constructor kept, then reads on. This uses up the stream, so a second
    // call would not see the student rows again.
    for (const SheetRow* row = pending_; row; row = stream_->next_row()) {
        const std::string last = text_at(row, L::last_name_column);
        // The row of means closes the students' rows.
        if (last == L::mean_heading)
            break;
        // Rows are matched by name and not by position, so a sheet sorted differently is still
        // compared. Blank rows and unknown or repeated names find nothing and are skipped.
        const auto found = by_name.find({last, text_at(row, L::first_name_column)});
        if (found == by_name.end() || found->second->competences == nullptr)
            continue;
        const Expected& student = *found->second;
        const std::string who = student.last_name + " " + student.first_name;
        for (std::size_t k = 0; k < competences_.size() && k < student.competences->size(); ++k) {
            const StudentCompetence& expected = (*student.competences)[k];
            const std::string code = competences_[k].code;
            const auto column = rate_columns_.find(code);
            if (column == rate_columns_.end())
                continue;  // added to the list since the export
            const int rate_col = column->second;
            const SheetCell* rate = row->cell(static_cast<std::uint32_t>(rate_col));
            // The level stands in the column right after the rate. A cell absent from the row is
            // not compared at all.
            const SheetCell* level = row->cell(static_cast<std::uint32_t>(rate_col + 1));
            const std::string computed_rate =
                expected.rate ? percent_text(*expected.rate) : "une cellule vide";
            if (rate != nullptr) {
                // A number must lie within 1e-9 of the computed rate. A cell of another kind
                // agrees only if it is blank and no rate was computed.
                const bool same =
                    rate->kind == CellKind::Number
                        ? expected.rate && std::fabs(rate->number - *expected.rate) <= 1e-9
                        : !expected.rate && trim(rate->text).empty();
                if (!same) {
                    const std::string cell = cell_at(rate_col, row->number);
                    note(cell, "La cellule " + cell + " de la feuille " +
                                   in_quotes(COMPETENCE_SHEET_NAME) + " (le taux de " + who +
                                   " en " + code + ") indique " +
                                   (rate->kind == CellKind::Number ? percent_text(rate->number)
                                                                   : in_quotes(rate->text)) +
                                   ", le calcul à partir des taux donne " + computed_rate +
                                   " : le calcul est retenu.");
                }
            }
            // Levels are compared by their short name, as trimmed text.
            const std::string computed_level = competence_level_short_name(expected.level);
            if (level != nullptr && trim(level->text) != computed_level) {
                const std::string cell = cell_at(rate_col + 1, row->number);
                note(cell,
                     "La cellule " + cell + " de la feuille " + in_quotes(COMPETENCE_SHEET_NAME) +
                         " (le niveau de " + who + " en " + code + ") indique " +
                         in_quotes(level->text) + ", le calcul à partir des taux donne " +
                         (computed_level.empty() ? "une cellule vide" : in_quotes(computed_level)) +
                         " : le calcul est retenu.");
            }
        }
    }
    if (differences > MAX_NOTED)
        notes_.push_back({first_beyond, std::to_string(differences - MAX_NOTED) +
                                            " autre(s) différence(s) dans la feuille " +
                                            in_quotes(COMPETENCE_SHEET_NAME) + "."});
}

}  // namespace notagrille
