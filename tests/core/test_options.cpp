// The project's options: the model's messages, the project file's "options" object, the grid
// layout's mark column, the CSV, and the export of one grid per class list (core and CLI).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/grid/export_formats.h"
#include "core/grid/grid_layout.h"
#include "core/lists/class_exports.h"
#include "core/model/models.h"
#include "core/spreadsheet/cell_names.h"
#include "core/storage/storage.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace notagrille;
using test::read_file;
using test::TempDir;
using test::write_file;

namespace {

// Starts from the default project so that the options are the one difference. Callers often pass a
// short list such as {20.0}: it fills the mark first, then the step, skip_unmarked and
// statistics_sheet, and what is left out keeps its default, 0.5 for the step.
Project with_options(ProjectOptions options) {
    Project project = Project::default_project();
    project.options = options;
    return project;
}

// Sets the first four options to values other than their defaults. The not_set_questions and
// bonus_points options stay off here and have a test of their own below.
ProjectOptions every_option() {
    return {20.0, 0.25, true, true};
}

// Gives the reader's message for a bad text, or "(loaded)" when it is accepted. An exception of
// another type is not caught and fails the test.
std::string load_message(const std::string& text) {
    try {
        project_from_text(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "(loaded)";
}

}  // namespace

// ---- model -----------------------------------------------------------------------------------

TEST(ProjectOptions, ValidationReportsABadMarkStepOrAZeroTotal) {
    const std::string out_of_range = "La note doit être sur un nombre compris entre 1 et 1000.";
    const std::string bad_step =
        "L'arrondi de la note doit être de 0,01 ; 0,1 ; 0,25 ; 0,5 ou 1 point.";
    const std::string zero_total =
        "Le barème total est nul : donnez des points aux questions "
        "ou décochez « Note sur ».";
    const struct {
        // No value means that the project gives no mark, which also lifts the check on a zero
        // total.
        std::optional<double> out_of;
        // The step is checked even without a mark: 2.0 is refused in a case where the mark is off.
        double step;
        // Given to every question of the project, so 0.0 makes the total zero while any other
        // value keeps it positive.
        double points;
        std::vector<std::string> messages;
    } cases[] = {
        {std::nullopt, 0.5, 0.5, {}},
        {1.0, 0.01, 0.5, {}},
        {1000.0, 1.0, 0.5, {}},
        {12.5, 0.1, 0.5, {}},
        {0.5, 0.5, 0.5, {out_of_range}},
        {1000.5, 0.5, 0.5, {out_of_range}},
        {20.0, 0.3, 0.5, {bad_step}},
        {std::nullopt, 2.0, 0.5, {bad_step}},
        {20.0, 0.5, 0.0, {zero_total}},
        {std::nullopt, 0.5, 0.0, {}},  // no mark: a zero total is the plain grid's business
    };
    for (const auto& c : cases) {
        // A new default project for each case keeps one case's changes out of the next.
        Project project = Project::default_project();
        project.options.mark_out_of = c.out_of;
        project.options.mark_step = c.step;
        for (Exercise& exercise : project.exercises) {
            for (Question& question : exercise.questions)
                question.points = c.points;
        }
        // The -1 only serves the failure text, where it stands for a missing mark.
        EXPECT_EQ(project.errors(), c.messages)
            << c.out_of.value_or(-1) << " / " << c.step << " / " << c.points;
    }
    // The options' messages come after every other one.
    Project both = with_options({20.0, 0.3});
    // Two faults at once, an empty title and a step of 0.3, show the order of the messages.
    both.title = "";
    EXPECT_EQ(both.errors(), (std::vector<std::string>{"Le titre du devoir est vide.", bad_step}));
}

// ---- project file ----------------------------------------------------------------------------

TEST(ProjectOptionsFile, WrittenAfterTheExercisesOnlyWhenAnOptionIsSet) {
    // A project with default options is written without the object, and setting those defaults
    // explicitly changes nothing in the text.
    const std::string plain = project_to_text(Project::default_project());
    EXPECT_EQ(plain.find("options"), std::string::npos);
    EXPECT_EQ(project_to_text(with_options({})), plain);

    const std::string text = project_to_text(with_options({20.0}));
    // The raw string opens with a line break, so the match begins at a line's start and runs to
    // the end of the file. One option set is enough for the four shown here to be written,
    // defaults included.
    const std::string tail = R"(
  ],
  "options": {
    "mark_out_of": 20.0,
    "mark_step": 0.5,
    "skip_unmarked": false,
    "statistics_sheet": false
  }
}
)";
    // The subtraction below is unsigned and would wrap round if the text were shorter than the
    // tail, so the test stops here in that case.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The four characters left out are the closing bracket, a line break, the closing brace and a
    // line break. With options a comma follows the bracket, so the two texts can agree only up to
    // there.
    EXPECT_EQ(text.substr(0, plain.size() - 4), plain.substr(0, plain.size() - 4));

    // A mark that is off is written as null and not left out, as soon as another option is set.
    const std::string others = project_to_text(with_options({std::nullopt, 0.01, true, true}));
    EXPECT_NE(others.find(R"(    "mark_out_of": null,
    "mark_step": 0.01,
    "skip_unmarked": true,
    "statistics_sheet": true
)"),
              std::string::npos);
}

