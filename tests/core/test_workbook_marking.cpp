// The workbook marked as teachers mark it: in LibreOffice with French settings and in Gnumeric,
// with absent students, rows inserted among the students, marks on a halfway total; every figure
// against a decimal computation.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "core/grid/excel_export.h"
#include "core/grid/grid_layout.h"
#include "core/model/models.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "core/spreadsheet/cell_names.h"
#include "gnumeric_util.h"
#include "libreoffice_util.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::DEBIAN_PYTHON;
using test::run_command;
using test::TempDir;

const std::string SCRIPTS = test::test_scripts().string();

// LibreOffice runs of edit_and_compute.py, one result per job.
std::vector<json> office_edit(const std::vector<std::vector<std::string>>& jobs) {
    return test::libreoffice_jobs("edit_and_compute.py", jobs);
}

// What a cell shows: a number, a text (empty for nothing shown), or "#ERR…" for an error.
using Shown = std::variant<double, std::string>;
using test::french_locale_present;
using test::gnumeric_cell;
using test::gnumeric_present;
using test::gnumeric_sheets;
using test::office_cell;

// An expected cell: a number, or a text shown ("" for nothing).
using Expected = std::variant<double, std::string>;

void expect_shown(const std::optional<Shown>& got, const Expected& expected,
                  const std::string& where) {
    SCOPED_TRACE(where);
    if (std::holds_alternative<std::string>(expected)) {
        const std::string& text = std::get<std::string>(expected);
        if (text.empty() && !got)
            return;
        ASSERT_TRUE(got && std::holds_alternative<std::string>(*got))
            << "expected « " << text << " »";
        EXPECT_EQ(std::get<std::string>(*got), text);
    } else {
        ASSERT_TRUE(got && std::holds_alternative<double>(*got)) << "expected a number";
        EXPECT_NEAR(std::get<double>(*got), std::get<double>(expected), 1e-9);
    }
}

// ---- absences and inserted rows ------------------------------------------------------------

// Six students, two exercises worth 400 points (columns C and D, then F), totals in E and G,
// the copy's in H, the mark in I; MOYENNES in row 11.
Project class_project(ProjectOptions options) {
    Project project;
    project.title = "Contrôle 4";
    project.palette = "bleu";
    project.exercises = {Exercise{"EXERCICE 1", {Question{"Q1", 100}, Question{"Q2", 100}}},
                         Exercise{"EXERCICE 2", {Question{"Q1", 200}}}};
    project.student_mode = MODE_NAMED;
    project.students = {Student("ABSENT", "Paul"), Student("ABSENTE", "Inès"),
                        Student("HAUT", "Zoé"),    Student("DEMI", "Léa"),
                        Student("PLEIN", "Ana"),   Student("RIEN", "Ugo")};
    project.options = options;
    return project;
}

// A latecomer inserted directly above MOYENNES, another among the students, each filled by
// copying the row above (formulas follow) and typing the name; then the rates. After the
// insertions the students stand in rows 5 to 12 and MOYENNES in row 13:
//   5 ABSENT  « ABS » in the first rate cell, a      9 DEMI    145 + nothing
//             stray 90 % typed in exercise 2 beside it
//   6 ABSENTE « ABS » (as " abs ") in exercise 2    10 PLEIN   200 + 200
//   7 HAUT    134.75 + 140                          11 RIEN    nothing typed
//   8 NOUVEAU 150 + 50 (inserted)                   12 TARDIF  100 + 100 (inserted)
const std::vector<std::string> EDITS = {
    "+11",    "10>11",   "A11=TARDIF", "B11=Jo",   "+8",        "7>8",    "A8=NOUVEAU",
    "B8=Tom", "C5=ABS",  "F5=0.9",     "F6= abs ", "C7=0.7475", "D7=0.6", "F7=0.7",
    "C8=1",   "D8=0.5",  "F8=0.25",    "C9=0.85",  "D9=0.6",    "C10=1",  "D10=1",
    "F10=1",  "C12=0.5", "D12=0.5",    "F12=0.5",
};

struct AbsenceCase {
    const char* name;
    ProjectOptions options;
    std::map<std::string, Expected> grid;
};

std::vector<AbsenceCase> absence_cases() {
    // Present and counted: HAUT, NOUVEAU, DEMI, PLEIN, TARDIF, and RIEN unless left out.
    const std::map<std::string, Expected> every_option = {
        {"E5", "ABS"},
        {"G5", "ABS"},
        {"H5", "ABS"},
        {"E6", "ABS"},
        {"G6", "ABS"},
        {"H6", "ABS"},
        {"E7", 134.75},
        {"H7", 274.75},
        {"E8", 150.0},
        {"G8", 50.0},
        {"H8", 200.0},
        {"H9", 145.0},
        {"H10", 400.0},
        {"E12", 100.0},
        {"H12", 200.0},
        {"A13", "MOYENNES"},
        {"C13", (0.7475 + 1 + 0.85 + 1 + 0.5) / 5},
        {"F13", (0.7 + 0.25 + 1 + 0.5) / 4},
    };
    AbsenceCase plain{"no option", {std::nullopt, 0.5, false, false}, every_option};
    plain.grid.insert({{"G9", 0.0},
                       {"H11", 0.0},
                       {"E13", (134.75 + 150 + 145 + 200 + 0 + 100) / 6},
                       {"G13", (140.0 + 50 + 0 + 200 + 0 + 100) / 6},
                       {"H13", (274.75 + 200 + 145 + 400 + 0 + 200) / 6}});
    AbsenceCase mark{"mark /20 to the half point", {20.0, 0.5, false, false}, plain.grid};
    mark.grid.insert({{"I5", "ABS"},
                      {"I6", "ABS"},
                      {"I7", 13.5},  // 13.7375
                      {"I8", 10.0},
                      {"I9", 7.5},  // 7.25, halfway
                      {"I10", 20.0},
                      {"I11", ""},
                      {"I12", 10.0},
                      {"I13", (13.5 + 10 + 7.5 + 20 + 10) / 5}});
    AbsenceCase every{"every option", {20.0, 0.5, true, true}, every_option};
    every.grid.insert({{"G9", ""},
                       {"G11", ""},
                       {"H11", ""},
                       {"I5", "ABS"},
                       {"I11", ""},
                       {"I12", 10.0},
                       {"E13", (134.75 + 150 + 145 + 200 + 100) / 5},
                       {"G13", (140.0 + 50 + 200 + 100) / 4},
                       {"H13", (274.75 + 200 + 145 + 400 + 200) / 5},
                       {"I13", (13.5 + 10 + 7.5 + 20 + 10) / 5}});
    return {plain, mark, every};
}

