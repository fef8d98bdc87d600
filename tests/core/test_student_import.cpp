/*
 * Checks how a class list file becomes a list of students, from its raw bytes up to the JSON the
 * command line prints. The table tests pass a file name and its bytes to expect_import, which has
 * import_text write and import a real file, then compares the students, the two counters and the
 * encoding. Refusals go through import_failure, which turns a thrown Error into its text so that
 * wording can be compared. The heading and full-name helpers are called directly, without a file,
 * and the last test runs the command as a separate process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/lists/delimited.h"
#include "core/lists/student_import.h"
#include "test_util.h"

namespace notagrille {
namespace {

using test::TempDir;
using test::write_file;

// Students written "LAST/First", the easiest form to compare.
std::vector<std::string> names(const ImportResult& result) {
    // File order is kept, so comparing this vector checks the order of the students as well as
    // their names.
    std::vector<std::string> out;
    for (const Student& student : result.students)
        out.push_back(student.last_name() + "/" + student.first_name());
    return out;
}

// The file name comes with the bytes because the extension counts: RefusedPaths shows valid CSV
// text turned away under .xls or with no extension.
ImportResult import_text(const std::string& file_name, const std::string& bytes) {
    TempDir folder;
    write_file(folder / file_name, bytes);
    return import_students(folder / file_name);
}

// Only Error is turned into text. Another exception type passes through and GoogleTest reports it
// as a failure of the test that called this.
std::string import_failure(const std::filesystem::path& path) {
    try {
        import_students(path);
    } catch (const Error& error) {
        return error.what();
    }
    // An import that wrongly succeeds gives this text, so the comparison fails with a readable
    // difference instead of matching an empty message.
    return "(no failure)";
}

// The cases fill this aggregate by position, so the order of the fields matters. A case that sets
// a late field must write the ones before it, which is why the Windows-1252 cases spell out 0, 0
// ahead of "cp1252".
struct ListCase {
    const char* what;
    std::string file_name;
    std::string bytes;
    std::vector<std::string> students;
    int rejected = 0;
    int duplicates = 0;
    // UTF-8 text gets this name with or without a byte-order mark; the cases for both rely on the
    // default.
    std::string encoding = "utf-8-sig";
};

// EXPECT rather than ASSERT lets one bad case show all its differences and lets the loops go on to
// the next case. The label is streamed each time because the cases share one test name.
void expect_import(const ListCase& c) {
    const ImportResult result = import_text(c.file_name, c.bytes);
    EXPECT_EQ(names(result), c.students) << c.what;
    EXPECT_EQ(result.rejected_rows, c.rejected) << c.what;
    EXPECT_EQ(result.duplicates, c.duplicates) << c.what;
    EXPECT_EQ(result.encoding, c.encoding) << c.what;
}

TEST(ImportStudents, RowRulesOfDelimitedFiles) {
    // Without separators the first white space ends the last name: "DE LA FONTAINE Jean" gives DE
    // and "LA FONTAINE Jean", while "Solo" has no second word and is the one rejected row. A
    // header needs both a last-name and a first-name heading, so "Nom;Classe" comes out as a
    // student. For duplicates, "straße" upper-cases to STRASSE and then equals the next row; the
    // first spelling, Jean, is kept. Byte 0x90 has no Windows-1252 character, so that whole file
    // is read as ISO-8859-1 and the byte becomes U+0090.
    const ListCase cases[] = {
        {"header skipped", "l.csv", "Nom;Prénom\nDupont;Jean\n", {"DUPONT/Jean"}},
        {"columns in either order", "l.csv", "Prénom;Nom\nJean;Dupont\n", {"DUPONT/Jean"}},
        {"long French headings",
         "l.csv",
         "NOM DE L'ÉLÈVE;PRÉNOM DE L'ÉLÈVE\nDupont;Jean",
         {"DUPONT/Jean"}},
        {"English headings with spaces around",
         "l.csv",
         " Last Name , First-Name \nSmith,John\n",
         {"SMITH/John"}},
        {"one heading word is no header",
         "l.csv",
         "Nom;Classe\nDupont;3A\n",
         {"NOM/Classe", "DUPONT/3A"}},
        {"white-space reading",
         "l.txt",
         "DUPONT Jean\nDE LA FONTAINE Jean\nSolo\n",
         {"DUPONT/Jean", "DE/LA FONTAINE Jean"},
         1},
        {"blank line of a delimited file is rejected",
         "l.csv",
         "Dupont;Jean\n\nMartin;Paul\n",
         {"DUPONT/Jean", "MARTIN/Paul"},
         1},
        {"blank line of a white-space file is skipped",
         "l.txt",
         "DUPONT Jean\n\nMARTIN Paul\n",
         {"DUPONT/Jean", "MARTIN/Paul"},
         0},
        {"first occurrence kept, later ones counted",
         "l.csv",
         "dupont;jean\nDUPONT;Jean\n",
         {"DUPONT/jean"},
         0,
         1},
        {"full upper-casing, and the duplicate test folds case",
         "l.csv",
         "Nom;Prénom\nstraße;Jean\nSTRASSE;jean\n",
         {"STRASSE/Jean"},
         0,
         1},
        {"empty name and short row rejected",
         "l.csv",
         "Dupont;\nMartin\nDurand;Paul\nLeroy;Anne\n",
         {"DURAND/Paul", "LEROY/Anne"},
         2},
        {"spaces cleaned",
         "l.csv",
         "Nom;Prénom\n  de\u00a0 la  Tour ; Jean \t Pierre \n",
         {"DE LA TOUR/Jean Pierre"}},
        {"byte-order mark before the header",
         "l.csv",
         "\xEF\xBB\xBFNom;Prénom\r\nDupont;Jean\r\n",
         {"DUPONT/Jean"}},
        {"Windows-1252",
         "l.csv",
         "Nom;Pr\xe9nom\nMartin;\xc9lodie\n",
         {"MARTIN/Élodie"},
         0,
         0,
         "cp1252"},
        {"undefined Windows-1252 byte gives ISO-8859-1",
         "l.csv",
         "Nom;Pr\xe9nom\nZo\x90;Jo\n",
         {"ZO\u0090/Jo"},
         0,
         0,
         "latin-1"},
        {"extension in upper case, .tsv read alike", "L.CSV", "Dupont;Jean", {"DUPONT/Jean"}},
        {".tsv with semicolons", "l.tsv", "Dupont;Jean", {"DUPONT/Jean"}},
        {"empty file", "l.csv", "", {}},
        {"only white space", "l.txt", " \n\t\n", {}},
    };
    for (const auto& c : cases)
        expect_import(c);
}

// Class lists as teachers get them from Excel, spreadsheets and school-management software.
TEST(ImportStudents, FilesFromSchools) {
    // A single column of full names is split at the end of its upper-case words. In the six-column
    // export "sans nom en capitales" has none and is the one rejected row, whereas "TOUT EN
    // CAPITALES" is all capitals and gives its last word as the first name. Separate last-name and
    // first-name columns take precedence over such a column, even when it stands to their left:
    // "Élève;Nom;Prénom" yields Durand, not Martin.
    const ListCase cases[] = {
        {"Excel's Windows-1252 with CRLF",
         "classe.csv",
         "Nom;Pr\xe9nom;Classe\r\nDUPR\xc9;Ga\xebl\x9c;3A\r\n\x8cUVRE;Zo\xe9;3A\r\n",
         {"DUPRÉ/Gaëlœ", "ŒUVRE/Zoé"},
         0,
         0,
         "cp1252"},
        {"tab-separated paste",
         "colle.txt",
         "Nom\tPrénom\nDupont\tJean-Luc\nMartin\tAnne Sophie\n",
         {"DUPONT/Jean-Luc", "MARTIN/Anne Sophie"}},
        {"one \"NOM Prénom\" column",
         "export.csv",
         "\"\xc9l\xe8ve\";\"\";\"N\xe9(e) le\";\"Sexe\";\"Classe\"\r\n"
         "\"LE PAIN--PERDU Alexia\";\"\";\"01/02/2011\";\"F\";\"3A\"\r\n"
         "\"BAUDON Samuel Quentin Jaques\";\"\";\"11/12/2010\";\"M\";\"3A\"\r\n"
         "\"D'ALMEIDA \xc9lo\xefse\";\"\";\"\";\"F\";\"3A\"\r\n"
         "\"sans nom en capitales\";\"\";\"\";\"F\";\"3A\"\r\n"
         "\"TOUT EN CAPITALES\";\"\";\"\";\"F\";\"3A\"\r\n",
         {"LE PAIN--PERDU/Alexia", "BAUDON/Samuel Quentin Jaques", "D'ALMEIDA/Éloïse",
          "TOUT EN/CAPITALES"},
         1,
         0,
         "cp1252"},
        {"\"Élèves\" heading", "export.csv", "Élèves;Classe\nMARTIN Léa;3B\n", {"MARTIN/Léa"}},
        {"\"Nom Prénom\" heading",
         "export.csv",
         "Classe;Nom Prénom\n3B;MARTIN Léa\n",
         {"MARTIN/Léa"}},
        {"a last-name and first-name pair wins over a name column",
         "export.csv",
         "Élève;Nom;Prénom\nMARTIN Léa;Durand;Paul\n",
         {"DURAND/Paul"}},
        {"primary-school headings, usage name ignored",
         "ecole.csv",
         "Nom élève;Nom d'usage élève;Prénom élève;Date naissance\n"
         "MARTIN;DURAND;Léa;01/01/2016\n",
         {"MARTIN/Léa"}},
    };
    for (const auto& c : cases)
        expect_import(c);
}

// UTF-16 with its byte-order mark, as Excel's "Texte Unicode" saves it.
std::string utf16(const std::string& utf8, bool little_endian) {
    // The mark is written in the same byte order as the text after it: FF FE announces
    // little-endian, FE FF big-endian.
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    // Braces build a string of exactly these two characters, zero bytes included: "N" (U+004E)
    // becomes 4E 00 in little-endian. Parentheses would select the constructor that takes a count
    // and a character.
    const auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    };
    // Going through code points gives a character above U+FFFF as one value, which can then be
    // split into two units.
    for (const char32_t c : to_u32(utf8)) {
        if (c < 0x10000) {
            put(static_cast<char16_t>(c));
        } else {
            // A surrogate pair carries the 20 bits left after subtracting 0x10000, the high ten
            // first. For 😀, U+1F600, the rest is 0xF600: 0xF600 >> 10 is 0x3D, giving D83D, and
            // the low ten bits are 0x200, giving DE00.
            put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return bytes;
}

// Lists as teachers have them: one-column exports, names in capitals or with particles, titles
// above the headings, other heading words, UTF-16 text.
TEST(ImportStudents, ClassListsAsTeachersHaveThem) {
    // Exactly at the limit, and already in capitals so that upper-casing leaves it unchanged in
    // the expected result. One more letter, as last name or as first name, makes the two rejected
    // rows of its case.
    const std::string long_name(MAX_NAME_CHARACTERS, 'E');
    // Rows above the headings are dropped without being counted: in the case with title lines, the
    // single rejected row is the blank one between Dupont and Martin. The search for headings
    // covers ten non-blank rows; a to j use them up, so "Nom;Prénom" in eleventh place becomes a
    // student. The byte added after the big-endian text has no partner and decodes to U+FFFD at
    // the end of "Paul". In the last case "Dupont;" plus MAX_LINE_BYTES letters passes the line
    // limit, yet reading goes on to Martin.
    const ListCase cases[] = {
        {"one \"Élève\" column without separators",
         "classe.txt",
         "Élève\nLE PAIN--PERDU Alexia\nMARTIN Zoé\n",
         {"LE PAIN--PERDU/Alexia", "MARTIN/Zoé"}},
        {"the same in Windows-1252",
         "classe.csv",
         "\xc9l\xe8ve\r\nLE PAIN--PERDU Alexia\r\nMARTIN Zo\xe9\r\n",
         {"LE PAIN--PERDU/Alexia", "MARTIN/Zoé"},
         0,
         0,
         "cp1252"},
        {"\"Nom et prénom\" over names without separators",
         "classe.txt",
         "Nom et prénom\nDE LA FONTAINE Jean\nDupont Paul\n",
         {"DE LA FONTAINE/Jean"},
         1},
        {"names in capitals and with particles",
         "classe.csv",
         "Élève;Classe\nDUPONT JEAN;3A\nLE GALL MARIE;3A\nde LA FONTAINE Jean;3A\n"
         "van der BERG Anna;3A\nMcDONALD Ewan;3A\nd'ALEMBERT Jean;3A\n",
         {"DUPONT/JEAN", "LE GALL/MARIE", "DE LA FONTAINE/Jean", "VAN DER BERG/Anna",
          "MCDONALD/Ewan", "D'ALEMBERT/Jean"}},
        {"title lines above the headings are ignored",
         "classe.csv",
         "Classe de 4e B — année 2026-2027\n\nProfesseur : M. Durand\nNom;Prénom\n"
         "Dupont;Jean\n\nMartin;Léa\n",
         {"DUPONT/Jean", "MARTIN/Léa"},
         1},
        {"a school export with a title, read from its \"Élève\" heading",
         "export.csv",
         "Liste des élèves de 3A;;\nÉlève;Né(e) le;Sexe\nMARTIN Léa;01/02/2011;F\n",
         {"MARTIN/Léa"}},
        {"headings past the tenth non-blank row are data",
         "classe.csv",
         "a;1\nb;2\nc;3\nd;4\ne;5\nf;6\ng;7\nh;8\ni;9\nj;10\nNom;Prénom\n",
         {"A/1", "B/2", "C/3", "D/4", "E/5", "F/6", "G/7", "H/8", "I/9", "J/10", "NOM/Prénom"}},
        {"\"Nom de famille\" and \"Prénom(s)\"",
         "classe.csv",
         "Nom de famille;Prénom(s)\nDupont;Jean Paul\n",
         {"DUPONT/Jean Paul"}},
        {"\"Nom d'usage\" when there is no \"Nom\", headings without accents",
         "classe.csv",
         "NOM D'USAGE;PRENOMS\nDurand;Léa\n",
         {"DURAND/Léa"}},
        {"\"Nom\" wins over \"Nom d'usage\"",
         "classe.csv",
         "Nom d'usage;Nom;Prénom\nDurand;Martin;Léa\n",
         {"MARTIN/Léa"}},
        {"\"ELEVE(S)\" in capitals without accents",
         "classe.csv",
         "ELEVE(S);Classe\nMARTIN Léa;3B\n",
         {"MARTIN/Léa"}},
        {"UTF-16 little-endian, tab-separated",
         "texte unicode.txt",
         utf16("Nom\tPrénom\r\nDUPRÉ\tZoé\r\nŒUVRE\tJosé 😀\r\n", true),
         {"DUPRÉ/Zoé", "ŒUVRE/José 😀"},
         0,
         0,
         "utf-16"},
        {"UTF-16 big-endian, an odd byte at the end",
         "l.csv",
         utf16("Nom;Prénom\nMartin;Léa\nDurand;Paul", false) + "x",
         {"MARTIN/Léa", "DURAND/Paul\uFFFD"},
         0,
         0,
         "utf-16"},
        {"a name of 200 characters is kept, a longer one is a rejected row",
         "l.csv",
         "Nom;Prénom\n" + long_name + ";Jean\n" + long_name + "E;Paul\nDupont;" + long_name + "é\n",
         {long_name + "/Jean"},
         2},
        {"a line longer than the reader takes is a rejected row",
         "l.csv",
         "Nom;Prénom\nDupont;" + std::string(MAX_LINE_BYTES, 'x') + "\nMartin;Léa\n",
         {"MARTIN/Léa"},
         1},
    };
    for (const auto& c : cases)
        expect_import(c);
}

// The correction workbook's layout saved as CSV: title, headings on two rows, the point values,
// the students, the averages.
TEST(ImportStudents, OwnGridSavedAsCsv) {
    // The QUESTIONS row marks the file as a grid. The BARÈME row is then skipped, the apostrophe
    // in front of =, -, + or @ is removed, and MOYENNES ends the students, so "Autre;Chose" is not
    // read and nothing is counted as rejected. Without that row, the apostrophe stays and MOYENNES
    // is a last name like another.
    expect_import({"our own grid",
                   "grille.csv",
                   "Contrôle 3;;;;\nNOM;Prénom;EXERCICE 1;;COPIE\nQUESTIONS;;Q1;TOTAL;TOTAL\n"
                   "BARÈME;;1;1;1\nDUPONT;Jean;;0;0\n'=MARTIN;'-Léa;;0;0\n'+PLUS;'@Zoé;;0;0\n"
                   "MOYENNES;;#DIV/0!;0;0\n;;;;\nAutre;Chose\n",
                   {"DUPONT/Jean", "=MARTIN/-Léa", "+PLUS/@Zoé"}});
    // The same headings without the QUESTIONS row are an ordinary list.
    expect_import({"NOM / Prénom alone",
                   "liste.csv",
                   "NOM;Prénom\n'=MARTIN;Léa\nMOYENNES;Paul\n",
                   {"'=MARTIN/Léa", "MOYENNES/Paul"}});
}

TEST(ImportStudents, StopsAtFiveHundredStudents) {
    // The numbers make the 500 names distinct; a repeat would count as a duplicate and leave the
    // list short of its limit.
    std::string bytes = "Nom;Prénom\n";
    for (int i = 1; i <= 500; ++i)
        bytes += "Nom" + std::to_string(i) + ";Prénom\n";
    // Past the 500th student nothing is read, so nothing more is counted.
    for (int i = 0; i < 100; ++i)
        bytes += i % 2 ? "Nom1;Prénom\n" : "seul\n";
    // If read, the 100 extra rows would add 50 rejected rows ("seul" has one field) and 50
    // duplicates of Nom1. Zero in both counters therefore shows that reading stopped.
    const ImportResult result = import_text("l.csv", bytes);
    // ASSERT, because back() on an empty list is undefined behaviour.
    ASSERT_EQ(result.students.size(), 500u);
    EXPECT_EQ(result.students.back().last_name(), "NOM500");
    EXPECT_EQ(result.rejected_rows, 0);
    EXPECT_EQ(result.duplicates, 0);
}

TEST(ImportStudents, RefusedPaths) {
    TempDir folder;
    // The name ends in .csv, so the refusal has to come from its being a folder and not from the
    // extension.
    std::filesystem::create_directory(folder / "dossier.csv");
    // This file and the next hold a valid list; their names alone cause the refusal.
    write_file(folder / "liste.xls", "Nom;Prénom\n");
    write_file(folder / "liste", "Nom;Prénom\n");
    // Opening a pipe for reading normally blocks until something opens it for writing, so the kind
    // of file must be checked before it is opened or this test would hang.
    ASSERT_EQ(mkfifo((folder / "tube.csv").c_str(), 0600), 0);
    // Starts with the closing quotation mark: the cases put the opening one and the path in front.
    const std::string not_a_file =
        " » n'est pas un fichier ordinaire (périphérique, tube ou socket). Choisissez le fichier "
        "de la liste d'élèves.";
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {folder / "absent.csv", "Fichier introuvable : " + (folder / "absent.csv").string()},
        {folder / "absent.ods", "Fichier introuvable : " + (folder / "absent.ods").string()},
        {folder / "dossier.csv", "« " + (folder / "dossier.csv").string() +
                                     " » est un dossier et non un fichier. Choisissez un fichier."},
        {folder / "tube.csv", "« " + (folder / "tube.csv").string() + not_a_file},
        {"/dev/null", "« /dev/null" + not_a_file},
        {folder / "liste.xls", "Formats acceptés : CSV, TXT, TSV, XLSX et ODS."},
        {folder / "liste", "Formats acceptés : CSV, TXT, TSV, XLSX et ODS."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import_failure(c.path), c.message);
}

TEST(ImportStudents, RefusesListsAboveTwentyMegabytes) {
    TempDir folder;
    // The limit is inclusive. A file of exactly this size is read, and since it holds nothing but
    // spaces it gives an empty list rather than an error.
    std::string bytes(MAX_LIST_FILE_BYTES, ' ');
    write_file(folder / "juste.csv", bytes);
    EXPECT_TRUE(import_students(folder / "juste.csv").students.empty());
    bytes.push_back(' ');
    write_file(folder / "gros.csv", bytes);
    // These spaces are no workbook, so getting the size message shows that the size is tested
    // before the content is opened as one.
    write_file(folder / "gros.xlsx", bytes);
    for (const char* name : {"gros.csv", "gros.xlsx"}) {
        EXPECT_EQ(import_failure(folder / name),
                  "Le fichier dépasse la taille maximale de 20 Mo : " + (folder / name).string());
    }
}

TEST(HeaderKey, LettersWithoutAccentsOrCase) {
    // Digits, spaces and punctuation vanish along with accents and case, so "Nom 1" and "nom"
    // share a key. ß becomes "ss" and full-width letters become plain ones.
    const std::pair<const char*, const char*> cases[] = {
        {"Nom de l'élève", "nomdeleleve"},
        {"PRÉNOM DE L'ÉLÈVE", "prenomdeleleve"},
        {"First-Name", "firstname"},
        {"Nom 1", "nom"},
        {"\u00a0 Given_name ", "givenname"},
        {"Straße", "strasse"},
        {"Ｎｏｍ", "nom"},
        {"Né(e) le", "neele"},
    };
    for (const auto& [cell, key] : cases)
        EXPECT_EQ(_header_key(cell), key) << cell;
}

TEST(SplitFullName, UpperCaseWordsThenTheRest) {
    using Names = std::optional<std::pair<std::string, std::string>>;
    // No value means the text cannot be split. Capitals must open the name, possibly after
    // particles: "da Silva Ana" has no upper-case word and fails, and "DUPONT" alone leaves no
    // first name. In "MARTIN de Jean" the particle follows the capitals and goes to the first
    // name. Letter case is returned as written; "de LA FONTAINE" turns into capitals only in the
    // import results.
    const std::pair<const char*, Names> cases[] = {
        {"LE PAIN--PERDU Alexia", Names{{"LE PAIN--PERDU", "Alexia"}}},
        {"BAUDON  Samuel Quentin Jaques", Names{{"BAUDON", "Samuel Quentin Jaques"}}},
        {"N\u2019DIAYE Awa", Names{{"N\u2019DIAYE", "Awa"}}},
        // É written as E and a combining acute accent, as macOS files have it.
        {"E\u0301LOI Zoé", Names{{"E\u0301LOI", "Zoé"}}},
        // Every word in capitals: the last one is the first name.
        {"DUPONT JEAN", Names{{"DUPONT", "JEAN"}}},
        {"LE GALL MARIE", Names{{"LE GALL", "MARIE"}}},
        // Particles and prefixes belong to the last name in front of an upper-case word.
        {"de LA FONTAINE Jean", Names{{"de LA FONTAINE", "Jean"}}},
        {"van der BERG Anna", Names{{"van der BERG", "Anna"}}},
        {"McDONALD Ewan", Names{{"McDONALD", "Ewan"}}},
        {"MacLEOD Iain", Names{{"MacLEOD", "Iain"}}},
        {"d'ALEMBERT Jean", Names{{"d'ALEMBERT", "Jean"}}},
        {"Van der BERG Anna", Names{{"Van der BERG", "Anna"}}},
        {"D'ALMEIDA Éloïse", Names{{"D'ALMEIDA", "Éloïse"}}},
        {"MARTIN de Jean", Names{{"MARTIN", "de Jean"}}},
        {"La Fontaine Jean", std::nullopt},
        {"da Silva Ana", std::nullopt},
        {"Dupont Jean", std::nullopt},
        {"DUPONT", std::nullopt},
        {"3A Jean", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(_split_full_name(value), expected) << value;
}

TEST(ImportStudentsCommand, PrintsTheResultAsJson) {
    TempDir folder;
    // The second row repeats the first in another letter case and the third has two empty names,
    // hence one duplicate and one rejected row in the output.
    write_file(folder / "l.csv", "Nom;Prénom\nDupont;Élodie\nDUPONT;élodie\n;\n");
    const auto run = test::run_command({NOTAGRILLE_CLI, "import-students", (folder / "l.csv")});
    // Stops here with the command's error text, since parsing the output of a failed run would
    // throw.
    ASSERT_EQ(run.status, 0) << run.errors;
    // ordered_json keeps the keys in the order they were printed, so the comparison covers field
    // order; parsing and dumping again evens out white space.
    const auto json = nlohmann::ordered_json::parse(run.output);
    EXPECT_EQ(json.dump(),
              R"({"students":[{"last_name":"DUPONT","first_name":"Élodie"}],"rejected_rows":1,)"
              R"("duplicates":1,"encoding":"utf-8-sig"})");

    // Status 1 is an import that failed, with its message on the error stream; status 2 is a wrong
    // number of arguments, here none and then two.
    const auto missing = test::run_command({NOTAGRILLE_CLI, "import-students", "absent.csv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "Fichier introuvable : absent.csv\n");
    EXPECT_EQ(test::run_command({NOTAGRILLE_CLI, "import-students"}).status, 2);
    EXPECT_EQ(test::run_command({NOTAGRILLE_CLI, "import-students", "a", "b"}).status, 2);
}

}  // namespace
}  // namespace notagrille