// Saves, loads and writes again. Besides equal options, the second text must match the file byte
// for byte, so opening and saving a project does not alter it. The last case is the defaults, for
// which there is no object to read back.
TEST(ProjectOptionsFile, EveryOptionSurvivesSaveAndLoad) {
    TempDir dir;
    for (const ProjectOptions& options :
         {every_option(), ProjectOptions{12.5, 1.0}, ProjectOptions{std::nullopt, 0.1, true},
          ProjectOptions{}}) {
        // The same path is used on each turn, so a save also has to replace the previous file
        // completely.
        save_project(with_options(options), dir / "p.ng.json");
        const Project loaded = load_project(dir / "p.ng.json");
        EXPECT_EQ(loaded.options, options);
        EXPECT_EQ(project_to_text(loaded), read_file(dir / "p.ng.json"));
    }
}

// The two marking options are written only when on, after the others, so that a project that
// has options but never used these keeps its file as it was.
TEST(ProjectOptionsFile, NotSetQuestionsAndBonusAreWrittenOnlyWhenOn) {
    // The mark makes the object appear in the file, which is needed to see that the two later
    // options are missing from it.
    ProjectOptions options{20.0};
    const std::string without = project_to_text(with_options(options));
    EXPECT_EQ(without.find("not_set_questions"), std::string::npos);
    EXPECT_EQ(without.find("bonus_points"), std::string::npos);
    options.not_set_questions = true;
    options.bonus_points = true;
    const std::string with = project_to_text(with_options(options));
    EXPECT_NE(with.find(R"(    "statistics_sheet": false,
    "not_set_questions": true,
    "bonus_points": true
  }
})"),
              std::string::npos);
    ProjectOptions alone;
    // Bonus points alone must be enough to have the object written. The text then goes from
    // statistics_sheet straight to bonus_points, with no line for the option between them that is
    // off.
    alone.bonus_points = true;
    EXPECT_NE(project_to_text(with_options(alone)).find(R"("statistics_sheet": false,
    "bonus_points": true
)"),
              std::string::npos);

    TempDir dir;
    // By now the first set has both options on, so the round trip covers the two together and the
    // bonus alone.
    for (const ProjectOptions& saved : {options, alone}) {
        save_project(with_options(saved), dir / "p.ng.json");
        const Project loaded = load_project(dir / "p.ng.json");
        EXPECT_EQ(loaded.options, saved);
        EXPECT_EQ(project_to_text(loaded), read_file(dir / "p.ng.json"));
    }
    // A value of the wrong type is refused, and null does not count as a missing member. An
    // explicit false is accepted although the writer leaves it out, and equals the default.
    EXPECT_EQ(load_message(R"({"options": {"not_set_questions": "oui"}})"),
              "L'option « not_set_questions » du projet doit valoir true ou false.");
    EXPECT_EQ(load_message(R"({"options": {"bonus_points": null}})"),
              "L'option « bonus_points » du projet doit valoir true ou false.");
    EXPECT_EQ(project_from_text(R"({"options": {"not_set_questions": false}})").options,
              ProjectOptions{});
}

