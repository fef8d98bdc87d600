#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <random>
#include <string>

#include "core/base/error.h"
#include "core/grid/excel_export.h"
#include "core/lists/student_import.h"
#include "core/spreadsheet/workbook_reader.h"
#include "core/spreadsheet/xlsx_reader.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Parts = std::vector<std::pair<std::string, std::string>>;

void write_zip(const fs::path& path, const Parts& parts) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : parts) {
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string zip_bytes(const Parts& parts) {
    TempDir folder;
    write_zip(folder / "w.xlsx", parts);
    return test::read_file(folder / "w.xlsx");
}

const std::string MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string PACKAGE_RELS =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";

std::string relationship(const std::string& id, const std::string& type,
                         const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + REL_NS + "/" + type + "\" Target=\"" +
           target + "\"/>";
}

// A workbook whose sheets are given as their <sheetData> content, the active one named by
// activeTab (none when empty), and shared strings as the content of <sst>.
Parts workbook(const std::vector<std::string>& sheets, const std::string& shared = "",
               const std::string& active_tab = "") {
    Parts parts;
    parts.emplace_back("_rels/.rels",
                       PACKAGE_RELS + relationship("rId1", "officeDocument", "xl/workbook.xml") +
                           "</Relationships>");
    std::string book = "<workbook xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\">";
    if (!active_tab.empty())
        book += "<bookViews><workbookView activeTab=\"" + active_tab + "\"/></bookViews>";
    book += "<sheets>";
    std::string rels = PACKAGE_RELS;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", "<worksheet xmlns=\"" + MAIN_NS +
                                                                   "\"><sheetData>" + sheets[i] +
                                                                   "</sheetData></worksheet>");
    }
    rels += relationship("rIdS", "sharedStrings", "/xl/sharedStrings.xml") + "</Relationships>";
    parts.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels);
    parts.emplace_back("xl/sharedStrings.xml",
                       "<sst xmlns=\"" + MAIN_NS + "\">" + shared + "</sst>");
    return parts;
}

