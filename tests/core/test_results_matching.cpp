// The filled workbook against the project's class list: which row is whose mark, what the
// marks file and the clipboard hold, and what the remarks say; then the values a reader must
// refuse, whatever the file holds.

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/base/error.h"
#include "core/lists/student_import.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "core/storage/storage.h"
#include "results_books.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using test::BookCell;
using test::BookCells;
using test::TempDir;

// Q1 (1 pt) and Q2 (1,5 pt) in Fractions, columns C and D; 1.a (2 pt) in Géométrie, column F.
Project class_of_six() {
    // The names are chosen for matching: accents, a last name in two words, and six students, so
    // that half the class is exactly three.
    Project project = test::small_results_project();
    project.students = {{"DUPONT", "Jean"},  {"MARTIN", "Jérôme"}, {"LE GALL", "Anne"},
                        {"NOUVEL", "Élise"}, {"PETIT", "Hugo"},    {"WEBER", "Tom"}};
    return project;
}

// Rates, not points, in the order of columns C, D and F. An empty optional leaves the cell blank,
// which is not the same as a rate of 0.
struct Row {
    std::string last, first;
    std::optional<double> q1, q2, geometry;
};

// Each student's rates, giving totals 4,5 · 3 · 2,5 · 2,5 · 1 · 0,75.
Row row_of(const std::string& last, const std::string& first) {
    // Looked up by last name alone, so « MARTIN Jerome » gets the same rates as « MARTIN Jérôme ».
    // MARTIN's total is 1 × 1 + 0 × 1.5 + 1 × 2 = 3, and WEBER's is 0.25 + 0 + 0.5 = 0.75.
    const std::map<std::string, Row> rows = {
        {"DUPONT", {"", "", 1, 1, 1}},    {"MARTIN", {"", "", 1, 0, 1}},
        {"LE GALL", {"", "", 0.5, 0, 1}}, {"NOUVEL", {"", "", 1, 1, 0}},
        {"PETIT", {"", "", 0, 0, 0.5}},   {"WEBER", {"", "", 0.25, 0, 0.25}},
        {"INTRUS", {"", "", 1, 1, 1}},
    };
    // A name that is not in the table gets one half everywhere: 0.5 + 0.75 + 1 = 2.25 points, the
    // mark expected for such students in later tests.
    Row row = rows.count(last) ? rows.at(last) : Row{"", "", 0.5, 0.5, 0.5};
    row.last = last;
    row.first = first;
    return row;
}

// Starts from the grid exported for the project and puts the given rows in place of its students,
// from row 5 down. The rows may be more, fewer or in another order than the project's list.
BookCells book_of(const Project& project, const std::vector<Row>& rows) {
    BookCells cells = test::grid_cells(project);
    // Clears one row more than there are students, to take away the averages label as well: for
    // six students, rows 5 to 11. A name or label left behind would be read as a row of the new
    // workbook.
    for (int r = 5; r < 5 + static_cast<int>(project.students.size()) + 1; ++r) {
        cells.erase("A" + std::to_string(r));
        cells.erase("B" + std::to_string(r));
    }
    int r = 5;
    for (const Row& row : rows) {
        const std::string n = std::to_string(r++);
        cells["A" + n] = row.last;
        cells["B" + n] = row.first;
        // A blank rate writes no cell at all, which is how a question not yet marked looks in the
        // file.
        if (row.q1)
            cells["C" + n] = *row.q1;
        if (row.q2)
            cells["D" + n] = *row.q2;
        if (row.geometry)
            cells["F" + n] = *row.geometry;
    }
    // The label goes just below the last row written. The reader stops taking students there, so
    // it has to move with the number of rows.
    cells["A" + std::to_string(r)] = std::string("MOYENNES");
    return cells;
}

// The N after \xBF is not a hexadecimal digit, so the escape ends where it should. A heading that
// began with a digit or a letter from A to F would be swallowed by it; split the literal in two in
// that case.
const std::string CSV_HEAD = "\xEF\xBB\xBFNom;Prénom;Note\r\n";

