// The workbook's options: the mark column, unmarked students left out and the statistics sheet,
// read back by openpyxl, and a filled class computed by LibreOffice and Gnumeric against a hand
// computation.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/grid/excel_export.h"
#include "core/model/models.h"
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

bool have_openpyxl() {
    static const bool present = run_command({DEBIAN_PYTHON, "-c", "import openpyxl"}).status == 0;
    return present;
}

#define REQUIRE_OPENPYXL() \
    if (!have_openpyxl())  \
    GTEST_SKIP() << "python3-openpyxl is not installed"

// The first sheet as openpyxl reads it (see xlsx_inspect.py).
json inspect(const fs::path& book) {
    const test::CommandResult result =
        run_command({DEBIAN_PYTHON, SCRIPTS + "/xlsx_inspect.py", "dump", book.string()});
    EXPECT_EQ(result.status, 0) << result.errors;
    return json::parse(result.output);
}

// A class of six: two exercises worth 400 points, the second of a single question. Columns C, D
// and F take the rates; E and G are the exercise totals, H the copy's, I the mark.
Project class_project(ProjectOptions options) {
    Project project;
    project.title = "Contrôle 3";
    project.palette = "vert";
    project.exercises = {Exercise{"EXERCICE 1", {Question{"Q1", 100}, Question{"Q2", 100}}},
                         Exercise{"EXERCICE 2", {Question{"Q1", 200}}}};
    project.student_mode = MODE_NAMED;
    project.students = {Student("ABSENT", "Paul"), Student("DEMI", "Léa"),  Student("HAUT", "Zoé"),
                        Student("BAS", "Max"),     Student("PLEIN", "Ana"), Student("ZERO", "Ugo")};
    project.options = options;
    return project;
}

// ABSENT types nothing; DEMI only the first question; HAUT totals 285 (a mark of 14.25, which
// rounds up to 14.5); BAS totals 274.75 (13.7375, which rounds down to 13.5); PLEIN has every
// point, ZERO none.
const std::vector<std::string> RATES = {
    "C6=1", "C7=0.85", "D7=0.6", "F7=0.7", "C8=0.7475", "D8=0.6", "F8=0.7",
    "C9=1", "D9=1",    "F9=1",   "C10=0",  "D10=0",     "F10=0",
};

// An expected cell: a number, or nothing shown (the empty text of a guarded formula).
using Expected = std::variant<double, std::monostate>;
const Expected EMPTY = std::monostate{};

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

struct Case {
    const char* name;
    ProjectOptions options;
    std::map<std::string, Expected> correction;
    std::map<std::string, Expected> statistics;
};