double population_deviation(const std::vector<double>& values) {
    double mean = 0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double>(values.size());
    double sum = 0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

// The statistics sheet of the every-option case, by the label of its row in column A (the
// first row holding it) and its column: B the copy's total, C the mark.
const std::vector<std::tuple<std::string, char, Expected>> STATISTICS = {
    {"Élèves comptés", 'B', 5.0},
    {"Élèves absents", 'B', 2.0},
    {"Élèves absents", 'C', 2.0},
    {"Moyenne", 'B', 1219.75 / 5},
    {"Moyenne", 'C', 12.2},
    {"Médiane", 'B', 200.0},
    {"Médiane", 'C', 10.0},
    {"Minimum", 'B', 145.0},
    {"Maximum", 'C', 20.0},
    {"Écart type", 'B', population_deviation({274.75, 200, 145, 400, 200})},
    {"Écart type", 'C', population_deviation({13.5, 10, 7.5, 20, 10})},
    {"À la moitié ou plus", 'B', 4.0},
    {"À la moitié ou plus", 'C', 4.0},
    // The exercises: their points' average over the students present.
    {"EXERCICE 1", 'C', (134.75 + 150 + 145 + 200 + 100) / 5},
    {"EXERCICE 2", 'C', (140.0 + 50 + 200 + 100) / 4},
};

// The question rows: students marked, average rate, share at 50 % or more (0.5 counts).
const std::vector<std::vector<Expected>> QUESTIONS = {
    {5.0, (0.7475 + 1 + 0.85 + 1 + 0.5) / 5, 1.0},
    {5.0, (0.6 + 0.5 + 0.6 + 1 + 0.5) / 5, 1.0},
    {4.0, (0.7 + 0.25 + 1 + 0.5) / 4, 0.75},
};

template <typename Lookup>
void expect_statistics(const std::map<std::string, std::string>& labels, Lookup cell,
                       const std::string& where) {
    for (const auto& [label, column, expected] : STATISTICS) {
        const auto found = labels.find(label);
        ASSERT_NE(found, labels.end()) << label;
        expect_shown(cell(column + found->second), expected, where + " " + label);
    }
    const auto header = labels.find("Exercice#2");
    ASSERT_NE(header, labels.end());
    const int first = std::stoi(header->second) + 1;
    for (std::size_t q = 0; q < QUESTIONS.size(); ++q) {
        const std::string row = std::to_string(first + static_cast<int>(q));
        for (std::size_t i = 0; i < 3; ++i)
            expect_shown(cell(std::string(1, static_cast<char>('D' + i)) + row), QUESTIONS[q][i],
                         where + " question " + std::to_string(q + 1));
    }
}

// Column A's texts → their row; a second "Exercice" heading is "Exercice#2".
template <typename Texts>
std::map<std::string, std::string> labels_of(const Texts& texts) {
    std::map<std::string, std::string> labels;
    for (int row = 1; row < 200; ++row) {
        const std::optional<std::string> text = texts("A" + std::to_string(row));
        if (!text || text->empty())
            continue;
        std::string key = *text;
        if (labels.contains(key))
            key += "#2";
        labels.emplace(key, std::to_string(row));
    }
    return labels;
}

// The statistics sheet as LibreOffice computed it, handed to `expect` with its labels.
template <typename Expect>
void check_office_statistics(const json& sheet, const std::string& engine, const Expect& expect) {
    const auto cell = [&](const std::string& ref) { return office_cell(sheet, ref); };
    const auto text = [&](const std::string& ref) -> std::optional<std::string> {
        if (!sheet.contains(ref))
            return std::nullopt;
        return sheet[ref]["s"].get<std::string>();
    };
    expect(labels_of(text), cell, engine);
}

// The same sheet as Gnumeric computed it.
template <typename Expect>
void check_gnumeric_statistics(const std::map<std::string, std::string>& sheet,
                               const std::string& engine, const Expect& expect) {
    const auto cell = [&](const std::string& ref) { return gnumeric_cell(sheet, ref); };
    const auto text = [&](const std::string& ref) -> std::optional<std::string> {
        const auto found = sheet.find(ref);
        if (found == sheet.end())
            return std::nullopt;
        return found->second;
    };
    expect(labels_of(text), cell, engine);
}

constexpr auto plain_statistics = [](const auto& labels, const auto& cell,
                                     const std::string& where) {
    expect_statistics(labels, cell, where);
};

TEST(MarkingWorkbook, AbsentAndInsertedStudentsInFrenchLibreOfficeAndGnumeric) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    const std::vector<AbsenceCase> cases = absence_cases();
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path book = dir / ("c" + std::to_string(i) + ".xlsx");
        export_project(class_project(cases[i].options), book);
        std::vector<std::string> job = {
            book.string(), "--locale=fr-FR",
            "--save=" + (dir / ("e" + std::to_string(i) + ".xlsx")).string()};
        job.insert(job.end(), EDITS.begin(), EDITS.end());
        jobs.push_back(job);
    }
    const std::vector<json> books = office_edit(jobs);
    ASSERT_EQ(books.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const json& cells = books[i]["cells"];
        for (const auto& [ref, expected] : cases[i].grid)
            expect_shown(office_cell(cells["Correction"], ref), expected, "LibreOffice " + ref);
        if (cases[i].options.statistics_sheet) {
            check_office_statistics(cells["Statistiques"], "LibreOffice", plain_statistics);
        }
        if (!gnumeric_present())
            continue;
        std::vector<std::string> locales = {"C.UTF-8"};
        if (french_locale_present())
            locales.push_back("fr_FR.UTF-8");
        for (const std::string& locale : locales) {
            const std::string engine = "Gnumeric " + locale;
            const auto sheets =
                gnumeric_sheets(dir / ("e" + std::to_string(i) + ".xlsx"), dir.path(), locale);
            ASSERT_FALSE(sheets.empty());
            for (const auto& [ref, expected] : cases[i].grid)
                expect_shown(gnumeric_cell(sheets[0], ref), expected, engine + " " + ref);
            if (cases[i].options.statistics_sheet) {
                ASSERT_EQ(sheets.size(), 2u);
                check_gnumeric_statistics(sheets[1], engine, plain_statistics);
            }
        }
    }
}