// Every line ends in CRLF, the last one included, as the whole file is compared byte for byte.
std::string csv_of(const std::vector<std::string>& lines) {
    std::string out = CSV_HEAD;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// Keeps the text and drops the cell each note points to; the cells are compared in the command
// line test.
std::vector<std::string> messages_of(const ClassResults& results) {
    std::vector<std::string> messages;
    for (const ResultNote& note : results.notes)
        messages.push_back(note.message);
    return messages;
}

// Both lists are compared whole and in order, so an unexpected extra note fails a case just as a
// missing one does.
struct ListCase {
    const char* what;
    std::vector<Row> rows;
    std::vector<std::string> csv;    // the marks file's lines after its heading
    std::vector<std::string> notes;  // every note, in order
};

// One line per student in the project's order, spelled as in the project. Cases copy it and change
// only the line of the student they affect.
const std::vector<std::string> EVERY_MARK = {"DUPONT;Jean;4,5",  "MARTIN;Jérôme;3",
                                             "LE GALL;Anne;2,5", "NOUVEL;Élise;2,5",
                                             "PETIT;Hugo;1",     "WEBER;Tom;0,75"};

// Each case starts from the full class and changes one thing, so its expected lines show the
// effect of that change alone.
std::vector<ListCase> list_cases() {
    // The first student lands in row 5, so index i is row 5 + i, and an extra row added after the
    // six is row 11. The line numbers in the expected notes follow from this.
    const auto in_order = [](std::vector<Row> extra_rows = {}) {
        std::vector<Row> rows = {row_of("DUPONT", "Jean"),  row_of("MARTIN", "Jérôme"),
                                 row_of("LE GALL", "Anne"), row_of("NOUVEL", "Élise"),
                                 row_of("PETIT", "Hugo"),   row_of("WEBER", "Tom")};
        rows.insert(rows.end(), extra_rows.begin(), extra_rows.end());
        return rows;
    };
    std::vector<ListCase> cases;
    cases.push_back({"as exported", in_order(), EVERY_MARK, {}});
    {
        std::vector<Row> rows = in_order();
        rows[1] = row_of("MARTIN", "Jerome");
        rows[1].last = "MARTIN";
        // Looked up as « LE GALL » first and renamed after: row_of would not know « Le-Gall » and
        // would return the rates of one half.
        rows[2] = row_of("LE GALL", "Anne");
        rows[2].last = "Le-Gall";
        rows[2].first = "anne";
        rows[4].first = "Hugo ";  // trailing space: the same name as it stands
        cases.push_back({"renamed with accents, case and hyphen",
                         rows,
                         EVERY_MARK,
                         {"« MARTIN Jerome » (ligne 6) est lu comme « MARTIN Jérôme » de la "
                          "liste du projet.",
                          "« Le-Gall anne » (ligne 7) est lu comme « LE GALL Anne » de la liste "
                          "du projet."}});
    }
    {
        std::vector<Row> rows = in_order();
        rows.erase(rows.begin() + 3);
        std::vector<std::string> csv = EVERY_MARK;
        // The line stays, with nothing after the last semicolon. Dropping it would shift every
        // later mark onto the wrong student when the column is pasted beside a list.
        csv[3] = "NOUVEL;Élise;";
        cases.push_back({"a student missing from the workbook",
                         rows,
                         csv,
                         {"« NOUVEL Élise » est dans la liste du projet mais pas dans le "
                          "classeur : sa note reste vide."}});
    }
    {
        std::vector<Row> rows = in_order();
        // Inserted third, at row 7, which pushes the students after it down by one row; their
        // marks must still land on their own lines.
        rows.insert(rows.begin() + 2, row_of("INTRUS", "Paul"));
        cases.push_back({"a row of no student",
                         rows,
                         EVERY_MARK,
                         {"« INTRUS Paul » (ligne 7) n'est pas dans la liste d'élèves du projet : "
                          "cette ligne compte dans les statistiques, mais sa note n'est ni "
                          "copiée ni enregistrée avec celles de la classe."}});
    }
    {
        // The copy lands in row 11, after the six students of rows 5 to 10.
        std::vector<Row> rows = in_order({row_of("DUPONT", "Jean")});
        rows.back().q1 = 0;  // a copy changed since: which is right is the teacher's call
        std::vector<std::string> csv = EVERY_MARK;
        csv[0] = "DUPONT;Jean;";
        cases.push_back({"a student in two rows",
                         rows,
                         csv,
                         {"« DUPONT Jean » apparaît deux fois dans le classeur (lignes 5 et 11) : "
                          "aucune de ces lignes n'est comptée et sa note reste vide. Supprimez la "
                          "ligne en trop, puis ouvrez de nouveau le classeur."}});
    }
    {
        std::vector<Row> rows = in_order();
        // Only the order of the workbook changes. The marks must come out in the project's order,
        // and no note is due.
        std::reverse(rows.begin(), rows.end());
        cases.push_back({"rows sorted otherwise", rows, EVERY_MARK, {}});
    }
    {
        std::vector<Row> rows = in_order();
        rows[5].geometry.reset();  // WEBER: Fractions marked, Géométrie left blank
        std::vector<std::string> csv = EVERY_MARK;
        // The blank exercise adds nothing: 0.25 × 1 + 0 × 1.5 = 0.25. The student keeps this
        // partial mark, and the note tells the teacher it is incomplete.
        csv[5] = "WEBER;Tom;0,25";
        cases.push_back({"a row partly marked", rows, csv, {"WEBER Tom : Géométrie non saisie"}});
    }
    return cases;
}

TEST(ResultsList, MarksFollowTheProjectsListLineForLine) {
    TempDir folder;
    const Project project = class_of_six();
    for (const ListCase& c : list_cases()) {
        // Every case writes over the same file, which is read before the next turn of the loop.
        const fs::path path = folder / "b.xlsx";
        test::write_book(path, book_of(project, c.rows));
        const ClassResults results = read_results(project, path);
        EXPECT_EQ(marks_csv(results), csv_of(c.csv)) << c.what;
        // Derives the clipboard text from the file's lines by keeping what follows the last
        // semicolon: "PETIT;Hugo;1" gives "1", and "NOUVEL;Élise;" gives an empty line. The two
        // outputs are thus held to the same marks in the same order.
        std::string column;
        for (const std::string& line : c.csv)
            column += line.substr(line.rfind(';') + 1) + "\n";
        EXPECT_EQ(marks_column(results), column) << c.what;
        EXPECT_EQ(messages_of(results), c.notes) << c.what;
    }
}

// The same through `notagrille-cli results`: the marks file line by line, the notes, and the
// refusal of another class's workbook that --force overrides.
TEST(ResultsList, TheCommandLineWritesTheSameMarks) {
    TempDir folder;
    const Project project = class_of_six();
    save_project(project, folder / "p.ng.json");
    // Every run targets the same notes.csv, so what it holds is the work of the last run that
    // wrote it.
    const auto run = [&](const std::string& book, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            NOTAGRILLE_CLI,           "results", (folder / "p.ng.json").string(),
            (folder / book).string(), "--marks", (folder / "notes.csv").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::run_command(args);
    };
    // Several faults at once, in rows 5 to 10: WEBER partly marked, INTRUS on no list, DUPONT in
    // rows 7 and 10, MARTIN without his accent. Four of the six listed students are present,
    // enough for the workbook to be accepted without --force.
    std::vector<Row> rows = {row_of("WEBER", "Tom"),   row_of("INTRUS", "Paul"),
                             row_of("DUPONT", "Jean"), row_of("MARTIN", "Jerome"),
                             row_of("PETIT", "Hugo"),  row_of("DUPONT", "Jean")};
    rows[0].geometry.reset();
    test::write_book(folder / "b.xlsx", book_of(project, rows));
    const auto mixed = run("b.xlsx");
    ASSERT_EQ(mixed.status, 0) << mixed.errors;
    EXPECT_EQ(test::read_file(folder / "notes.csv"),
              csv_of({"DUPONT;Jean;", "MARTIN;Jérôme;3", "LE GALL;Anne;", "NOUVEL;Élise;",
                      "PETIT;Hugo;1", "WEBER;Tom;0,25"}));
    const auto report = nlohmann::json::parse(mixed.output);
    // The order is part of the test: first the notes about listed students found in the workbook,
    // by row, then the listed students who are missing, then the row of no student, although its
    // A6 comes before A7. A missing student has no row and so an empty cell reference.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A5", "WEBER Tom : Géométrie non saisie"},
        {"A7", "« DUPONT Jean » apparaît deux fois dans le classeur (lignes 7 et 10)"},
        {"A8", "« MARTIN Jerome » (ligne 8) est lu comme « MARTIN Jérôme »"},
        {"", "« LE GALL Anne » est dans la liste du projet mais pas dans le classeur"},
        {"", "« NOUVEL Élise » est dans la liste du projet mais pas dans le classeur"},
        {"A6", "« INTRUS Paul » (ligne 6) n'est pas dans la liste d'élèves du projet"}};
    // Stops on a wrong count, since the loop below reads the notes by index.
    ASSERT_EQ(report["notes"].size(), expected.size()) << report["notes"].dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(report["notes"][i]["cell"], expected[i].first);
        // Searching backwards from position 0 can only match at the very start, so this tests a
        // prefix: 0 when the message begins with the expected words, npos otherwise.
        EXPECT_EQ(report["notes"][i]["message"].get<std::string>().rfind(expected[i].second, 0), 0u)
            << report["notes"][i]["message"];
    }

    // The file left by the first run has to go, or the check that a refused run writes nothing
    // would find it.
    fs::remove(folder / "notes.csv");
    test::write_book(folder / "3eB.xlsx",
                     book_of(project, {row_of("ABADIE", "Léa"), row_of("ROUX", "Ana")}));
    const auto refused = run("3eB.xlsx");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "");
    // The message is that of OtherClassError with the file's own counts, followed by the sentence
    // on --force that the command line adds.
    EXPECT_EQ(refused.errors,
              "Aucun des 6 élèves du projet ne figure dans « 3eB.xlsx », qui compte 2 lignes "
              "d'élèves : est-ce le tableau d'une autre classe, ou le bon projet est-il ouvert ? "
              "Ajoutez --force pour le lire quand même.\n");
    EXPECT_FALSE(fs::exists(folder / "notes.csv"));
    const auto forced = run("3eB.xlsx", {"--force"});
    ASSERT_EQ(forced.status, 0) << forced.errors;
    // None of the workbook's students is listed, so all six lines are there with empty marks.
    EXPECT_EQ(test::read_file(folder / "notes.csv"),
              csv_of({"DUPONT;Jean;", "MARTIN;Jérôme;", "LE GALL;Anne;", "NOUVEL;Élise;",
                      "PETIT;Hugo;", "WEBER;Tom;"}));
}