// Worked by hand from RATES. Totals: DEMI 100, HAUT 285, BAS 274.75, PLEIN 400, ZERO 0.
std::vector<Case> hand_computed_cases() {
    const std::vector<double> marked_totals = {100, 285, 274.75, 400, 0};
    const std::vector<double> every_total = {0, 100, 285, 274.75, 400, 0};
    const std::vector<double> marks = {5, 14.5, 13.5, 20, 0};
    // The per-question and mark figures do not depend on the option.
    const std::map<std::string, Expected> common_statistics = {
        {"C5", 20.0},
        {"C6", 5.0},
        {"C8", 10.6},
        {"C9", 13.5},
        {"C10", 0.0},
        {"C11", 20.0},
        {"C12", population_deviation(marks)},
        {"C13", 3.0},
        {"G17", 1.0},
        {"G18", 0.0},
        {"G19", 1.0},
        {"G23", 1.0},
        {"G24", 1.0},
        {"G26", 1.0},
        {"E26", 18.0},
        {"F26", 20.0},
        {"B31", 200.0},
        {"D35", 5.0},
        {"E35", 0.7195},
        {"F35", 0.8},
        {"D36", 4.0},
        {"E36", 0.55},
        {"F36", 0.75},
        {"D37", 4.0},
        {"E37", 0.6},
        {"F37", 0.75},
    };
    Case left_out{"unmarked students left out", {20.0, 0.5, true, true}, {}, common_statistics};
    left_out.correction = {
        {"E5", EMPTY},   {"G5", EMPTY},  {"H5", EMPTY},   {"I5", EMPTY},  {"E6", 100.0},
        {"G6", EMPTY},   {"H6", 100.0},  {"I6", 5.0},     {"E7", 145.0},  {"G7", 140.0},
        {"H7", 285.0},   {"I7", 14.5},   {"E8", 134.75},  {"H8", 274.75}, {"I8", 13.5},
        {"H9", 400.0},   {"I9", 20.0},   {"H10", 0.0},    {"I10", 0.0},   {"C11", 0.7195},
        {"E11", 115.95}, {"G11", 120.0}, {"H11", 211.95}, {"I11", 10.6},
    };
    left_out.statistics.insert({
        {"B5", 400.0},
        {"B6", 5.0},
        {"B8", 211.95},
        {"B9", 274.75},
        {"B10", 0.0},
        {"B11", 400.0},
        {"B12", population_deviation(marked_totals)},
        {"B13", 3.0},
        {"D17", 1.0},
        {"D19", 1.0},
        {"D23", 1.0},
        {"D24", 1.0},
        {"D26", 1.0},
        {"C30", 115.95},
        {"D30", 115.95 / 200},
        {"C31", 120.0},
        {"D31", 0.6},
    });
    Case counted{"unmarked students counted as 0", {20.0, 0.5, false, true}, {}, common_statistics};
    counted.correction = {
        {"E5", 0.0},     {"G5", 0.0},   {"H5", 0.0},      {"I5", EMPTY}, {"G6", 0.0},
        {"H6", 100.0},   {"I6", 5.0},   {"H7", 285.0},    {"I7", 14.5},  {"I8", 13.5},
        {"E11", 96.625}, {"G11", 80.0}, {"H11", 176.625}, {"I11", 10.6},
    };
    counted.statistics.insert({
        {"B6", 6.0},
        {"B8", 176.625},
        {"B9", (100 + 274.75) / 2},
        {"B12", population_deviation(every_total)},
        {"B13", 3.0},
        {"D17", 2.0},
        {"C30", 96.625},
        {"D30", 96.625 / 200},
        {"C31", 80.0},
        {"D31", 0.4},
    });
    return {left_out, counted};
}

// Compares one engine's cells, given as ref → shown text or number, with the hand computation.
template <typename Lookup>
void expect_cells(const std::map<std::string, Expected>& expected, Lookup lookup,
                  const std::string& where) {
    for (const auto& [ref, value] : expected) {
        SCOPED_TRACE(where + "!" + ref);
        const std::optional<std::variant<double, std::string>> got = lookup(ref);
        if (std::holds_alternative<std::monostate>(value)) {
            EXPECT_TRUE(!got || (std::holds_alternative<std::string>(*got) &&
                                 std::get<std::string>(*got).empty()))
                << "expected nothing";
        } else {
            ASSERT_TRUE(got && std::holds_alternative<double>(*got)) << "expected a number";
            EXPECT_NEAR(std::get<double>(*got), std::get<double>(value), 1e-9);
        }
    }
}

// ---- openpyxl ------------------------------------------------------------------------------