// The rate cells' input rule, as LibreOffice's validity check judges what was typed.
TEST(MarkingWorkbook, RateCellsTakeARateOrAbsInAnyCase) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    export_project(class_project({std::nullopt, 0.5, false, false}), dir / "r.xlsx");
    const std::vector<std::pair<std::string, bool>> typed = {
        {"ABS", true}, {"abs", true},   {" ABS ", true}, {"0", true},     {"1", true},
        {"0.5", true}, {"1.01", false}, {"-0.1", false}, {"'12%", false}, {"absent", false},
    };
    std::vector<std::vector<std::string>> jobs;
    for (const auto& [text, accepted] : typed)
        jobs.push_back({(dir / "r.xlsx").string(), "C5=" + text, "?C5"});
    const std::vector<json> books = office_edit(jobs);
    ASSERT_EQ(books.size(), typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i)
        EXPECT_EQ(books[i]["valid"]["C5"], typed[i].second) << "« " << typed[i].first << " »";
}

// Fresh grids: the averages of the totals and the mark show nothing rather than an error while
// no student is counted; the rate columns' averages keep their #DIV/0!.
TEST(MarkingWorkbook, FreshAveragesOfTotalsAndMarkAreEmpty) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    struct Fresh {
        ProjectOptions options;
        std::map<std::string, Expected> row;
    };
    const std::vector<Fresh> fresh = {
        {{20.0, 0.5, false, false}, {{"E11", 0.0}, {"H11", 0.0}, {"I11", ""}}},
        {{20.0, 0.5, true, true}, {{"E11", ""}, {"G11", ""}, {"H11", ""}, {"I11", ""}}},
    };
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const fs::path book = dir / ("f" + std::to_string(i) + ".xlsx");
        export_project(class_project(fresh[i].options), book);
        jobs.push_back({book.string()});
    }
    const std::vector<json> books = office_edit(jobs);
    ASSERT_EQ(books.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const json& grid = books[i]["cells"]["Correction"];
        for (const auto& [ref, expected] : fresh[i].row)
            expect_shown(office_cell(grid, ref), expected, ref);
        EXPECT_NE(grid["C11"]["e"], 0);
    }
}

// ---- marks to the step ----------------------------------------------------------------------

// One question worth `maximum` points and one student per quarter-point total: the rate typed
// for student k is k / (4 × maximum), which makes the total k / 4 exactly.
struct StepCase {
    int maximum;
    int out_of;
    double step;
    int steps_per_unit;  // 1 / step
};

// The mark of a total of k quarter points, rounded half up in exact integer arithmetic:
// k × out_of × steps_per_unit / (4 × maximum) steps.
double exact_mark(int k, const StepCase& c) {
    const std::int64_t numerator = std::int64_t{k} * c.out_of * c.steps_per_unit;
    const std::int64_t denominator = std::int64_t{4} * c.maximum;
    const std::int64_t steps = (2 * numerator + denominator) / (2 * denominator);
    return static_cast<double>(steps) / c.steps_per_unit;
}

Project step_project(const StepCase& c) {
    Project project;
    project.title = "Arrondis";
    project.exercises = {Exercise{"EXERCICE 1", {Question{"Q1", static_cast<double>(c.maximum)}}}};
    project.student_mode = MODE_ANONYMOUS;
    project.anonymous_count = 4 * c.maximum + 1;
    project.options = {static_cast<double>(c.out_of), c.step, false, false};
    return project;
}

std::vector<std::string> step_rates(const StepCase& c) {
    std::vector<std::string> rates;
    for (int k = 0; k <= 4 * c.maximum; ++k) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.17g", k / (4.0 * c.maximum));
        rates.push_back("C" + std::to_string(5 + k) + "=" + rate);
    }
    return rates;
}

const std::vector<StepCase> STEP_CASES = {
    {100, 20, 0.1, 10}, {50, 10, 0.1, 10}, {100, 20, 0.01, 100},  {100, 20, 0.25, 4},
    {100, 20, 0.5, 2},  {100, 20, 1.0, 1}, {30, 1000, 0.01, 100}, {7, 13, 0.1, 10},
};