TEST(ResultsList, ACopiedRowIsCountedNowhere) {
    TempDir folder;
    const Project project = class_of_six();
    std::vector<Row> rows;
    for (const Student& s : project.students)
        rows.push_back(row_of(s.last_name(), s.first_name()));
    // An exact copy this time, with the same rates. Even so neither row is kept: seven rows are
    // written and five students remain.
    rows.push_back(rows.front());
    test::write_book(folder / "b.xlsx", book_of(project, rows));
    const ClassResults results = read_results(project, folder / "b.xlsx");
    EXPECT_EQ(results.students.size(), 5u);
    // DUPONT keeps his place in the list, but with no result attached, which is what leaves his
    // line empty in the marks.
    EXPECT_FALSE(results.listed[0].result);
    EXPECT_EQ(class_report(results).marked, 5);
    EXPECT_EQ(marks_status(results),
              "5 notes copiées dans l'ordre de la liste du projet · 1 élève sans note");
}

TEST(ResultsList, AnotherClassesWorkbookIsRefusedUnlessAccepted) {
    TempDir folder;
    const Project project = class_of_six();
    // Only « MARTIN Jérôme » belongs to the project: one of six, below the half that is accepted
    // without question.
    const std::vector<Row> other = {row_of("ABADIE", "Léa"), row_of("BLANC", "Max"),
                                    row_of("MARTIN", "Jérôme"), row_of("ROUX", "Ana"),
                                    row_of("SIMON", "Eva")};
    test::write_book(folder / "3eB.xlsx", book_of(project, other));
    try {
        read_results(project, folder / "3eB.xlsx");
        // Reached only if nothing was thrown; without it, a reader that accepted the workbook
        // would pass unnoticed.
        ADD_FAILURE() << "another class's workbook was read";
    } catch (const OtherClassError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Un seul des 6 élèves du projet figure dans « 3eB.xlsx », qui compte 5 lignes "
                  "d'élèves : est-ce le tableau d'une autre classe, ou le bon projet est-il "
                  "ouvert ?");
        // The counts are carried as numbers too, so a caller need not take them out of the
        // message.
        EXPECT_EQ(e.found, 1);
        EXPECT_EQ(e.listed, 6);
    }
    // The third argument accepts the workbook all the same. The one student in common gets his
    // mark and the other five stay empty.
    const ClassResults accepted = read_results(project, folder / "3eB.xlsx", true);
    EXPECT_EQ(marks_csv(accepted), csv_of({"DUPONT;Jean;", "MARTIN;Jérôme;3", "LE GALL;Anne;",
                                           "NOUVEL;Élise;", "PETIT;Hugo;", "WEBER;Tom;"}));
    EXPECT_EQ(marks_status(accepted),
              "1 note copiée dans l'ordre de la liste du projet · 5 élèves sans note");

    // Half the class is enough: a class split in two workbooks.
    test::write_book(folder / "half.xlsx",
                     book_of(project, {row_of("DUPONT", "Jean"), row_of("MARTIN", "Jérôme"),
                                       row_of("PETIT", "Hugo")}));
    // Three of six is exactly half, the lowest share shown here to pass without being forced.
    EXPECT_EQ(read_results(project, folder / "half.xlsx").students.size(), 3u);
}