TEST(OptionsWorkbook, MarkColumnJoinsTheGridWithItsFormulasAndStyle) {
    REQUIRE_OPENPYXL();
    TempDir dir;
    export_project(class_project({20.0, 0.5, false, false}), dir / "m.xlsx");
    const json book = inspect(dir / "m.xlsx");
    const json& cells = book["cells"];
    EXPECT_EQ(book["sheets"], json::array({"Correction"}));
    EXPECT_EQ(cells["I2"]["v"], "NOTE");
    EXPECT_EQ(cells["I3"]["v"], "/20");
    EXPECT_EQ(cells["I4"]["v"], 20);
    EXPECT_EQ(cells["I5"]["v"],
              "=IF(ISTEXT(H5),H5,IF(COUNT(C5:D5,F5)=0,\"\",ROUND(ROUND(H5/$H$4*20/"
              "0.5,9),0)*0.5))");
    EXPECT_EQ(cells["I5"]["r"], nullptr);  // no rate typed: the formula gives the empty text
    EXPECT_EQ(cells["I11"]["v"],
              "=IF(COUNT(INDEX(I$4:I11,2):INDEX(I$4:I11,ROWS(I$4:I11)-1))=0,\"\",AVERAGE(INDEX(I$4:"
              "I11,2):INDEX(I$4:I11,ROWS(I$4:I11)-1)))");
    // Unmarked students counted: the totals are the plain grid's.
    EXPECT_EQ(cells["E5"]["v"],
              "=IF(COUNTA(C5:D5,F5)>COUNT(C5:D5,F5),\"ABS\",ROUND(ROUND(SUMPRODUCT(C5:"
              "D5,$C$4:$D$4),9)*4,0)/4)");
    EXPECT_EQ(cells["H5"]["v"], "=IF(E5=\"ABS\",\"ABS\",E5+G5)");
    EXPECT_EQ(cells["H5"]["r"], 0);
    // The grand total's colours and bold; the step's decimals, "0.00" for the average.
    const std::string look = "fill=solid:FF1C5F43 font=Calibri,11.0,b,FFFFFFFF";
    for (const char* ref : {"I2", "I3", "I4", "I5", "I10", "I11"})
        EXPECT_EQ(cells[ref]["s"].get<std::string>().substr(0, look.size()), look) << ref;
    EXPECT_TRUE(cells["I5"]["s"].get<std::string>().ends_with("fmt=0.0"));
    EXPECT_TRUE(cells["I11"]["s"].get<std::string>().ends_with("fmt=0.00"));
    EXPECT_EQ(book["merges"].back(), "A1:I1");
    EXPECT_EQ(book["filter"], "A4:I10");
    EXPECT_EQ(book["freeze"], "C5");
    EXPECT_EQ(book["widths"]["I"], 10.0);

    // Other steps and scales, as the formula and the format write them.
    export_project(class_project({12.5, 0.01, false, false}), dir / "s.xlsx");
    const json other = inspect(dir / "s.xlsx")["cells"];
    EXPECT_EQ(other["I3"]["v"], "/12,5");
    EXPECT_EQ(other["I6"]["v"],
              "=IF(ISTEXT(H6),H6,IF(COUNT(C6:D6,F6)=0,\"\",ROUND(ROUND(H6/$H$4*"
              "12.5/0.01,9),0)*0.01))");
    EXPECT_TRUE(other["I6"]["s"].get<std::string>().ends_with("fmt=0.00"));
    export_project(class_project({20.0, 1.0, false, false}), dir / "u.xlsx");
    EXPECT_TRUE(inspect(dir / "u.xlsx")["cells"]["I6"]["s"].get<std::string>().ends_with("fmt=0"));
}

TEST(OptionsWorkbook, UnmarkedStudentsGetEmptyTotalsFromGuardedFormulas) {
    REQUIRE_OPENPYXL();
    TempDir dir;
    export_project(class_project({std::nullopt, 0.5, true, false}), dir / "s.xlsx");
    const json book = inspect(dir / "s.xlsx");
    const json& cells = book["cells"];
    EXPECT_EQ(cells["E5"]["v"],
              "=IF(COUNTA(C5:D5,F5)>COUNT(C5:D5,F5),\"ABS\",IF(COUNT(C5:D5)=0,\"\",ROUND("
              "ROUND(SUMPRODUCT(C5:D5,$C$4:$D$4),9)*4,0)/4))");
    EXPECT_EQ(cells["G5"]["v"],
              "=IF(E5=\"ABS\",\"ABS\",IF(COUNT(F5)=0,\"\",ROUND("
              "ROUND(F5*$F$4,9)*4,0)/4))");
    // The exercise totals of an unmarked row are empty texts, which COUNT passes over: one
    // range over the row counts the rates alone.
    EXPECT_EQ(cells["H5"]["v"], "=IF(E5=\"ABS\",\"ABS\",IF(COUNT(C5:G5)=0,\"\",SUM(E5,G5)))");
    for (const char* ref : {"E5", "G5", "H5", "E11", "H11"})
        EXPECT_EQ(cells[ref]["r"], nullptr) << ref;
    // No mark: the grid ends with the grand total, and the point values are unchanged.
    EXPECT_FALSE(cells.contains("I2"));
    EXPECT_EQ(book["filter"], "A4:H10");
    EXPECT_EQ(cells["H4"]["v"], "=E4+G4");
    EXPECT_EQ(cells["H4"]["r"], 400);

    // With a mark, the mark tests the copy's total, already empty for an unmarked student.
    export_project(class_project({20.0, 0.5, true, false}), dir / "m.xlsx");
    EXPECT_EQ(inspect(dir / "m.xlsx")["cells"]["I5"]["v"],
              "=IF(ISTEXT(H5),H5,ROUND(ROUND(H5/$H$4*20/0.5,9),0)*0.5)");
}