std::string inline_cell(const std::string& reference, const std::string& text) {
    const std::string r = reference.empty() ? "" : " r=\"" + reference + "\"";
    return "<c" + r + " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Rows written "number|column=text|…", columns counted from 0.
std::vector<std::string> render(const std::vector<SheetRow>& rows) {
    std::vector<std::string> out;
    for (const SheetRow& row : rows) {
        std::string line = std::to_string(row.number);
        for (const SheetCell& cell : row.cells)
            line += "|" + std::to_string(cell.column) + "=" + cell.text;
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> read_sheet(const std::string& sheet_data, const std::string& shared = "") {
    return render(read_active_sheet(zip_bytes(workbook({sheet_data}, shared))));
}

std::string failure(const std::string& bytes) {
    try {
        read_active_sheet(bytes);
    } catch (const Error& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST(XlsxReader, StoredValuesOfEveryKind) {
    const struct {
        const char* what;
        std::string sheet_data;
        std::string shared;
        std::vector<std::string> rows;
    } cases[] = {
        {"shared strings: rich runs joined, phonetic runs left out, blank text kept",
         R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
         R"(<c r="C1" t="s"><v>2</v></c></row>)",
         R"(<si><t>Dupont</t></si><si><r><t>Jea</t></r><r><rPr><b/></rPr><t>n</t></r>)"
         R"(<rPh sb="0" eb="1"><t>ジャン</t></rPh></si><si><t xml:space="preserve"> </t></si>)",
         {"1|0=Dupont|1=Jean|2= "}},
        {"inline strings", "<row r=\"2\">" + inline_cell("B2", "Zoé") + "</row>", "", {"2|1=Zoé"}},
        {"numbers, booleans, errors and formula results",
         R"(<row r="1"><c r="A1"><v>12</v></c><c r="B1"><v>12.5</v></c><c r="C1" t="b"><v>1</v></c>)"
         R"(<c r="D1" t="e"><v>#N/A</v></c><c r="E1" t="str"><f>A1&amp;""</f><v>12</v></c>)"
         R"(<c r="F1"><f>1+1</f></c><c r="G1"><v>1E-3</v></c><c r="H1"><v>1.0E+2</v></c>)"
         R"(<c r="I1" t="b"><v>0</v></c></row>)",
         "",
         {"1|0=12|1=12.5|2=VRAI|3=#N/A|4=12|6=0.001|7=100|8=FAUX"}},
        {"cells and rows without reference follow the previous one",
         "<row>" + inline_cell("", "a") + inline_cell("C1", "b") + inline_cell("", "c") +
             "</row><row>" + inline_cell("", "d") + "</row><row r=\"5\">" + inline_cell("", "e") +
             "</row>",
         "",
         {"1|0=a|2=b|3=c", "2|0=d", "5|0=e"}},
        {"column XFD kept, columns beyond ignored without sizing anything",
         "<row r=\"1\">" + inline_cell("XFD1", "z") + inline_cell("XFE1", "no") +
             inline_cell("AAAAAAAAAAAAAAAAAAAAAAAAA1", "no") + "</row>",
         "",
         {"1|16383=z"}},
        {"cells out of order put back in order, the last write winning; a row numbered "
         "below the previous one follows it",
         "<row r=\"2\">" + inline_cell("B2", "y") + inline_cell("A2", "x") +
             inline_cell("B2", "z") + "</row><row r=\"1\">" + inline_cell("A1", "w") +
             "</row><row r=\"3\">" + inline_cell("A3", "v") + "</row>",
         "",
         {"2|0=x|1=z", "3|0=w", "4|0=v"}},
        {"empty cells and rows are not listed, even far down",
         R"(<row r="1"><c r="A1" s="1"/></row><row r="3">)" + inline_cell("A3", "") +
             R"(</row><row r="1048576"><c r="A1048576" s="2"/></row>)",
         "",
         {}},
        {"row 100000 is the last one allowed",
         "<row r=\"100000\">" + inline_cell("A100000", "fin") + "</row>",
         "",
         {"100000|0=fin"}},
        {"references, CDATA, comments and line ends of XML text",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b&lt;&#233;&#xE9;&#0;&unknown;"
         "<!-- note --><![CDATA[<x>&amp;]]>\r\nz\r</t></is></c></row>",
         "",
         {"1|0=a&b<éé\uFFFD&unknown;<x>&amp;\nz\n"}},
        {"texts longer than the reader's chunks, references and line ends cut anywhere",
         "<row r=\"1\">" + inline_cell("A1", repeat("&amp;é\r\n", 20000)) +
             "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>",
         "<si><t>" + repeat("&#xE9;\r\n", 20000) + "</t></si>",
         {"1|0=" + repeat("&é\n", 20000), "2|0=" + repeat("é\n", 20000)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_sheet(c.sheet_data, c.shared), c.rows) << c.what;
}

TEST(XlsxReader, NamespacePrefixesAndRelativeTargets) {
    const std::string x = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const Parts parts = {
        {"_rels/.rels", PACKAGE_RELS + relationship("rId1", "officeDocument", "/book/main.xml") +
                            "</Relationships>"},
        {"book/main.xml", "<x:workbook xmlns:x=\"" + x + "\" xmlns:rel=\"" + REL_NS +
                              "\"><x:bookViews><x:workbookView/></x:bookViews><x:sheets>"
                              "<x:sheet name=\"A\" sheetId=\"7\" rel:id=\"s7\"/></x:sheets>"
                              "</x:workbook>"},
        {"book/_rels/main.xml.rels",
         PACKAGE_RELS + relationship("s7", "worksheet", "./../data/s.xml") +
             relationship("t", "sharedStrings", "strings.xml") + "</Relationships>"},
        {"data/s.xml",
         "<x:worksheet xmlns:x=\"" + x +
             "\"><x:sheetData><x:row x:r=\"1\"><x:c x:r=\"A1\" x:t=\"s\"><x:v>0</x:v>"
             "</x:c><x:c x:r=\"B1\" x:t=\"inlineStr\"><x:is><x:r><x:t>Lé</x:t></x:r>"
             "<x:r><x:t>a</x:t></x:r></x:is></x:c></x:row></x:sheetData></x:worksheet>"},
        {"book/strings.xml", "<x:sst xmlns:x=\"" + x + "\"><x:si><x:t>MARTIN</x:t></x:si></x:sst>"},
    };
    EXPECT_EQ(render(read_active_sheet(zip_bytes(parts))),
              std::vector<std::string>{"1|0=MARTIN|1=Léa"});
}

TEST(XlsxReader, ReadsTheSheetSelectedWhenSaved) {
    const std::vector<std::string> sheets = {
        "<row r=\"1\">" + inline_cell("A1", "un") + "</row>",
        "<row r=\"1\">" + inline_cell("A1", "deux") + "</row>"};
    const std::pair<std::string, std::string> cases[] = {
        {"", "1|0=un"}, {"1", "1|0=deux"}, {"0", "1|0=un"}, {"9", "1|0=un"}, {"-1", "1|0=un"}};
    for (const auto& [active_tab, first_row] : cases) {
        const auto rows = render(read_active_sheet(zip_bytes(workbook(sheets, "", active_tab))));
        EXPECT_EQ(rows, std::vector<std::string>{first_row}) << "activeTab " << active_tab;
    }
}

TEST(XlsxReader, NotANumberNorInfinityIsEverANumber) {
    const auto rows = read_active_sheet(
        zip_bytes(workbook({"<row r=\"1\"><c r=\"A1\"><v>NaN</v></c><c r=\"B1\"><v>inf</v></c>"
                            "<c r=\"C1\"><v>-Infinity</v></c><c r=\"D1\"><v>1e999</v></c>"
                            "<c r=\"E1\"><v>0.5</v></c></row>"})));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].cells.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows[0].cells[i].kind, CellKind::Text) << rows[0].cells[i].text;
    EXPECT_EQ(rows[0].cells[0].text, "NaN");
    EXPECT_EQ(rows[0].cells[4].kind, CellKind::Number);
}

// A stored number reads as its shortest text and the value of that text, whatever the form it
// was stored in: already the shortest, padded, longer than a double holds, or in exponent form.
TEST(XlsxReader, StoredNumbersReadAsTheirShortestText) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.55", "0.55"},
        {"-12.125", "-12.125"},
        {"0.005", "0.005"},
        {"0.0005", "5e-04"},
        {"0.0015", "0.0015"},
        {"1.50", "1.5"},
        {" 0.25 ", "0.25"},
        {"-0", "0"},
        {"0.1000000000000000055511151231257827", "0.1"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"0.123456789012345", "0.123456789012345"},
        {"0.1234567890123456", "0.1234567890123456"},
        {"123456789012.5", "123456789012.5"},
        {"1E-3", "0.001"},
    };
    std::string row = "<row r=\"1\">";
    for (const auto& [stored, text] : cases)
        row += std::string("<c><v>") + stored + "</v></c>";
    const auto rows = read_active_sheet(zip_bytes(workbook({row + "</row>"})));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].cells.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SheetCell& cell = rows[0].cells[i];
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(cell.text, cases[i].second);
        EXPECT_EQ(cell.kind, CellKind::Number);
        EXPECT_EQ(cell.number, std::stod(cases[i].second));
        EXPECT_FALSE(std::signbit(cell.number) && cell.number == 0);
    }
}

TEST(XlsxReader, SheetsByTheirPlace) {
    const std::string bytes =
        zip_bytes(workbook({"<row r=\"1\">" + inline_cell("A1", "un") + "</row>",
                            "<row r=\"1\">" + inline_cell("A1", "deux") + "</row>"},
                           "", "1"));
    for (const auto& [position, first_row] :
         std::vector<std::pair<std::size_t, std::string>>{{0, "1|0=un"}, {1, "1|0=deux"}}) {
        const auto sheet = open_sheet_at(bytes, WorkbookFormat::Xlsx, position);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(render({*sheet->next_row()}), std::vector<std::string>{first_row});
    }
    EXPECT_EQ(open_sheet_at(bytes, WorkbookFormat::Xlsx, 2), nullptr);
}

TEST(XlsxReader, ASheetAskedByNameComesBeforeTheActiveOne) {
    const std::vector<std::string> sheets = {
        "<row r=\"1\">" + inline_cell("A1", "un") + "</row>",
        "<row r=\"1\">" + inline_cell("A1", "deux") + "</row>",
        "<row r=\"1\">" + inline_cell("A1", "trois") + "</row>"};
    struct Case {
        std::string name, active_tab, first_row;
    };
    const Case cases[] = {{"S3", "1", "1|0=trois"},
                          {"S1", "2", "1|0=un"},
                          {"Absente", "1", "1|0=deux"},
                          {"", "2", "1|0=trois"}};
    for (const Case& c : cases) {
        std::vector<SheetRow> rows;
        const auto sheet =
            open_sheet(zip_bytes(workbook(sheets, "", c.active_tab)), WorkbookFormat::Xlsx, c.name);
        while (const SheetRow* row = sheet->next_row())
            rows.push_back(*row);
        EXPECT_EQ(render(rows), std::vector<std::string>{c.first_row}) << c.name;
    }
}

TEST(XlsxReader, BrokenAndHostileWorkbooks) {
    const std::string prefix = "Le classeur Excel est illisible : ";
    Parts no_workbook = {{"notes.txt", "rien"}};
    Parts no_sheet = workbook({});
    Parts missing_sheet = workbook({""});
    std::erase_if(missing_sheet,
                  [](const auto& part) { return part.first.find("sheet1") != std::string::npos; });
    Parts many_entries = workbook({""});
    for (int i = 0; i < 1000; ++i)
        many_entries.emplace_back("extra/" + std::to_string(i), "");
    // Deflates to a few kilobytes, inflates past 50 MB.
    Parts inflating = workbook({std::string(MAX_XLSX_INFLATED_BYTES, ' ')});
    // 2 MB of text, counted again at each of its 30 references.
    std::string bomb_rows;
    for (int r = 1; r <= 30; ++r)
        bomb_rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
    Parts shared_bomb =
        workbook({bomb_rows}, "<si><t>" + std::string(2 * 1024 * 1024, 'x') + "</t></si>");
    Parts broken_workbook = workbook({""});
    for (auto& [name, content] : broken_workbook) {
        if (name == "xl/workbook.xml")
            content.resize(content.size() - 3);
    }
    Parts doctype_sheet = workbook({""});
    std::string cut_sheet;
    for (auto& [name, content] : doctype_sheet) {
        if (name == "xl/worksheets/sheet1.xml")
            content = "<!DOCTYPE worksheet>" + content;
    }
    {
        Parts cut = workbook({"<row r=\"1\">" + inline_cell("A1", "x") + "</row>"});
        for (auto& [name, content] : cut) {
            if (name == "xl/worksheets/sheet1.xml")
                content.resize(content.size() - std::string("</sheetData></worksheet>").size());
        }
        cut_sheet = zip_bytes(cut);
    }
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not a zip", "PK\x03\x04 pas vraiment",
         prefix + "ce n'est pas un classeur .xlsx (le fichier n'est pas une archive zip)."},
        {"Excel 97-2003 or password-protected",
         std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(600, '\0'),
         prefix + "il est protégé par un mot de passe ou au format Excel 97-2003 (.xls) ; "
                  "enregistrez-le au format .xlsx, sans mot de passe."},
        {"cut short", zip_bytes(workbook({""})).substr(0, 300),
         prefix + "ce n'est pas un classeur .xlsx (le fichier n'est pas une archive zip)."},
        {"no workbook", zip_bytes(no_workbook), prefix + "l'archive ne contient pas de classeur."},
        {"no sheet", zip_bytes(no_sheet), prefix + "le classeur ne contient aucune feuille."},
        {"sheet part missing", zip_bytes(missing_sheet),
         prefix + "la feuille active manque dans l'archive."},
        {"sheet not XML", zip_bytes(workbook({"<row><c>"})),
         prefix + "la partie xl/worksheets/sheet1.xml n'est pas un XML valide (balises mal "
                  "imbriquées)."},
        {"workbook part not XML", zip_bytes(broken_workbook),
         prefix + "la partie xl/workbook.xml n'est pas un XML valide (balises mal imbriquées)."},
        {"sheet cut short", cut_sheet,
         prefix + "la partie xl/worksheets/sheet1.xml n'est pas un XML valide (la partie se "
                  "termine avant la fin de ses éléments)."},
        {"row numbered 0", zip_bytes(workbook({R"(<row r="0"/>)"})),
         prefix + "la feuille est endommagée (ligne numérotée « 0 »)."},
        {"row past the format's last row",
         zip_bytes(workbook({"<row r=\"1048577\">" + inline_cell("A1048577", "x") + "</row>"})),
         prefix + "la feuille est endommagée (ligne numérotée « 1048577 »)."},
        {"row number that is no number", zip_bytes(workbook({R"(<row r="1e3"/>)"})),
         prefix + "la feuille est endommagée (ligne numérotée « 1e3 »)."},
        {"document type declaration", zip_bytes(doctype_sheet),
         prefix + "la partie xl/worksheets/sheet1.xml n'est pas un XML valide (déclaration de "
                  "type de document)."},
        {"shared string out of range",
         zip_bytes(
             workbook({R"(<row r="1"><c r="B1" t="s"><v>1</v></c></row>)"}, "<si><t>a</t></si>")),
         prefix + "la cellule B1 renvoie à un texte partagé qui n'existe pas."},
        {"value past row 100000",
         zip_bytes(workbook({"<row r=\"100001\">" + inline_cell("A100001", "x") + "</row>"})),
         prefix + "la feuille dépasse 100 000 lignes."},
        {"value in the format's last cell",
         zip_bytes(workbook({R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)"})),
         prefix + "la feuille dépasse 100 000 lignes."},
        {"a long shared string referenced by many cells", zip_bytes(shared_bomb),
         prefix + "son contenu décompressé dépasse 50 Mo."},
        {"too many entries", zip_bytes(many_entries),
         prefix + "l'archive contient plus de 1 000 fichiers."},
        {"inflates past 50 MB", zip_bytes(inflating),
         prefix + "son contenu décompressé dépasse 50 Mo."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.bytes), c.message) << c.what;
}

TEST(XlsxReader, EntityBombIsNotExpanded) {
    std::string doctype = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doctype += "&lol" + std::to_string(i - 1) + ";";
        doctype += "\">";
    }
    doctype += "]>";
    Parts parts = workbook({""});
    for (auto& [name, content] : parts) {
        if (name == "xl/worksheets/sheet1.xml") {
            content = "<?xml version=\"1.0\"?>" + doctype + "<worksheet xmlns=\"" + MAIN_NS +
                      "\"><sheetData><row r=\"1\">" + inline_cell("A1", "&lol9;") +
                      "</row></sheetData></worksheet>";
        }
    }
    std::size_t text_size = 0;
    try {
        for (const SheetRow& row : read_active_sheet(zip_bytes(parts))) {
            for (const SheetCell& cell : row.cells)
                text_size += cell.text.size();
        }
    } catch (const Error&) {
        // A refusal is fine too; an expansion is not.
    }
    EXPECT_LT(text_size, 100u);
}

