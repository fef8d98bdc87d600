/*
 * Checks the Excel workbook made from a project, from the file on disk to the marks its formulas
 * give. The first tests cover the file name, the refusals and the failures, where a former file
 * must survive and no temporary file may stay behind. The next ones read the workbook back through
 * a Python script and compare values, formulas, styles and rules with expected ones. The last ones
 * type rates into an exported grid and let Gnumeric and LibreOffice calculate it, so the formulas
 * are checked against hand-worked results. Tests that need an outside program are skipped where it
 * is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/grid/excel_export.h"
#include "core/model/models.h"
#include "core/platform/system_error.h"
#include "core/storage/storage.h"
#include "libreoffice_util.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::DEBIAN_PYTHON;
using test::run_command;
using test::TempDir;

const std::string INSPECT = std::string(NOTAGRILLE_TEST_DATA) + "/../core/xlsx_inspect.py";

// Starting Python is slow, so the answer is worked out at the first call and kept for the rest of
// the run.
bool have_openpyxl() {
    static const bool present = run_command({DEBIAN_PYTHON, "-c", "import openpyxl"}).status == 0;
    return present;
}

// The workbook as openpyxl reads it (see xlsx_inspect.py).
json inspect(const fs::path& book) {
    // The script's "dump" command prints the workbook as JSON. A failed run is reported with its
    // error output first; parsing then throws if what was printed is not JSON, which ends the
    // test.
    const test::CommandResult result = run_command({DEBIAN_PYTHON, INSPECT, "dump", book});
    EXPECT_EQ(result.status, 0) << result.errors;
    return json::parse(result.output);
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and the test would go on.
#define REQUIRE_OPENPYXL() \
    if (!have_openpyxl())  \
    GTEST_SKIP() << "python3-openpyxl is not installed"

// ---- text operations ------------------------------------------------------------------------

TEST(SafeFilename, MakesAnXlsxNameFromTheTitle) {
    // Each forbidden or control character and each space becomes one underscore, with no merging:
    // " : " gives three. Spaces and full stops at the ends are trimmed before that, so they leave
    // no underscore. When nothing is left of the title, a fixed name is used.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Tableau de correction", "Tableau_de_correction.xlsx"},
        {"Devoir n°3 : fractions", "Devoir_n°3___fractions.xlsx"},
        {"Contrôle 1/2", "Contrôle_1_2.xlsx"},
        {" . Bilan .", "Bilan.xlsx"},
        {"Test.", "Test.xlsx"},
        {" .. . ", "tableau_correction.xlsx"},
        {"", "tableau_correction.xlsx"},
        {"a\tb", "a_b.xlsx"},
        {"<>:\"/\\|?*", "_________.xlsx"},
        {"\x01Nom\x1f", "_Nom_.xlsx"},
        {"\tTitre", "_Titre.xlsx"},  // only spaces and full stops are trimmed
        {"Été", "Été.xlsx"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(safe_filename(title), expected) << "title: " << title;
}

// ---- refusal and file handling --------------------------------------------------------------

TEST(ExportProject, RefusesAnInvalidProjectBeforeCreatingAnything) {
    TempDir dir;
    // This folder does not exist yet. Since the project is checked before the folder is made, it
    // must still be missing after the refusal.
    const fs::path folder = dir / "nouveau";
    Project one_error = Project::default_project();
    // A title of spaces counts as empty.
    one_error.title = "  ";
    try {
        export_project(one_error, folder / "grille.xlsx");
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Export impossible :\n- Le titre du devoir est vide.");
    }
    EXPECT_FALSE(fs::exists(folder));

    // Twelve nameless students: 12 name messages and 11 duplicates, only ten are listed.
    Project many = Project::default_project();
    many.student_mode = MODE_NAMED;
    for (int i = 0; i < 12; ++i)
        many.students.emplace_back("", "");
    const std::vector<std::string> errors = many.errors();
    // Guards the test itself: with ten errors or fewer, the cut after the tenth line would not be
    // exercised.
    ASSERT_GT(errors.size(), 10u);
    std::string expected = "Export impossible :";
    // The message takes the first ten errors in the model's order and adds no line about the
    // remaining ones.
    for (std::size_t i = 0; i < 10; ++i)
        expected += "\n- " + errors[i];
    const fs::path existing = dir / "existant.xlsx";
    test::write_file(existing, "ancien contenu");
    try {
        export_project(many, existing);
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(test::read_file(existing), "ancien contenu");
    // The workbook is written under the final name plus ".tmp", so this is the file that a late
    // refusal would leave behind.
    EXPECT_FALSE(fs::exists(dir / "existant.xlsx.tmp"));
}

TEST(ExportProject, CreatesMissingFoldersAndReplacesAnExistingFile) {
    TempDir dir;
    const fs::path destination = dir / "a" / "b" / "grille.xlsx";
    export_project(Project::default_project(), destination);
    ASSERT_TRUE(fs::is_regular_file(destination));
    // An xlsx file is a zip archive, and those begin with the letters PK.
    EXPECT_EQ(test::read_file(destination).substr(0, 2), "PK");

    test::write_file(destination, "ancien contenu");
    // A temporary file left by an interrupted export must neither block the next one nor survive
    // it.
    test::write_file(dir / "a" / "b" / "grille.xlsx.tmp", "reste d'un export interrompu");
    export_project(Project::default_project(), destination);
    EXPECT_EQ(test::read_file(destination).substr(0, 2), "PK");
    EXPECT_EQ(fs::directory_iterator(dir / "a" / "b")->path().filename(), "grille.xlsx");
    // With exactly one entry in the folder, the name checked just above is that of the workbook
    // and no other file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a" / "b"), fs::directory_iterator()), 1);
}

TEST(ExportProject, FolderInPlaceOfTheDestinationFailsWithTheSystemMessage) {
    TempDir dir;
    const fs::path destination = dir / "grille.xlsx";
    // A directory can't be replaced by a file. The file inside it shows that the failed export has
    // not emptied or removed it either.
    fs::create_directory(destination);
    test::write_file(destination / "copie.txt", "travail");
    try {
        export_project(Project::default_project(), destination);
        FAIL() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  system_error_message(EISDIR, destination, FileAction::write));
    }
    EXPECT_EQ(test::read_file(destination / "copie.txt"), "travail");
    EXPECT_FALSE(fs::exists(dir / "grille.xlsx.tmp"));
}

// A text beyond a cell's 32,767 characters is refused by libxlsxwriter: the teacher is told in
// French which text it is and what the limit is.
TEST(ExportProject, TooLongTextIsNamedInFrenchAndKeepsTheFormerFile) {
    // One character more than a cell can hold.
    const std::string too_long(32768, 'x');
    // The change is a plain function pointer, which a lambda can convert to only if it captures
    // nothing. That is why the long text is passed as a parameter.
    struct Case {
        void (*lengthen)(Project&, const std::string&);
        const char* message;
    };
    const std::string rest =
        " dépasse 32 767 caractères, la limite d'une cellule de classeur : raccourcissez-le.";
    const Case cases[] = {
        {[](Project& p, const std::string& t) { p.title = t; }, "Le titre du devoir"},
        {[](Project& p, const std::string& t) { p.exercises[1].name = t; }, "Exercice 2 : le nom"},
        {[](Project& p, const std::string& t) { p.exercises[3].questions[2].label = t; },
         "Exercice 4, question 3 : le libellé"},
        {[](Project& p, const std::string& t) { p.students[1] = Student(t, "Léa"); },
         "Élève 2 : le nom"},
        {[](Project& p, const std::string& t) { p.students[0] = Student("Martin", t); },
         "Élève 1 : le prénom"},
        // 32,767 characters and the apostrophe that neutralises a leading "=".
        {[](Project& p, const std::string& t) { p.title = "=" + t.substr(1); },
         "Le titre du devoir"},
    };
    TempDir dir;
    const fs::path destination = dir / "grille.xlsx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The former file and the project are made anew for each case, so that one case's long
        // text or damage can't reach the next.
        test::write_file(destination, "ancien contenu");
        Project project = Project::default_project();
        project.student_mode = MODE_NAMED;
        // Two students are needed because the cases change both the first and the second.
        project.students = {Student("Martin", "Zoé"), Student("Durand", "Léa")};
        c.lengthen(project, too_long);
        try {
            export_project(project, destination);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            // Validation refuses it before the workbook is begun.
            EXPECT_EQ(e.what(), "Export impossible :\n- " + std::string(c.message) + rest);
        }
        EXPECT_EQ(test::read_file(destination), "ancien contenu");
        EXPECT_FALSE(fs::exists(dir / "grille.xlsx.tmp"));
    }
    // The limit itself is accepted.
    Project longest = Project::default_project();
    // Without its first character the text is exactly 32,767 long.
    longest.title = too_long.substr(1);
    export_project(longest, destination);
    EXPECT_EQ(test::read_file(destination).substr(0, 2), "PK");
}

// libxlsxwriter's own failure texts are in English: the teacher gets a French message instead.
// Failing the library's writes of the workbook, one at a time, as a full disk would.
TEST(ExportProject, LibraryFailuresReachTheTeacherInFrench) {
    TempDir dir;
    const fs::path source = dir / "devoir.ng.json";
    save_project(Project::default_project(), source);
    const fs::path destination = dir / "grille.xlsx";
    // Runs the command-line program with a preloaded library that logs the fwrite and fclose calls
    // and makes call number fail_at fail; 0 lets them all succeed. AddressSanitizer refuses to
    // start when another library is loaded before its own, so that check is turned off. The
    // variables go through env because they must reach this one program and not the test.
    const auto run = [&](long fail_at) {
        return run_command({"/usr/bin/env", "LD_PRELOAD=" NOTAGRILLE_FAULT_LIBRARY,
                            "ASAN_OPTIONS=verify_asan_link_order=0", "NG_FAULT_OPS=fwrite,fclose",
                            "NG_FAULT_LOG=" + (dir / "calls.log").string(),
                            "NG_FAULT_FAIL_AT=" + std::to_string(fail_at), NOTAGRILLE_CLI, "export",
                            source.string(), destination.string()});
    };
    // A run without a failure comes first: its log has one line per call and so gives the number
    // of calls that can be made to fail.
    ASSERT_EQ(run(0).status, 0);
    const std::string calls = test::read_file(dir / "calls.log");
    const long count = std::count(calls.begin(), calls.end(), '\n');
    // With more than ten calls, the first, the middle and the last two are four different places
    // in the writing.
    ASSERT_GT(count, 10);
    // The library's own English diagnostics stay off the terminal: the teacher reads one message.
    const std::string full_disk =
        system_error_message(ENOSPC, destination, FileAction::write) + "\n";
    // The last calls matter as much as the first: a full disk may show only when the buffered end
    // of the file is written or closed.
    for (const long fail_at : {1L, count / 2, count - 1, count}) {
        SCOPED_TRACE("failing write " + std::to_string(fail_at) + " of " + std::to_string(count));
        // Each run starts with no log from the one before.
        fs::remove(dir / "calls.log");
        const test::CommandResult result = run(fail_at);
        EXPECT_EQ(result.status, 1);
        // The whole error output is compared, so one extra line from the library would fail the
        // test.
        EXPECT_EQ(result.errors, full_disk);
    }
}

TEST(ExportProject, FileInPlaceOfTheFolderFailsWithTheSystemMessage) {
    TempDir dir;
    test::write_file(dir / "dossier", "un fichier");
    try {
        // The parent "dossier" is a file, so the folder can't be made. The message must name the
        // full path that was asked for, not the parent.
        export_project(Project::default_project(), dir / "dossier" / "grille.xlsx");
        FAIL() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            system_error_message(ENOTDIR, dir / "dossier" / "grille.xlsx", FileAction::write));
    }
    EXPECT_EQ(test::read_file(dir / "dossier"), "un fichier");
}

// ---- the default project, read back with openpyxl ---------------------------------------

// Style summaries as xlsx_inspect.py prints them.
std::string argb(const std::string& rgb) {
    return "FF" + rgb;
}

// The format comes last and has a default, so the tables below can leave it out for cells without
// a number format.
struct StyleParts {
    std::string fill;   // palette colour, or "" for no fill
    std::string font;   // "white", "dark", "title" or "" for the default font
    std::string align;  // "centred", "left" or ""
    bool grid;          // thin borders of the palette's border colour
    std::string format = "General";
};

// Builds the same one-line summary that the script prints for a cell, so that a style is compared
// as one string and a failure shows both in full. A blue header, for instance, begins with
// "fill=solid:FF176B9B font=Calibri,11.0,b,".
std::string style_text(const ExportPalette& p, const StyleParts& s) {
    // An empty font name means the workbook's default: Calibri 11, not bold, in a theme colour
    // instead of a fixed one.
    std::string font = "Calibri,11.0,-,theme:1";
    if (s.font == "white")
        font = "Calibri,11.0,b," + argb(p.white);
    else if (s.font == "dark")
        font = "Calibri,11.0,b," + argb(p.black);
    else if (s.font == "title")
        font = "Aptos Display,18.0,b," + argb(p.black);
    std::string align = "None,None,-";
    if (s.align == "centred")
        align = "center,center,wrap";
    else if (s.align == "left")
        align = "left,center,-";
    // The four sides of a cell have the same line, so one text is repeated four times.
    const std::string side = "thin:" + argb(p.border);
    const std::string border = s.grid ? side + ";" + side + ";" + side + ";" + side : "-;-;-;-";
    return "fill=" + (s.fill.empty() ? "none" : "solid:" + argb(s.fill)) + " font=" + font +
           " align=" + align + " border=" + border + " fmt=" + s.format;
}

// The default project is exported and read once for all the tests of this group, since each
// reading starts Python. The tests share the parsed workbook and must leave it as they find it.
class DefaultWorkbook : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Without openpyxl the pointers stay null. That does no harm because SetUp then skips each
        // test before its body could use them.
        if (!have_openpyxl())
            return;
        dir_ = new TempDir;
        export_project(Project::default_project(), *dir_ / "grille.xlsx");
        book_ = new json(inspect(*dir_ / "grille.xlsx"));
    }
    static void TearDownTestSuite() {
        delete book_;
        delete dir_;
        book_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override { REQUIRE_OPENPYXL(); }

    // The workbook is not const here, and in that case operator[] adds an empty member when the
    // key is missing. Ask contains() first for a cell that may be absent, or the next test will
    // find it there.
    static const json& cell(const std::string& ref) { return (*book_)["cells"][ref]; }

    static TempDir* dir_;
    static json* book_;
};
TempDir* DefaultWorkbook::dir_ = nullptr;
json* DefaultWorkbook::book_ = nullptr;

TEST_F(DefaultWorkbook, GridValuesFormulasAndStoredResults) {
    const json& book = *book_;
    EXPECT_EQ(book["sheets"], json::array({"Correction"}));
    // Four header rows, 35 students and the averages make 40 rows. Two name columns, four
    // exercises of four questions and a total, and the copy's total make 23 columns, A to W.
    EXPECT_EQ(book["max_row"], 40);
    EXPECT_EQ(book["max_column"], 23);
    // Formulas are stored with a result because some readers show that result without calculating.
    // Both are checked: "v" holds the formula or the content and "r" the stored result.
    struct Expected {
        const char* ref;
        json value;
        json stored;  // the result a reader shows without recalculating; null for none
    };
    // COUNTA counts filled cells and COUNT numbers, so a higher COUNTA means that a text stands in
    // the row. The inner ROUND to nine decimals clears binary noise before the rounding to a
    // quarter. In the averages, C$4:C40 has 37 rows: item 2 is row 5 and item 36 is row 39, the
    // first and last student.
    const std::vector<Expected> cells = {
        {"A1", "Tableau de correction", "Tableau de correction"},
        {"A2", "NOM", "NOM"},
        {"B2", "Prénom", "Prénom"},
        {"C2", "EXERCICE 1", "EXERCICE 1"},
        {"R2", "EXERCICE 4", "EXERCICE 4"},
        {"W2", "COPIE", "COPIE"},
        {"A3", "QUESTIONS", "QUESTIONS"},
        {"C3", "Q1", "Q1"},
        {"U3", "Q4", "Q4"},
        {"G3", "TOTAL", "TOTAL"},
        {"W3", "TOTAL", "TOTAL"},
        {"A4", "BARÈME", "BARÈME"},
        {"C4", 0.5, 0.5},
        {"G4", "=SUM(C4:F4)", 2},
        {"V4", "=SUM(R4:U4)", 2},
        {"W4", "=G4+L4+Q4+V4", 8},
        {"A5", "NOM_1", "NOM_1"},
        {"B5", "Prénom_1", "Prénom_1"},
        {"A39", "NOM_35", "NOM_35"},
        // « ABS » anywhere in the row makes the first total « ABS »; the others ask it.
        {"G5",
         "=IF(COUNTA(C5:F5,H5:K5,M5:P5,R5:U5)>COUNT(C5:F5,H5:K5,M5:P5,R5:U5),\"ABS\",ROUND(ROUND("
         "SUMPRODUCT(C5:F5,$C$4:$F$4),"
         "9)*4,0)/4)",
         0},
        {"L5", "=IF(G5=\"ABS\",\"ABS\",ROUND(ROUND(SUMPRODUCT(H5:K5,$H$4:$K$4),9)*4,0)/4)", 0},
        {"W5", "=IF(G5=\"ABS\",\"ABS\",G5+L5+Q5+V5)", 0},
        {"W39", "=IF(G39=\"ABS\",\"ABS\",G39+L39+Q39+V39)", 0},
        {"A40", "MOYENNES", "MOYENNES"},
        // From the point values' row to MOYENNES, so that inserted rows count.
        // Leaving out the absent rows, where a rate may stand beside « ABS ».
        {"C40",
         "=AVERAGEIFS(INDEX(C$4:C40,2):INDEX(C$4:C40,ROWS(C$4:C40)-1),INDEX(W$4:W40,2):"
         "INDEX(W$4:W40,ROWS(W$4:W40)-1),\"<>ABS\")",
         nullptr},  // #DIV/0!, which cannot be stored
        {"G40",
         "=IF(COUNT(INDEX(G$4:G40,2):INDEX(G$4:G40,ROWS(G$4:G40)-1))=0,\"\",AVERAGE(INDEX(G$4:G40,"
         "2):INDEX(G$4:G40,ROWS(G$4:G40)-1)))",
         0},
        {"W40",
         "=IF(COUNT(INDEX(W$4:W40,2):INDEX(W$4:W40,ROWS(W$4:W40)-1))=0,\"\",AVERAGE(INDEX(W$4:W40,"
         "2):INDEX(W$4:W40,ROWS(W$4:W40)-1)))",
         0},
    };
    for (const Expected& e : cells) {
        SCOPED_TRACE(e.ref);
        ASSERT_TRUE(book["cells"].contains(e.ref));
        EXPECT_EQ(cell(e.ref)["v"], e.value);
        EXPECT_EQ(cell(e.ref)["r"], e.stored);
    }
    EXPECT_EQ(cell("C4")["t"], "n");  // a number, not a text

    // Every other cell of the used area holds no value: rate cells are empty, and so are the
    // other cells of the merges.
    int with_value = 0;
    for (const auto& [ref, c] : book["cells"].items())
        with_value += c["v"].is_null() ? 0 : 1;
    // The title, then seven headings in row 2, 22 cells each in rows 3 and 4 (a label over two
    // columns and C to W), seven per student (two names, four totals, the copy's total) and 22 in
    // the averages.
    EXPECT_EQ(with_value, 1 + 7 + 22 + 22 + 35 * 7 + 22);
    // The contains() test has to come first: it keeps cell() from adding the missing cell to the
    // shared workbook.
    for (const char* empty : {"C5", "F39", "B3", "B4", "B40", "D2", "G2", "B1", "W1"})
        EXPECT_TRUE(!book["cells"].contains(empty) || cell(empty)["v"].is_null()) << empty;

    // The merges are compared in the order in which the file lists them, with the title's last.
    EXPECT_EQ(book["merges"], json::array({"A3:B3", "A4:B4", "C2:G2", "H2:L2", "M2:Q2", "R2:V2",
                                           "A40:B40", "A1:W1"}));
}

TEST_F(DefaultWorkbook, EachClassOfCellHasItsStyle) {
    const ExportPalette& p = get_palette("bleu");
    // The expected styles come from the same palette as the export. One colour written out here
    // shows that "bleu" is really the palette meant.
    ASSERT_EQ(p.header, "176B9B");
    const StyleParts header{p.header, "white", "centred", true};
    const StyleParts rubric{p.rubric, "white", "centred", true};
    const StyleParts total{p.exercise_total, "dark", "centred", true};
    const StyleParts grand{p.grand_total, "white", "centred", true};
    // Student rows alternate from white in row 5 to the stripe in row 6, so odd rows are white and
    // even ones striped. Totals keep their own colour in both. B40 is the hidden half of the
    // merged averages label and has just the fill and the borders.
    const std::vector<std::pair<std::string, StyleParts>> styles = {
        {"A1", {p.white, "title", "centred", false}},
        {"A2", header},
        {"B2", header},
        {"A3", header},
        {"B3", header},
        {"A4", rubric},
        {"B4", rubric},
        {"C2", header},
        {"M2", header},
        {"C3", header},
        {"U3", header},
        {"C4", {p.rubric, "white", "centred", true, "0.00"}},
        {"G3", total},
        {"G4", {p.exercise_total, "dark", "centred", true, "0.00"}},
        {"W2", grand},
        {"W3", grand},
        {"W4", {p.grand_total, "white", "centred", true, "0.00"}},
        {"A5", {p.white, "", "left", true}},
        {"B5", {p.white, "", "left", true}},
        {"A6", {p.stripe, "", "left", true}},
        {"B39", {p.white, "", "left", true}},
        {"C5", {p.white, "", "centred", true, "0%"}},
        {"C6", {p.stripe, "", "centred", true, "0%"}},
        {"U38", {p.stripe, "", "centred", true, "0%"}},
        {"G5", {p.exercise_total, "dark", "centred", true, "0.00"}},
        {"G6", {p.exercise_total, "dark", "centred", true, "0.00"}},
        {"W6", {p.grand_total, "white", "centred", true, "0.00"}},
        {"A40", {p.stripe, "dark", "centred", true}},
        {"B40", {p.stripe, "", "", true}},
        {"C40", {p.stripe, "dark", "centred", true, "0%"}},
        {"Q40", {p.exercise_total, "dark", "centred", true, "0.00"}},
        {"W40", {p.grand_total, "white", "centred", true, "0.00"}},
    };
    for (const auto& [ref, parts] : styles) {
        ASSERT_TRUE(book_->at("cells").contains(ref)) << ref;
        EXPECT_EQ(cell(ref)["s"], style_text(p, parts)) << ref;
    }
    // Only the top-left cell of the title and exercise merges is styled.
    for (const char* bare : {"B1", "W1", "D2", "G2", "V2"})
        EXPECT_FALSE(book_->at("cells").contains(bare)) << bare;
}

TEST_F(DefaultWorkbook, InputRuleCoversExactlyTheRateCells) {
    const json& rules = (*book_)["validations"];
    std::vector<std::string> ranges;
    for (const json& rule : rules) {
        ranges.push_back(rule["sqref"]);
        // A rule's formula is written for the first cell of its range and shifts for the others.
        // The first two characters of "C5:F39" are that cell, as its column has one letter and its
        // row one digit.
        const std::string c = rule["sqref"].get<std::string>().substr(0, 2);
        EXPECT_EQ(rule["type"], "custom");
        EXPECT_EQ(rule["formula1"], "OR(AND(ISNUMBER(" + c + ")," + c + ">=0," + c +
                                        "<=1),UPPER(TRIM(" + c + "))=\"ABS\")");
        // Emptying a cell must stay possible, so a blank is not refused.
        EXPECT_EQ(rule["allow_blank"], true);
        EXPECT_EQ(rule["show_input"], true);
        EXPECT_EQ(rule["prompt_title"], "Pourcentage de réussite");
        EXPECT_EQ(rule["prompt"],
                  "Entrer un taux entre 0 % et 100 %, ou ABS pour un élève absent.");
        EXPECT_EQ(rule["show_error"], true);
        // "stop" is the format's default and may be left out of the file; both forms refuse the
        // value.
        EXPECT_TRUE(rule["error_style"].is_null() || rule["error_style"] == "stop");
        EXPECT_EQ(rule["error_title"], "Valeur invalide");
        EXPECT_EQ(rule["error"],
                  "La valeur doit être un taux entre 0 % et 100 %, ou ABS pour un élève absent.");
    }
    // The ranges end at row 39 and leave out the total columns, so the formulas and the averages
    // row are not covered by the input rule.
    EXPECT_EQ(ranges, (std::vector<std::string>{"C5:F39", "H5:K39", "M5:P39", "R5:U39"}));
}

TEST_F(DefaultWorkbook, BlankRuleThenThreeColourBandsPerExerciseDownToTheAverages) {
    const json& formats = (*book_)["conditional"];
    ASSERT_EQ(formats.size(), 4u);
    // Unlike the input rule, the colours reach down to row 40, so that the averages of the rates
    // are coloured too.
    const std::vector<std::string> ranges = {"C5:F40", "H5:K40", "M5:P40", "R5:U40"};
    const std::vector<std::string> corners = {"C5", "H5", "M5", "R5"};
    // Priorities run on through the whole sheet: 1 to 4 for the first exercise, 5 to 8 for the
    // second, up to 16. The counter goes up in each comparison, so the order of the checks follows
    // the order of the rules.
    int priority = 0;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(formats[i]["range"], ranges[i]);
        const json& all_rules = formats[i]["rules"];
        ASSERT_EQ(all_rules.size(), 4u);
        // First a rule that matches a blank, a text (« ABS ») or an error, formats nothing and
        // stops there: its format is present but empty.
        const json& blank = all_rules[0];
        const std::string& c = corners[i];
        EXPECT_EQ(blank["type"], "expression");
        EXPECT_EQ(blank["formula"], json::array({"IF(ISERROR(" + c + "),TRUE,OR(ISTEXT(" + c +
                                                 "),LEN(TRIM(" + c + "))=0))"}));
        // The stop keeps a blank from reaching the bands, where it would count as 0 and be painted
        // as a low mark.
        EXPECT_EQ(blank["stop"], true);
        EXPECT_EQ(blank["priority"], ++priority);
        EXPECT_EQ(blank["dxf"], json::object());
        // The three bands are copied without the blank rule, so that their indexes start at 0.
        const json rules(all_rules.begin() + 1, all_rules.end());
        struct Band {
            const char* op;
            json formula;
            const char* fill;
            const char* text;
        };
        // "between" includes both ends, so 0.4 and 0.75 are in the middle band and no rate falls
        // into two bands or none.
        const Band bands[] = {{"lessThan", {"0.4"}, "FFFCE4D6", "FFE32400"},
                              {"between", {"0.4", "0.75"}, "FFFFF2CC", "FFC77800"},
                              {"greaterThan", {"0.75"}, "FFE8F4E2", "FF3D8728"}};
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(ranges[i] + " band " + std::to_string(b));
            EXPECT_EQ(rules[b]["type"], "cellIs");
            EXPECT_EQ(rules[b]["operator"], bands[b].op);
            EXPECT_EQ(rules[b]["formula"], bands[b].formula);
            EXPECT_EQ(rules[b]["stop"], false);
            EXPECT_EQ(rules[b]["priority"], ++priority);
            EXPECT_EQ(rules[b]["dxf"]["bold"], true);
            EXPECT_EQ(rules[b]["dxf"]["font_color"], bands[b].text);
            // The fill is given as both foreground and background, so the cell looks the same
            // whichever of the two a program paints.
            EXPECT_EQ(rules[b]["dxf"]["fill_fg"], bands[b].fill);
            EXPECT_EQ(rules[b]["dxf"]["fill_bg"], bands[b].fill);
        }
    }
}

TEST_F(DefaultWorkbook, SheetLayoutAndPageSetUp) {
    const json& book = *book_;
    // Freezing at C5 keeps the four header rows and the two name columns in view.
    EXPECT_EQ(book["freeze"], "C5");
    // The filter takes row 4, the point values, as its header and ends at the last student, so
    // sorting leaves the averages row in place.
    EXPECT_EQ(book["filter"], "A4:W39");
    EXPECT_EQ(book["gridlines"], false);
    EXPECT_EQ(book["orientation"], "landscape");
    EXPECT_EQ(book["paper"], 9);  // A4
    EXPECT_EQ(book["fit_to_page"], true);
    // One page is the format's default and may be left out of the file.
    EXPECT_TRUE(book["fit_width"].is_null() || book["fit_width"] == 1);
    EXPECT_TRUE(book["fit_height"].is_null() || book["fit_height"] == 1);

    // The title's row has no height of its own, while rows 2 to 40 have a fixed one.
    EXPECT_FALSE(book["rows"].contains("1"));
    for (int row = 2; row <= 40; ++row) {
        const std::string r = std::to_string(row);
        ASSERT_TRUE(book["rows"].contains(r)) << row;
        EXPECT_EQ(book["rows"][r]["height"], 21.0) << row;
        EXPECT_EQ(book["rows"][r]["custom"], true) << row;
    }
    EXPECT_FALSE(book["rows"].contains("41"));

    json widths = {{"A", 18.0}, {"B", 14.0}, {"G", 11.0}, {"L", 11.0},
                   {"Q", 11.0}, {"V", 11.0}, {"W", 12.0}};
    for (const char* q :
         {"C", "D", "E", "F", "H", "I", "J", "K", "M", "N", "O", "P", "R", "S", "T", "U"})
        widths[q] = 9.0;
    // The whole set is compared, so a width given to a column beyond W would fail as well.
    EXPECT_EQ(book["widths"], widths);
}

// ---- smaller and odder projects -----------------------------------------------------------

Project one_exercise_project() {
    // The title and the names begin with =, +, -, or @, which a spreadsheet could take for the
    // start of a formula. The project is also the smallest grid: one question, one student.
    Project project;
    project.palette = "vert";
    project.title = "=HYPERLINK(\"x\")";
    project.exercises = {Exercise{"+Exo", {Question{"-Q", 2}}}};
    project.student_mode = MODE_NAMED;
    project.students = {Student("@dupont", "=1+1")};
    return project;
}

TEST(ExportProjectShapes, SingleQuestionExerciseSingleStudentAndFormulaLikeNames) {
    REQUIRE_OPENPYXL();
    TempDir dir;
    export_project(one_exercise_project(), dir / "g.xlsx");
    const json book = inspect(dir / "g.xlsx");
    const json& cells = book["cells"];
    // With one question the columns are C for the rate, D for the exercise and E for the copy. The
    // formulas then use the single cell, C5*$C$4, in place of SUMPRODUCT over a range, and E5 just
    // repeats D5. In the averages, C$4:C6 has three rows, so both INDEX calls give row 5.
    const std::vector<std::pair<std::string, json>> expected = {
        {"A1", "'=HYPERLINK(\"x\")"},
        {"C2", "'+Exo"},
        {"C3", "'-Q"},
        {"C4", 2},
        {"D3", "TOTAL"},
        {"D4", "=SUM(C4:C4)"},
        {"E2", "COPIE"},
        {"E4", "=D4"},
        {"A5", "'@dupont"},
        {"B5", "'=1+1"},
        {"D5", "=IF(COUNTA(C5)>COUNT(C5),\"ABS\",ROUND(ROUND(C5*$C$4,9)*4,0)/4)"},
        {"E5", "=IF(D5=\"ABS\",\"ABS\",D5)"},
        {"A6", "MOYENNES"},
        {"C6",
         "=AVERAGEIFS(INDEX(C$4:C6,2):INDEX(C$4:C6,ROWS(C$4:C6)-1),INDEX(E$4:E6,2):INDEX(E$4:E6,"
         "ROWS(E$4:E6)-1),\"<>ABS\")"},
    };
    for (const auto& [ref, value] : expected) {
        ASSERT_TRUE(cells.contains(ref)) << ref;
        EXPECT_EQ(cells[ref]["v"], value) << ref;
    }
    // The added apostrophe and the text type work together: the cell shows what was typed and
    // nothing is calculated.
    for (const char* text : {"A1", "C2", "C3", "A5", "B5"})
        EXPECT_EQ(cells[text]["t"], "s") << text;  // stored as text, never as a formula
    EXPECT_EQ(cells["D4"]["r"], 2);
    EXPECT_EQ(cells["E4"]["r"], 2);
    EXPECT_EQ(cells["D5"]["r"], 0);
    // With no rate typed the average is a division by zero, which has no stored result. The
    // total's average in D6 does have one, 0.
    EXPECT_EQ(cells["C6"]["r"], nullptr);
    EXPECT_EQ(cells["D6"]["r"], 0);
    EXPECT_EQ(book["max_row"], 6);
    EXPECT_EQ(book["max_column"], 5);
    EXPECT_EQ(book["merges"], json::array({"A3:B3", "A4:B4", "C2:D2", "A6:B6", "A1:E1"}));
    EXPECT_EQ(book["filter"], "A4:E5");
    ASSERT_EQ(book["validations"].size(), 1u);
    // A range of one cell is written as "C5", not "C5:C5".
    EXPECT_EQ(book["validations"][0]["sqref"], "C5");
    ASSERT_EQ(book["conditional"].size(), 1u);
    EXPECT_EQ(book["conditional"][0]["range"], "C5:C6");

    // The chosen palette, not the default one.
    const ExportPalette& green = get_palette("vert");
    EXPECT_EQ(cells["C2"]["s"], style_text(green, {green.header, "white", "centred", true}));
    EXPECT_EQ(cells["E5"]["s"],
              style_text(green, {green.grand_total, "white", "centred", true, "0.00"}));
}

TEST(ExportProjectShapes, WidthsFollowTheLongestTextsInCodePoints) {
    REQUIRE_OPENPYXL();
    struct Case {
        std::string last, first, label;
        double a, b, c;
    };
    // A width is the longest text plus two, kept within bounds: 17 letters give 19, while 40 stop
    // at 32 and 2 stay at 18. The first names and the question labels follow the same rule with
    // bounds of 14 to 28 and 9 to 18.
    const std::vector<Case> cases = {
        {std::string(40, 'X'), std::string(40, 'y'), std::string(20, 'q'), 32, 28, 18},
        {"Li", "Al", "Q1", 18, 14, 9},
        {std::string(17, 'X'), std::string(13, 'y'), std::string(8, 'q'), 19, 15, 10},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Project project = one_exercise_project();
        project.students = {Student(c.last, c.first)};
        project.exercises[0].questions[0].label = c.label;
        export_project(project, dir / "w.xlsx");
        const json widths = inspect(dir / "w.xlsx")["widths"];
        EXPECT_EQ(widths["A"], c.a) << c.last;
        EXPECT_EQ(widths["B"], c.b) << c.first;
        EXPECT_EQ(widths["C"], c.c) << c.label;
    }
    // Accented letters take two bytes each: the width counts letters.
    std::string accented;
    for (int i = 0; i < 20; ++i)
        accented += "É";
    Project project = one_exercise_project();
    // The second, shorter student shows that the longest name decides, not the last one.
    project.students = {Student(accented, accented), Student("Court", "Court")};
    // substr counts bytes, so twelve letters are 24 bytes. The width must be 12 + 2 = 14; counting
    // bytes would give the upper bound of 18.
    project.exercises[0].questions[0].label = accented.substr(0, 2 * 12);  // 12 letters
    export_project(project, dir / "w.xlsx");
    const json widths = inspect(dir / "w.xlsx")["widths"];
    EXPECT_EQ(widths["A"], 22.0);
    EXPECT_EQ(widths["B"], 22.0);
    EXPECT_EQ(widths["C"], 14.0);
}

// ---- the formulas computed by a real spreadsheet engine -----------------------------------

TEST(ExportProjectFormulas, GnumericComputesTheMarks) {
    REQUIRE_OPENPYXL();
    if (!test::program_exists("ssconvert"))
        GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
    Project project;
    project.exercises = {Exercise{"EXERCICE 1", {Question{"Q1", 0.5}, Question{"Q2", 0.5}}},
                         Exercise{"EXERCICE 2", {Question{"Q1", 3}, Question{"Q2", 1.5}}}};
    project.anonymous_count = 3;
    TempDir dir;
    export_project(project, dir / "g.xlsx");
    // C..D and F..G are the rate columns, E and H the totals, I the copy's total.
    const test::CommandResult filled = run_command(
        {DEBIAN_PYTHON, INSPECT, "fill", (dir / "g.xlsx").string(), (dir / "f.xlsx").string(),
         "C5=0.4", "D5=0.4", "F5=0.5", "G5=0.1", "C6=1", "D6=1", "F6=1", "G6=1", "C7=0"});
    ASSERT_EQ(filled.status, 0) << filled.errors;
    const test::CommandResult converted =
        run_command({"ssconvert", "--recalc", (dir / "f.xlsx").string(), (dir / "f.csv").string()});
    ASSERT_EQ(converted.status, 0) << converted.errors;
    const std::string csv = test::read_file(dir / "f.csv");
    std::vector<std::string> lines;
    // The last line is kept even when no line break ends it. Line n of the list is row n + 1 of
    // the sheet.
    for (std::size_t start = 0, end; start < csv.size(); start = end + 1) {
        end = csv.find('\n', start);
        if (end == std::string::npos)
            end = csv.size();
        lines.push_back(csv.substr(start, end - start));
    }
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[3], "BARÈME,,0.5,0.5,1,3,1.5,4.5,5.5");
    // 0.4 × 0.5 twice is 0.4, rounded to the quarter 0.5; 1.5 + 0.15 is 1.65, rounded 1.75.
    EXPECT_EQ(lines[4], "NOM_1,Prénom_1,0.4,0.4,0.5,0.5,0.1,1.75,2.25");
    EXPECT_EQ(lines[5], "NOM_2,Prénom_2,1,1,1,1,1,4.5,5.5");  // a row of 1s gives the maximum
    // The blank rates add nothing, so the totals are 0 and no error appears.
    EXPECT_EQ(lines[6], "NOM_3,Prénom_3,0,,0,,,0,0");
    std::vector<std::string> averages;
    // The <= lets the loop pass once more after a final comma, so an empty last field is counted
    // too.
    for (std::size_t start = 0, end; start <= lines[7].size(); start = end + 1) {
        end = std::min(lines[7].find(',', start), lines[7].size());
        averages.push_back(lines[7].substr(start, end - start));
    }
    ASSERT_EQ(averages.size(), 9u);
    EXPECT_EQ(averages[0], "MOYENNES");
    // Worked out from the three rows above: the first question has (0.4 + 1 + 0) / 3, the second
    // (0.4 + 1) / 2 because its third cell is blank, and the copies (2.25 + 5.5 + 0) / 3.
    const double expected[] = {1.4 / 3, 0.7, 0.5, 0.75, 0.55, 6.25 / 3, 7.75 / 3};
    // The + 2 steps over the label and the empty second cell of its merge.
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(std::stod(averages[2 + i]), expected[i], 1e-12) << "column " << 2 + i;
}

// The rounding table, in a grid that both engines compute: three students, four exercises.
// C..D, F..H, J..L and N are the rate columns; E, I, M and O the exercise totals; P the copy's.
Project rounding_project() {
    Project project;
    project.title = "Arrondis";
    // The exercises have two, three, three and one questions, so both forms of the total formula
    // are covered, the sum over a range and the single product. Their points are 2.5, 5, 4 and 2.
    project.exercises = {
        Exercise{"EXERCICE 1", {Question{"Q1", 1}, Question{"Q2", 1.5}}},
        Exercise{"EXERCICE 2", {Question{"Q1", 2}, Question{"Q2", 1.5}, Question{"Q3", 1.5}}},
        Exercise{"EXERCICE 3", {Question{"Q1", 1}, Question{"Q2", 1.5}, Question{"Q3", 1.5}}},
        Exercise{"EXERCICE 4", {Question{"Q1", 2}}},
    };
    project.student_mode = MODE_NAMED;
    project.students = {Student("ALPHA", "Ana"), Student("BRAVO", "Béa"),
                        Student("CHARLIE", "Cid")};
    return project;
}

// The rates typed: ALPHA's give the table's cases, BRAVO types nothing, CHARLIE types a 0.
const std::vector<std::string> ROUNDING_RATES = {
    "C5=0.1",  "D5=0.35", "F5=0.45", "G5=0.7", "H5=0.95", "J5=0.125",
    "K5=0.25", "L5=0.25", "C7=1",    "D7=1",   "N7=0",
};

// What the formulas must give, worked by hand from the rates above.
const std::vector<std::pair<std::string, double>> ROUNDING_RESULTS = {
    {"E5", 0.75},              // 0.1 × 1 + 0.35 × 1.5 = 0.625, halfway: away from zero
    {"I5", 3.5},               // 0.9 + 1.05 + 1.425 = 3.375, halfway
    {"M5", 1.0},               // 0.125 + 0.375 + 0.375 = 0.875, halfway
    {"O5", 0},                 // a one-question exercise left blank
    {"P5", 5.25},  {"E6", 0},  // nothing typed
    {"I6", 0},     {"M6", 0},        {"O6", 0},    {"P6", 0}, {"E7", 2.5}, {"O7", 0},
    {"P7", 2.5},   {"C8", 0.55},  // the averages count only the typed rates
    {"D8", 0.675}, {"E8", 3.25 / 3}, {"H8", 0.95}, {"N8", 0}, {"O8", 0},   {"P8", 7.75 / 3},
};

// The workbook of rounding_project() with ROUNDING_RATES typed in by openpyxl.
void export_filled_rounding_grid(const fs::path& fresh, const fs::path& filled) {
    // The fresh export is kept beside the filled one, because the LibreOffice test looks at both.
    export_project(rounding_project(), fresh);
    std::vector<std::string> fill = {DEBIAN_PYTHON, INSPECT, "fill", fresh.string(),
                                     filled.string()};
    fill.insert(fill.end(), ROUNDING_RATES.begin(), ROUNDING_RATES.end());
    const test::CommandResult result = run_command(fill);
    // ASSERT returns from this helper alone, which is why it returns void. The caller goes on and
    // fails later, when it can't read the filled file.
    ASSERT_EQ(result.status, 0) << result.errors;
}

// "A1" → text of each cell of a CSV file written by ssconvert.
std::map<std::string, std::string> csv_cells(const std::string& csv) {
    // Columns are named with one letter, enough for a grid that ends at P. Quotes are not
    // interpreted, so no field may contain a comma.
    std::map<std::string, std::string> cells;
    int row = 1;
    for (std::size_t start = 0; start < csv.size(); ++row) {
        std::size_t end = csv.find('\n', start);
        if (end == std::string::npos)
            end = csv.size();
        const std::string line = csv.substr(start, end - start);
        char col = 'A';
        for (std::size_t from = 0; from <= line.size(); ++col) {
            // When no comma is left, find gives a huge value and min turns it into the end of the
            // line. The next start is then past the end, which stops the loop after the last
            // field.
            const std::size_t comma = std::min(line.find(',', from), line.size());
            cells[std::string(1, col) + std::to_string(row)] = line.substr(from, comma - from);
            from = comma + 1;
        }
        start = end + 1;
    }
    return cells;
}

TEST(ExportProjectFormulas, GnumericComputesTheRoundingTable) {
    REQUIRE_OPENPYXL();
    if (!test::program_exists("ssconvert"))
        GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
    TempDir dir;
    export_filled_rounding_grid(dir / "g.xlsx", dir / "f.xlsx");
    const test::CommandResult converted =
        run_command({"ssconvert", "--recalc", (dir / "f.xlsx").string(), (dir / "f.csv").string()});
    ASSERT_EQ(converted.status, 0) << converted.errors;
    const auto cells = csv_cells(test::read_file(dir / "f.csv"));
    // The results were worked out by hand, so they don't depend on any rounding code of the
    // program.
    for (const auto& [ref, expected] : ROUNDING_RESULTS) {
        ASSERT_TRUE(cells.count(ref)) << ref;
        const std::string& text = cells.at(ref);  // "#VALUE!" for an error
        char* end = nullptr;
        // strtod stops at the first character that is not part of a number. The end must therefore
        // be the end of the text, or an error such as "#VALUE!" would pass as 0; an empty cell is
        // refused separately.
        const double value = std::strtod(text.c_str(), &end);
        EXPECT_TRUE(!text.empty() && *end == '\0' && std::abs(value - expected) < 1e-12)
            << ref << " = " << text << ", expected " << expected;
    }
}

// ---- the workbook in LibreOffice --------------------------------------------------------

// How LibreOffice paints the cells (conditional formats applied).
const std::string WHITE = "#FFFFFF";
// LibreOffice reports colours with a leading # and no opacity, so the three bands are the fills of
// the colour rules without their FF.
const std::string STRIPE = "#F5F7FA";  // the default palette's stripe
const std::string LOW = "#FCE4D6";
const std::string MIDDLE = "#FFF2CC";
const std::string HIGH = "#E8F4E2";
// One letter per rate column, walked until the closing zero. The total columns E, I, M, O and P
// are left out because the colour rules don't cover them.
const char* const RATE_COLUMNS = "CDFGHJKLN";
constexpr int DIV_BY_ZERO = 532;  // LibreOffice's code for #DIV/0!

// A fresh export as LibreOffice shows it without recalculating (its default for xlsx files),
// and the filled grid recalculated.
TEST(WorkbookInLibreOffice, FreshGridLooksUnmarkedAndFilledGridComputesTheTable) {
    REQUIRE_OPENPYXL();
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    export_filled_rounding_grid(dir / "g.xlsx", dir / "f.xlsx");
    // The flag asks for a recalculation. The fresh file goes without one, to show its stored
    // results, and the filled one needs it because its stored results are out of date.
    const std::vector<json> books =
        test::libreoffice_read({{dir / "g.xlsx", false}, {dir / "f.xlsx", true}});
    ASSERT_EQ(books.size(), 2u);
    const json& fresh = books[0];
    const json& filled = books[1];

    // Fresh: no rate cell painted, whatever its row; the rate columns' averages show the
    // formula's own #DIV/0!, unpainted, and never a "0 %" in the low band.
    for (int row = 5; row <= 7; ++row) {
        for (const char* c = RATE_COLUMNS; *c; ++c) {
            const std::string ref = *c + std::to_string(row);
            SCOPED_TRACE(ref);
            ASSERT_TRUE(fresh.contains(ref));
            EXPECT_EQ(fresh[ref]["text"], "");
            // Row 6 is the middle student and has the stripe. Any other colour would mean that a
            // band had taken a blank for 0.
            EXPECT_EQ(fresh[ref]["fill"], row == 6 ? STRIPE : WHITE);
        }
    }
    for (const char* c = RATE_COLUMNS; *c; ++c) {
        const std::string ref = *c + std::string("8");
        SCOPED_TRACE(ref);
        // The error is expected here: with no rate typed there is nothing to average, and a 0
        // would look like a failed class.
        EXPECT_EQ(fresh[ref]["e"], DIV_BY_ZERO);
        EXPECT_EQ(fresh[ref]["fill"], STRIPE);
    }
    // Totals differ from the rate averages: for an unmarked class they show a plain 0 and no
    // error.
    for (const char* ref : {"E5", "O6", "P7", "E8", "P8"}) {
        EXPECT_EQ(fresh[ref]["v"], 0) << ref;
        EXPECT_EQ(fresh[ref]["e"], 0) << ref;
    }
    // The points of the four exercises: 2.5 + 5 + 4 + 2.
    EXPECT_EQ(fresh["P4"]["v"], 13.5);

    // Filled and recalculated: the hand-computed table; each typed rate in its band, a typed 0
    // in the low one, a blank still unpainted.
    for (const auto& [ref, expected] : ROUNDING_RESULTS) {
        ASSERT_TRUE(filled.contains(ref)) << ref;
        EXPECT_NEAR(filled[ref]["v"].get<double>(), expected, 1e-12) << ref;
    }
    // C5 holds 0.1, G5 0.7 and H5 0.95, one for each band. N5 and N6 are blank and keep the
    // colours of their rows. C8 and N8 are averages, 0.55 and 0, and are painted like typed rates.
    const std::vector<std::pair<const char*, std::string>> fills = {
        {"C5", LOW},   {"G5", MIDDLE}, {"H5", HIGH},   {"N7", LOW},
        {"N5", WHITE}, {"N6", STRIPE}, {"C8", MIDDLE}, {"N8", LOW}};
    for (const auto& [ref, fill] : fills)
        EXPECT_EQ(filled[ref]["fill"], fill) << ref;
    // A typed 0 is shown, so the teacher can tell it from a cell left blank.
    EXPECT_EQ(filled["N7"]["text"], "0%");
}

// The teacher sorts the class by the copy's total through the filter: the students move, the
// header rows stay, and every total still follows its own row's rates.
TEST(WorkbookInLibreOffice, SortingTheFilterRangeByTotalKeepsHeadersAndTotals) {
    REQUIRE_LIBREOFFICE();
    TempDir dir;
    const Project project = rounding_project();
    export_project(project, dir / "g.xlsx");
    std::vector<std::string> args = {"run", (test::test_scripts() / "sort_by_total.py").string(),
                                     (dir / "g.xlsx").string()};
    args.insert(args.end(), ROUNDING_RATES.begin(), ROUNDING_RATES.end());
    const test::CommandResult result = test::run_libreoffice(args);
    ASSERT_EQ(result.status, 0) << result.errors;
    const json sorted = json::parse(result.output);
    // Row 4 is the header of the filter and the three students follow; the averages in row 8 are
    // outside.
    EXPECT_EQ(sorted["area"], std::string("A4:P7"));
    EXPECT_EQ(sorted["contains_header"], true);
    // This has to hold before the rows are compared, since an unsorted sheet would pass the two
    // checks on rows that stay in place.
    ASSERT_EQ(sorted["sorted"], true);
    const json& before = sorted["rows_before"];
    const json& after = sorted["rows_after"];
    ASSERT_EQ(after.size(), 8u);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(after[row], before[row]) << "row " << row + 1;
    EXPECT_EQ(after[7], before[7]) << "the averages row";

    std::vector<std::string> names;
    for (int row = 4; row < 7; ++row)
        names.push_back(after[row][0][0]);
    // From the highest total to the lowest: 5.25, 2.5 and 0. CHARLIE and BRAVO change places, so
    // the sort has really moved rows.
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "CHARLIE", "BRAVO"}));

    // Every total from the row's own rates and the point values of row 4.
    const json& points = after[3];
    for (int row = 4; row < 7; ++row) {
        SCOPED_TRACE(names[row - 4]);
        const json& cells = after[row];
        // Starts after the two name columns. The inner loop passes over an exercise's rates and
        // leaves the index on its total, and the step at the end of the outer loop goes on to the
        // next exercise.
        std::size_t col = 2;
        double copy = 0;
        for (const Exercise& exercise : project.exercises) {
            double sum = 0;
            for (std::size_t q = 0; q < exercise.questions.size(); ++q, ++col)
                sum += cells[col][1].get<double>() * points[col][1].get<double>();
            // The same two roundings as in the formula, first to nine decimals and then to the
            // quarter. For ALPHA's first exercise 0.625 × 4 is 2.5, which rounds to 3 and gives
            // 0.75. Without the first step, a sum a hair below 0.625 would drop to 0.5.
            const double total = std::round(std::round(sum * 1e9) / 1e9 * 4) / 4;
            // Quarters are exact in binary, so the totals and their sum can be compared without a
            // tolerance.
            EXPECT_EQ(cells[col][1].get<double>(), total) << "column " << col;
            copy += total;
            ++col;
        }
        // After the last exercise the index stands on the copy's total.
        EXPECT_EQ(cells[col][1].get<double>(), copy);
    }
}

}  // namespace
}  // namespace notagrille
