/*
 * Checks how OpenDocument spreadsheets are turned into rows of cells, and how student lists are
 * imported from them. For the reader tests, small helpers build the XML of cells, rows and tables,
 * pack it into an in-memory zip archive and pass the bytes to the reader; the rows that come back
 * are flattened to short strings so that a whole sheet compares in one line. The expected strings
 * carry the row and column numbers, so a value in the wrong place fails as clearly as a wrong
 * value. The import tests at the end have LibreOffice or Gnumeric write the file instead, and are
 * skipped where the program is not installed.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include "core/base/error.h"
#include "core/grid/excel_export.h"
#include "core/lists/student_import.h"
#include "core/spreadsheet/ods_reader.h"
#include "core/spreadsheet/workbook_reader.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Parts = std::vector<std::pair<std::string, std::string>>;

// Builds the archive on disk in a temporary folder and returns its bytes. Failures are reported
// with EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns one.
std::string zip_bytes(const Parts& parts) {
    TempDir folder;
    const fs::path path = folder / "t.ods";
    int error = 0;
    // ZIP_CREATE permits a file that does not exist yet; ZIP_TRUNCATE drops whatever an existing
    // one held.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    // The parts are bound by reference on purpose: libzip keeps the pointer to their content, and
    // a copy made per turn would be gone before the archive is written.
    for (const auto& [name, content] : parts) {
        // The last argument, 0, leaves the buffer's ownership here. libzip neither copies nor
        // frees it, and reads it when zip_close() runs.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        // On success the archive takes over the source, so nothing frees it here. The result is
        // the index of the new entry, or -1 on failure.
        EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // libzip writes the archive at this point, so the file must not be read any earlier.
    EXPECT_EQ(zip_close(zip), 0);
    return test::read_file(path);
}

// Each declaration begins with a space, so the string can be put straight after an element's name.
const std::string NAMESPACES =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0")"
    R"( xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0")";

// A document whose tables are given by name and rows; `active` names the active table in
// settings.xml (no settings when empty).
Parts document(const std::vector<std::pair<std::string, std::string>>& tables,
               const std::string& active = "") {
    // Everything is joined as raw XML without escaping, so table names and rows must already be
    // well formed. The empty styles and calculation settings stand before the tables as elements
    // the reader has to pass over.
    std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content" +
                          NAMESPACES +
                          "><office:automatic-styles/><office:body><office:spreadsheet>"
                          "<table:calculation-settings/>";
    // Tables keep the order of the list, which is what a position or a fallback to the first table
    // refers to. An empty list gives a valid document without a table.
    for (const auto& [name, rows] : tables) {
        content += "<table:table table:name=\"" + name + "\"><table:table-column/>" + rows +
                   "</table:table>";
    }
    content += "</office:spreadsheet></office:body></office:document-content>";
    Parts parts = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", content}};
    // An empty name leaves the whole part out, so it stands for a document without settings, not
    // for an active table with an empty name.
    if (!active.empty()) {
        parts.emplace_back(
            "settings.xml",
            "<office:document-settings" + NAMESPACES +
                "><office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
                "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-"
                "entry><config:config-item config:name=\"ActiveTable\" config:type=\"string\">" +
                active +
                "</config:config-item></config:config-item-map-entry></config:config-item-map-"
                "indexed></config:config-item-set></office:settings></office:document-settings>");
    }
    return parts;
}

// The attributes are pasted right after the value type and must start with a space. The text is
// raw XML too, and sits in a paragraph with no stored string value beside it.
std::string text_cell(const std::string& text, const std::string& attributes = "") {
    return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" + text +
           "</text:p></table:table-cell>";
}

// As with cells, the attributes need their leading space. The cells may be any XML that is allowed
// inside a row.
std::string row(const std::string& cells, const std::string& attributes = "") {
    return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}

// Rows written "number|column=text|…", columns counted from 0.
std::vector<std::string> render(const std::vector<SheetRow>& rows) {
    std::vector<std::string> out;
    for (const SheetRow& sheet_row : rows) {
        // The number comes from the row itself and not from its place in the list, so rows the
        // reader passed over show up as a jump, such as 2 followed by 13.
        std::string line = std::to_string(sheet_row.number);
        // A cell that was not delivered leaves a gap in the column numbers. The cell's kind is not
        // written out, so tests that care about it must look at the cell itself.
        for (const SheetCell& cell : sheet_row.cells)
            line += "|" + std::to_string(cell.column) + "=" + cell.text;
        out.push_back(line);
    }
    return out;
}

// Reads a document with a single table and no settings, so the choice of the active table plays no
// part in the result.
std::vector<std::string> read_table(const std::string& rows) {
    return render(read_active_sheet(zip_bytes(document({{"T", rows}})), WorkbookFormat::Ods));
}

// Returns the message of the Error raised by a full read. Another type of exception passes through
// and fails the test, and the text for success matches none of the expected messages.
std::string failure(const std::string& bytes) {
    try {
        read_active_sheet(bytes, WorkbookFormat::Ods);
    } catch (const Error& error) {
        return error.what();
    }
    return "(no failure)";
}

// Each case is the XML of some rows with their flattened result. In the case of typed values, the
// stored value wins over the displayed text (12, not 12,00), except for an error, which gives its
// text and not its stored 0. The formula without a value at column 8 yields no cell but keeps its
// place, so the next value is at 9.
TEST(OdsReader, CellsAsLibreOfficeWritesThem) {
    const struct {
        const char* what;
        // In the first case, the row repeated twice fills rows 1 and 2, ten empty rows take 3 to
        // 12, and "fin" lands on 13. Across, "a" takes columns 0 and 1, three empty cells take 2
        // to 4, and "b" is at 5. The closing run of 1048562 empty rows goes far past the limit of
        // 100 000 rows without a failure, because it holds no value.
        std::string rows;
        // In the last case, 16383 empty cells fill columns 0 to 16382, so the first "z" is at
        // 16383, which is XFD. Its three other copies would fall beyond and are dropped. For the
        // spanned title, the two covered cells take columns 1 and 2, their hidden text is ignored,
        // and "après" is at 3.
        std::vector<std::string> expected;
    } cases[] = {
        {"repeated rows and columns; empty repeated rows only move the row number",
         row(text_cell("a", " table:number-columns-repeated=\"2\"") +
                 "<table:table-cell table:number-columns-repeated=\"3\"/>" + text_cell("b"),
             " table:number-rows-repeated=\"2\"") +
             row("<table:table-cell table:number-columns-repeated=\"1024\"/>",
                 " table:number-rows-repeated=\"10\"") +
             row(text_cell("fin")) +
             row("<table:table-cell table:number-columns-repeated=\"1024\"/>",
                 " table:number-rows-repeated=\"1048562\""),
         {"1|0=a|1=a|5=b", "2|0=a|1=a|5=b", "13|0=fin"}},
        {"a spanned cell gives its value once, covered cells take their places",
         row(text_cell("titre", " table:number-columns-spanned=\"3\"") +
             "<table:covered-table-cell table:number-columns-repeated=\"2\"><text:p>caché"
             "</text:p></table:covered-table-cell>" +
             text_cell("après")),
         {"1|0=titre|3=après"}},
        {"paragraphs joined by a line feed; spaces, tabs, spans and links read; notes left out",
         row("<table:table-cell office:value-type=\"string\"><text:p>LE  <text:span>PAIN"
             "</text:span><text:s text:c=\"2\"/>Alexia<office:annotation><text:p>note</text:p>"
             "</office:annotation></text:p><text:p>2<text:tab/>3<text:line-break/>"
             "<text:a>lien</text:a></text:p></table:table-cell>"),
         {"1|0=LE  PAIN  Alexia\n2\t3\nlien"}},
        {"stored values of every type",
         row(R"(<table:table-cell office:value-type="float" office:value="12"><text:p>12,00)"
             R"(</text:p></table:table-cell>)"
             R"(<table:table-cell office:value-type="percentage" office:value="0.125"/>)"
             R"(<table:table-cell office:value-type="currency" office:value="3.5"/>)"
             R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"/>)"
             R"(<table:table-cell office:value-type="date" office:date-value="2011-02-01"/>)"
             R"(<table:table-cell office:value-type="time" office:time-value="PT12H30M00S"/>)"
             R"(<table:table-cell office:value-type="string" office:string-value="attribut"/>)"
             R"(<table:table-cell table:formula="of:=1/0" office:value-type="float")"
             R"( office:value="0" calcext:value-type="error"><text:p>#DIV/0!</text:p>)"
             R"(</table:table-cell><table:table-cell table:formula="of:=A1"/>)"
             R"(<table:table-cell office:value-type="boolean" office:boolean-value="false"/>)"),
         {"1|0=12|1=0.125|2=3.5|3=VRAI|4=2011-02-01|5=PT12H30M00S|6=attribut|7=#DIV/0!|9=FAUX"}},
        {"rows inside groups and header rows; columns past XFD ignored",
         "<table:table-header-rows>" + row(text_cell("Nom")) +
             "</table:table-header-rows><table:table-row-group>" +
             row("<table:table-cell table:number-columns-repeated=\"16383\"/>" +
                 text_cell("z", " table:number-columns-repeated=\"4\"")) +
             "</table:table-row-group>",
         {"1|0=Nom", "2|16383=z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_table(c.rows), c.expected) << c.what;
}

// Covers what the flattened strings leave out. The formula mark is independent of the kind: a
// computed 2 is still a number, and carries its value although the cell has no displayed text.
TEST(OdsReader, KindsAndNumbersForCallersThatComputeWithThem) {
    const auto rows = read_active_sheet(
        zip_bytes(document(
            {{"T", row(R"(<table:table-cell table:formula="of:=1+1" office:value-type="float")"
                       R"( office:value="2"/>)" +
                       text_cell("x"))}})),
        WorkbookFormat::Ods);
    // ASSERT stops the test here when a size is wrong, so the indexing below stays within the
    // lists.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].cells.size(), 2u);
    EXPECT_EQ(rows[0].cells[0].kind, CellKind::Number);
    EXPECT_EQ(rows[0].cells[0].number, 2);
    EXPECT_TRUE(rows[0].cells[0].formula);
    EXPECT_EQ(rows[0].cells[1].kind, CellKind::Text);
    EXPECT_FALSE(rows[0].cells[1].formula);
}

// A value that is not finite comes back as text, so callers that add up numbers do not meet it.
// 1e999 looks like an ordinary number but exceeds the range of a double, and is treated the same
// way.
TEST(OdsReader, NotANumberNorInfinityIsEverANumber) {
    // These cells have no paragraph, so any text they give comes from the stored value.
    const auto cell = [](const std::string& type, const std::string& value) {
        return R"(<table:table-cell office:value-type=")" + type + R"(" office:value=")" + value +
               R"("/>)";
    };
    const auto rows = read_active_sheet(
        zip_bytes(document({{"T", row(cell("float", "NaN") + cell("percentage", "inf") +
                                      cell("currency", "-Infinity") + cell("float", "1e999") +
                                      cell("float", "0.5"))}})),
        WorkbookFormat::Ods);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].cells.size(), 5u);
    // The first four cells are the refused values; the fifth, 0.5, shows that the same markup does
    // give a number when the value is finite.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows[0].cells[i].kind, CellKind::Text) << rows[0].cells[i].text;
    // The value is kept as it was written instead of being dropped, so the cell does not turn into
    // an empty one.
    EXPECT_EQ(rows[0].cells[0].text, "NaN");
    EXPECT_EQ(rows[0].cells[4].kind, CellKind::Number);
}

// Positions count from 0 and ignore the settings: "Seconde" is the active table here, yet position
// 0 gives "Première".
TEST(OdsReader, TablesByTheirPlace) {
    const std::string bytes = zip_bytes(document(
        {{"Première", row(text_cell("un"))}, {"Seconde", row(text_cell("deux"))}}, "Seconde"));
    for (const auto& [position, first_row] :
         std::vector<std::pair<std::size_t, std::string>>{{0, "1|0=un"}, {1, "1|0=deux"}}) {
        const auto table = open_sheet_at(bytes, WorkbookFormat::Ods, position);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(render({*table->next_row()}), std::vector<std::string>{first_row});
    }
    // With two tables, 2 is the first position past the end. It gives a null pointer and not an
    // exception, so callers can walk the positions until they get null.
    EXPECT_EQ(open_sheet_at(bytes, WorkbookFormat::Ods, 2), nullptr);
}

// The active table is looked up by its name in the settings. Without settings, or when the name
// matches no table, the first table is read and no error is raised.
TEST(OdsReader, ReadsTheTableActiveWhenSaved) {
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"Première", row(text_cell("un"))}, {"Seconde", row(text_cell("deux"))}};
    const std::pair<std::string, std::string> cases[] = {
        {"", "1|0=un"}, {"Seconde", "1|0=deux"}, {"Absente", "1|0=un"}};
    for (const auto& [active, first_row] : cases) {
        const auto rows =
            render(read_active_sheet(zip_bytes(document(tables, active)), WorkbookFormat::Ods));
        EXPECT_EQ(rows, std::vector<std::string>{first_row}) << "active " << active;
    }
}

// The order of choice is the name asked for, then the active table, then the first one. A name
// that does not exist falls through to the next choice without an error.
TEST(OdsReader, ATableAskedByNameComesBeforeTheActiveOne) {
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"Première", row(text_cell("un"))},
        {"Seconde", row(text_cell("deux"))},
        {"Troisième", row(text_cell("trois"))}};
    struct Case {
        std::string name, active, first_row;
    };
    // The last two cases ask for the same missing name: with "Seconde" active the second table is
    // read, and without settings the first.
    const Case cases[] = {{"Troisième", "Seconde", "1|0=trois"},
                          {"Première", "Seconde", "1|0=un"},
                          {"Absente", "Seconde", "1|0=deux"},
                          {"Absente", "", "1|0=un"}};
    for (const Case& c : cases) {
        std::vector<SheetRow> rows;
        // The archive's bytes are a temporary that is gone at the end of this statement, so the
        // table read below has to hold what it needs by itself.
        const auto table = open_ods_table(zip_bytes(document(tables, c.active)), c.name);
        // A null pointer marks the end of the table. Rows are copied out, so the list does not
        // depend on how long a returned row stays valid.
        while (const SheetRow* r = table->next_row())
            rows.push_back(*r);
        EXPECT_EQ(render(rows), std::vector<std::string>{c.first_row}) << c.name;
    }
}

// Checks the full message of each refusal, since it is text shown to the user. The size cases use
// tiny archives whose content grows on reading, so the limits must apply to the expanded rows and
// text and not to the file's size.
TEST(OdsReader, BrokenAndHostileDocuments) {
    const std::string prefix = "Le classeur OpenDocument est illisible : ";
    // The content.xml of this document stays plain, readable XML. The encryption entry in the
    // manifest is what has to trigger the password message.
    Parts encrypted = document({{"T", ""}});
    encrypted.emplace_back(
        "META-INF/manifest.xml",
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
        "</manifest:file-entry></manifest:manifest>");
    // Each copy of a repeated cell, and each copy of a repeated row, counts again.
    const std::string long_text(1024 * 1024, 'x');
    const struct {
        const char* what;
        // For the row limit, 99999 empty rows come first, so the repeated value falls on rows
        // 100000 and 100001, and the second one is too far.
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not a zip", "pas une archive",
         prefix + "ce n'est pas un classeur .ods (le fichier n'est pas une archive zip)."},
        {"no content", zip_bytes({{"mimetype", "x"}}),
         prefix + "l'archive ne contient pas de classeur."},
        {"no table", zip_bytes(document({})), prefix + "le classeur ne contient aucune feuille."},
        {"encrypted", zip_bytes(encrypted),
         prefix + "il est protégé par un mot de passe ; enregistrez-le sans mot de passe."},
        {"content not XML", zip_bytes({{"content.xml", "<office:document-content>"}}),
         prefix + "la partie content.xml n'est pas un XML valide (la partie se termine avant la "
                  "fin de ses éléments)."},
        {"a value past row 100000",
         zip_bytes(
             document({{"T", row("<table:table-cell/>", " table:number-rows-repeated=\"99999\"") +
                                 row(text_cell("x"), " table:number-rows-repeated=\"2\"")}})),
         prefix + "la feuille dépasse 100 000 lignes."},
        {"a long text repeated across columns",
         zip_bytes(document(
             {{"T", row(text_cell(long_text, " table:number-columns-repeated=\"100\""))}})),
         prefix + "son contenu décompressé dépasse 50 Mo."},
        {"a long text repeated down rows",
         zip_bytes(
             document({{"T", row(text_cell(long_text), " table:number-rows-repeated=\"100\"")}})),
         prefix + "son contenu décompressé dépasse 50 Mo."},
        {"a billion spaces",
         zip_bytes(
             document({{"T", row("<table:table-cell office:value-type=\"string\"><text:p>a<text:s "
                                 "text:c=\"1000000000\"/></text:p></table:table-cell>")}})),
         prefix + "son contenu décompressé dépasse 50 Mo."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.bytes), c.message) << c.what;
}

// ---- whole imports of documents made by real writers
// ---------------------------------------------

std::vector<std::string> names(const ImportResult& result) {
    // Joins each student as "last/first", in the order of the import, so that one comparison
    // covers names, order and count.
    std::vector<std::string> out;
    for (const Student& student : result.students)
        out.push_back(student.last_name() + "/" + student.first_name());
    return out;
}

// Prefers soffice over libreoffice. An empty result means that neither was found; tests check it
// first and skip, as the conversion below runs the name without testing it.
std::string office_program() {
    return test::program_exists("soffice")       ? "soffice"
           : test::program_exists("libreoffice") ? "libreoffice"
                                                 : "";
}

// Converts `source` with LibreOffice headless, in a profile of its own, into `extension` in the
// same folder.
fs::path convert_with_libreoffice(const fs::path& source, const std::string& extension,
                                  const std::string& filter_options = "") {
    // A separate profile keeps the run apart from a LibreOffice already open on the machine and
    // from its user's settings.
    std::vector<std::string> command = {
        office_program(), "--headless",
        "-env:UserInstallation=file://" + (source.parent_path() / "profile").string()};
    if (!filter_options.empty())
        command.push_back("--infilter=" + filter_options);
    // The first words are made std::string explicitly because a braced list in a range loop needs
    // elements of one type; a bare literal would not compile beside the strings.
    for (const std::string& word : {std::string("--convert-to"), extension, std::string("--outdir"),
                                    source.parent_path().string(), source.string()}) {
        command.push_back(word);
    }
    const auto run = test::run_command(command);
    EXPECT_EQ(run.status, 0) << run.errors;
    // The path is worked out, not read from the program's output: LibreOffice names the result
    // after the source, with the new extension, in the output folder. It is returned even when the
    // run failed.
    return fs::path(source).replace_extension("." + extension);
}

TEST(ImportOds, ListSavedByLibreOffice) {
    if (office_program().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir folder;
    // The list has a title line above its header, a birth date column that is left aside, a second
    // "Dupont" whose first name differs only by case, and a row without a first name. That gives
    // two students, one duplicate and one rejected row.
    test::write_file(folder / "classe.csv",
                     "Classe de 4e B;;\nNom;Prénom;Né(e) le\nDupont;Jean;01/02/2011\n"
                     "Œuvre;Éloïse;\nDupont;jean;\nSeul;;\n");
    // The list is separated by semicolons, so the import options state how to split it rather than
    // leaving that to LibreOffice's defaults.
    const fs::path ods = convert_with_libreoffice(folder / "classe.csv", "ods", "CSV:59,34,76,1");
    const ImportResult result = import_students(ods);
    EXPECT_EQ(names(result), (std::vector<std::string>{"DUPONT/Jean", "ŒUVRE/Éloïse"}));
    EXPECT_EQ(result.duplicates, 1);
    EXPECT_EQ(result.rejected_rows, 1);
    // The encoding stays unset for a workbook.
    EXPECT_FALSE(result.encoding.has_value());
}

TEST(ImportOds, ListSavedByGnumeric) {
    if (!test::program_exists("ssconvert"))
        GTEST_SKIP() << "ssconvert is not installed";
    TempDir folder;
    // One column holds the whole name here. The lower-case "van der" must stay with the surname
    // and not be taken as part of the first name.
    test::write_file(folder / "l.csv", "Élève,Classe\nMARTIN Léa,3A\nvan der BERG Anna,3A\n");
    const auto run =
        test::run_command({"ssconvert", (folder / "l.csv").string(), (folder / "l.ods").string()});
    // ASSERT is used because there would be no file to import after a failed conversion.
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(names(import_students(folder / "l.ods")),
              (std::vector<std::string>{"MARTIN/Léa", "VAN DER BERG/Anna"}));
}

// Last term's correction workbook, opened in LibreOffice and kept as .ods, picked as the list.
TEST(ImportOds, OurOwnWorkbookSavedByLibreOffice) {
    if (office_program().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir folder;
    Project project = Project::default_project();
    project.title = "Contrôle 3";
    project.student_mode = MODE_NAMED;
    // These names begin with =, -, @ and +, which spreadsheets can take as the start of a formula.
    // They must pass through the export, LibreOffice and the import unchanged, as text.
    project.students = {{"DUPONT", "Jean"}, {"=MARTIN", "-Léa"}, {"@NOM", "+Zoé"}};
    export_project(project, folder / "Contrôle 3.xlsx");
    const fs::path ods = convert_with_libreoffice(folder / "Contrôle 3.xlsx", "ods");
    const ImportResult result = import_students(ods);
    EXPECT_EQ(names(result),
              (std::vector<std::string>{"DUPONT/Jean", "=MARTIN/-Léa", "@NOM/+Zoé"}));
    // The exported sheet also holds a grid around the names. Zero here means that none of its
    // other rows was counted as a faulty student.
    EXPECT_EQ(result.rejected_rows, 0);
    EXPECT_EQ(result.duplicates, 0);
}

}  // namespace
}  // namespace notagrille
