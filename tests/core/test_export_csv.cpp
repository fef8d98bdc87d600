/*
 * Checks the CSV export of a marking grid at three levels: the raw bytes on disk, the fields that
 * Python's parser gets back, and the cell types a spreadsheet ends up with. The export tests build
 * a project, hand it to export_csv with a path inside a temporary folder, then inspect that
 * folder. Byte checks pin quoting and line endings, which parsing would hide, while parsed rows
 * pin the column layout. Refusals and disk failures must surface as Error and leave no partial
 * output behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/grid/export_formats.h"
#include "libreoffice_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace notagrille;
using notagrille::test::read_file;
using notagrille::test::TempDir;

namespace {

const std::string BOM = "\xEF\xBB\xBF";

// Reads the file back with Python's csv module: an independent reader of the dialect.
std::vector<std::vector<std::string>> read_back(const fs::path& path) {
    // newline='' stops Python from translating line ends, so a line break inside a quoted field
    // comes back as written. utf-8-sig drops the byte order mark, which would otherwise stick to
    // the first heading, and strict=True turns malformed quoting into an error. JSON carries the
    // rows back without a second delimiter problem.
    const auto result = test::run_command(
        {test::DEBIAN_PYTHON, "-c",
         "import csv, json, sys\n"
         "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
         "    print(json.dumps(list(csv.reader(f, delimiter=';', strict=True))))\n",
         path.string()});
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed run the parse
    // below throws on empty output, so the test still stops.
    EXPECT_EQ(result.status, 0) << result.errors;
    return nlohmann::json::parse(result.output).get<std::vector<std::vector<std::string>>>();
}

// Keeps the default exercises, so exports of this project have the same 23 columns as the default
// grid and only the student rows differ.
Project named_project(std::vector<Student> students) {
    Project project = Project::default_project();
    project.student_mode = MODE_NAMED;
    project.students = std::move(students);
    return project;
}

}  // namespace

TEST(SafeDelimitedText, NeutralisesFormulasAndRemovesOnlyNul) {
    // The explicit lengths 7 and 3 keep the embedded NUL, where a plain literal would end. The
    // cases also fix the order of work: NUL removal and trimming come before the formula check, so
    // " +33 6" becomes "'+33 6" and NUL followed by "=1" becomes "'=1". Text that already starts
    // with an apostrophe gets no second one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("Ma\0rtin", 7), "Martin"},
        {"Ma\x01rtin", "Ma\x01rtin"},
        {"=1", "'=1"},
        {" +33 6", "'+33 6"},
        {"-5", "'-5"},
        {"@x", "'@x"},
        {std::string("\0=1", 3), "'=1"},
        {"\xC2\xA0 Léa\t", "Léa"},
        {"'=1", "'=1"},
        {" \t ", ""},
        {"a;b", "a;b"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(safe_delimited_text(input), expected) << "input: " << input;
    }
}

TEST(ExportCsv, DefaultProjectMatchesReferenceFile) {
    TempDir dir;
    const fs::path destination = dir / "grille.csv";
    export_csv(Project::default_project(), destination);

    const std::string bytes = read_file(destination);
    EXPECT_EQ(bytes, read_file(fs::path(NOTAGRILLE_TEST_DATA) / "default_project_grid.csv"));
    // Three bytes of byte order mark plus the three of "Nom" make the six compared here.
    ASSERT_EQ(bytes.substr(0, 6), BOM + "Nom");
    // A row of 23 fields has 22 separators: one between the two names, then 21 in a row for the
    // blank marks and totals.
    EXPECT_NE(bytes.find("\r\nNOM_1;Prénom_1" + std::string(21, ';') + "\r\n"), std::string::npos);

    const auto rows = read_back(destination);
    // One heading row and 35 students. This must be an ASSERT, because rows[0] is read below.
    ASSERT_EQ(rows.size(), 36u);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 23u);
    EXPECT_EQ(rows[0][2], "EXERCICE 1 — Q1 (0.5 pt)");
    EXPECT_EQ(rows[0][6], "EXERCICE 1 — Total (2 pt)");
    EXPECT_EQ(rows[0][22], "Total général (8 pt)");
    EXPECT_FALSE(fs::exists(dir / "grille.csv.tmp"));
}

TEST(ExportCsv, HeadingsSpellPointsAndNeutraliseExerciseNames) {
    Project project;
    // The values show how points are spelled: 1000 without decimals or exponent, 1000 + 0.25 as
    // 1000.25, and the grand total 1000.25 + 12.25 as 1012.5, without a trailing zero.
    Exercise formula{"=A1", {{"Q1", 1000}, {"Q2", 0.25}}};
    Exercise spaced{"  Géométrie ", {{"Bonus", 12.25}}};
    project.exercises = {formula, spaced};
    project.anonymous_count = 1;
    TempDir dir;
    export_csv(project, dir / "g.csv");

    const auto rows = read_back(dir / "g.csv");
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> expected = {
        "Nom",
        "Prénom",
        "'=A1 — Q1 (1000 pt)",
        "'=A1 — Q2 (0.25 pt)",
        "'=A1 — Total (1000.25 pt)",
        // The heading is trimmed as a whole: the name's inner space before the dash stays.
        "Géométrie  — Bonus (12.25 pt)",
        "Géométrie  — Total (12.25 pt)",
        "Total général (1012.5 pt)",
    };
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"NOM_1", "Prénom_1", "", "", "", "", "", ""}));
}

TEST(ExportCsv, QuotesOnlyFieldsThatNeedIt) {
    const Project project = named_project({
        {"Du;pont", "Jean"},
        {"O\"Brien", "Léa"},
        {std::string("Ma\0rtin", 7), "  Zoé  "},
        {"=HYPERLINK(\"x\")", "Line\nbreak"},
        {"Plain", "Carriage\rreturn"},
    });
    TempDir dir;
    export_csv(project, dir / "g.csv");

    const std::string bytes = read_file(dir / "g.csv");
    // The 21 separators and the line end tie each expected record to the end of its row, so an
    // unexpected quote after the first name would break the match.
    const std::string tail = std::string(21, ';') + "\r\n";
    // The Martin record starts with the previous line end to prove that its first field opens
    // without a quote. In the HYPERLINK record the apostrophe is inside the quotes, so it is part
    // of the field, and the inner quotes are doubled.
    for (const std::string& record : {
             "\"Du;pont\";Jean" + tail,
             "\"O\"\"Brien\";Léa" + tail,
             "\r\nMartin;Zoé" + tail,
             "\"'=HYPERLINK(\"\"x\"\")\";\"Line\nbreak\"" + tail,
             "Plain;\"Carriage\rreturn\"" + tail,
         }) {
        EXPECT_NE(bytes.find(record), std::string::npos) << record;
    }

    const auto rows = read_back(dir / "g.csv");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1][0], "Du;pont");
    EXPECT_EQ(rows[2][0], "O\"Brien");
    EXPECT_EQ(rows[4][0], "'=HYPERLINK(\"x\")");
    EXPECT_EQ(rows[4][1], "Line\nbreak");
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 23u);
}

TEST(ExportCsv, RefusesAnInvalidProjectWithTheFirstTenMessages) {
    TempDir dir;
    Project project = Project::default_project();
    // A title of blanks counts as empty, and the messages appear in the order title, then
    // exercises.
    project.title = " ";
    project.exercises.clear();
    try {
        export_csv(project, dir / "g.csv");
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Export impossible :\n- Le titre du devoir est vide.\n"
                     "- Ajoutez au moins un exercice.");
    }

    // Twelve students without names give more than ten messages: only ten are listed.
    const Project crowded = named_project(std::vector<Student>(12, Student("", "")));
    // Guards the loop below, which reads ten entries, and makes sure there is an eleventh for the
    // export to leave out.
    ASSERT_GT(crowded.errors().size(), 10u);
    try {
        export_csv(crowded, dir / "g.csv");
        FAIL() << "no refusal";
    } catch (const Error& e) {
        std::string expected = "Export impossible :";
        for (size_t i = 0; i < 10; ++i)
            expected += "\n- " + crowded.errors()[i];
        EXPECT_EQ(e.what(), expected);
    }
    // Covers both refusals above: neither the destination nor a temporary file may have been
    // created.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ExportCsv, FileSystemFailuresLeaveNoTraceAndKeepTheFormerFile) {
    TempDir dir;
    const fs::path missing = dir / "absent" / "g.csv";
    EXPECT_THROW(export_csv(Project::default_project(), missing), Error);
    EXPECT_FALSE(fs::exists(dir / "absent"));

    // A folder standing at the destination cannot be replaced.
    fs::create_directory(dir / "taken.csv");
    EXPECT_THROW(export_csv(Project::default_project(), dir / "taken.csv"), Error);
    EXPECT_TRUE(fs::is_directory(dir / "taken.csv"));
    EXPECT_FALSE(fs::exists(dir / "taken.csv.tmp"));

    // A longer former file is replaced whole, and a stale temporary file does not survive.
    test::write_file(dir / "g.csv", std::string(100000, 'x'));
    // The 100000 old bytes would show as a leftover tail if the export overwrote the file in place
    // without truncating it.
    test::write_file(dir / "g.csv.tmp", "stale");
    export_csv(Project::default_project(), dir / "g.csv");
    EXPECT_EQ(read_file(dir / "g.csv"),
              read_file(fs::path(NOTAGRILLE_TEST_DATA) / "default_project_grid.csv"));
    EXPECT_FALSE(fs::exists(dir / "g.csv.tmp"));
}

TEST(ExportCsv, LibreOfficeReadsTextAsText) {
    REQUIRE_LIBREOFFICE();
    Project project = named_project({{"Éléonore", "Zoé"}, {"=1+1", "Ana"}});
    // Puts a formula-like name into a heading as well, so both headings and student names are
    // tested.
    project.exercises[0].name = "=A1";
    TempDir dir;
    export_csv(project, dir / "g.csv");
    // Semicolons, double quotes, UTF-8: what the teacher picks in LibreOffice's import dialog.
    test::libreoffice_convert(dir / "g.csv", dir / "g.xlsx", false,
                              "Text - txt - csv (StarCalc):59,34,76,1");
    ASSERT_TRUE(fs::exists(dir / "g.xlsx"));
    const auto cells = test::run_command({test::DEBIAN_PYTHON, "-c",
                                          "import json, openpyxl, sys\n"
                                          "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                          "print(json.dumps([[c.data_type, str(c.value)] for c in "
                                          "(ws['B1'], ws['C1'], ws['A2'], ws['B2'], ws['A3'])]))\n",
                                          (dir / "g.xlsx").string()});
    ASSERT_EQ(cells.status, 0) << cells.errors;
    const auto read = nlohmann::json::parse(cells.output);
    EXPECT_EQ(read[0][1], "Prénom");
    EXPECT_EQ(read[2][1], "Éléonore");
    EXPECT_EQ(read[3][1], "Zoé");
    // Indexes follow the Python tuple: 1 is C1, the first question's heading, and 4 is A3, the
    // student "=1+1". openpyxl reports "s" for a string and "f" for a formula, and the search for
    // '=' confirms that the text survived and was not replaced by a computed result.
    for (int i : {1, 4}) {
        EXPECT_EQ(read[i][0], "s") << read[i];
        EXPECT_NE(read[i][1].get<std::string>().find('='), std::string::npos) << read[i];
    }
}