TEST(ProjectOptionsFile, ReaderTakesDefaultsForMissingMembersAndRefusesBadOnes) {
    // An empty object, or one with a single member, leaves the remaining options at their
    // defaults. An unknown member such as "other" is ignored.
    EXPECT_EQ(project_from_text(R"({"options": {}})").options, ProjectOptions{});
    EXPECT_EQ(project_from_text(R"({"options": {"mark_out_of": 40}})").options,
              ProjectOptions{40.0});
    EXPECT_EQ(project_from_text(R"({"options": {"statistics_sheet": true, "other": 1}})").options,
              (ProjectOptions{std::nullopt, 0.5, false, true}));

    // The reader has its own wording for the same limits, distinct from the messages of the
    // model's validation above.
    const std::string mark = "La note du projet doit être sur un nombre compris entre 1 et 1000.";
    const std::string step =
        "L'arrondi de la note du projet doit être 0,01 ; 0,1 ; 0,25 ; 0,5 ou 1.";
    const struct {
        // The JSON value placed after "options", kept as text so that it can also be an array or
        // null. There is no conversion between types: true is not read as a mark out of 1, "0.5"
        // is not a step, and 1 is not a true flag.
        const char* options;
        std::string message;
    } cases[] = {
        {"[]", "Les options du projet sont invalides."},
        {"null", "Les options du projet sont invalides."},
        {R"({"mark_out_of": "20"})", mark},
        {R"({"mark_out_of": true})", mark},
        {R"({"mark_out_of": 0})", mark},
        {R"({"mark_out_of": 1000.01})", mark},
        {R"({"mark_step": 0.3})", step},
        {R"({"mark_step": "0.5"})", step},
        {R"({"mark_step": null})", step},
        {R"({"skip_unmarked": 1})",
         "L'option « skip_unmarked » du projet doit valoir true ou false."},
        {R"({"statistics_sheet": "true"})",
         "L'option « statistics_sheet » du projet doit valoir true ou false."},
    };
    for (const auto& c : cases) {
        // Making the first piece a std::string lets + join the parts; two plain literals cannot be
        // added.
        EXPECT_EQ(load_message(std::string(R"({"options": )") + c.options + "}"), c.message)
            << c.options;
    }
    // The earlier checks of the reader keep their place: the head count comes first.
    EXPECT_EQ(load_message(R"({"anonymous_count": -1, "options": []})"),
              "L'effectif du projet dépasse la limite prise en charge.");
}

// ---- grid layout -----------------------------------------------------------------------------