TEST(MarkingWorkbook, MarksRoundHalfUpToTheStepAtEveryQuarterPointTotal) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < STEP_CASES.size(); ++i) {
        const fs::path book = dir / ("s" + std::to_string(i) + ".xlsx");
        export_project(step_project(STEP_CASES[i]), book);
        std::vector<std::string> job = {book.string(), "--locale=fr-FR"};
        const std::vector<std::string> rates = step_rates(STEP_CASES[i]);
        job.insert(job.end(), rates.begin(), rates.end());
        jobs.push_back(job);
    }
    const std::vector<json> books = office_edit(jobs);
    ASSERT_EQ(books.size(), STEP_CASES.size());
    for (std::size_t i = 0; i < STEP_CASES.size(); ++i) {
        const StepCase& c = STEP_CASES[i];
        SCOPED_TRACE("/" + std::to_string(c.out_of) + " over " + std::to_string(c.maximum) +
                     " points, step " + std::to_string(c.step));
        const json& grid = books[i]["cells"]["Correction"];
        for (int k = 0; k <= 4 * c.maximum; ++k) {
            const std::string row = std::to_string(5 + k);
            expect_shown(office_cell(grid, "D" + row), k / 4.0, "LibreOffice total D" + row);
            expect_shown(office_cell(grid, "F" + row), exact_mark(k, c),
                         "LibreOffice mark F" + row);
        }
        if (!gnumeric_present())
            continue;
        const fs::path filled = dir / ("g" + std::to_string(i) + ".xlsx");
        std::vector<std::string> fill = {DEBIAN_PYTHON, SCRIPTS + "/xlsx_inspect.py", "fill",
                                         (dir / ("s" + std::to_string(i) + ".xlsx")).string(),
                                         filled.string()};
        const std::vector<std::string> rates = step_rates(c);
        fill.insert(fill.end(), rates.begin(), rates.end());
        ASSERT_EQ(run_command(fill).status, 0);
        const auto sheets = gnumeric_sheets(filled, dir.path());
        ASSERT_FALSE(sheets.empty());
        for (int k = 0; k <= 4 * c.maximum; ++k) {
            const std::string row = std::to_string(5 + k);
            expect_shown(gnumeric_cell(sheets[0], "F" + row), exact_mark(k, c),
                         "Gnumeric mark F" + row);
        }
    }
}

// ---- printing ------------------------------------------------------------------------------

// Up to 40 students the grid is squeezed onto one page; beyond, one page wide and as many tall
// as needed, with the title and headings (rows 1 to 4) on every page.
TEST(MarkingWorkbook, LargeClassesPrintOnePageWideWithTheHeadingsRepeated) {
    struct Printing {
        int students;
        json fit_height;
        json title_rows;
    };
    const std::vector<Printing> cases = {{40, nullptr, nullptr}, {41, 0, "$1:$4"}};
    for (const Printing& c : cases) {
        SCOPED_TRACE(c.students);
        TempDir dir;
        Project project = class_project({std::nullopt, 0.5, false, false});
        project.student_mode = MODE_ANONYMOUS;
        project.anonymous_count = c.students;
        export_project(project, dir / "p.xlsx");
        const test::CommandResult dumped = run_command(
            {DEBIAN_PYTHON, SCRIPTS + "/xlsx_inspect.py", "dump", (dir / "p.xlsx").string()});
        ASSERT_EQ(dumped.status, 0) << dumped.errors;
        const json book = json::parse(dumped.output);
        EXPECT_EQ(book["fit_to_page"], true);
        EXPECT_TRUE(book["fit_width"].is_null() || book["fit_width"] == 1);
        if (c.fit_height.is_null())
            EXPECT_TRUE(book["fit_height"].is_null() || book["fit_height"] == 1);
        else
            EXPECT_EQ(book["fit_height"], c.fit_height);
        if (c.title_rows.is_null())
            EXPECT_TRUE(book["print_title_rows"].is_null());
        else
            EXPECT_EQ(book["print_title_rows"], c.title_rows);
    }
}

// ---- the largest grid -----------------------------------------------------------------------

// 40 exercises, 250 questions, 500 students, every option, the 30 competences each question
// tagged with three of: the longest formula of any sheet, its deepest nesting and its most
// arguments to one function stay within what Excel opens.
TEST(MarkingWorkbook, FormulasOfTheLargestGridStayWithinExcelLimits) {
    Project project;
    project.title = "Grand devoir";
    for (int k = 0; k < MAX_COMPETENCES; ++k)
        project.competences.push_back({"C" + std::to_string(k + 1), "Compétence"});
    int tagged = 0;
    for (int e = 0; e < 40; ++e) {
        Exercise exercise{"EXERCICE " + std::to_string(e + 1), {}};
        const int questions = e < 10 ? 7 : 6;  // 70 + 180 = 250
        for (int q = 0; q < questions; ++q, ++tagged) {
            Question question{"Q" + std::to_string(q + 1), 1.25};
            // Spread over the list, so that each competence spans the whole grid.
            std::array<int, 3> picked = {tagged % 30, (tagged + 7) % 30, (tagged + 19) % 30};
            std::sort(picked.begin(), picked.end());
            for (int k : picked)
                question.competences.push_back(project.competences[std::size_t(k)].code);
            exercise.questions.push_back(question);
        }
        project.exercises.push_back(exercise);
    }
    project.student_mode = MODE_ANONYMOUS;
    project.anonymous_count = 500;
    project.options = {20.0, 0.5, true, true};
    project.options.not_set_questions = true;
    project.options.bonus_points = true;
    ASSERT_TRUE(project.errors().empty());
    TempDir dir;
    export_project(project, dir / "big.xlsx");
    const test::CommandResult measured =
        run_command({DEBIAN_PYTHON, "-c",
                     "import html, json, re, sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "longest = depth = args = 0\n"
                     "for name in z.namelist():\n"
                     "    if not name.startswith('xl/worksheets/sheet'):\n"
                     "        continue\n"
                     "    for f in re.findall(r'<f>([^<]*)</f>', z.read(name).decode()):\n"
                     "        f = html.unescape(f)\n"
                     "        longest = max(longest, len(f))\n"
                     "        stack, quoted = [0], False\n"
                     "        for ch in f:\n"
                     "            if ch == '\"':\n"
                     "                quoted = not quoted\n"
                     "            elif quoted:\n"
                     "                pass\n"
                     "            elif ch == '(':\n"
                     "                stack.append(1)\n"
                     "                depth = max(depth, len(stack) - 1)\n"
                     "            elif ch == ')':\n"
                     "                args = max(args, stack.pop())\n"
                     "            elif ch == ',':\n"
                     "                stack[-1] += 1\n"
                     "print(json.dumps([longest, depth, args]))\n",
                     (dir / "big.xlsx").string()});
    ASSERT_EQ(measured.status, 0) << measured.errors;
    const json limits = json::parse(measured.output);
    RecordProperty("longest_formula", limits[0].get<int>());
    EXPECT_LE(limits[0].get<int>(), 8192);
    EXPECT_LE(limits[1].get<int>(), 64);
    EXPECT_LE(limits[2].get<int>(), 255);
    std::cout << "longest formula " << limits[0] << " characters, nesting " << limits[1]
              << ", most arguments " << limits[2] << "\n";
}

