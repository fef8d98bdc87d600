// The filled workbook as teachers' programs save it: our export, filled with openpyxl, then
// recalculated and saved by LibreOffice (xlsx and ods) and by Gnumeric, read back and checked
// against a hand computation.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "core/grid/excel_export.h"
#include "core/results/results.h"
#include "libreoffice_util.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Columns: C Q1, D Q2, E total, F 1.a, G total, H a, I b, J c, K total, L grand total.
Project roundtrip_project() {
    Project project;
    project.title = "Contrôle commun";
    project.exercises = {{"Fractions", {{"Q1", 1}, {"Q2", 1.5}}},
                         {"Géométrie", {{"1.a", 2}}},
                         {"Problème", {{"a", 2}, {"b", 1.5}, {"c", 1.5}}}};
    project.student_mode = MODE_NAMED;
    project.students = {{"ANDRÉ", "Alice"},   {"BLANC", "Bruno"},  {"CARON", "Chloé"},
                        {"DUVAL", "David"},   {"ÉTIENNE", "Emma"}, {"FAURE", "Félix"},
                        {"GIRARD", "Gaëlle"}, {"HENRY", "Hugo"}};
    return project;
}

// Absent, unmarked and half-marked students, and rates on the rounding edges: BLANC's 0.625 and
// 3.375, FAURE's 0.875, all going up to the next quarter.
const char* const RATES = R"({
    "C5": 1, "D5": 1, "F5": 1, "H5": 1, "I5": 1, "J5": 1,
    "C6": 0.1, "D6": 0.35, "F6": 1, "H6": 0.45, "I6": 0.7, "J6": 0.95,
    "C7": "ABS",
    "C9": 0.5,
    "C10": 0, "D10": 0, "F10": 0, "H10": 0.125, "I10": 0.25, "J10": 0.25,
    "F11": "abs",
    "C12": 0.75, "D12": 0.5, "F12": 0.5, "H12": 0.2, "I12": 0.3, "J12": 0.1
})";

// Q2 worth 2 in the sheet, and HENRY's total typed over its formula.
const char* const EDITS = R"({"D4": 2, "L12": 9})";

struct Expected {
    StudentStatus status;
    std::vector<std::optional<double>> points;
    std::optional<double> total;
    std::optional<double> mark;  // out of 20, to the half point, with the options on
};

// The options on: a mark out of 20 to the half point, unmarked exercises left out.
std::vector<Expected> hand_computation(bool edited, bool options) {
    const auto marked = [&](std::vector<std::optional<double>> points, double total, double mark) {
        return Expected{StudentStatus::marked, std::move(points), total,
                        options ? std::optional<double>(mark) : std::nullopt};
    };
    const std::optional<double> none;
    const Expected absent{StudentStatus::absent, {none, none, none}, none, none};
    const Expected unmarked{StudentStatus::unmarked, {none, none, none}, none, none};
    // The maximum is 9.5, or 10 with Q2 worth 2.
    return {
        edited ? marked({3, 2, 5}, 10, 20) : marked({2.5, 2, 5}, 9.5, 20),
        edited ? marked({0.75, 2, 3.5}, 6.25, 12.5)  // 12.5
               : marked({0.75, 2, 3.5}, 6.25, 13),   // 13.16
        absent,
        unmarked,
        options ? marked({0.5, none, none}, 0.5, 1) : marked({0.5, 0, 0}, 0.5, 1),  // 1.05
        marked({0, 0, 1}, 1, 2),                                                    // 2.1
        absent,
        edited ? marked({1.75, 1, 1}, 3.75, 7.5)  // 7.5
               : marked({1.5, 1, 1}, 3.5, 7.5),   // 7.37
    };
}

void fill(const fs::path& book, const fs::path& copy, const std::string& cells) {
    const auto run =
        test::run_command({test::DEBIAN_PYTHON, (test::test_scripts() / "fill_grid.py").string(),
                           book.string(), copy.string(), cells});
    ASSERT_EQ(run.status, 0) << run.errors;
}

