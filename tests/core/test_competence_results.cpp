// Competences after marking, through `notagrille-cli results`: the levels in the JSON report,
// the competences file for the school software and the block of the feedback sheets.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "core/storage/storage.h"
#include "results_books.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;

// Fractions Q1 (1 pt, CH), Q2 (1.5, RA), Géométrie 1.a (2, CH); CO tagged nowhere. DUPONT has
// CH (0.1 × 1 + 1 × 2) / 3 = 70 % and RA 35 %; MARTIN is absent, BERNARD unmarked, PETIT has CH
// 50 % from Q1 alone (1.a left blank is not assessed).
Project tagged_project() {
    Project project = test::small_results_project();
    project.competences = {{"CH", "Chercher"}, {"RA", "Raisonner"}, {"CO", "Communiquer"}};
    project.exercises[0].questions[0].competences = {"CH"};
    project.exercises[0].questions[1].competences = {"RA"};
    project.exercises[1].questions[0].competences = {"CH"};
    return project;
}

test::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), NOTAGRILLE_CLI);
    return test::run_command(args);
}

TEST(CompetenceResults, ReportAndCompetencesFile) {
    TempDir folder;
    const Project project = tagged_project();
    save_project(project, folder / "devoir.ng.json");
    test::write_book(folder / "rempli.xlsx", test::small_results_class(project));
    const fs::path levels = folder / "competences.csv";
    const auto run = cli({"results", (folder / "devoir.ng.json").string(),
                          (folder / "rempli.xlsx").string(), "--competences", levels.string()});
    ASSERT_EQ(run.status, 0) << run.errors;

    EXPECT_EQ(test::read_file(levels),
              "\xEF\xBB\xBFNom;Prénom;CH;RA;CO\r\n"
              "DUPONT;Jean;3;1;\r\n"
              "MARTIN;Zoé;;;\r\n"
              "BERNARD;Léa;;;\r\n"
              "PETIT;Hugo;2;;\r\n");
    const json report = json::parse(run.output);
    EXPECT_EQ(report["competences"]["thresholds"], json({0.4, 0.6, 0.8}));
    const json& chercher = report["competences"]["list"][0];
    EXPECT_EQ(chercher["assessed"], 2);
    EXPECT_NEAR(chercher["mean_rate"].get<double>(), 0.6, 1e-12);
    EXPECT_EQ(chercher["mean_level"], 3);
    EXPECT_EQ(chercher["level_counts"], json({0, 1, 1, 0}));
    EXPECT_EQ(report["competences"]["list"][2]["mean_rate"], nullptr);
    EXPECT_EQ(report["results"][0]["competences"]["RA"], json({{"rate", 0.35}, {"level", 1}}));
    EXPECT_EQ(report["results"][1]["competences"]["CH"], json({{"rate", nullptr}, {"level", 0}}));

    // Without competences the report is as it always was.
    save_project(test::small_results_project(), folder / "simple.ng.json");
    const auto simple =
        cli({"results", (folder / "simple.ng.json").string(), (folder / "rempli.xlsx").string()});
    ASSERT_EQ(simple.status, 0) << simple.errors;
    EXPECT_FALSE(json::parse(simple.output).contains("competences"));
}