// ---- questions not set and bonus points -------------------------------------------------------

// Ten students, two exercises worth 20 points: Q1 (4) and Q2 (6), then Q1 (10). Where the
// options move the columns, the cells are named by the kind of column, row by row.
Project adapted_project(ProjectOptions options) {
    Project project;
    project.title = "Contrôle adapté";
    project.exercises = {Exercise{"EXERCICE 1", {Question{"Q1", 4}, Question{"Q2", 6}}},
                         Exercise{"EXERCICE 2", {Question{"Q1", 10}}}};
    project.student_mode = MODE_NAMED;
    project.students = {Student("UN", "A"),      Student("EXO", "B"),  Student("TOUT", "C"),
                        Student("ABSENT", "D"),  Student("HAUT", "E"), Student("MALUS", "F"),
                        Student("NPBONUS", "G"), Student("VIDE", "H"), Student("DEMI", "I"),
                        Student("MOITIÉ", "J")};
    project.options = options;
    return project;
}

// What is typed, by row: the three rates (C, D, F) and the bonus. « NP » is left untyped where
// the option is off.
//   5 UN      NP, 50 %, 75 %          9 HAUT     100 %, 100 %, 90 %, bonus 5 (24 → 20)
//   6 EXO     NP, " np ", 100 %      10 MALUS    10 %, 0, 0, malus 2 (0.5 - 2 → 0)
//   7 TOUT    NP everywhere          11 NPBONUS  NP, 50 %, 100 %, bonus 1
//   8 ABSENT  ABS, NP                12 VIDE     nothing
//                                    13 DEMI     -, 25 %, -, bonus 0.25
//                                    14 MOITIÉ   NP, 50 %, 50 %: 8 of 16, half his own maximum
struct Typed {
    int row;
    const char* rates[3];
    const char* bonus;
};
const std::vector<Typed> ADAPTED_TYPING = {
    {5, {"NP", "0.5", "0.75"}, nullptr},
    {6, {"NP", " np ", "1"}, nullptr},
    {7, {"NP", "NP", "NP"}, nullptr},
    {8, {"ABS", "NP", nullptr}, nullptr},
    {9, {"1", "1", "0.9"}, "5"},
    {10, {"0.1", "0", "0"}, "-2"},
    {11, {"NP", "0.5", "1"}, "1"},
    {12, {nullptr, nullptr, nullptr}, nullptr},
    {13, {nullptr, "0.25", nullptr}, "0.25"},
    {14, {"NP", "0.5", "0.5"}, nullptr},
};

std::vector<std::string> adapted_edits(const Project& project) {
    const GridLayout layout(project);
    const std::string rate_columns[] = {"C", "D", "F"};
    std::vector<std::string> edits;
    for (const Typed& typed : ADAPTED_TYPING) {
        const std::string row = std::to_string(typed.row);
        for (int i = 0; i < 3; ++i) {
            const char* rate = typed.rates[i];
            const bool not_set = rate && std::string(rate).find_first_of("Nn") != std::string::npos;
            if (rate && (!not_set || project.options.not_set_questions))
                edits.push_back(rate_columns[i] + row + "=" + rate);
        }
        if (typed.bonus && layout.bonus_column())
            edits.push_back(column_letters(*layout.bonus_column()) + row + "=" + typed.bonus);
    }
    return edits;
}

using Spread = std::array<int, 10>;

// Expected cells, named by column kind ("total", "sur", "note", "E" for the first exercise's
// total, "G" for the second's) and row; with the statistics sheet, its figures by the label of
// column A and their column (B the copy's total, C the mark), and the students in each bin of
// the spread, for the total (column D) and the mark (column G).
struct AdaptedCase {
    const char* name;
    ProjectOptions options;
    std::vector<std::tuple<std::string, int, Expected>> cells;
    std::vector<std::tuple<std::string, char, Expected>> statistics = {};
    Spread total_spread = {};
    Spread mark_spread = {};
    // The class report's, where it is not the sheet's.
    std::optional<Spread> report_spread = {};
};

template <std::size_t N>
double mean_of(const double (&values)[N]) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / N;
}