std::string merged(const char* first, const char* second) {
    nlohmann::json cells = nlohmann::json::parse(first);
    cells.update(nlohmann::json::parse(second));
    return cells.dump();
}

TEST(ResultsRoundTrip, WhatTeachersProgramsSaveReadsAsTheHandComputation) {
    REQUIRE_LIBREOFFICE();
    if (!test::program_exists("ssconvert"))
        GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
    TempDir folder;
    Project with_options = roundtrip_project();
    with_options.options.mark_out_of = 20;
    with_options.options.skip_unmarked = true;
    const std::pair<std::string, Project> projects[] = {{"plain", roundtrip_project()},
                                                        {"options", with_options}};

    // Each grid filled as it stands, then with its edits, saved by openpyxl, by LibreOffice as
    // xlsx and as ods, and by Gnumeric.
    std::vector<std::string> office_args = {"run",
                                            (test::test_scripts() / "convert_books.py").string()};
    for (const auto& [kind, project] : projects) {
        export_project(project, folder / (kind + ".xlsx"));
        for (const std::string variant : {"", "_edited"}) {
            const std::string name = kind + variant;
            fill(folder / (kind + ".xlsx"), folder / ("filled_" + name + ".xlsx"),
                 variant.empty() ? RATES : merged(RATES, EDITS));
            for (const char* extension : {".xlsx", ".ods"}) {
                office_args.push_back((folder / ("filled_" + name + ".xlsx")).string());
                office_args.push_back((folder / ("lo_" + name + extension)).string());
            }
            const auto gnumeric = test::run_command(
                {"ssconvert", "--recalc", (folder / ("filled_" + name + ".xlsx")).string(),
                 (folder / ("gn_" + name + ".xlsx")).string()});
            ASSERT_EQ(gnumeric.status, 0) << gnumeric.errors;
        }
    }
    const auto office = test::run_libreoffice(office_args);
    ASSERT_EQ(office.status, 0) << office.errors;

    for (const auto& [kind, project] : projects) {
        const bool options = kind == "options";
        for (const bool edited : {false, true}) {
            const std::string name = kind + (edited ? "_edited" : "");
            const std::vector<Expected> expected = hand_computation(edited, options);
            // Row 4's changed point value and HENRY's typed total; with a mark column, the mark
            // the sheet computed from that typed total too.
            // Row 9 is half-marked: its blank exercises are named.
            std::set<std::string> expected_notes{"A9"};
            if (edited)
                expected_notes = options ? std::set<std::string>{"A9", "D4", "L12", "M12"}
                                         : std::set<std::string>{"A9", "D4", "L12"};
            for (const std::string& copy : {"filled_" + name + ".xlsx", "lo_" + name + ".xlsx",
                                            "lo_" + name + ".ods", "gn_" + name + ".xlsx"}) {
                SCOPED_TRACE(copy);
                ClassResults results;
                try {
                    results = read_results(project, folder / copy);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                    continue;
                }
                ASSERT_EQ(results.students.size(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    const StudentResult& student = results.students[i];
                    SCOPED_TRACE(student.last_name);
                    EXPECT_EQ(student.last_name, project.students[i].last_name());
                    EXPECT_EQ(student.status, expected[i].status);
                    EXPECT_EQ(student.exercise_points, expected[i].points);
                    EXPECT_EQ(student.total, expected[i].total);
                    EXPECT_EQ(student.mark, expected[i].mark);
                }
                std::set<std::string> notes;
                for (const ResultNote& note : results.notes)
                    notes.insert(note.cell);
                // openpyxl stores no computed result: only what was typed can differ.
                const bool computed = copy.rfind("filled_", 0) != 0;
                const std::set<std::string> typed_only{"A9", "D4", "L12"};
                EXPECT_EQ(notes, computed || !edited ? expected_notes : typed_only);
            }
        }
    }
}

}  // namespace
}  // namespace notagrille
