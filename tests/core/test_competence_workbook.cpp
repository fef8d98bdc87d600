// The « Compétences » sheet marked as teachers mark it, in LibreOffice with French settings and in
// Gnumeric, every rate and level against an exact decimal computation; the results read back
// from that workbook; and exports without any tag left exactly as they were.

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/grid/excel_export.h"
#include "core/grid/export_formats.h"
#include "core/model/models.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "gnumeric_util.h"
#include "libreoffice_util.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run_command;
using test::TempDir;

// Six competences over sub-questions. Grid columns: C Q1a (1 pt), D Q1b (3), E Q2 (2), F the
// total, G Q1 (0.5), H Q2a (1.5), I Q2b (2), J the total, K the copy's.
Project six_competences() {
    Project project;
    project.title = "Devoir 3";
    project.competences = mathematics_competences();  // CH MO RE RA CA CO
    project.exercises = {
        Exercise{"EXERCICE 1",
                 {Question{"Q1a", 1, true, {"CH", "RA"}}, Question{"Q1b", 3, true, {"CH"}},
                  Question{"Q2", 2, false, {"MO", "RE"}}}},
        Exercise{"EXERCICE 2",
                 {Question{"Q1", 0.5, false, {"CA", "CO"}}, Question{"Q2a", 1.5, true, {"CA"}},
                  Question{"Q2b", 2, true, {"RA", "CO"}}}},
    };
    project.student_mode = MODE_NAMED;
    project.students = {Student("BORD", "Ana"),    Student("BAS", "Léo"),
                        Student("PARTIEL", "Zoé"), Student("ABSENT", "Paul"),
                        Student("RIEN", "Ugo"),    Student("PLEIN", "Eva")};
    return project;
}

// Rates typed in the grid, in ten-thousandths, by grid column; "ABS" marks an absence. Several
// land exactly on a threshold through a sum that binary arithmetic puts just below it:
// (0.55 × 1 + 0.35 × 3) / 4 gives 0.39999999999999997.
const std::vector<std::map<char, std::variant<int, std::string>>> TYPED = {
    {{'C', 5500}, {'D', 3500}, {'E', 6000}, {'G', 3000}, {'H', 7000}, {'I', 9250}},
    {{'C', 7000}, {'D', 3000}, {'E', 8000}, {'G', 6500}, {'H', 8500}, {'I', 5000}},
    {{'D', 3999}, {'H', 5999}},
    {{'C', std::string("ABS")}},
    {},
    {{'C', 10000}, {'D', 10000}, {'E', 0}, {'G', 10000}, {'H', 10000}, {'I', 10000}},
};
const char QUESTION_COLUMNS[] = {'C', 'D', 'E', 'G', 'H', 'I'};
const int QUARTER_POINTS[] = {4, 12, 8, 2, 6, 8};

// A competence's rate as an exact fraction: Σ rate × points / Σ points over the typed rates of
// its questions, in ten-thousandths; den 0 when it has none.
struct Exact {
    long long num = 0;
    long long den = 0;
};

Exact exact_rate(const Project& project, std::size_t student, const std::string& code) {
    Exact rate;
    if (TYPED[student].count('C') && std::holds_alternative<std::string>(TYPED[student].at('C')))
        return rate;  // absent
    std::size_t q = 0;
    for (const Exercise& exercise : project.exercises) {
        for (const Question& question : exercise.questions) {
            const auto typed = TYPED[student].find(QUESTION_COLUMNS[q]);
            const bool tagged = std::find(question.competences.begin(), question.competences.end(),
                                          code) != question.competences.end();
            if (tagged && typed != TYPED[student].end()) {
                rate.num += std::get<int>(typed->second) * QUARTER_POINTS[q];
                rate.den += QUARTER_POINTS[q];
            }
            ++q;
        }
    }
    return rate;
}

// The level from exact comparisons with thresholds given in ten-thousandths.
int exact_level(const Exact& rate, const std::vector<long long>& thresholds) {
    int level = 1;
    for (long long threshold : thresholds) {
        if (rate.num >= threshold * rate.den)
            ++level;
    }
    return level;
}

using Shown = std::variant<double, std::string>;

void expect_shown(const std::optional<Shown>& got, const Shown& expected,
                  const std::string& where) {
    SCOPED_TRACE(where);
    if (std::holds_alternative<std::string>(expected)) {
        const std::string& text = std::get<std::string>(expected);
        if (text.empty() && (!got || (std::holds_alternative<std::string>(*got) &&
                                      std::get<std::string>(*got).empty())))
            return;
        ASSERT_TRUE(got && std::holds_alternative<std::string>(*got))
            << "expected « " << text << " »";
        EXPECT_EQ(std::get<std::string>(*got), text);
    } else {
        ASSERT_TRUE(got && std::holds_alternative<double>(*got)) << "expected a number";
        EXPECT_NEAR(std::get<double>(*got), std::get<double>(expected), 1e-9);
    }
}