std::vector<AdaptedCase> adapted_cases() {
    ProjectOptions not_set{20.0};
    not_set.not_set_questions = true;
    ProjectOptions both = not_set;
    both.bonus_points = true;
    both.statistics_sheet = true;
    ProjectOptions every = both;
    every.skip_unmarked = true;
    ProjectOptions bonus_only{20.0};
    bonus_only.bonus_points = true;
    // The rate columns' averages leave out NP, ABS's row and the blanks, in every case with NP.
    const std::vector<std::tuple<std::string, int, Expected>> rate_averages = {
        {"C", 15, (1 + 0.1) / 2},
        {"D", 15, (0.5 + 1 + 0 + 0.5 + 0.25 + 0.5) / 6},
        {"F", 15, (0.75 + 1 + 0.9 + 0 + 1 + 0.5) / 6},
    };
    AdaptedCase a{"NP, mark /20", not_set, rate_averages};
    a.cells.insert(a.cells.end(),
                   {
                       {"E", 5, 3.0},
                       {"G", 5, 7.5},
                       {"total", 5, 10.5},
                       {"sur", 5, 16.0},
                       {"note", 5, 13.0},
                       {"E", 6, ""},
                       {"G", 6, 10.0},
                       {"total", 6, 10.0},
                       {"sur", 6, 10.0},
                       {"note", 6, 20.0},
                       {"E", 7, ""},
                       {"G", 7, ""},
                       {"total", 7, 0.0},
                       {"sur", 7, 0.0},
                       {"note", 7, ""},
                       {"E", 8, "ABS"},
                       {"G", 8, "ABS"},
                       {"total", 8, "ABS"},
                       {"sur", 8, 14.0},
                       {"note", 8, "ABS"},
                       {"total", 9, 19.0},
                       {"note", 9, 19.0},
                       {"E", 10, 0.5},
                       {"total", 10, 0.5},
                       {"note", 10, 0.5},
                       {"total", 11, 13.0},
                       {"sur", 11, 16.0},
                       {"note", 11, 16.5},  // 16.25, halfway
                       {"total", 12, 0.0},
                       {"sur", 12, 20.0},
                       {"note", 12, ""},
                       {"total", 13, 1.5},
                       {"note", 13, 1.5},
                       {"E", 14, 3.0},
                       {"G", 14, 5.0},
                       {"total", 14, 8.0},
                       {"sur", 14, 16.0},
                       {"note", 14, 10.0},
                       {"E", 15, (3 + 10 + 0.5 + 3 + 0 + 1.5 + 3) / 7.0},
                       {"G", 15, (7.5 + 10 + 9 + 0 + 10 + 0 + 0 + 5) / 8},
                       {"total", 15, (10.5 + 10 + 0 + 19 + 0.5 + 13 + 0 + 1.5 + 8) / 9},
                       {"sur", 15, ""},
                       {"note", 15, (13 + 20 + 19 + 0.5 + 16.5 + 1.5 + 10) / 7},
                   });
    AdaptedCase b{"NP and bonus, mark /20, statistics", both, rate_averages};
    b.cells.insert(b.cells.end(),
                   {
                       {"total", 5, 10.5},
                       {"note", 5, 13.0},
                       {"total", 6, 10.0},
                       {"note", 6, 20.0},
                       {"total", 7, 0.0},
                       {"sur", 7, 0.0},
                       {"note", 7, ""},
                       {"total", 8, "ABS"},
                       {"note", 8, "ABS"},
                       {"total", 9, 20.0},
                       {"note", 9, 20.0},  // 19 + 5, at most 20
                       {"total", 10, 0.0},
                       {"note", 10, 0.0},  // 0.5 - 2, at least 0
                       {"total", 11, 14.0},
                       {"sur", 11, 16.0},
                       {"note", 11, 17.5},
                       {"total", 12, 0.0},
                       {"note", 12, ""},
                       {"total", 13, 1.75},
                       {"note", 13, 2.0},  // 1.75, halfway
                       {"total", 14, 8.0},
                       {"note", 14, 10.0},
                       {"bonus", 15, ""},
                       {"total", 15, (10.5 + 10 + 0 + 20 + 0 + 14 + 0 + 1.75 + 8) / 9},
                       {"note", 15, (13 + 20 + 20 + 0 + 17.5 + 2 + 10) / 7},
                   });
    // The statistics: the totals' figures are points, but « À la moitié ou plus » and the spread
    // compare each total with its student's own maximum (MOITIÉ, 8 of 16, is at half; TOUT, 0
    // of 0, is nowhere); the marks' are marks.
    const double b_totals[] = {10.5, 10, 0, 20, 0, 14, 0, 1.75, 8};
    const double marks[] = {13, 20, 20, 0, 17.5, 2, 10};
    b.statistics = {
        {"Élèves comptés", 'B', 9.0},
        {"Élèves comptés", 'C', 7.0},
        {"Élèves absents", 'B', 1.0},
        {"Moyenne", 'B', mean_of(b_totals)},
        {"Moyenne", 'C', mean_of(marks)},
        {"À la moitié ou plus", 'B', 5.0},
        {"À la moitié ou plus", 'C', 5.0},
        {"EXERCICE 1", 'C', (3 + 10 + 0.5 + 3 + 0 + 1.5 + 3) / 7.0},
        {"EXERCICE 2", 'C', (7.5 + 10 + 9 + 0 + 10 + 0 + 0 + 5) / 8},
        {"50–60 %", 'B', 0.5},
        {"50–60 %", 'C', 0.6},
        {"50–60 %", 'E', 10.0},
    };
    b.total_spread = {3, 0, 0, 0, 0, 1, 1, 0, 1, 2};
    b.mark_spread = {1, 1, 0, 0, 0, 1, 1, 0, 1, 2};
    AdaptedCase c{"NP, bonus, unmarked left out, statistics", every, rate_averages};
    c.cells.insert(c.cells.end(), {
                                      {"E", 6, ""},
                                      {"total", 6, 10.0},
                                      {"note", 6, 20.0},
                                      {"E", 7, ""},
                                      {"G", 7, ""},
                                      {"total", 7, ""},
                                      {"sur", 7, 0.0},
                                      {"note", 7, ""},
                                      {"total", 8, "ABS"},
                                      {"note", 8, "ABS"},
                                      {"total", 9, 20.0},
                                      {"total", 10, 0.0},
                                      {"G", 10, 0.0},
                                      {"total", 11, 14.0},
                                      {"note", 11, 17.5},
                                      {"E", 12, ""},
                                      {"total", 12, ""},
                                      {"note", 12, ""},
                                      {"G", 13, ""},
                                      {"total", 13, 1.75},
                                      {"note", 13, 2.0},
                                      {"total", 14, 8.0},
                                      {"E", 15, (3 + 10 + 0.5 + 3 + 1.5 + 3) / 6.0},
                                      {"G", 15, (7.5 + 10 + 9 + 0 + 10 + 5) / 6},
                                      {"total", 15, (10.5 + 10 + 20 + 0 + 14 + 1.75 + 8) / 7},
                                      {"note", 15, (13 + 20 + 20 + 0 + 17.5 + 2 + 10) / 7},
                                  });
    // TOUT and VIDE are unmarked, left out.
    const double c_totals[] = {10.5, 10, 20, 0, 14, 1.75, 8};
    c.statistics = {
        {"Élèves comptés", 'B', 7.0},
        {"Élèves absents", 'B', 1.0},
        {"Moyenne", 'B', mean_of(c_totals)},
        {"Moyenne", 'C', mean_of(marks)},
        {"À la moitié ou plus", 'B', 5.0},
        {"À la moitié ou plus", 'C', 5.0},
        {"EXERCICE 1", 'C', (3 + 10 + 0.5 + 3 + 1.5 + 3) / 6.0},
        {"EXERCICE 2", 'C', (7.5 + 10 + 9 + 0 + 10 + 5) / 6},
    };
    c.total_spread = {2, 0, 0, 0, 0, 1, 1, 0, 1, 2};
    c.mark_spread = b.mark_spread;
    AdaptedCase d{"bonus alone, mark /20", bonus_only, {}};
    d.cells.insert(d.cells.end(),
                   {
                       {"total", 5, 10.5},
                       {"note", 5, 10.5},
                       {"total", 6, 10.0},
                       {"total", 7, 0.0},
                       {"note", 7, ""},
                       {"total", 8, "ABS"},
                       {"note", 8, "ABS"},
                       {"total", 9, 20.0},
                       {"total", 10, 0.0},
                       {"total", 11, 14.0},
                       {"note", 11, 14.0},
                       {"total", 13, 1.75},
                       {"note", 13, 2.0},
                       {"total", 14, 8.0},
                       {"note", 14, 8.0},
                       {"total", 15, (10.5 + 10 + 0 + 20 + 0 + 14 + 0 + 1.75 + 8) / 9},
                       {"note", 15, (10.5 + 10 + 20 + 0 + 14 + 2 + 8) / 7},
                   });
    // Without a mark, the spread of the totals over each one's own maximum is the class report's
    // too. MALUS, 0.5 of 20, VIDE and DEMI are in the first bin, HAUT, 19 of 20, in the last.
    ProjectOptions shares;
    shares.not_set_questions = true;
    shares.statistics_sheet = true;
    AdaptedCase e{"NP without a mark, statistics", shares, {{"total", 14, 8.0}, {"sur", 7, 0.0}}};
    e.statistics = {
        {"Élèves comptés", 'B', 9.0},
        {"À la moitié ou plus", 'B', 5.0},
        {"90–100 %", 'B', 0.9},
        {"90–100 %", 'C', 1.0},
    };
    e.total_spread = {3, 0, 0, 0, 0, 1, 1, 0, 1, 2};
    // The report leaves VIDE out, a student not marked yet, whom the sheet counts at 0.
    e.report_spread = {2, 0, 0, 0, 0, 1, 1, 0, 1, 2};
    return {a, b, c, d, e};
}