TEST(GridLayout, ColumnsOfTheGridWithAndWithoutAMark) {
    Project project;
    // Columns count from 0, and the first two come before the questions. Exercise A has questions
    // in 2 and 3 and its total in 4; exercise B has one question in 5 and its total in 6. The
    // grand total is then 7, which makes 8 columns.
    project.exercises = {Exercise{"A", {Question{"Q1", 1}, Question{"Q2", 1}}},
                         Exercise{"B", {Question{"Q1", 2}}}};
    project.anonymous_count = 3;
    const GridLayout plain(project);
    // ASSERT protects the indexing of the two exercises that follows.
    ASSERT_EQ(plain.exercises().size(), 2u);
    EXPECT_EQ(plain.exercises()[0].first, 2);
    EXPECT_EQ(plain.exercises()[0].last, 3);
    EXPECT_EQ(plain.exercises()[0].total, 4);
    EXPECT_EQ(plain.exercises()[1].first, 5);
    EXPECT_EQ(plain.exercises()[1].total, 6);
    EXPECT_EQ(plain.grand_column(), 7);
    // Without a mark the column is absent, not zero, so the grand total is the last column.
    EXPECT_FALSE(plain.mark_column());
    EXPECT_EQ(plain.last_column(), 7);
    EXPECT_EQ(plain.columns().size(), 8u);
    EXPECT_EQ(plain.end_row(), 6);
    EXPECT_EQ(plain.average_row(), 7);

    // Turning the mark on adds one column to the right of the grand total: 7 + 1 = 8.
    project.options.mark_out_of = 20;
    const GridLayout marked(project);
    EXPECT_EQ(marked.mark_column(), 8);
    EXPECT_EQ(marked.last_column(), 8);
    EXPECT_EQ(marked.columns().back().kind, ColumnKind::mark);

    // Letters have no zero digit, so Z at 25 is followed by AA at 26. The 26 single letters and
    // 676 pairs cover 0 to 701, hence AAA at 702.
    EXPECT_EQ(column_letters(0), "A");
    EXPECT_EQ(column_letters(25), "Z");
    EXPECT_EQ(column_letters(26), "AA");
    EXPECT_EQ(column_letters(701), "ZZ");
    EXPECT_EQ(column_letters(702), "AAA");
    // Both coordinates count from 0: column 22 is W, and row 4 is shown as 5.
    EXPECT_EQ(cell_name(22, 4), "W5");
    EXPECT_EQ(absolute_cell_name(22, 4), "$W$5");
    // A whole number is written without decimals, and a fraction with a comma, as in the French
    // texts of the grid.
    EXPECT_EQ(mark_scale_text(20), "/20");
    EXPECT_EQ(mark_scale_text(12.5), "/12,5");
    EXPECT_EQ(decimal_comma_text(7.75), "7,75");
}

// ---- CSV -------------------------------------------------------------------------------------

TEST(ProjectOptionsCsv, OnlyTheMarkAddsAColumnAndItStaysEmpty) {
    TempDir dir;
    export_csv(Project::default_project(), dir / "plain.csv");
    const std::string plain = read_file(dir / "plain.csv");

    // The rounding step and both flags are changed but the mark stays off, and the file must be
    // identical to the plain one.
    export_csv(with_options({std::nullopt, 0.1, true, true}), dir / "others.csv");
    EXPECT_EQ(read_file(dir / "others.csv"), plain);

    // With the mark on, the header line gains one field at its end and is otherwise the same.
    export_csv(with_options({12.5, 0.5, true}), dir / "mark.csv");
    const std::string mark = read_file(dir / "mark.csv");
    EXPECT_EQ(mark.substr(0, mark.find("\r\n")),
              plain.substr(0, plain.find("\r\n")) + ";Note (/12,5)");
    // The row has 24 columns, hence 23 separators: one between the two names and the 22 counted
    // here. No value follows them, so the mark's cell is empty like the rest.
    EXPECT_NE(mark.find("\r\nNOM_1;Prénom_1" + std::string(22, ';') + "\r\n"), std::string::npos);
}