// The block under the totals: each competence someone was assessed in, the level's word
// beside the four boxes, and the class's mean.
TEST(CompetenceResults, FeedbackSheetsShowTheLevels) {
    if (!test::program_exists("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir folder;
    const Project project = tagged_project();
    save_project(project, folder / "devoir.ng.json");
    test::write_book(folder / "rempli.xlsx", test::small_results_class(project));
    const fs::path pdf = folder / "fiches.pdf";
    const auto run = cli({"results", (folder / "devoir.ng.json").string(),
                          (folder / "rempli.xlsx").string(), "--pdf", pdf.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string first =
        test::run_command({"pdftotext", "-f", "1", "-l", "1", pdf.string(), "-"}).output;
    for (const char* part : {"Compétences", "Chercher", "Maîtrise satisfaisante", "Raisonner",
                             "Maîtrise insu", "classe : 60", "TBM"})
        EXPECT_NE(first.find(part), std::string::npos) << part << " not in\n" << first;
    EXPECT_EQ(first.find("Communiquer"), std::string::npos);
    const std::string second =
        test::run_command({"pdftotext", "-f", "2", "-l", "2", pdf.string(), "-"}).output;
    EXPECT_NE(second.find("non évaluée"), std::string::npos) << second;  // PETIT in RA
}

// A word pdftotext finds, with its page and its edges in millimetres.
struct PlacedWord {
    int page;
    double left;
    double top;
    double right;
    double bottom;
    std::string text;
};

std::vector<PlacedWord> placed_words(const fs::path& pdf) {
    const std::string html = test::run_command({"pdftotext", "-bbox", pdf.string(), "-"}).output;
    const std::regex tag(R"re(<page |<word xMin="([^"]*)" yMin="([^"]*)" )re"
                         R"re(xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>)re");
    std::vector<PlacedWord> words;
    int page = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag);
         it != std::sregex_iterator(); ++it) {
        if (!(*it)[1].matched) {
            ++page;
            continue;
        }
        constexpr double mm = 25.4 / 72;
        words.push_back({page, std::stod((*it)[1]) * mm, std::stod((*it)[2]) * mm,
                         std::stod((*it)[3]) * mm, std::stod((*it)[4]) * mm, (*it)[5]});
    }
    return words;
}

// Many competences with long names, one sheet per page and two, with the absent pages or not:
// every word stays on its half of the page and above the footer, no word runs over another (a
// name of a single word wider than its column included), and each sheet lists every competence
// by its whole name, the one a student was not assessed in as « non évaluée ».
TEST(CompetenceResults, ManyCompetencesStayWithinTheirSheet) {
    if (!test::program_exists("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    struct Printing {
        bool two_per_page;
        bool absent_pages;
    };
    for (const int count : {5, 14, 29}) {
        for (const auto [two_per_page, absent_pages] :
             {Printing{false, true}, Printing{true, true}, Printing{true, false}}) {
            SCOPED_TRACE(std::to_string(count + 1) + " competences" +
                         (two_per_page ? ", two per page" : ", one per page") +
                         (absent_pages ? ", absent pages" : ""));
            TempDir folder;
            Project project = tagged_project();
            project.competences.clear();
            for (Exercise& exercise : project.exercises) {
                for (Question& question : exercise.questions)
                    question.competences.clear();
            }
            for (int k = 1; k <= count; ++k) {
                const std::string code = "C" + std::to_string(k);
                project.competences.push_back(
                    {code, "Compétence " + std::to_string(k) +
                               " : extraire l'information utile et organiser une démarche"});
                // Q1 (typed for PETIT) exercises the odd ones, Q2 every one.
                if (k % 2 == 1)
                    project.exercises[0].questions[0].competences.push_back(code);
                project.exercises[0].questions[1].competences.push_back(code);
            }
            // And one more, 6, 15 and 30 in all: a single word wider than its column.
            project.competences.push_back({"LONG", std::string(300, 'x')});
            project.exercises[0].questions[1].competences.push_back("LONG");
            save_project(project, folder / "devoir.ng.json");
            test::write_book(folder / "rempli.xlsx", test::small_results_class(project));
            const fs::path pdf = folder / "fiches.pdf";
            std::vector<std::string> args = {"results", (folder / "devoir.ng.json").string(),
                                             (folder / "rempli.xlsx").string(), "--pdf",
                                             pdf.string()};
            if (two_per_page)
                args.push_back("--two-per-page");
            if (absent_pages)
                args.push_back("--absent-pages");
            const auto run = cli(args);
            ASSERT_EQ(run.status, 0) << run.errors;

            const std::vector<PlacedWord> words = placed_words(pdf);
            for (std::size_t i = 0; i < words.size(); ++i) {
                for (std::size_t j = i + 1; j < words.size() && words[j].page == words[i].page;
                     ++j) {
                    const PlacedWord& a = words[i];
                    const PlacedWord& b = words[j];
                    const bool apart = a.right <= b.left + 0.1 || b.right <= a.left + 0.1 ||
                                       a.bottom <= b.top + 0.1 || b.bottom <= a.top + 0.1;
                    EXPECT_TRUE(apart) << "page " << a.page << ": « " << a.text.substr(0, 30)
                                       << " » over « " << b.text.substr(0, 30) << " »";
                }
            }
            std::string all;
            for (const PlacedWord& word : words) {
                all += word.text + " ";
                const std::string where = "page " + std::to_string(word.page) + ", « " + word.text +
                                          " » from " + std::to_string(word.top) + " to " +
                                          std::to_string(word.bottom) + " mm";
                if (word.top >= 286)
                    continue;  // the footer
                EXPECT_LE(word.bottom, 286) << where;
                if (two_per_page && word.text != "✂") {
                    EXPECT_TRUE(word.bottom <= 142 || word.top >= 154) << where;
                }
            }
            const auto occurrences = [&](const std::string& part) {
                std::size_t seen = 0;
                for (std::size_t at = all.find(part); at != std::string::npos;
                     at = all.find(part, at + 1))
                    ++seen;
                return seen;
            };
            // DUPONT and PETIT each see every competence, its name whole over two lines.
            for (int k = 1; k <= count; ++k)
                EXPECT_EQ(occurrences("Compétence " + std::to_string(k) + " "), 2u) << k;
            EXPECT_EQ(occurrences("une démarche "), std::size_t(2 * count));
            EXPECT_NE(all.find("non évaluée"), std::string::npos);  // PETIT in the even ones
        }
    }
}

}  // namespace
}  // namespace notagrille