std::string adapted_ref(const GridLayout& layout, const std::string& column, int row) {
    std::string letters = column;
    if (column == "total")
        letters = column_letters(layout.grand_column());
    else if (column == "sur")
        letters = column_letters(*layout.student_maximum_column());
    else if (column == "note")
        letters = column_letters(*layout.mark_column());
    else if (column == "bonus")
        letters = column_letters(*layout.bonus_column());
    return letters + std::to_string(row);
}

// The question rows of the statistics, in every case: questions set count, NP counts nowhere.
const std::vector<std::vector<Expected>> ADAPTED_QUESTIONS = {
    {2.0, (1 + 0.1) / 2, 0.5},
    {6.0, (0.5 + 1 + 0 + 0.5 + 0.25 + 0.5) / 6, 4 / 6.0},
    {6.0, (0.75 + 1 + 0.9 + 0 + 1 + 0.5) / 6, 5 / 6.0},
};

template <typename Lookup>
void expect_adapted_statistics(const AdaptedCase& c,
                               const std::map<std::string, std::string>& labels, Lookup cell,
                               const std::string& where) {
    for (const auto& [label, column, expected] : c.statistics) {
        const auto found = labels.find(label);
        ASSERT_NE(found, labels.end()) << label;
        expect_shown(cell(column + found->second), expected, where + " " + label);
    }
    for (std::size_t bin = 0; bin < 10; ++bin) {
        const std::string label =
            std::to_string(bin * 10) + "–" + std::to_string(bin * 10 + 10) + " %";
        const auto found = labels.find(label);
        ASSERT_NE(found, labels.end()) << label;
        expect_shown(cell("D" + found->second), double(c.total_spread[bin]), where + " " + label);
        if (c.options.mark_out_of)
            expect_shown(cell("G" + found->second), double(c.mark_spread[bin]),
                         where + " " + label);
    }
    const auto header = labels.find("Exercice#2");
    ASSERT_NE(header, labels.end());
    const int first = std::stoi(header->second) + 1;
    for (std::size_t q = 0; q < ADAPTED_QUESTIONS.size(); ++q) {
        const std::string row = std::to_string(first + static_cast<int>(q));
        for (std::size_t i = 0; i < 3; ++i)
            expect_shown(cell(std::string(1, static_cast<char>('D' + i)) + row),
                         ADAPTED_QUESTIONS[q][i], where + " question " + std::to_string(q + 1));
    }
}