// What the « Compétences » sheet should show, by cell: each student's rate and level (rows 11
// to 16), the class's mean (row 17) and counts per level (rows 18 to 21).
std::map<std::string, Shown> expected_sheet(const Project& project,
                                            const std::vector<long long>& thresholds) {
    std::map<std::string, Shown> cells;
    const char* names[] = {"BORD", "BAS", "PARTIEL", "ABSENT", "RIEN", "PLEIN"};
    for (std::size_t k = 0; k < project.competences.size(); ++k) {
        const char rate_col = char('C' + 2 * k);
        const char level_col = char(rate_col + 1);
        double sum = 0;
        int assessed = 0;
        int counts[4] = {};
        for (std::size_t s = 0; s < TYPED.size(); ++s) {
            const std::string row = std::to_string(11 + s);
            cells["A" + row] = std::string(names[s]);
            const Exact rate = exact_rate(project, s, project.competences[k].code);
            if (rate.den == 0) {
                cells[rate_col + row] = std::string();
                cells[level_col + row] = std::string();
                continue;
            }
            const double value = double(rate.num) / double(rate.den) / 10000;
            const int level = exact_level(rate, thresholds);
            cells[rate_col + row] = value;
            cells[level_col + row] = std::string(competence_level_short_name(level));
            sum += value;
            ++assessed;
            ++counts[level - 1];
        }
        cells[rate_col + std::string("17")] = sum / assessed;
        for (int level = 0; level < 4; ++level)
            cells[level_col + std::to_string(18 + level)] = double(counts[level]);
    }
    return cells;
}

std::vector<std::string> typing(const std::string& sheet_prefix = {}) {
    std::vector<std::string> edits;
    for (std::size_t s = 0; s < TYPED.size(); ++s) {
        for (const auto& [column, value] : TYPED[s]) {
            const std::string cell = sheet_prefix + column + std::to_string(5 + s);
            edits.push_back(cell + "=" +
                            (std::holds_alternative<int>(value)
                                 ? std::to_string(std::get<int>(value) / 10000.0)
                                 : std::get<std::string>(value)));
        }
    }
    return edits;
}

