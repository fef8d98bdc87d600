#pragma once

// The competences of a filled workbook: each student's rate and level per competence, computed
// from the grid's rates as the « Compétences » sheet computes them, and that sheet's stored
// results checked against the computation.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/models.h"
#include "core/spreadsheet/sheet_stream.h"

namespace notagrille {

// One student's result in one competence.
struct StudentCompetence {
    // The points-weighted mean of the rates typed in the questions tagged with the competence,
    // rounded to 9 decimals; nullopt when none is typed (or the student is absent).
    std::optional<double> rate;
    int level = 0;  // 1 to 4 from the rate; 0 without a rate
};

// The grid positions (counted over every question in grid order) of the questions tagged with
// each competence of the project, in the list's order.
std::vector<std::vector<std::size_t>> competence_questions(const Project& project);

// A student's competences from his rates and the point values, both in grid order.
std::vector<StudentCompetence> student_competences(
    const std::vector<std::optional<double>>& rates, const std::vector<double>& points,
    const std::vector<std::vector<std::size_t>>& questions, const CompetenceThresholds& thresholds);

// A note of the reading: the cell ("D12", or empty) and the teacher's message.
using CompetenceNote = std::pair<std::string, std::string>;

// What the « Compétences » sheet's rows stored, read top to bottom: its thresholds first, then
// each student row compared with what the rates give.
class CompetenceSheetCheck {
  public:
    // `stream` is the sheet the workbook gives for the name « Compétences »: when it is not that
    // sheet (a workbook exported before any question was tagged), nothing is read nor checked.
    CompetenceSheetCheck(std::unique_ptr<SheetStream> stream, const Project& project);

    // The thresholds the teacher left in the sheet; the project's when the sheet has none, or
    // ones that do not cut the scale (a note says so). A difference with the project is noted.
    CompetenceThresholds thresholds() const { return thresholds_; }

    // Each student row of the sheet matched by its names to the grid's student (last and first
    // name) and his computed competences; each stored rate or level that differs is noted.
    struct Expected {
        std::string last_name;
        std::string first_name;
        const std::vector<StudentCompetence>* competences;
    };
    void compare(const std::vector<Expected>& students);

    std::vector<CompetenceNote> take_notes() { return std::move(notes_); }

  private:
    void read_thresholds(const Project& project);
    void read_competence_columns(const SheetRow* headings);

    std::unique_ptr<SheetStream> stream_;
    const SheetRow* pending_ = nullptr;  // the first row after the thresholds
    bool found_ = false;
    std::vector<Competence> competences_;
    std::map<std::string, int> rate_columns_;  // the sheet's rate column of each code
    CompetenceThresholds thresholds_;
    std::vector<CompetenceNote> notes_;
};

}  // namespace notagrille