TEST(ResultsList, AnAnonymousClassKeepsItsRows) {
    TempDir folder;
    Project project = test::small_results_project();
    // The sample project has named students; changing the mode is what turns off the matching with
    // a list.
    project.student_mode = MODE_ANONYMOUS;
    project.anonymous_count = 3;
    test::write_book(folder / "b.xlsx",
                     book_of(project, {row_of("NOM_2", "Prénom_2"), row_of("Lucas", ""),
                                       row_of("NOM_2", "Prénom_2")}));
    const ClassResults results = read_results(project, folder / "b.xlsx");
    EXPECT_FALSE(results.follows_list);
    // Rows are neither matched nor checked for duplicates: the two « NOM_2 » rows both count, and
    // each of the three gets 0.5 + 0.75 + 1 = 2.25, in the order of the rows.
    EXPECT_EQ(marks_column(results), "2,25\n2,25\n2,25\n");
    EXPECT_EQ(marks_status(results), "3 notes copiées dans l'ordre des lignes du tableau");
}

// Replaces `from` by `to` in one part of an xlsx archive, for values no spreadsheet program
// would write.
void patch_part(const fs::path& book, const std::string& part, const std::string& from,
                const std::string& to) {
    // The ASSERT macros return from the function they stand in, so it has to return void, and a
    // failure here ends this function but not the test that called it.
    int error = 0;
    zip_t* zip = zip_open(book.c_str(), 0, &error);
    ASSERT_NE(zip, nullptr);
    zip_stat_t stat;
    // The size is that of the uncompressed part, so one read fills the whole string.
    ASSERT_EQ(zip_stat(zip, part.c_str(), 0, &stat), 0);
    std::string text(stat.size, '\0');
    zip_file_t* file = zip_fopen(zip, part.c_str(), 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(zip_fread(file, text.data(), text.size()), static_cast<zip_int64_t>(text.size()));
    zip_fclose(file);
    // Only the first occurrence is replaced, so the text looked for should be unique in the part.
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    // The final 0 tells libzip not to free the buffer. It reads from the string only when the
    // archive is closed, so the string must not change or go away before that.
    zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(zip, part.c_str(), source, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(zip), 0);  // writes while `text` still lives
}

// Returns the refusal's text, or "(read)" when the workbook was accepted, so that a comparison
// that fails shows which of the two happened.
std::string refusal(const Project& project, const fs::path& path) {
    try {
        read_results(project, path);
    } catch (const Error& e) {
        return e.what();
    }
    return "(read)";
}

// A valid rate with digits found nowhere else in the sheet. The test searches the XML for the same
// digits as text, so the two have to be changed together.
constexpr double SENTINEL = 0.123456789;
const char* SHEET = "xl/worksheets/sheet1.xml";

TEST(ResultsRefusals, ValuesThatAreNotRatesNorPoints) {
    TempDir folder;
    const Project project = test::small_results_project();
    struct Case {
        // Identifies the case when a check fails; it takes no part in the test.
        const char* what;
        std::string cell;
        std::string stored;  // what the file holds in place of the sentinel; empty: none
        BookCell typed;      // what is typed in the cell otherwise
        std::vector<std::string> expected;
    };
    // 40,960 characters, more than the 32,767 an xlsx cell may hold. The workbook is therefore
    // written with a short marker, which is then replaced inside the archive.
    const std::string big_text(40 * 1024, 'x');
    // Cells of row 4 hold the points of a question and those of row 7 a student's rate; each kind
    // must be refused in its own words. 1e999 is well-formed but too large for a double, so it
    // stands for infinity written as an ordinary number.
    const Case cases[] = {
        {"NaN rate", "C7", "<v>NaN</v>", SENTINEL, {"La cellule C7 ", "contient « NaN »"}},
        {"infinite rate", "D7", "<v>INF</v>", SENTINEL, {"La cellule D7 ", "« INF »"}},
        {"minus infinity", "D7", "<v>-inf</v>", SENTINEL, {"La cellule D7 ", "« -inf »"}},
        {"NaN point value", "F4", "<v>nan</v>", SENTINEL, {"La cellule F4 ", "barème de « 1.a »"}},
        {"infinite point value", "C4", "<v>1e999</v>", SENTINEL, {"La cellule C4 ", "barème"}},
        {"101 %", "D7", "", 1.01, {"La cellule D7 ", "contient 1,01 :"}},
        {"a 40 KB text",
         "C7",
         "TEXT_SENTINEL",
         std::string("TEXT_SENTINEL"),
         {"La cellule C7 ", "« xxxxxxxxxx", "x… »"}},
    };
    for (const Case& c : cases) {
        // Starts afresh for each case, so the message can only come from the cell under test.
        BookCells cells = test::small_results_class(project);
        cells[c.cell] = c.typed;
        const fs::path path = folder / "b.xlsx";
        test::write_book(path, cells);
        // Text lives in the shared strings part and numbers in the sheet itself, hence the two
        // places to patch. A case with nothing stored, such as 101 %, is tested as written.
        if (c.stored == "TEXT_SENTINEL")
            patch_part(path, "xl/sharedStrings.xml", c.stored, big_text);
        else if (!c.stored.empty())
            patch_part(path, SHEET, "<v>0.123456789</v>", c.stored);
        const std::string message = refusal(project, path);
        // The offending text is quoted only in part: a message holding all 40 KB could not be
        // shown to the teacher.
        EXPECT_LT(message.size(), 600u) << c.what;
        for (const std::string& part : c.expected)
            EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
    }
}

TEST(ResultsRefusals, AHugeNameIsCutAndNamed) {
    TempDir folder;
    const Project project = test::small_results_project();
    BookCells cells = test::small_results_class(project);
    cells["A9"] = std::string("ÉNORME");
    cells["B9"] = std::string("NAME_SENTINEL");
    cells["C9"] = 1.0;
    cells["F9"] = 1.0;
    // The new student takes row 9, just after the four of the sample class, so the averages label
    // has to stand in row 10.
    cells["A10"] = std::string("MOYENNES");
    test::write_book(folder / "b.xlsx", cells);
    // Twenty million characters compress to very little in the archive, so a small file can hold
    // them; the reader must cut the name, not refuse the workbook.
    patch_part(folder / "b.xlsx", "xl/sharedStrings.xml", "NAME_SENTINEL",
               std::string(20 * 1024 * 1024, 'n'));
    const ClassResults results = read_results(project, folder / "b.xlsx");
    // Five students are read: an overlong name costs the student neither the row nor the marks.
    ASSERT_EQ(results.students.size(), 5u);
    EXPECT_EQ(results.students[4].first_name, std::string(MAX_NAME_CHARACTERS, 'n'));
    const std::vector<std::string> notes = messages_of(results);
    ASSERT_EQ(notes.size(), 3u);  // cut, not in the list, PETIT partly marked
    EXPECT_EQ(notes[0],
              "La cellule B9 dépasse 200 caractères : seuls ses 200 premiers sont "
              "gardés comme nom.");
    // The notes that quote the name must use the shortened one.
    for (const std::string& note : notes)
        EXPECT_LT(note.size(), 400u) << note.substr(0, 400);
}

// The teacher's ways of adding a student: a row inserted just above the averages counts, a row
// typed below them is named, never dropped silently.
TEST(ResultsRows, InsertedAboveTheAveragesOrTypedBelowThem) {
    TempDir folder;
    Project project = class_of_six();
    std::vector<Row> rows;
    for (const Student& s : project.students)
        rows.push_back(row_of(s.last_name(), s.first_name()));
    // Added to the project after the first six rows are built, so that both are on the list while
    // their rows are placed by hand: TARDIF above the averages, DERNIER below them.
    project.students.push_back({"TARDIF", "Léo"});
    project.students.push_back({"DERNIER", "Noé"});
    rows.push_back(row_of("TARDIF", "Léo"));  // row 11, the averages moved down to row 12
    BookCells cells = book_of(project, rows);
    // Written after book_of, which clears names down to row 13 for a class of eight. Row 14 lies
    // below the averages in row 12.
    cells["A14"] = std::string("DERNIER");
    cells["B14"] = std::string("Noé");
    cells["C14"] = 1.0;
    cells["A16"] = std::string("Moyenne de la classe");  // no rate: a label, not a student
    test::write_book(folder / "b.xlsx", cells);
    const ClassResults results = read_results(project, folder / "b.xlsx");
    // The six students and TARDIF; DERNIER is not among them.
    EXPECT_EQ(results.students.size(), 7u);
    // Eight lines for the eight students on the list. The last is empty because the row of DERNIER
    // is not read, and he is reported both for his row and as missing from the workbook.
    EXPECT_EQ(marks_column(results), "4,5\n3\n2,5\n2,5\n1\n0,75\n2,25\n\n");
    EXPECT_EQ(messages_of(results),
              (std::vector<std::string>{
                  "La ligne 14 (« DERNIER Noé ») est sous la ligne « MOYENNES » : elle n'est pas "
                  "lue. Insérez une ligne au-dessus de « MOYENNES », déplacez-y cet élève, puis "
                  "ouvrez de nouveau le classeur.",
                  "« DERNIER Noé » est dans la liste du projet mais pas dans le classeur : sa "
                  "note reste vide."}));
}

TEST(ResultsRefusals, UpToTenBadCellsAreListed) {
    TempDir folder;
    const Project project = test::small_results_project();
    BookCells cells = test::small_results_class(project);
    cells["D5"] = 1.2;
    cells["F6"] = std::string("absent ?");
    // A row without a name is an error only if it holds rates, hence the value put in F7 below.
    cells.erase("A7");
    cells.erase("B7");
    cells["F7"] = 0.5;
    test::write_book(folder / "b.xlsx", cells);
    EXPECT_EQ(refusal(project, folder / "b.xlsx"),
              "« b.xlsx » a 3 cellules à corriger :\n"
              "- D5 contient 1,2\n"
              "- F6 contient « absent ? »\n"
              "- la ligne 7 a des taux mais pas de nom d'élève (colonnes A et B)\n"
              "Un taux de réussite va de 0 à 1 (0 % à 100 %) ; écrivez « ABS » pour un élève "
              "absent, ou laissez la cellule vide. Corrigez ces cellules, puis ouvrez de nouveau "
              "le classeur.");

    // Four rows by three columns give 12 bad rates; column E is skipped because it holds the
    // exercise's total. Row 7 still has no name, yet the expected count is 12 and not 13.
    for (int r = 5; r <= 8; ++r)
        for (const char* column : {"C", "D", "F"})
            cells[column + std::to_string(r)] = 2.0;
    test::write_book(folder / "b.xlsx", cells);
    const std::string many = refusal(project, folder / "b.xlsx");
    EXPECT_EQ(many.substr(0, many.find('\n')),
              "« b.xlsx » a 12 cellules à corriger ; voici les 10 premières :");
    // One line break after the heading and one after each of the ten cells listed make 11; the
    // closing advice ends without one.
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 11);
}