// The bonus column comes before the copy's total, the student's own maximum after it, before the
// mark.
TEST(ProjectOptionsCsv, BonusAndOwnMaximumColumnsStandAroundTheCopysTotal) {
    ProjectOptions options{20.0};
    options.not_set_questions = true;
    options.bonus_points = true;
    TempDir dir;
    export_csv(with_options(options), dir / "both.csv");
    const std::string text = read_file(dir / "both.csv");
    // The line break at the end of the expected text pins these columns as the last ones of the
    // header.
    EXPECT_NE(text.find("EXERCICE 4 — Total (2 pt);Bonus / malus (pt);Total général (8 pt);"
                        "Sur (points proposés);Note (/20)\r\n"),
              std::string::npos)
        << text.substr(0, text.find("\r\n"));
    // The layout must agree with the CSV header. The bonus takes column 22, where the grand total
    // stands without it, and moves the total to 23; the student's own maximum and the mark follow
    // at 24 and 25.
    const GridLayout layout(with_options(options));
    EXPECT_EQ(layout.bonus_column(), 22);
    EXPECT_EQ(layout.grand_column(), 23);
    EXPECT_EQ(layout.student_maximum_column(), 24);
    EXPECT_EQ(layout.mark_column(), 25);
    EXPECT_EQ(layout.last_column(), 25);
}

// ---- several classes ---------------------------------------------------------------------------

class ClassExports : public ::testing::Test {
  protected:
    // Prepares one list for each outcome. Two files named 2nde4 in different folders lead to the
    // same output name, and "vide.csv" has a header but no student. Some surnames are in lower
    // case, to show that they come out in capitals.
    void SetUp() override {
        write_file(dir / "2nde 2.csv", "Nom;Prénom\nDUPONT;Marie\nMartin;Léa\n");
        write_file(dir / "2nde4.csv", "Nom;Prénom\nPetit;Lucas\n");
        write_file(dir / "vide.csv", "Nom;Prénom\n");
        fs::create_directory(dir / "autre");
        write_file(dir / "autre" / "2nde4.txt", "Nom;Prénom\nRoux;Inès\n");
    }
    // GoogleTest builds a new fixture object for each test, so each one works in a folder of its
    // own.
    TempDir dir;
};

// Five lists go in and five results come out in the same order. A list that fails carries its
// reason in its result and does not stop the ones after it.
TEST_F(ClassExports, OneGridPerListAndEveryFailureWithItsReason) {
    Project project = Project::default_project();
    project.title = "Devoir : fractions";
    // Kept for the comparison at the end, since each class must go into a copy and not into the
    // caller's project.
    const Project before = project;
    std::vector<Project> written;
    // The writing is left to the function passed in. This one also records the project it
    // receives, which shows what each class was exported with.
    const auto results = export_for_classes(
        project,
        {dir / "2nde 2.csv", dir / "vide.csv", dir / "absente.csv", dir / "2nde4.csv",
         dir / "autre" / "2nde4.txt"},
        dir / "sortie" / "tableaux", ".csv", [&](const Project& p, const fs::path& d) {
            written.push_back(p);
            export_csv(p, d);
        });
    ASSERT_EQ(results.size(), 5u);
    const fs::path out = dir / "sortie" / "tableaux";
    // In the title, the colon and the space on either side become three underscores. The list's
    // own name keeps its space, and the output folder, two levels deep, did not exist before the
    // call.
    EXPECT_EQ(results[0].destination, out / "Devoir___fractions_2nde 2.csv");
    EXPECT_EQ(results[0].failure, "");
    EXPECT_EQ(results[0].student_count, 2);
    EXPECT_EQ(results[1].failure, "Aucun élève valide n'a été trouvé dans cette liste.");
    // The list does not exist. Only the presence of a reason is checked, not its wording.
    EXPECT_NE(results[2].failure, "");
    EXPECT_EQ(results[3].failure, "");
    // The clash is found from the destination. The later list is refused so that it does not
    // overwrite the grid of the earlier one, and the message names the file concerned.
    EXPECT_EQ(results[4].destination, results[3].destination);
    EXPECT_EQ(results[4].failure,
              "Une liste précédente donne déjà le fichier « Devoir___fractions_2nde4.csv » : "
              "renommez l'une des deux listes.");

    // Only the good lists were written, each with its own class, and the project is unchanged.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].student_mode, MODE_NAMED);
    EXPECT_EQ(written[0].students, (std::vector<Student>{{"DUPONT", "Marie"}, {"MARTIN", "Léa"}}));
    EXPECT_EQ(written[1].students, (std::vector<Student>{{"PETIT", "Lucas"}}));
    // The file shared by the two lists must hold the first one's student.
    EXPECT_NE(read_file(out / "Devoir___fractions_2nde4.csv").find("PETIT;Lucas"),
              std::string::npos);
    // Comparing the complete dictionary form catches a change in any part that is saved, not just
    // in the students.
    EXPECT_EQ(to_dict(project), to_dict(before));
}