TEST(MarkingWorkbook, QuestionsNotSetAndBonusInFrenchLibreOfficeAndGnumeric) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    const std::vector<AdaptedCase> cases = adapted_cases();
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Project project = adapted_project(cases[i].options);
        const fs::path book = dir / ("n" + std::to_string(i) + ".xlsx");
        export_project(project, book);
        std::vector<std::string> job = {
            book.string(), "--locale=fr-FR",
            "--save=" + (dir / ("m" + std::to_string(i) + ".xlsx")).string()};
        const std::vector<std::string> edits = adapted_edits(project);
        job.insert(job.end(), edits.begin(), edits.end());
        jobs.push_back(job);
    }
    const std::vector<json> books = office_edit(jobs);
    ASSERT_EQ(books.size(), cases.size());
    std::vector<std::string> locales;
    if (gnumeric_present()) {
        locales.push_back("C.UTF-8");
        if (french_locale_present())
            locales.push_back("fr_FR.UTF-8");
    }
    // The reader, given each book as LibreOffice saved it, finds the sheet's own figures.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string("reader, ") + cases[i].name);
        const Project project = adapted_project(cases[i].options);
        const ClassResults results =
            read_results(project, dir / ("m" + std::to_string(i) + ".xlsx"));
        // Exercises left blank are named; a stored figure the reader does not compute is not.
        for (const ResultNote& note : results.notes) {
            EXPECT_NE(note.message.find("non saisie"), std::string::npos)
                << note.cell << " " << note.message;
        }
        // The class report spreads the marks, or without a mark the totals over their own
        // maxima, as the statistics sheet does.
        if (cases[i].options.statistics_sheet) {
            const ClassReport report = class_report(results);
            const Spread& spread = cases[i].report_spread         ? *cases[i].report_spread
                                   : cases[i].options.mark_out_of ? cases[i].mark_spread
                                                                  : cases[i].total_spread;
            ASSERT_EQ(report.distribution.size(), spread.size());
            for (std::size_t bin = 0; bin < spread.size(); ++bin)
                EXPECT_EQ(report.distribution[bin].count, spread[bin]) << "bin " << bin;
        }
        for (const auto& [column, row, expected] : cases[i].cells) {
            const auto student =
                std::find_if(results.students.begin(), results.students.end(),
                             [&](const StudentResult& s) { return s.row == std::uint32_t(row); });
            if (student == results.students.end() || !std::holds_alternative<double>(expected))
                continue;
            const double figure = std::get<double>(expected);
            const bool marked = student->status == StudentStatus::marked;
            if (column == "sur") {
                EXPECT_EQ(student->maximum, figure) << "row " << row;
            } else if (column == "total" && marked) {
                EXPECT_EQ(student->total, figure) << "row " << row;
            } else if (column == "note" && marked) {
                EXPECT_EQ(student->mark, figure) << "row " << row;
            }
        }
    }
    // « NP » in grey, neither red nor green; a typed rate keeps its band.
    const std::vector<json> looks = test::libreoffice_read({{dir / "m0.xlsx", true}});
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0]["C5"]["fill"], "#E4E4E4");
    EXPECT_EQ(looks[0]["D6"]["fill"], "#E4E4E4");
    EXPECT_EQ(looks[0]["C9"]["fill"], "#E8F4E2");
    EXPECT_EQ(looks[0]["C10"]["fill"], "#FCE4D6");

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const GridLayout layout(adapted_project(cases[i].options));
        const json& cells = books[i]["cells"];
        const auto adapted_statistics = [&](const auto& labels, const auto& cell,
                                            const std::string& where) {
            expect_adapted_statistics(cases[i], labels, cell, where);
        };
        for (const auto& [column, row, expected] : cases[i].cells) {
            const std::string ref = adapted_ref(layout, column, row);
            expect_shown(office_cell(cells["Correction"], ref), expected, "LibreOffice " + ref);
        }
        if (cases[i].options.statistics_sheet) {
            check_office_statistics(cells["Statistiques"], "LibreOffice", adapted_statistics);
        }
        for (const std::string& locale : locales) {
            const std::string engine = "Gnumeric " + locale;
            const auto sheets =
                gnumeric_sheets(dir / ("m" + std::to_string(i) + ".xlsx"), dir.path(), locale);
            ASSERT_FALSE(sheets.empty());
            for (const auto& [column, row, expected] : cases[i].cells) {
                const std::string ref = adapted_ref(layout, column, row);
                expect_shown(gnumeric_cell(sheets[0], ref), expected, engine + " " + ref);
            }
            if (cases[i].options.statistics_sheet) {
                ASSERT_EQ(sheets.size(), 2u);
                check_gnumeric_statistics(sheets[1], engine, adapted_statistics);
            }
        }
    }
}

// The input rules as LibreOffice judges what was typed: NP in any case where the option is on,
// and a bonus to the quarter point from -1000 to 1000.
TEST(MarkingWorkbook, RateCellsTakeNpAndTheBonusCellAQuarterPointOnlyWhenTheOptionsAreOn) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    ProjectOptions on;
    on.not_set_questions = true;
    on.bonus_points = true;
    export_project(adapted_project(on), dir / "on.xlsx");
    export_project(adapted_project({}), dir / "off.xlsx");
    const std::string bonus = column_letters(*GridLayout(adapted_project(on)).bonus_column()) + "5";
    const std::vector<std::tuple<std::string, std::string, std::string, bool>> typed = {
        {"on", "C5", "NP", true},      {"on", "C5", "np", true},
        {"on", "C5", " Np ", true},    {"on", "C5", "ABS", true},
        {"on", "C5", "« NP »", false}, {"on", "C5", "N P", false},
        {"on", "C5", "0.5", true},     {"off", "C5", "NP", false},
        {"off", "C5", "ABS", true},    {"on", bonus, "0.25", true},
        {"on", bonus, "1.3", false},   {"on", bonus, "-0.75", true},
        {"on", bonus, "1000", true},   {"on", bonus, "-1000.25", false},
        {"on", bonus, "'1", false},    {"on", bonus, "bonus", false},
    };
    std::vector<std::vector<std::string>> jobs;
    for (const auto& [book, cell, text, accepted] : typed)
        jobs.push_back(
            {(dir / (book + ".xlsx")).string(), "--locale=fr-FR", cell + "=" + text, "?" + cell});
    const std::vector<json> books = office_edit(jobs);
    ASSERT_EQ(books.size(), typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto& [book, cell, text, accepted] = typed[i];
        EXPECT_EQ(books[i]["valid"][cell], accepted) << book << " « " << text << " »";
    }
}

}  // namespace
}  // namespace notagrille