// ---- whole imports of workbooks made by real writers ------------------------------------------

std::vector<std::string> names(const ImportResult& result) {
    std::vector<std::string> out;
    for (const Student& student : result.students)
        out.push_back(student.last_name() + "/" + student.first_name());
    return out;
}

TEST(ImportXlsx, ActiveSecondSheetWithBlankRows) {
    TempDir folder;
    const fs::path path = folder / "Classe.XLSX";
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* other = workbook_add_worksheet(book, "Autre");
    worksheet_write_string(other, 0, 0, "Nom", nullptr);
    worksheet_write_string(other, 0, 1, "Prénom", nullptr);
    worksheet_write_string(other, 1, 0, "Faux", nullptr);
    worksheet_write_string(other, 1, 1, "Élève", nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "3e A");
    // Heading on row 3 below two blank rows, a blank row inside the list.
    worksheet_write_string(sheet, 2, 1, "Prénom", nullptr);
    worksheet_write_string(sheet, 2, 2, "Nom", nullptr);
    worksheet_write_string(sheet, 3, 1, "Léa", nullptr);
    worksheet_write_string(sheet, 3, 2, "martin", nullptr);
    worksheet_write_string(sheet, 5, 1, "Paul", nullptr);
    worksheet_write_string(sheet, 5, 2, "Durand", nullptr);
    worksheet_write_number(sheet, 6, 1, 12, nullptr);
    worksheet_write_string(sheet, 6, 2, "Chiffre", nullptr);
    worksheet_write_string(sheet, 7, 2, "SansPrénom", nullptr);
    worksheet_activate(sheet);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const ImportResult result = import_students(path);
    EXPECT_EQ(names(result), (std::vector<std::string>{"MARTIN/Léa", "DURAND/Paul", "CHIFFRE/12"}));
    EXPECT_EQ(result.rejected_rows, 2);
    EXPECT_EQ(result.duplicates, 0);
    EXPECT_FALSE(result.encoding.has_value());
}

