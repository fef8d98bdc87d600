#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/base/error.h"
#include "core/lists/student_import.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "results_books.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using test::BookCells;
using test::Formula;
using test::TempDir;

// Saves the cells in the test's temporary folder and returns the path for read_results. Calls that
// keep the default name share one file, so a second write in the same folder replaces the first
// and must come after it has been read.
fs::path write(const TempDir& folder, const BookCells& cells, const std::string& name = "b.xlsx") {
    const fs::path path = folder / name;
    test::write_book(path, cells);
    return path;
}

// Returns the message of the Error that read_results throws. An accepted workbook is recorded as a
// failure without stopping the test, and the empty text returned then also fails the caller's
// search for a message part. Exceptions of another type are not caught here.
std::string refusal(const Project& project, const fs::path& path) {
    try {
        read_results(project, path);
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "read_results accepted " << path;
    return {};
}

TEST(Results, ExercisePointsRoundToTheQuarterInDecimal) {
    struct Case {
        std::vector<std::optional<double>> rates;
        std::vector<double> points;
        double expected;
    };
    // Each sum of rate × points is first rounded to 9 decimals, then to the nearest quarter with
    // halves going up. For the first row, 0.1 × 1 + 0.35 × 1.5 = 0.625, which is 2.5 quarters, so
    // 3 quarters or 0.75. Without the first rounding the binary value just below 0.625 would give
    // 0.5. A missing rate adds nothing to the sum.
    const Case cases[] = {
        {{0.1, 0.35}, {1, 1.5}, 0.75},            // 0.625, 0.6249999999999999 in binary
        {{0.45, 0.7, 0.95}, {2, 1.5, 1.5}, 3.5},  // 3.45
        {{0.125, 0.25, 0.25}, {1, 1.5, 1.5}, 1.0},
        {{0.375}, {1}, 0.5},  // a half quarter goes up
        {{0.125}, {1}, 0.25},
        {{0.12499999}, {1}, 0.0},
        {{0.1249999999}, {1}, 0.25},  // 0.125 at 9 decimals
        {{1.0 / 3}, {3}, 1.0},        // 0.9999999999999999 rounds to 1 at 9 decimals
        {{std::nullopt, std::nullopt}, {1, 2}, 0.0},
        {{1, std::nullopt}, {1000, 2}, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exercise_points(c.rates, c.points), c.expected) << c.expected;
}

TEST(Results, MarksRoundToTheStepHalvesUp) {
    struct Case {
        double total, maximum, out_of, step;
        std::optional<double> expected;
    };
    // The mark is total / maximum × out_of, rounded to a multiple of step. For example 12.5 / 16 ×
    // 20 = 15.625, or 31.25 steps of 0.5, gives 31 steps and 15.5; 14.25 is 28.5 steps and goes up
    // to 14.5. A maximum of 0 gives no mark instead of a division by zero.
    const Case cases[] = {
        {14.25, 20, 20, 0.5, 14.5},    {13.74, 20, 20, 0.5, 13.5}, {12.5, 16, 20, 0.5, 15.5},
        {7, 16, 20, 0.25, 8.75},       {1, 3, 20, 0.01, 6.67},     {2, 3, 20, 0.1, 13.3},
        {13.75, 20, 20, 1, 14},        {0, 8, 20, 0.5, 0},         {8, 8, 40, 0.5, 40},
        {3, 0, 20, 0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto mark = mark_of(c.total, c.maximum, c.out_of, c.step);
        // This has to be an ASSERT: once both sides agree on having a value, the dereference of
        // c.expected below is valid whenever mark is set.
        ASSERT_EQ(mark.has_value(), c.expected.has_value());
        if (mark) {
            // Steps such as 0.1 and 0.01 have no exact binary form, so the comparison allows a few
            // units in the last place.
            EXPECT_DOUBLE_EQ(*mark, *c.expected) << c.total << "/" << c.maximum;
        }
    }
}

TEST(Results, ReadsEveryKindOfRow) {
    TempDir folder;
    const Project project = test::small_results_project();
    const ClassResults results =
        read_results(project, write(folder, test::small_results_class(project)));
    ASSERT_EQ(results.students.size(), 4u);
    // The only note is for PETIT, who has a rate in the first exercise but none in Géométrie.
    // MARTIN, absent, and BERNARD, with no rates at all, produce none.
    ASSERT_EQ(results.notes.size(), 1u);
    EXPECT_EQ(results.notes[0].cell, "A8");
    EXPECT_EQ(results.notes[0].message, "PETIT Hugo : Géométrie non saisie");
    EXPECT_EQ(results.max_total, 4.5);
    ASSERT_EQ(results.exercises.size(), 2u);
    EXPECT_EQ(results.exercises[0].points, 2.5);
    // Columns count from 0 here, so 6 is column G, whereas a student's row is the number shown in
    // the sheet.
    EXPECT_EQ(results.exercises[1].total_column, 6u);

    const StudentResult& dupont = results.students[0];
    EXPECT_EQ(dupont.last_name, "DUPONT");
    EXPECT_EQ(dupont.status, StudentStatus::marked);
    // Exact equality holds because points are multiples of a quarter, which binary doubles
    // represent exactly.
    EXPECT_EQ(dupont.exercise_points, (std::vector<std::optional<double>>{0.75, 2.0}));
    EXPECT_EQ(dupont.total, 2.75);
    EXPECT_FALSE(dupont.mark);

    EXPECT_EQ(results.students[1].status, StudentStatus::absent);
    // Absent and unmarked students have no total at all, which keeps them apart from a marked
    // student who scored 0.
    EXPECT_FALSE(results.students[1].total);
    EXPECT_EQ(results.students[2].status, StudentStatus::unmarked);
    EXPECT_FALSE(results.students[2].total);

    const StudentResult& petit = results.students[3];
    // One rate out of three is enough to count as marked. The blank rates stay empty in rates,
    // while the wholly blank exercise is worth 0 points under the project's default options.
    EXPECT_EQ(petit.status, StudentStatus::marked);
    EXPECT_EQ(petit.rates, (std::vector<std::optional<double>>{0.5, std::nullopt, std::nullopt}));
    EXPECT_EQ(petit.exercise_points, (std::vector<std::optional<double>>{0.5, 0.0}));
    EXPECT_EQ(petit.total, 0.5);
}

TEST(Results, AbsenceTexts) {
    // Case and surrounding spaces are ignored, but the whole text must match: the list below shows
    // that a final full stop or a longer word is enough to reject it.
    for (const char* text : {"ABS", "abs", "Abs", "absent", " Absente "})
        EXPECT_TRUE(is_absence_text(text)) << text;
    for (const char* text : {"", "a", "abs.", "absentéisme", "0"})
        EXPECT_FALSE(is_absence_text(text)) << text;
}

TEST(Results, StudentsComeInTheClassListOrder) {
    TempDir folder;
    const Project project = test::small_results_project();
    BookCells cells = test::small_results_class(project);
    // The teacher sorted the sheet (PETIT first, DUPONT last) and added a student.
    const auto put = [&](int row, const char* last, const char* first) {
        cells["A" + std::to_string(row)] = std::string(last);
        cells["B" + std::to_string(row)] = std::string(first);
    };
    // Swapping the names means swapping the rates too: the lines below give row 5 PETIT's single
    // rate and row 8 DUPONT's three, so each student keeps the expected total.
    put(5, "PETIT", "Hugo");
    put(8, "DUPONT", "Jean");
    cells["C5"] = 0.5;
    cells["C8"] = 0.1;
    cells["D8"] = 0.35;
    cells["F8"] = 1.0;
    cells.erase("D5");
    cells.erase("F5");
    put(9, "NOUVEAU", "Élève");
    cells["C9"] = 1.0;
    // NOUVEAU has just taken over row 9, where the averages label stood. The label has to be put
    // back lower down, since a sheet without it is refused.
    cells["A10"] = std::string("MOYENNES");
    const ClassResults results = read_results(project, write(folder, cells));
    std::vector<std::string> names;
    for (const StudentResult& s : results.students)
        names.push_back(s.last_name);
    // Known students follow the project's list whatever their row, and a student found only in the
    // sheet comes after them.
    EXPECT_EQ(names, (std::vector<std::string>{"DUPONT", "MARTIN", "BERNARD", "PETIT", "NOUVEAU"}));
    EXPECT_EQ(results.students[0].total, 2.75);
    // The row still points to where the student stands in the sheet, not to the place in the
    // sorted results.
    EXPECT_EQ(results.students[0].row, 8u);
    ASSERT_EQ(results.notes.size(), 3u);  // PETIT and NOUVEAU left Géométrie blank
    EXPECT_EQ(results.notes[2].cell, "A9");
    EXPECT_NE(results.notes[2].message.find("n'est pas dans la liste d'élèves du projet"),
              std::string::npos);
}

TEST(Results, RowFourIsTheTruthAndItsChangesAreListed) {
    TempDir folder;
    const Project project = test::small_results_project();
    BookCells cells = test::small_results_class(project);
    cells["D4"] = 2.0;  // Q2 worth 2 instead of 1.5: 0.1 + 0.7 = 0.8 → 0.75
    // With C5 left at 0.1, both scales would give 0.75. At 0.2 the project's points give 0.725,
    // still 0.75, but row 4's give 0.9, hence 1.0, so the check on exercise_points shows which
    // scale was used.
    cells["C5"] = 0.2;  // 0.2 + 0.7 = 0.9 → 1.0
    const ClassResults results = read_results(project, write(folder, cells));
    EXPECT_EQ(results.exercises[0].questions[1].points, 2.0);
    // 1 + 2 for Fractions and 2 for Géométrie: the maximum follows row 4 as well.
    EXPECT_EQ(results.max_total, 5.0);
    EXPECT_EQ(results.students[0].exercise_points[0], 1.0);
    ASSERT_EQ(results.notes.size(), 2u);  // and PETIT left Géométrie blank
    EXPECT_EQ(results.notes[0].cell, "D4");
    EXPECT_NE(results.notes[0].message.find("2 dans le classeur, 1,5 dans le projet"),
              std::string::npos)
        << results.notes[0].message;
}

TEST(Results, StoredResultsThatDifferAreListedNeverUsed) {
    TempDir folder;
    const Project project = test::small_results_project();
    BookCells cells = test::small_results_class(project);
    // The sheet's formula rounds in the same two stages as exercise_points, to 9 decimals and then
    // to the quarter, so a stored result of 0.75 agrees with the computed one and gives no note.
    const char* exercise = "=ROUND(ROUND(SUMPRODUCT(C5:D5,$C$4:$D$4),9)*4,0)/4";
    cells["E5"] = Formula{exercise, 0.75};  // right
    cells["H5"] = 9.0;                      // a total typed over its formula
    cells["E7"] = Formula{"=X", 0.0};       // unmarked: the formula gives 0
    // A formula without a stored result has nothing to compare, so it gives no note.
    cells["H7"] = Formula{"=X", std::nullopt};
    cells["E4"] = Formula{"=SUM(C4:D4)", 2.5};
    cells["H4"] = Formula{"=E4+G4", 4.0};  // 4.5 in truth
    cells["H6"] = std::string("#VALUE!");  // absent students are not compared
    const ClassResults results = read_results(project, write(folder, cells));
    // The typed 9 is reported but the total still comes from the rates: 0.75 + 2.0.
    EXPECT_EQ(results.students[0].total, 2.75);
    ASSERT_EQ(results.notes.size(), 3u);  // and PETIT left Géométrie blank
    EXPECT_EQ(results.notes[0].cell, "H4");
    EXPECT_EQ(results.notes[1].cell, "H5");
    // The wording depends on what the cell holds: H4 still has a formula, so the note asks whether
    // it was modified, while H5 holds a plain number and is said to have been typed over its
    // formula.
    EXPECT_NE(results.notes[0].message.find("sa formule a-t-elle été modifiée"), std::string::npos)
        << results.notes[0].message;
    EXPECT_NE(results.notes[1].message.find("indique 9, le calcul à partir des taux donne 2,75 : "
                                            "un nombre a été saisi à la place de sa formule."),
              std::string::npos)
        << results.notes[1].message;
}

TEST(Results, RefusesWhatItCannotRead) {
    TempDir folder;
    const Project project = test::small_results_project();
    struct Case {
        const char* what;
        std::function<void(BookCells&)> change;
        std::vector<std::string> expected;  // parts of the message
    };
    // Each entry changes one thing in an otherwise readable sheet and lists the parts the message
    // must contain, so that the teacher is told which cell, column or row to look at.
    const Case cases[] = {
        {"names heading",
         [](BookCells& c) { c["A2"] = std::string("Nom de famille"); },
         {"n'est pas un tableau de correction", "A2"}},
        {"no copy column", [](BookCells& c) { c.erase("H2"); }, {"« COPIE »"}},
        {"no averages row", [](BookCells& c) { c.erase("A9"); }, {"« MOYENNES »"}},
        {"question renamed",
         [](BookCells& c) { c["D3"] = std::string("Q9"); },
         {"colonne D : « Q9 » au lieu de « Q2 » (Fractions)"}},
        {"column inserted",
         [](BookCells& c) {
             // Shifts the row 3 headings one column to the right. It goes from right to left so
             // that each heading is copied before it is overwritten; the other direction would
             // spread E's heading over all of them.
             for (const char* column : {"I", "H", "G", "F"})
                 c[std::string(column) + "3"] = c[std::string(1, char(column[0] - 1)) + "3"];
             c["E3"] = std::string("Q3");
             c["I2"] = c["H2"];
             c.erase("H2");
         },
         {"colonne E : « Q3 » n'est pas dans le projet"}},
        {"column removed",
         [](BookCells& c) {
             // Shifts the headings to the left over Q2, this time from left to right for the same
             // reason.
             for (const char* column : {"D", "E", "F", "G"})
                 c[std::string(column) + "3"] = c[std::string(1, char(column[0] + 1)) + "3"];
             c["G2"] = c["H2"];
             c.erase("H2");
             c.erase("H3");
         },
         {"« Q2 » (Fractions) manque"}},
        {"point value not a number",
         [](BookCells& c) { c["F4"] = std::string("deux"); },
         {"La cellule F4", "barème de « 1.a »"}},
        {"rate above 1", [](BookCells& c) { c["D7"] = 1.5; }, {"La cellule D7", "contient 1,5"}},
        {"rate of 101 %", [](BookCells& c) { c["C5"] = 1.01; }, {"La cellule C5", "contient 1,01"}},
        {"rate below 0", [](BookCells& c) { c["C7"] = -0.25; }, {"La cellule C7", "-0,25"}},
        {"text rate",
         [](BookCells& c) { c["F8"] = std::string("x"); },
         {"La cellule F8", "contient « x »", "ABS"}},
        {"number typed as a text",
         [](BookCells& c) { c["D7"] = std::string("0,5"); },
         {"La cellule D7", "contient « 0,5 »"}},
        {"absent with rates",
         [](BookCells& c) { c["D5"] = std::string("abs"); },
         {"La cellule D5", "absence", "ligne 5"}},
        {"rates without a name",
         [](BookCells& c) {
             c.erase("A8");
             c.erase("B8");
         },
         {"La ligne 8", "pas de nom"}},
    };
    for (const Case& c : cases) {
        // A fresh set of cells for each case keeps one change from hiding the next.
        BookCells cells = test::small_results_class(project);
        c.change(cells);
        const std::string message = refusal(project, write(folder, cells));
        for (const std::string& part : c.expected)
            EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
    }
}

TEST(Results, RefusesFilesThatAreNotWorkbooksOfOurs) {
    TempDir folder;
    const Project project = test::small_results_project();
    // Writes the file and returns its path, so that a call can stand directly in the table; the
    // files are created while the table is being built.
    const auto file = [&](const std::string& name, const std::string& bytes) {
        test::write_file(folder / name, bytes);
        return folder / name;
    };
    // The length is the 8 escaped bytes plus the 9 characters of text. The same content is used
    // under two extensions below, and the extension decides which message is expected.
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and more", 17);
    struct Case {
        fs::path path;
        std::string expected;
    };
    fs::create_directory(folder / "folder.xlsx");
    // Opening a pipe for reading normally blocks until something opens it for writing, so the file
    // type has to be checked before the file is opened, or this test would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.xlsx").c_str(), 0600), 0);
    const Case cases[] = {
        {folder / "absent.xlsx", "Fichier introuvable"},
        {folder / "folder.xlsx", "est un dossier"},
        {folder / "pipe.xlsx", "n'est pas un fichier ordinaire"},
        {file("old.xls", compound), "Excel 97-2003 (.xls) ne sont pas lus"},
        {file("locked.xlsx", compound), "protégé par un mot de passe"},
        {file("grid.numbers", "PK"), "Exporter vers > Excel"},
        {file("grid.csv", "NOM;Prénom"), "Formats acceptés"},
        {file("text.xlsx", "not a zip"), "Le classeur Excel est illisible"},
        {file("huge.xlsx", std::string(MAX_LIST_FILE_BYTES + 1, 'x')), "20 Mo"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(project, c.path);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.path << ": " << message;
    }
}

TEST(ClassReport, CountsStatisticsAndDistribution) {
    TempDir folder;
    Project project = test::small_results_project();
    // The added student is in both the project and the sheet, with rates 1, 1 and 0: a total of
    // 2.5. The averages label moves to row 10 to make room.
    project.students.push_back({"ROUX", "Ana"});
    BookCells cells = test::small_results_class(project);
    cells["A10"] = std::string("MOYENNES");
    cells["A9"] = std::string("ROUX");
    cells["B9"] = std::string("Ana");
    cells["C9"] = 1.0;
    cells["D9"] = 1.0;
    cells["F9"] = 0.0;
    const ClassReport report = class_report(read_results(project, write(folder, cells)));
    EXPECT_EQ(report.marked, 3);
    EXPECT_EQ(report.absent, 1);
    EXPECT_EQ(report.unmarked, 1);
    ASSERT_TRUE(report.total);
    // Totals 2.75, 0.5 and 2.5 out of 4.5.
    EXPECT_EQ(report.total->count, 3);
    // The three totals add up to 5.75; the absent and unmarked students are left out of the count
    // instead of weighing as 0.
    EXPECT_DOUBLE_EQ(report.total->mean, 5.75 / 3);
    EXPECT_EQ(report.total->median, 2.5);
    EXPECT_EQ(report.total->minimum, 0.5);
    EXPECT_EQ(report.total->maximum, 2.75);
    // This is the deviation of the whole class, dividing by 3 and not by 2: the squared
    // differences sum to about 3.0417, and the root of 3.0417 / 3 is 1.0069. Dividing by 2 would
    // give about 1.233.
    EXPECT_NEAR(report.total->standard_deviation, 1.0069, 1e-4);
    EXPECT_FALSE(report.mark);

    ASSERT_EQ(report.questions.size(), 3u);
    EXPECT_EQ(report.questions[0].marked, 3);
    // Blank rates are left out of a question's figures. The first question has 0.1, 0.5 and 1, so
    // a mean of 1.6 / 3, and two rates out of three reach one half.
    EXPECT_NEAR(*report.questions[0].success_rate, 1.6 / 3, 1e-12);
    EXPECT_NEAR(*report.questions[0].share_at_least_half, 2.0 / 3, 1e-12);
    EXPECT_EQ(report.questions[1].marked, 2);
    EXPECT_EQ(report.questions[2].marked, 2);
    EXPECT_EQ(*report.questions[2].success_rate, 0.5);
    EXPECT_EQ(*report.exercises[0].average_points, (0.75 + 0.5 + 2.5) / 3);
    // PETIT's blank Géométrie counts as 0 points here, so the divisor is 3, although the question
    // of that exercise has only 2 rates.
    EXPECT_EQ(*report.exercises[1].average_points, 2.0 / 3);

    EXPECT_FALSE(report.scale_is_mark);
    // Without a mark the distribution runs over the total, so its 10 classes are each 4.5 / 10 =
    // 0.45 wide.
    EXPECT_EQ(report.scale, 4.5);
    ASSERT_EQ(report.distribution.size(), 10u);
    EXPECT_EQ(report.distribution[1].count, 1);  // 0.5 on the lower bound of 0.45–0.9
    EXPECT_EQ(report.distribution[5].count, 1);  // 2.5 in 2.25–2.7
    EXPECT_EQ(report.distribution[6].count, 1);  // 2.75 in 2.7–3.15
}

TEST(ClassReport, MarksForTheSchoolSoftware) {
    TempDir folder;
    Project project = test::small_results_project();
    // Changed before the cells are built from the project, so that the sheet and the class list
    // carry the same name. The characters exercise the CSV rules: a leading = gets an apostrophe
    // so that a spreadsheet keeps it as text, and a field with a semicolon or quotes is quoted,
    // with its inner quotes doubled.
    project.students[3] = Student("=PETIT", "Hugo; \"le grand\"");
    BookCells cells = test::small_results_class(project);
    const ClassResults results = read_results(project, write(folder, cells));
    // No mark is configured, so the Note column falls back to the total.
    EXPECT_EQ(marks_csv(results),
              "\xEF\xBB\xBFNom;Prénom;Note\r\n"
              "DUPONT;Jean;2,75\r\n"
              "MARTIN;Zoé;Abs\r\n"
              "BERNARD;Léa;\r\n"
              "'=PETIT;\"Hugo; \"\"le grand\"\"\";0,5\r\n");
    // One line per student in class order. The unmarked student keeps an empty line, without which
    // the marks below would slip up by one when pasted beside the list.
    EXPECT_EQ(marks_column(results), "2,75\nAbs\n\n0,5\n");
    write_marks_csv(results, folder / "notes.csv");
    EXPECT_EQ(test::read_file(folder / "notes.csv"), marks_csv(results));
}

TEST(ClassReport, DecimalComma) {
    EXPECT_EQ(decimal_comma(13.5), "13,5");
    EXPECT_EQ(decimal_comma(14), "14");
    EXPECT_EQ(decimal_comma(12.25), "12,25");
    EXPECT_EQ(decimal_comma(14.3), "14,3");
    EXPECT_EQ(decimal_comma(0), "0");
    // The second argument sets the number of decimals; the other calls show that the default is 2
    // and that trailing zeros are dropped.
    EXPECT_EQ(decimal_comma(6.666, 1), "6,7");
    EXPECT_EQ(decimal_comma(0.625), "0,63");  // on the decimal digits, not the binary value
    EXPECT_EQ(decimal_comma(9.996), "10");
    // A negative number that rounds to zero loses its sign, so no "-0" appears.
    EXPECT_EQ(decimal_comma(-0.001), "0");
    EXPECT_EQ(decimal_comma(-2.5), "-2,5");
    EXPECT_EQ(decimal_comma(1e-7), "0");
}

}  // namespace
}  // namespace notagrille

namespace notagrille {
namespace {

TEST(Results, TheCorrectionSheetIsReadWhateverSheetWasActive) {
    TempDir folder;
    const Project project = test::small_results_project();
    const fs::path path = folder / "deux_feuilles.xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* correction = workbook_add_worksheet(book, "Correction");
    lxw_worksheet* statistics = workbook_add_worksheet(book, "Statistiques");
    worksheet_write_string(statistics, 0, 0, "Réussite par question", nullptr);
    // Makes the second sheet the active one, so a reader that took the active sheet would find the
    // statistics and not the correction table.
    worksheet_activate(statistics);
    for (const auto& [reference, value] : test::small_results_class(project)) {
        const lxw_row_t row = lxw_name_to_row(reference.c_str());
        const lxw_col_t col = lxw_name_to_col(reference.c_str());
        // The cells written here are numbers or texts; a Formula would make std::get throw.
        if (const double* number = std::get_if<double>(&value))
            worksheet_write_number(correction, row, col, *number, nullptr);
        else
            worksheet_write_string(correction, row, col, std::get<std::string>(value).c_str(),
                                   nullptr);
    }
    // The file is written at this point and the workbook is freed, so the reading has to come
    // after it and the sheet pointers must not be used any more.
    workbook_close(book);
    EXPECT_EQ(read_results(project, path).students[0].total, 2.75);
}

}  // namespace
}  // namespace notagrille

namespace notagrille {
namespace {

TEST(Results, TheProjectsOptionsGiveMarksAndLeaveUnmarkedExercisesOut) {
    TempDir folder;
    Project project = test::small_results_project();
    project.options.mark_out_of = 20;
    project.options.mark_step = 0.5;
    project.options.skip_unmarked = true;
    BookCells cells = test::small_results_class(project);
    // The mark column's stored results as the sheet computed them.
    cells["I4"] = 20.0;
    cells["I5"] = Formula{"=IF(…)", 12.0};  // 2.75 / 4.5 × 20 = 12.22
    cells["I8"] = Formula{"=IF(…)", 2.5};   // 0.5 / 4.5 × 20 = 2.22: a mark typed over it?
    // With skip_unmarked, a blank exercise has no points, so an empty stored result agrees with it
    // and gives no note.
    cells["G8"] = Formula{"=IF(COUNT(F8)=0,\"\",…)", std::nullopt};
    const ClassResults results = read_results(project, write(folder, cells));
    EXPECT_EQ(results.students[0].mark, 12.0);
    const StudentResult& petit = results.students[3];
    EXPECT_EQ(petit.exercise_points, (std::vector<std::optional<double>>{0.5, std::nullopt}));
    EXPECT_EQ(petit.total, 0.5);
    // The mark is still taken over the full 4.5, not over the 2.5 points of the exercise that was
    // filled in: 0.5 / 4.5 × 20 = 2.22, or 4.44 half points, gives 2.0.
    EXPECT_EQ(petit.mark, 2.0);
    EXPECT_FALSE(results.students[2].mark);
    ASSERT_EQ(results.notes.size(), 2u);
    EXPECT_EQ(results.notes[0].cell, "I8");
    EXPECT_EQ(results.notes[1].message, "PETIT Hugo : Géométrie non saisie");

    EXPECT_EQ(marks_csv(results),
              "\xEF\xBB\xBFNom;Prénom;Note\r\nDUPONT;Jean;12\r\n"
              "MARTIN;Zoé;Abs\r\nBERNARD;Léa;\r\nPETIT;Hugo;2\r\n");
    const ClassReport report = class_report(results);
    ASSERT_TRUE(report.mark);
    // The mean of 12 and 2, the marks of the two marked students.
    EXPECT_EQ(report.mark->mean, 7.0);
    EXPECT_TRUE(report.scale_is_mark);
    // With marks available the distribution runs over them, in classes of 20 / 10 = 2. A value on
    // a bound goes into the upper class, so 2 is in class 1 and 12 in class 6.
    EXPECT_EQ(report.scale, 20);
    EXPECT_EQ(report.distribution[1].count, 1);  // 2 in 2–4
    EXPECT_EQ(report.distribution[6].count, 1);  // 12 in 12–14
    EXPECT_EQ(report.exercises[1].counted, 1);   // PETIT has no points in Géométrie
}

}  // namespace
}  // namespace notagrille