TEST(OptionsWorkbook, StatisticsSheetFollowsTheGridWithTwoChartsInThePaletteColours) {
    REQUIRE_OPENPYXL();
    TempDir dir;
    export_project(class_project({20.0, 0.5, true, true}), dir / "s.xlsx");
    // The second sheet's formulas as openpyxl reads them, and the charts of the package.
    const test::CommandResult result =
        run_command({DEBIAN_PYTHON, "-c",
                     "import json, re, sys, zipfile, openpyxl\n"
                     "book = openpyxl.load_workbook(sys.argv[1])\n"
                     "ws = book['Statistiques']\n"
                     "cells = {c.coordinate: c.value for row in ws.iter_rows() for c in row "
                     "if c.value is not None}\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "charts = [z.read(n).decode() for n in sorted(z.namelist()) "
                     "if n.startswith('xl/charts/chart')]\n"
                     "print(json.dumps({'sheets': book.sheetnames, 'active': book.active.title, "
                     "'cells': cells, 'orientation': ws.page_setup.orientation, "
                     "'paper': ws.page_setup.paperSize, 'charts': [{"
                     "'bar': '<c:barDir val=\"col\"/>' in x, "
                     "'colours': re.findall(r'<c:spPr><a:solidFill><a:srgbClr val=\"(\\w+)\"', x), "
                     "'refs': re.findall(r'<c:f>([^<]+)</c:f>', x)} for x in charts]}))\n",
                     (dir / "s.xlsx").string()});
    ASSERT_EQ(result.status, 0) << result.errors;
    const json book = json::parse(result.output);
    EXPECT_EQ(book["sheets"], json::array({"Correction", "Statistiques"}));
    EXPECT_EQ(book["active"], "Correction");
    EXPECT_EQ(book["orientation"], "landscape");
    EXPECT_EQ(book["paper"], 9);
    const json& cells = book["cells"];
    EXPECT_EQ(cells["A1"], "Statistiques — Contrôle 3");
    EXPECT_EQ(cells["B4"], "Total (400 pt)");
    EXPECT_EQ(cells["C4"], "Note (/20)");
    // The student rows run from the point values' row to MOYENNES (row 11), so that rows
    // inserted among the students count.
    const std::string totals =
        "INDEX(Correction!$H$4:$H$11,2):INDEX(Correction!$H$4:$H$11,ROWS(Correction!$H$4:$H$11)-1)";
    EXPECT_EQ(cells["B6"], "=COUNT(" + totals + ")");
    EXPECT_EQ(cells["A7"], "Élèves absents");
    EXPECT_EQ(cells["B7"], "=COUNTIF(" + totals + ",\"ABS\")");
    EXPECT_EQ(cells["C8"],
              "=IFERROR(AVERAGE(INDEX(Correction!$I$4:$I$11,2):INDEX(Correction!$I$4:$I$11,ROWS("
              "Correction!$I$4:$I$11)-1)),\"\")");
    EXPECT_EQ(cells["B13"], "=COUNTIF(" + totals + ",\">=\"&Correction!$H$4/2)");
    EXPECT_EQ(cells["B17"], "=Correction!$H$4*0/10");
    EXPECT_EQ(cells["D17"], "=COUNTIFS(" + totals + ",\">=\"&B17," + totals + ",\"<\"&C17)");
    EXPECT_EQ(cells["D26"], "=COUNTIFS(" + totals + ",\">=\"&B26," + totals + ",\"<=\"&C26)");
    EXPECT_EQ(cells["A30"], "EXERCICE 1");
    EXPECT_EQ(cells["C30"],
              "=IFERROR(AVERAGEIFS(INDEX(Correction!$E$4:$E$11,2):INDEX(Correction!$E$4:$E$11,ROWS("
              "Correction!$E$4:$E$11)-1)," +
                  totals + ",\"<>ABS\"),\"\")");
    EXPECT_EQ(cells["B37"], "Q1");
    EXPECT_EQ(cells["C37"], "=Correction!$F$4");
    // Every criterion holding a number is built from the number, never written as text.
    EXPECT_EQ(cells["F37"],
              "=IFERROR(COUNTIFS(INDEX(Correction!$F$4:$F$11,2):INDEX(Correction!$F$4:$F$11,ROWS("
              "Correction!$F$4:$F$11)-1),\">=\"&0.5," +
                  totals + ",\"<>ABS\")/D37,\"\")");
    EXPECT_EQ(cells["G37"], "Ex2 Q1");

    // The spread of the copies (total and mark), then the success per question, in grid order.
    const json& charts = book["charts"];
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_TRUE(charts[0]["bar"]);
    EXPECT_EQ(charts[0]["colours"], json::array({"2E7D58", "52A97C"}));
    EXPECT_EQ(charts[0]["refs"],
              json::array({"Statistiques!$A$17:$A$26", "Statistiques!$D$17:$D$26",
                           "Statistiques!$A$17:$A$26", "Statistiques!$G$17:$G$26"}));
    EXPECT_TRUE(charts[1]["bar"]);
    EXPECT_EQ(charts[1]["colours"], json::array({"2E7D58"}));
    EXPECT_EQ(charts[1]["refs"],
              json::array({"Statistiques!$G$35:$G$37", "Statistiques!$E$35:$E$37"}));
}

// ---- LibreOffice and Gnumeric ------------------------------------------------------------------

// For each book, LibreOffice's view of every sheet: typed and recalculated, or as stored.
std::vector<json> libreoffice_compute(const std::vector<std::vector<std::string>>& jobs) {
    return test::libreoffice_jobs("fill_and_compute.py", jobs);
}

using test::office_cell;

TEST(OptionsWorkbookEngines, LibreOfficeComputesTheClassAndStoredResultsMatchItsOwn) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    const std::vector<Case> cases = hand_computed_cases();
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path book = dir / ("c" + std::to_string(i) + ".xlsx");
        export_project(class_project(cases[i].options), book);
        std::vector<std::string> job = {book.string()};
        job.insert(job.end(), RATES.begin(), RATES.end());
        jobs.push_back(job);
        jobs.push_back({book.string()});              // fresh, recalculated
        jobs.push_back({book.string(), "--stored"});  // fresh, as stored
    }
    const std::vector<json> books = libreoffice_compute(jobs);
    ASSERT_EQ(books.size(), jobs.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const json& filled = books[3 * i]["cells"];
        expect_cells(
            cases[i].correction,
            [&](const std::string& ref) { return office_cell(filled["Correction"], ref); },
            "Correction");
        expect_cells(
            cases[i].statistics,
            [&](const std::string& ref) { return office_cell(filled["Statistiques"], ref); },
            "Statistiques");
        // Every stored result is what the formula gives on the fresh sheet.
        const json& computed = books[3 * i + 1]["cells"];
        const json& stored = books[3 * i + 2]["cells"];
        for (const char* sheet : {"Correction", "Statistiques"}) {
            for (const auto& [ref, cell] : computed[sheet].items()) {
                SCOPED_TRACE(std::string(sheet) + "!" + ref);
                ASSERT_TRUE(stored[sheet].contains(ref));
                EXPECT_EQ(stored[sheet][ref]["e"], cell["e"]);
                EXPECT_EQ(stored[sheet][ref]["s"], cell["s"]);
            }
        }
    }
}