TEST(ImportXlsx, FullNameColumnAndNoHeader) {
    TempDir folder;
    const fs::path path = folder / "export.xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const char* rows[][3] = {{"Élève", "", "Né(e) le"},
                             {"LE PAIN--PERDU Alexia", "", "01/02/2011"},
                             {"Dupont Jean", "", ""},
                             {"le pain--perdu ALEXIA", "", ""}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (*rows[r][c])
                worksheet_write_string(sheet, r, c, rows[r][c], nullptr);
        }
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const ImportResult result = import_students(path);
    EXPECT_EQ(names(result), std::vector<std::string>{"LE PAIN--PERDU/Alexia"});
    EXPECT_EQ(result.rejected_rows, 2);
}

// Last term's correction workbook picked as the class list: its students, without the headings,
// the averages or the apostrophes the export put before formula characters.
TEST(ImportXlsx, OurOwnCorrectionWorkbook) {
    TempDir folder;
    Project project = Project::default_project();
    project.student_mode = MODE_NAMED;
    project.students = {{"DUPONT", "Jean"}, {"=MARTIN", "-Léa"}, {"@NOM", "+Zoé"}};
    export_project(project, folder / "devoir.xlsx");
    const ImportResult result = import_students(folder / "devoir.xlsx");
    EXPECT_EQ(names(result),
              (std::vector<std::string>{"DUPONT/Jean", "=MARTIN/-Léa", "@NOM/+Zoé"}));
    EXPECT_EQ(result.rejected_rows, 0);
    EXPECT_EQ(result.duplicates, 0);
}

