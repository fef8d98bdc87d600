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

Project small_project() {
    Project project = test::small_results_project();
    project.palette = "violet";
    return project;
}

struct ClassFiles {
    fs::path project;
    fs::path book;
};

ClassFiles write_class(const TempDir& folder, const Project& project, const BookCells& cells) {
    ClassFiles files{folder / "devoir.ng.json", folder / "rempli.xlsx"};
    save_project(project, files.project);
    test::write_book(files.book, cells);
    return files;
}

test::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), NOTAGRILLE_CLI);
    return test::run_command(args);
}

bool has_poppler() {
    return test::program_exists("pdftotext") && test::program_exists("pdfinfo") &&
           test::program_exists("pdffonts");
}

int page_count(const fs::path& pdf) {
    const auto info = test::run_command({"pdfinfo", pdf.string()});
    std::smatch match;
    if (!std::regex_search(info.output, match, std::regex("Pages:\\s+(\\d+)")))
        return -1;
    return std::stoi(match[1]);
}

std::string page_text(const fs::path& pdf, int page) {
    const std::string number = std::to_string(page);
    return test::run_command({"pdftotext", "-f", number, "-l", number, pdf.string(), "-"}).output;
}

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
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    const auto report = nlohmann::json::parse(run.output);
    EXPECT_EQ(report["students"], nlohmann::json({{"marked", 2}, {"absent", 1}, {"unmarked", 1}}));
    EXPECT_EQ(report["total"]["mean"], 1.625);
    EXPECT_EQ(report["exercises"][0]["questions"][0]["success_rate"], 0.3);
    EXPECT_EQ(report["results"][0]["exercise_points"], nlohmann::json({0.75, 2.0}));
    EXPECT_EQ(report["results"][1]["status"], "absent");
    EXPECT_EQ(report["notes"], nlohmann::json::parse(R"([{"cell": "A8",
        "message": "PETIT Hugo : Géométrie non saisie"}])"));
    EXPECT_EQ(test::read_file(marks).substr(0, 3), "\xEF\xBB\xBF");

    // One page per marked student, in the list's order; fonts embedded, text selectable.
    EXPECT_EQ(page_count(pdf), 2);
    const std::string fonts = test::run_command({"pdffonts", pdf.string()}).output;
    EXPECT_TRUE(contains(fonts, "DejaVuSans")) << fonts;
    EXPECT_FALSE(std::regex_search(fonts, std::regex("\\s+no\\s+(no|yes)\\s+(no|yes)\\s+\\d+")))
        << "a font is not embedded:\n"
        << fonts;
    const std::string first = page_text(pdf, 1);
    for (const char* part :
         {"Devoir 3", "DUPONT Jean", "Total : 2,75 / 4,5", "Fractions", "0,75 / 2,5", "classe 0,63",
          "35 %", "Moyenne de la classe : 1,63", "Page 1 / 2"})
        EXPECT_TRUE(contains(first, part)) << part << " not in\n" << first;
    const std::string second = page_text(pdf, 2);
    EXPECT_TRUE(contains(second, "PETIT Hugo"));
    EXPECT_TRUE(contains(second, "Total : 0,5 / 4,5"));
    EXPECT_FALSE(contains(second, "DUPONT"));
    EXPECT_FALSE(contains(first + second, "MARTIN"));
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
    for (int e = 1; e <= 10; ++e) {
        Exercise exercise{"EXERCICE " + std::to_string(e), {}};
        for (int q = 1; q <= 25; ++q)
            exercise.questions.push_back({"E" + std::to_string(e) + "Q" + std::to_string(q), 1});
        project.exercises.push_back(exercise);
    }
    project.anonymous_count = 1;
    BookCells cells = test::grid_cells(project);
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
        EXPECT_TRUE(contains(text, "NOM_1 Prénom_1")) << page;
        all += text;
    }
    for (int e = 1; e <= 10; ++e) {
        for (int q = 1; q <= 25; ++q) {
            const std::string label = "E" + std::to_string(e) + "Q" + std::to_string(q) + "\n";
            EXPECT_TRUE(contains(all, label)) << label;
        }
    }
    EXPECT_TRUE(contains(page_text(pdf, pages), "Total : 1 / 250 points"));
}

TEST(ResultsCli, ARefusalWritesNothing) {
    TempDir folder;
    BookCells cells = test::small_results_class(small_project());
    cells["D7"] = 1.5;
    const ClassFiles files = write_class(folder, small_project(), cells);
    const fs::path pdf = folder / "fiches.pdf";
    const fs::path marks = folder / "notes.csv";
    const auto run = cli({"results", files.project.string(), files.book.string(), "--pdf",
                          pdf.string(), "--marks", marks.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(contains(run.errors, "La cellule D7")) << run.errors;
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(marks));
}

TEST(ResultsCli, UsageErrors) {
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
