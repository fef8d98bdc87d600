// `notagrille-cli results`: the class report as JSON, the marks file and the feedback sheets,
// read back with poppler's pdfinfo, pdffonts and pdftotext.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "core/storage/storage.h"
#include "results_books.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using test::BookCells;
using test::TempDir;

// Returned by value, so a test may call this once for the project file and again for the cells;
// the two results have to agree, or the workbook would not fit the project.
Project small_project() {
    Project project = test::small_results_project();
    project.palette = "violet";
    return project;
}

// Plain paths that own nothing: both files sit in the folder given to write_class.
struct ClassFiles {
    fs::path project;
    fs::path book;
};

// The file names are fixed, so a second call in the same folder targets the same two files; the
// loop over bad bonuses relies on this to replace the workbook on each turn. Refusal messages
// quote « rempli.xlsx », so renaming it here breaks the texts compared below.
ClassFiles write_class(const TempDir& folder, const Project& project, const BookCells& cells) {
    ClassFiles files{folder / "devoir.ng.json", folder / "rempli.xlsx"};
    save_project(project, files.project);
    test::write_book(files.book, cells);
    return files;
}

// Callers pass only what follows the program's name. The list is taken by value, so putting the
// binary's path in front leaves the caller's vector as it was.
test::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), NOTAGRILLE_CLI);
    return test::run_command(args);
}

// The three tools are checked together because a test that reads a PDF may use any of them. Tests
// that produce no PDF do not ask, and so run on every machine.
bool has_poppler() {
    return test::program_exists("pdftotext") && test::program_exists("pdfinfo") &&
           test::program_exists("pdffonts");
}

// Gives -1 when pdfinfo prints no page count, for instance because the PDF is missing, so that a
// comparison with the expected count fails instead of std::stoi throwing.
int page_count(const fs::path& pdf) {
    // Kept in a named variable because the match holds iterators into this string, which must live
    // until the number is read.
    const auto info = test::run_command({"pdfinfo", pdf.string()});
    std::smatch match;
    if (!std::regex_search(info.output, match, std::regex("Pages:\\s+(\\d+)")))
        return -1;
    return std::stoi(match[1]);
}

// Pages count from 1. Giving the same number to -f and -l keeps a single page, and the final "-"
// sends the text to standard output.
std::string page_text(const fs::path& pdf, int page) {
    const std::string number = std::to_string(page);
    return test::run_command({"pdftotext", "-f", number, "-l", number, pdf.string(), "-"}).output;
}