// Gnumeric writes its own xlsx (shared strings, its own namespaces and relationships).
TEST(ImportXlsx, WorkbookWrittenByGnumeric) {
    if (!test::program_exists("ssconvert"))
        GTEST_SKIP() << "ssconvert is not installed";
    TempDir folder;
    test::write_file(folder / "l.csv", "Nom,Prénom\nDupont,Jean\nŒuvre,Éloïse\nDupont,jean\n");
    const auto run =
        test::run_command({"ssconvert", (folder / "l.csv").string(), (folder / "l.xlsx").string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const ImportResult result = import_students(folder / "l.xlsx");
    EXPECT_EQ(names(result), (std::vector<std::string>{"DUPONT/Jean", "ŒUVRE/Éloïse"}));
    EXPECT_EQ(result.duplicates, 1);
}

// Random, flipped and truncated bytes, and broken XML inside a sound archive: a clean Error
// at worst, never a crash.
TEST(XlsxReader, SurvivesDamagedFiles) {
    std::mt19937 random(61);
    const Parts sound = workbook(
        {"<row r=\"1\">" + inline_cell("A1", "Nom") + inline_cell("B1", "Prénom") +
             R"(</row><row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2"><v>12.5</v></c></row>)",
         "<row><c t=\"b\"><v>1</v></c></row>"},
        "<si><r><t>Du</t></r><r><t>pont</t></r></si>", "1");
    const std::string bytes = zip_bytes(sound);
    const auto read = [](const std::string& candidate) {
        try {
            read_active_sheet(candidate);
        } catch (const Error&) {
        }
    };
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = bytes;
        switch (round % 3) {
            case 0:
                damaged.resize(random() % bytes.size());
                break;
            case 1:
                for (int k = 0; k < 4; ++k)
                    damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
                break;
            default:
                damaged.resize(random() % 200);
                for (char& c : damaged)
                    c = static_cast<char>(random() % 256);
                if (damaged.size() > 4)
                    damaged.replace(0, 4, "PK\x03\x04");
        }
        read(damaged);
    }
    const std::string marks = "<>&;\"'=/0123456789 x:rtsv#";
    for (int round = 0; round < 300; ++round) {
        Parts damaged = sound;
        for (auto& [name, content] : damaged) {
            if (random() % 2 == 0 || content.empty())
                continue;
            if (random() % 2)
                content.resize(1 + random() % content.size());
            for (int k = 0; k < 3; ++k)
                content[random() % content.size()] = marks[random() % marks.size()];
        }
        read(zip_bytes(damaged));
    }
}

}  // namespace
}  // namespace notagrille