// Filled in French LibreOffice, then computed again by Gnumeric in C and French locales: the
// same rates and levels everywhere, each threshold's edge at the level above. A second copy
// has a threshold changed in the sheet, a student renamed and a first name cleared in the grid,
// and a level typed over: the levels follow the threshold, the names follow the grid, and the
// reader notes the rest.
TEST(CompetenceWorkbook, RatesAndLevelsInLibreOfficeGnumericAndTheReader) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    const Project project = six_competences();
    const fs::path book = dir / "devoir.xlsx";
    export_project(project, book);

    std::vector<std::string> plain = {book.string(), "--locale=fr-FR",
                                      "--save=" + (dir / "rempli.xlsx").string()};
    for (const std::string& edit : typing())
        plain.push_back(edit);
    std::vector<std::string> edited = {book.string(), "--locale=fr-FR",
                                       "--save=" + (dir / "retouche.xlsx").string()};
    for (const std::string& edit : typing())
        edited.push_back(edit);
    for (const char* edit : {"Compétences!C5=0.5", "A6=BASSE", "B9=", "Compétences!D13=TBM"})
        edited.push_back(edit);
    const std::vector<json> books = test::libreoffice_jobs("edit_and_compute.py", {plain, edited});
    ASSERT_EQ(books.size(), 2u);
    ASSERT_EQ(books[0]["sheets"], json({"Correction", "Compétences"}));

    const std::map<std::string, Shown> expected = expected_sheet(project, {4000, 6000, 8000});
    // Exactly on a threshold through binary sums just below it.
    EXPECT_EQ(std::get<std::string>(expected.at("D11")), "MF");
    EXPECT_EQ(std::get<std::string>(expected.at("L12")), "TBM");
    for (const auto& [ref, value] : expected)
        expect_shown(test::office_cell(books[0]["cells"]["Compétences"], ref), value,
                     "LibreOffice " + ref);

    std::map<std::string, Shown> raised = expected_sheet(project, {5000, 6000, 8000});
    raised["A12"] = std::string("BASSE");
    raised["B15"] = std::string();  // a first name cleared in the grid, not 0
    for (const char* typed_over : {"D13", "D18", "D19", "D20", "D21"})
        raised.erase(typed_over);
    for (const auto& [ref, value] : raised)
        expect_shown(test::office_cell(books[1]["cells"]["Compétences"], ref), value,
                     "LibreOffice, edited " + ref);

    if (test::gnumeric_present()) {
        std::vector<std::string> locales = {"C.UTF-8"};
        if (test::french_locale_present())
            locales.push_back("fr_FR.UTF-8");
        for (const std::string& locale : locales) {
            const auto sheet = test::gnumeric_sheets(dir / "rempli.xlsx", dir.path(), locale).at(1);
            for (const auto& [ref, value] : expected)
                expect_shown(test::gnumeric_cell(sheet, ref), value,
                             "Gnumeric " + locale + " " + ref);
        }
    }

    // The reader computes the same, finds the stored results right, and follows the sheet's
    // thresholds.
    const ClassResults results = read_results(project, dir / "rempli.xlsx");
    EXPECT_TRUE(results.notes.empty()) << results.notes.front().message;
    // The list reordered and grown since the export: each competence is checked where the sheet
    // has it, the new one nowhere.
    Project relisted = project;
    std::reverse(relisted.competences.begin(), relisted.competences.end());
    relisted.competences.insert(relisted.competences.begin(), {"GEO", "Géométrie"});
    const ClassResults reordered = read_results(relisted, dir / "rempli.xlsx");
    EXPECT_TRUE(reordered.notes.empty()) << reordered.notes.front().message;
    ASSERT_EQ(results.students.size(), 6u);
    for (std::size_t s = 0; s < 6; ++s) {
        for (std::size_t k = 0; k < 6; ++k) {
            const std::string cell = std::string(1, char('C' + 2 * k)) + std::to_string(11 + s);
            const StudentCompetence& got = results.students[s].competences[k];
            const Shown& want = expected.at(cell);
            if (std::holds_alternative<std::string>(want)) {
                EXPECT_FALSE(got.rate) << cell;
                EXPECT_EQ(got.level, 0) << cell;
            } else {
                ASSERT_TRUE(got.rate) << cell;
                EXPECT_NEAR(*got.rate, std::get<double>(want), 1e-9) << cell;
                EXPECT_EQ(
                    competence_level_short_name(got.level),
                    std::get<std::string>(expected.at(char('D' + 2 * k) + std::to_string(11 + s))))
                    << cell;
            }
        }
    }
    const ClassReport report = class_report(results);
    ASSERT_EQ(report.competences.size(), 6u);
    EXPECT_NEAR(*report.competences[0].mean_rate, std::get<double>(expected.at("C17")), 1e-9);
    EXPECT_EQ(report.competences[0].level_counts, (std::array<int, 4>{1, 2, 0, 1}));

    const ClassResults retouched = read_results(project, dir / "retouche.xlsx");
    EXPECT_EQ(retouched.competence_thresholds, (CompetenceThresholds{0.5, 0.6, 0.8}));
    EXPECT_EQ(retouched.students[0].competences[0].level, 1);  // 40 % is now insufficient
    std::vector<std::string> notes;
    for (const ResultNote& note : retouched.notes)
        notes.push_back(note.cell + " " + note.message);
    const std::vector<std::string> wanted = {
        "C5:C7 Seuils des niveaux : 50 %, 60 % et 80 % dans le classeur, 40 %, 60 % et 80 % dans "
        "le projet ; le classeur est suivi.",
        "D13 La cellule D13 de la feuille « Compétences » (le niveau de PARTIEL Zoé en CH) "
        "indique « TBM », le calcul à partir des taux donne « MI » : le calcul est retenu.",
    };
    for (const std::string& note : wanted)
        EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << note;
}