// The search compares bytes: accents, dashes and minus signs in the expected text must be the very
// characters the program prints.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ResultsCli, PrintsTheReportAndWritesTheSheetsAndMarks) {
    if (!has_poppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir folder;
    const ClassFiles files =
        write_class(folder, small_project(), test::small_results_class(small_project()));
    const fs::path pdf = folder / "fiches.pdf";
    const fs::path marks = folder / "notes.csv";
    const auto run = cli({"results", files.project.string(), files.book.string(), "--pdf",
                          pdf.string(), "--marks", marks.string()});
    // An assertion, not an expectation: after a failed run the output would not parse as JSON and
    // every later check would only add noise.
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    const auto report = nlohmann::json::parse(run.output);
    // DUPONT and PETIT are marked and MARTIN is absent. PETIT counts as marked although Géométrie
    // is blank for him.
    EXPECT_EQ(report["students"], nlohmann::json({{"marked", 2}, {"absent", 1}, {"unmarked", 1}}));
    // The mean is taken over the two marked students only: (2.75 + 0.5) / 2 = 1.625. The absent
    // and the unmarked student do not pull it down.
    EXPECT_EQ(report["total"]["mean"], 1.625);
    // The numbers are compared exactly, so a rate that came out as 0.30000000000000004 would fail
    // here.
    EXPECT_EQ(report["exercises"][0]["questions"][0]["success_rate"], 0.3);
    EXPECT_EQ(report["results"][0]["exercise_points"], nlohmann::json({0.75, 2.0}));
    EXPECT_EQ(report["results"][1]["status"], "absent");
    EXPECT_EQ(report["notes"], nlohmann::json::parse(R"([{"cell": "A8",
        "message": "PETIT Hugo : Géométrie non saisie"}])"));
    // The marks file opens with the three bytes of the UTF-8 byte order mark, by which spreadsheet
    // programs recognise the encoding of the accents.
    EXPECT_EQ(test::read_file(marks).substr(0, 3), "\xEF\xBB\xBF");

    // One page per marked student, in the list's order; fonts embedded, text selectable.
    EXPECT_EQ(page_count(pdf), 2);
    const std::string fonts = test::run_command({"pdffonts", pdf.string()}).output;
    EXPECT_TRUE(contains(fonts, "DejaVuSans")) << fonts;
    // In a pdffonts row the columns "emb", "sub" and "uni" come just before the object number. The
    // pattern wants "no" followed by two more yes/no values and then digits, so it matches a "no"
    // under "emb" and not one under "sub" or "uni".
    EXPECT_FALSE(std::regex_search(fonts, std::regex("\\s+no\\s+(no|yes)\\s+(no|yes)\\s+\\d+")))
        << "a font is not embedded:\n"
        << fonts;
    const std::string first = page_text(pdf, 1);
    // The sheet rounds what the JSON keeps whole: the class mean 1.625 is printed 1,63, and the
    // mean for Fractions, (0.75 + 0.5) / 2 = 0.625, is printed 0,63.
    for (const char* part :
         {"Devoir 3", "DUPONT Jean", "Total : 2,75 / 4,5", "Fractions", "0,75 / 2,5", "classe 0,63",
          "35 %", "Moyenne de la classe : 1,63", "Page 1 / 2"})
        EXPECT_TRUE(contains(first, part)) << part << " not in\n" << first;
    const std::string second = page_text(pdf, 2);
    EXPECT_TRUE(contains(second, "PETIT Hugo"));
    EXPECT_TRUE(contains(second, "Total : 0,5 / 4,5"));
    EXPECT_FALSE(contains(second, "DUPONT"));
    // Without --absent-pages, an absent student has no sheet.
    EXPECT_FALSE(contains(first + second, "MARTIN"));
}

// A class marked with questions not set and bonus points: columns C Q1 (4), D Q2 (6), E total,
// F Q1 (10), G total, H BONUS, I the copy's total, J SUR, K NOTE.
Project adapted_class_project() {
    // The questions add up to 20 and the mark is out of 20, so a student given every question has
    // a mark equal to the total. Only « NP » makes the two differ, which lets the tests tell a
    // mark scaled to the student's own maximum from one scaled to the full 20.
    Project project;
    project.title = "Devoir adapté";
    project.exercises = {{"Calcul", {{"Q1", 4}, {"Q2", 6}}}, {"Problème", {{"Q1", 10}}}};
    project.student_mode = MODE_NAMED;
    project.students = {{"ADAPTÉ", "Noé"}, {"BONUS", "Lou"}, {"CLASSIQUE", "Ian"}};
    project.options.mark_out_of = 20;
    project.options.not_set_questions = true;
    project.options.bonus_points = true;
    return project;
}

// ADAPTÉ: Q1 not set, 3 + 7 points and a bonus of 1, 11 over 16 (13.75 → 14 / 20).
// BONUS: 4 + 3 + 5 points and a malus of 0.5. CLASSIQUE: every question, Q2 « NP » typed by
// hand in lower case.
BookCells adapted_class(const Project& project) {
    // Question cells hold rates from 0 to 1, while column H holds points. For ADAPTÉ in row 5, D5
    // gives 0.5 × 6 = 3 points, F5 gives 0.7 × 10 = 7, and H5 adds 1 point as it stands.
    BookCells cells = test::grid_cells(project);
    cells["C5"] = std::string("NP");
    cells["D5"] = 0.5;
    cells["F5"] = 0.7;
    cells["H5"] = 1.0;
    cells["C6"] = 1.0;
    cells["D6"] = 0.5;
    cells["F6"] = 0.5;
    cells["H6"] = -0.5;
    cells["C7"] = 1.0;
    // The spaces and the lower case are deliberate: the cell must still be read as « NP » and take
    // Q2's 6 points off the maximum.
    cells["D7"] = std::string(" np ");
    cells["F7"] = 1.0;
    return cells;
}