TEST_F(ClassExports, AGridRefusedForOneClassLeavesNoFileAndTheOthersGoOn) {
    // A project the grid refuses is reported for every list, and nothing is written.
    Project project = Project::default_project();
    // A title made of spaces counts as empty. The fault lies in the project and not in the lists,
    // so each class reports it.
    project.title = " ";
    // The extension serves for the destination's name; the function passed in decides what is
    // written, and here it is the CSV export.
    const auto results =
        export_for_classes(project, {dir / "2nde 2.csv", dir / "2nde4.csv"}, dir / "sortie",
                           ".xlsx", [](const Project& p, const fs::path& d) { export_csv(p, d); });
    for (const ClassExport& result : results)
        EXPECT_EQ(result.failure, "Export impossible :\n- Le titre du devoir est vide.");
    // The output folder has to exist for this call, which throws on a missing path. It is
    // therefore created even though no grid is written.
    EXPECT_TRUE(fs::is_empty(dir / "sortie"));
    // As the title gives no usable name, the file name starts with a fixed one.
    EXPECT_EQ(results[0].destination.filename(), "tableau_correction_2nde 2.xlsx");
}

TEST_F(ClassExports, CliWritesOneFilePerListIntoTheFolder) {
    const fs::path project = dir / "devoir.ng.json";
    save_project(with_options({20.0}), project);
    // Puts the program, the command and the project file before the arguments, so each call below
    // shows only what differs.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {NOTAGRILLE_CLI, "export", project.string()});
        return test::run_command(args);
    };

    const fs::path out = dir / "classes";
    // Several lists make the path an output folder, which does not exist yet. The middle list has
    // no student, to show a partial failure.
    auto result = run({out.string(), "--students", (dir / "2nde 2.csv").string(), "--students",
                       (dir / "vide.csv").string(), "--students", (dir / "2nde4.csv").string(),
                       "--format", "csv"});
    // One failed list is enough for status 1, although the other two grids were written.
    EXPECT_EQ(result.status, 1);
    // The files written are listed on the standard output, one per line in the order of the lists.
    // The failure goes to the error output with the list's path, so a script can read the two
    // apart.
    EXPECT_EQ(result.output, (out / "Tableau_de_correction_2nde 2.csv").string() + "\n" +
                                 (out / "Tableau_de_correction_2nde4.csv").string() + "\n");
    EXPECT_EQ(result.errors, (dir / "vide.csv").string() +
                                 " : Aucun élève valide n'a été trouvé dans cette liste.\n");
    // The project's options apply to each class: the mark saved with the project has its column in
    // the grid.
    EXPECT_NE(read_file(out / "Tableau_de_correction_2nde4.csv").find(";Note (/20)\r\n"),
              std::string::npos);

    // xlsx without --format; one list into an existing folder is the same command.
    result = run({out.string(), "--students", (dir / "2nde4.csv").string()});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, (out / "Tableau_de_correction_2nde4.xlsx").string() + "\n");
    // An .xlsx file is a zip archive, and those begin with the letters PK. This tells a real
    // workbook from a CSV with the wrong extension.
    EXPECT_EQ(read_file(out / "Tableau_de_correction_2nde4.xlsx").substr(0, 2), "PK");

    // One list and a file name: the single export of before, silent on success.
    result = run({(dir / "seule.csv").string(), "--students", (dir / "2nde4.csv").string()});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(fs::exists(dir / "seule.csv"));
}