// The cells of every sheet as Gnumeric computes them after openpyxl typed the rates (openpyxl
// drops the charts, which Gnumeric does not need).
std::map<std::string, std::map<std::string, std::string>> gnumeric_compute(const fs::path& book,
                                                                           const fs::path& folder) {
    std::vector<std::string> fill = {DEBIAN_PYTHON, SCRIPTS + "/xlsx_inspect.py", "fill",
                                     book.string(), (folder / "filled.xlsx").string()};
    fill.insert(fill.end(), RATES.begin(), RATES.end());
    EXPECT_EQ(run_command(fill).status, 0);
    const auto sheets = test::gnumeric_sheets(folder / "filled.xlsx", folder);
    EXPECT_EQ(sheets.size(), 2u);
    if (sheets.size() != 2)
        return {};
    return {{"Correction", sheets[0]}, {"Statistiques", sheets[1]}};
}

TEST(OptionsWorkbookEngines, GnumericComputesTheSameClass) {
    REQUIRE_OPENPYXL();
    if (!test::gnumeric_present())
        GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
    for (const Case& c : hand_computed_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        export_project(class_project(c.options), dir / "g.xlsx");
        const auto sheets = gnumeric_compute(dir / "g.xlsx", dir.path());
        ASSERT_EQ(sheets.size(), 2u);
        expect_cells(
            c.correction,
            [&](const std::string& ref) {
                return test::gnumeric_cell(sheets.at("Correction"), ref);
            },
            "Correction");
        expect_cells(
            c.statistics,
            [&](const std::string& ref) {
                return test::gnumeric_cell(sheets.at("Statistiques"), ref);
            },
            "Statistiques");
    }
}

}  // namespace
}  // namespace notagrille