TEST(ResultsCli, SheetsShowQuestionsNotSetAndTheBonus) {
    if (!has_poppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir folder;
    const Project project = adapted_class_project();
    const ClassFiles files = write_class(folder, project, adapted_class(project));
    const fs::path pdf = folder / "fiches.pdf";
    const fs::path marks = folder / "notes.csv";
    const auto run = cli({"results", files.project.string(), files.book.string(), "--pdf",
                          pdf.string(), "--marks", marks.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto report = nlohmann::json::parse(run.output);
    const auto& results = report["results"];
    // The bonus belongs to no exercise: 3 and 7 points here, and 11 only in the total.
    EXPECT_EQ(results[0]["exercise_points"], nlohmann::json({3.0, 7.0}));
    EXPECT_EQ(results[0]["total"], 11.0);
    EXPECT_EQ(results[0]["maximum"], 16.0);
    EXPECT_EQ(results[0]["bonus"], 1.0);
    EXPECT_EQ(results[0]["mark"], 14.0);
    // 4 + 3 + 5 - 0.5 = 11.5. The mark stays at 11.5 where ADAPTÉ's 13.75 becomes 14, so marks are
    // not rounded to whole points.
    EXPECT_EQ(results[1]["total"], 11.5);
    EXPECT_EQ(results[1]["mark"], 11.5);
    // Without Q2 the maximum is 4 + 10 = 14, and 14 out of 14 scales to 20.
    EXPECT_EQ(results[2]["maximum"], 14.0);
    EXPECT_EQ(results[2]["mark"], 20.0);
    // NP counts in no question's success: Q1 over BONUS and CLASSIQUE, Q2 over ADAPTÉ and BONUS.
    EXPECT_EQ(report["exercises"][0]["questions"][0]["marked"], 2);
    EXPECT_EQ(report["exercises"][0]["questions"][1]["success_rate"], 0.5);
    EXPECT_EQ(test::read_file(marks),
              "\xEF\xBB\xBFNom;Prénom;Note\r\nADAPTÉ;Noé;14\r\nBONUS;Lou;11,5\r\n"
              "CLASSIQUE;Ian;20\r\n");

    // Three marked students, one page each. The run stops here otherwise, since the page numbers
    // below would point at the wrong sheets.
    ASSERT_EQ(page_count(pdf), 3);
    const std::string first = page_text(pdf, 1);
    for (const char* part : {"non proposée", "Total : 11 / 16 points", "Bonus : +1",
                             "Note : 14 / 20 — sur 16 points proposés"})
        EXPECT_TRUE(contains(first, part)) << part << " not in\n" << first;
    // The exercise over the points of its questions set (pdftotext may close up the spaces).
    EXPECT_TRUE(std::regex_search(first, std::regex("3 ?/ ?6\\b"))) << first;
    const std::string second = page_text(pdf, 2);
    // The malus is printed with the true minus sign, not the ASCII hyphen.
    for (const char* part : {"Malus : −0,5", "Total : 11,5 / 20 points", "Note : 11,5 / 20"})
        EXPECT_TRUE(contains(second, part)) << part << " not in\n" << second;
    // A student given every question must see no mention of questions left out.
    EXPECT_FALSE(contains(second, "non proposée"));
    EXPECT_FALSE(contains(second, "points proposés"));
}

// Without a mark, the spread is of each total over its student's own maximum: ADAPTÉ's 11 of 16
// is in 60–70 %, where 11 of the barème's 20 would be in 50–60 %.
TEST(ResultsCli, WithoutAMarkTheSpreadIsOfTheTotalsOverTheirOwnMaxima) {
    TempDir folder;
    Project project = adapted_class_project();
    // With no mark asked for, the program has to choose another quantity to spread, named by "of"
    // in the report. The NOTE headings in column K are taken out of the workbook to agree with the
    // project.
    project.options.mark_out_of.reset();
    BookCells cells = adapted_class(project);
    cells.erase("K2");
    cells.erase("K3");
    const ClassFiles files = write_class(folder, project, cells);
    const auto run = cli({"results", files.project.string(), files.book.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto distribution = nlohmann::json::parse(run.output)["distribution"];
    EXPECT_EQ(distribution["of"], "total_share");
    // Ten bins, each a tenth wide. 11.5 / 20 = 0.575 falls in bin 5, 11 / 16 = 0.6875 in bin 6,
    // and 14 / 14 = 1 in bin 9, which therefore includes its upper end.
    std::vector<int> counts;
    for (const auto& bin : distribution["bins"])
        counts.push_back(bin["count"]);
    // BONUS, 11.5 of 20; ADAPTÉ; CLASSIQUE, 14 of 14 with Q2 not set.
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 0, 0, 1}));
    // An exact comparison: a bound computed as 6 × 0.1 in doubles would be 0.6000000000000001 and
    // fail.
    EXPECT_EQ(distribution["bins"][6]["from"], 0.6);
    EXPECT_EQ(distribution["bins"][9]["to"], 1.0);
}

// « NP » where the option is off, and a bonus that is not a quarter point in range, are refused
// with the cell named.
TEST(ResultsCli, RefusesNpWithoutTheOptionAndABonusOutOfRange) {
    TempDir folder;
    const Project project = adapted_class_project();
    Project without_np = project;
    without_np.options.not_set_questions = false;
    BookCells np_cells = adapted_class(project);
    // With « NP » switched off the grid has no SUR column, so NOTE moves from K to J. The headings
    // are moved by hand to leave the « NP » cells as the only reason for a refusal.
    np_cells.erase("J2");
    np_cells.erase("J3");
    np_cells["J2"] = std::string("NOTE");
    np_cells.erase("K2");
    np_cells.erase("K3");
    const ClassFiles np_files = write_class(folder, without_np, np_cells);
    auto run = cli({"results", np_files.project.string(), np_files.book.string()});
    // Status 1 means the data was refused; 2 is kept for a wrong command line.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.errors,
                         "C5 contient « NP », option « Questions non proposées (NP) » "
                         "non cochée"))
        << run.errors;
    EXPECT_TRUE(contains(run.errors, "D7 contient « NP »")) << run.errors;

    // Each value breaks the rule in its own way: 1.3 is not a multiple of 0.25, 1000.25 is one but
    // lies above 1000, -1001 lies below -1000, and the last is not a number. The second member is
    // how the message must print it.
    for (const auto& [bonus, shown] :
         std::vector<std::pair<test::BookCell, std::string>>{{1.3, "1,3"},
                                                             {1000.25, "1000,25"},
                                                             {-1001.0, "-1001"},
                                                             {std::string("deux"), "« deux »"}}) {
        BookCells cells = adapted_class(project);
        cells["H6"] = bonus;
        const ClassFiles files = write_class(folder, project, cells);
        run = cli({"results", files.project.string(), files.book.string()});
        EXPECT_EQ(run.status, 1) << shown;
        EXPECT_TRUE(contains(run.errors, "La cellule H6 de « rempli.xlsx » contient " + shown +
                                             " : un bonus va de −1000 à 1000 points"))
            << run.errors;
    }
    // A bonus typed as text with a decimal comma or point, by a spreadsheet set for another
    // language, reads as the number.
    BookCells text_bonus = adapted_class(project);
    // Replaces the numeric -0.5 of adapted_class by text, so the value read back can only come
    // from parsing the string.
    text_bonus["H6"] = std::string("-0,5");
    text_bonus["H5"] = std::string(" 1.25 ");
    const ClassFiles files = write_class(folder, project, text_bonus);
    run = cli({"results", files.project.string(), files.book.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto report = nlohmann::json::parse(run.output);
    EXPECT_EQ(report["results"][0]["bonus"], 1.25);
    EXPECT_EQ(report["results"][1]["bonus"], -0.5);
}

TEST(ResultsCli, TwoPerPageAndAbsentPages) {
    if (!has_poppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir folder;
    const ClassFiles files =
        write_class(folder, small_project(), test::small_results_class(small_project()));
    const fs::path pdf = folder / "fiches.pdf";
    const auto run = cli({"results", files.project.string(), files.book.string(), "--pdf",
                          pdf.string(), "--two-per-page", "--absent-pages"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // Three sheets, two marked and one absent, fill two pages. The fourth student, who is unmarked
    // but not absent, gets none even with --absent-pages.
    ASSERT_EQ(page_count(pdf), 2);  // DUPONT and MARTIN, then PETIT
    const std::string first = page_text(pdf, 1);
    EXPECT_TRUE(contains(first, "DUPONT Jean"));
    EXPECT_TRUE(contains(first, "MARTIN Zoé"));
    EXPECT_TRUE(contains(first, "Absent(e)"));
    EXPECT_TRUE(contains(page_text(pdf, 2), "PETIT Hugo"));
}

TEST(ResultsCli, ALongSheetGoesOnOverSeveralPages) {
    if (!has_poppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    Project project;
    project.title = "Long";
    // 250 questions of 1 point each, with labels such as E3Q7 that are unique across the whole
    // sheet, so each can be looked for by itself in the text of all pages.
    for (int e = 1; e <= 10; ++e) {
        Exercise exercise{"EXERCICE " + std::to_string(e), {}};
        for (int q = 1; q <= 25; ++q)
            exercise.questions.push_back({"E" + std::to_string(e) + "Q" + std::to_string(q), 1});
        project.exercises.push_back(exercise);
    }
    project.anonymous_count = 1;
    BookCells cells = test::grid_cells(project);
    // A single question answered in full, which is where the total of 1 out of 250 on the last
    // page comes from.
    cells["C5"] = 1.0;
    TempDir folder;
    const ClassFiles files = write_class(folder, project, cells);
    const fs::path pdf = folder / "fiches.pdf";
    const auto run =
        cli({"results", files.project.string(), files.book.string(), "--pdf", pdf.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const int pages = page_count(pdf);
    EXPECT_GT(pages, 1);
    std::string all;
    for (int page = 1; page <= pages; ++page) {
        const std::string text = page_text(pdf, page);
        // The student's name is repeated on every page, so that a loose page can still be given to
        // its owner.
        EXPECT_TRUE(contains(text, "NOM_1 Prénom_1")) << page;
        all += text;
    }
    for (int e = 1; e <= 10; ++e) {
        for (int q = 1; q <= 25; ++q) {
            // The line break ends the label; without it, E1Q1 would also be found inside E1Q10 and
            // a missing question could go unnoticed.
            const std::string label = "E" + std::to_string(e) + "Q" + std::to_string(q) + "\n";
            EXPECT_TRUE(contains(all, label)) << label;
        }
    }
    EXPECT_TRUE(contains(page_text(pdf, pages), "Total : 1 / 250 points"));
}

TEST(ResultsCli, ARefusalWritesNothing) {
    TempDir folder;
    BookCells cells = test::small_results_class(small_project());
    // A rate above 1 is enough to refuse the whole workbook. The run asks for both output files,
    // to show that neither is begun before the data has been checked.
    cells["D7"] = 1.5;
    const ClassFiles files = write_class(folder, small_project(), cells);
    const fs::path pdf = folder / "fiches.pdf";
    const fs::path marks = folder / "notes.csv";
    const auto run = cli({"results", files.project.string(), files.book.string(), "--pdf",
                          pdf.string(), "--marks", marks.string()});
    EXPECT_EQ(run.status, 1);
    // Standard output stays empty on a refusal, so a script reading the JSON is not handed half a
    // report.
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(contains(run.errors, "La cellule D7")) << run.errors;
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(marks));
}

TEST(ResultsCli, UsageErrors) {
    // In turn: no workbook, --pdf without its path, and an unknown option. Only the first list
    // spells out its type, from which the loop deduces the element type.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"results", "p.ng.json"},
          {"results", "p.ng.json", "b.xlsx", "--pdf"},
          {"results", "p.ng.json", "b.xlsx", "--format", "x"}}) {
        const auto run = cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.errors, "Usage : notagrille-cli results")) << run.errors;
    }
}

}  // namespace
}  // namespace notagrille