// A grid whose sheet was renamed, saved with its statistics sheet active.
TEST(ResultsRows, TheGridIsFoundInWhicheverSheetHoldsIt) {
    TempDir folder;
    const Project project = test::small_results_project();
    const fs::path path = folder / "renomme.xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* notes = workbook_add_worksheet(book, "Notes 3e B");
    lxw_worksheet* statistics = workbook_add_worksheet(book, "Statistiques");
    // Rows and columns count from 0 here, so this is A2, one of the two cells that identify the
    // grid. The sheet has text there, but not the heading.
    worksheet_write_string(statistics, 1, 0, "Réussite par question", nullptr);
    // Makes the statistics sheet the active one, so a reader that took the active sheet would miss
    // the grid.
    worksheet_activate(statistics);
    for (const auto& [reference, value] : test::small_results_class(project)) {
        // Turns a reference such as "C5" into the row 4 and column 2 that libxlsxwriter expects.
        const lxw_row_t row = lxw_name_to_row(reference.c_str());
        const lxw_col_t col = lxw_name_to_col(reference.c_str());
        if (const double* number = std::get_if<double>(&value))
            worksheet_write_number(notes, row, col, *number, nullptr);
        else
            worksheet_write_string(notes, row, col, std::get<std::string>(value).c_str(), nullptr);
    }
    // The file is written only at this point, and the workbook with its sheets is freed, so their
    // pointers are not to be used afterwards.
    workbook_close(book);
    EXPECT_EQ(read_results(project, path).students[0].total, 2.75);

    // Without the grid anywhere, the refusal speaks of the sheet that should have held it.
    test::write_book(folder / "autre.xlsx", {{"A2", std::string("Élève")}}, "Feuille1");
    EXPECT_NE(refusal(project, folder / "autre.xlsx").find("les cellules A2 et B2"),
              std::string::npos);
}

TEST(Results, AQuestionsPointsRoundHalfUpOnTheDecimalValue) {
    struct Case {
        double rate, points, expected;
    };
    // 0.3 × 0.75 is 0.225 on paper and must give 0.23, but doubles cannot hold 0.3 exactly, and
    // rounding the raw product could fall on the wrong side. 0.125 is exact in binary and must go
    // up to 0.13, which rules out rounding half to even. 0.333 checks that anything under a half
    // still goes down.
    const Case cases[] = {
        {0.3, 0.75, 0.23}, {0.95, 1.5, 1.43}, {0.1, 0.35, 0.04}, {1, 1000, 1000},
        {0.125, 1, 0.13},  {0, 2, 0},         {0.333, 1, 0.33},
    };
    // Compared exactly, so the function has to return the very double that the literal 0.23
    // denotes, not one close to it.
    for (const Case& c : cases)
        EXPECT_EQ(question_points(c.rate, c.points), c.expected) << c.rate << " × " << c.points;
    // The same value as the teacher sees it, with a decimal comma and no stray digits.
    EXPECT_EQ(decimal_comma(question_points(0.3, 0.75)), "0,23");
}

}  // namespace
}  // namespace notagrille