// The grid sorted by its total in LibreOffice and saved as .ods: each row of the « Compétences »
// sheet still shows one student's names beside his own rates and levels, and the reader finds
// every stored result right.
TEST(CompetenceWorkbook, ASortedGridKeepsEachNameBesideItsLevels) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    const Project project = six_competences();
    export_project(project, dir / "devoir.xlsx");
    std::vector<std::string> job = {(dir / "devoir.xlsx").string(), "--locale=fr-FR",
                                    "--save=" + (dir / "trie.ods").string()};
    for (const std::string& edit : typing())
        job.push_back(edit);
    job.push_back("SORT");
    const std::vector<json> books = test::libreoffice_jobs("edit_and_compute.py", {job});
    ASSERT_EQ(books.size(), 1u);
    const json& sheet = books[0]["cells"]["Compétences"];

    const std::map<std::string, Shown> expected = expected_sheet(project, {4000, 6000, 8000});
    std::vector<std::string> order;
    for (int row = 11; row <= 16; ++row) {
        const auto name = test::office_cell(sheet, "A" + std::to_string(row));
        ASSERT_TRUE(name && std::holds_alternative<std::string>(*name)) << row;
        order.push_back(std::get<std::string>(*name));
        const auto student =
            std::find_if(project.students.begin(), project.students.end(),
                         [&](const Student& s) { return s.last_name() == order.back(); });
        ASSERT_NE(student, project.students.end()) << order.back();
        const std::string was = std::to_string(11 + (student - project.students.begin()));
        expect_shown(test::office_cell(sheet, "B" + std::to_string(row)), student->first_name(),
                     "first name, row " + std::to_string(row));
        for (char column = 'C'; column <= 'N'; ++column)
            expect_shown(test::office_cell(sheet, column + std::to_string(row)),
                         expected.at(column + was), order.back() + " " + column);
    }
    EXPECT_NE(order.front(), "BORD");  // the sort moved the rows

    const ClassResults results = read_results(project, dir / "trie.ods");
    for (const ResultNote& note : results.notes)
        ADD_FAILURE() << note.cell << " " << note.message;
}

// The headings wrap in their cells: the row of the competences' names grows with the longest
// (a name cut at the cell's foot hides how the column is read), up to six lines so that the
// frozen rows above the students leave room for them, and the thresholds' heading has room for
// its lines in the narrow first rate column.
TEST(CompetenceWorkbook, HeadingRowsHoldTheirWrappedNames) {
    struct Case {
        std::string name;
        double lowest;  // points
        double highest;
    };
    const std::vector<Case> cases = {
        {"Chercher", 36, 36},
        {"Chercher, extraire l'information utile et organiser une démarche de résolution", 90, 96},
        {std::string(2000, 'x'), 90, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        TempDir dir;
        Project project = six_competences();
        project.competences[1].name = c.name;
        export_project(project, dir / "devoir.xlsx");
        const test::CommandResult heights =
            run_command({test::DEBIAN_PYTHON, "-c",
                         "import json, sys, openpyxl\n"
                         "sheet = openpyxl.load_workbook(sys.argv[1])['Compétences']\n"
                         "print(json.dumps([sheet.row_dimensions[3].height, "
                         "sheet.row_dimensions[9].height]))\n",
                         (dir / "devoir.xlsx").string()});
        ASSERT_EQ(heights.status, 0) << heights.errors;
        const json rows = json::parse(heights.output);
        EXPECT_GT(rows[0].get<double>(), 30);  // "Taux à partir de" over two lines and more
        EXPECT_GE(rows[1].get<double>(), c.lowest);
        EXPECT_LE(rows[1].get<double>(), c.highest);
    }
}

// The workbook, the CSV and the project file of a project without any tag are those it always
// had, whatever competences and thresholds it holds; tags change the CSV in nothing.
TEST(CompetenceWorkbook, NoTagLeavesEveryExportAsItWas) {
    TempDir dir;
    Project plain = six_competences();
    plain.competences.clear();
    for (Exercise& exercise : plain.exercises) {
        for (Question& question : exercise.questions)
            question.competences.clear();
    }
    Project listed = plain;
    listed.competences = mathematics_competences();
    listed.options.competence_thresholds = {0.5, 0.7, 0.9};

    const auto parts = [](const fs::path& book) {
        std::map<std::string, std::string> contents;
        int error = 0;
        std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open(book.c_str(), ZIP_RDONLY, &error),
                                                         &zip_discard);
        EXPECT_TRUE(archive);
        for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive.get(), 0); ++i) {
            const std::string name = zip_get_name(archive.get(), zip_uint64_t(i), 0);
            if (name == "docProps/core.xml")
                continue;  // the time of writing
            zip_stat_t stat;
            zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat);
            std::string bytes(stat.size, '\0');
            zip_file_t* file = zip_fopen_index(archive.get(), zip_uint64_t(i), 0);
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
            contents[name] = bytes;
        }
        return contents;
    };
    export_project(plain, dir / "plain.xlsx");
    export_project(listed, dir / "listed.xlsx");
    EXPECT_EQ(parts(dir / "plain.xlsx"), parts(dir / "listed.xlsx"));

    export_csv(plain, dir / "plain.csv");
    export_csv(six_competences(), dir / "tagged.csv");
    EXPECT_EQ(test::read_file(dir / "plain.csv"), test::read_file(dir / "tagged.csv"));
}

}  // namespace
}  // namespace notagrille
