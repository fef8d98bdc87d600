// The Numbers export runs here against fake `osascript` and `open` commands: small shell scripts
// that play Numbers' part and log what they were asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/grid/export_formats.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace notagrille;
using namespace std::chrono_literals;
using test::read_file;
using test::TempDir;
using test::write_file;

namespace {

// Writes a zip whose members all hold the single byte "x", since the table check is tested on
// member names alone. A failed ASSERT leaves this helper, not the test that called it, so the
// caller goes on without the archive.
void make_zip(const fs::path& path, const std::vector<std::string>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // Static because libzip keeps only the pointer (the last argument of zip_source_buffer, 0,
    // leaves ownership here) and reads the bytes in zip_close.
    static const char CONTENT[] = "x";
    for (const std::string& name : members) {
        zip_source_t* source = zip_source_buffer(archive, CONTENT, 1, 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // Nothing is written to disk before this call, so the archive can be copied or opened only
    // once it has succeeded.
    ASSERT_EQ(zip_close(archive), 0);
}

// Builds the folder form of a document. Index/Tables is created in both cases, so `with_table`
// false gives an empty table folder, which is not the same case as a package without that folder.
void make_package(const fs::path& path, bool with_table) {
    fs::create_directories(path / "Index" / "Tables");
    write_file(path / "Metadata.iwa", "meta");
    if (with_table)
        write_file(path / "Index" / "Tables" / "DataList.iwa", "table");
}

// Replaces the script at `path`, so a test can change a command's behaviour between two exports.
// The permissions are needed because the export runs the file directly as a program.
void write_script(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

// Single quotes keep spaces and `$` in a path from being read by the shell. The path must hold no
// single quote of its own, which would end the quoting early.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

const char* const PERMISSION_START = "macOS n'autorise pas Notagrille à contrôler Numbers.";
const char* const GENERAL_START = "Numbers n'a pas pu finaliser la conversion.";

// Each test starts from a setup in which the export succeeds, then changes one answer. The bodies
// given to `answer_query` and `convert` wait in fields until `platform()` writes them into the
// script, so set them first and call `platform()` afterwards. `accept_open` writes its script at
// once. The shared log then tells which commands ran, in what order and with which arguments.
class NumbersExport : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(dir / "Numbers.app");
        make_zip(dir / "table.zip", {"Index/Document.iwa", "Index/Tables/DataList.iwa"});
        make_zip(dir / "blank.zip", {"Index/Document.iwa", "Metadata/Properties.plist"});
        // The blanks around the identifier are deliberate: the conversion must receive `doc-7`
        // trimmed, as the log shows in the first test.
        answer_query("printf ' doc-7 \\n'");
        accept_open("exit 0");
        convert("cp " + quoted(dir / "table.zip") + " \"$4\"");
        write_file(destination, "former document");
    }

    // The front-document query (two words) and the conversion (four words) both come here.
    void answer_query(const std::string& body) { query_body = body; }
    // Only stores the body; it takes effect at the next `platform()`. In the body, "$4" is the
    // path where the converted document is expected.
    void convert(const std::string& body) { conversion_body = body; }
    // The number of arguments tells the two calls apart. The query branch ends with the status of
    // its body, and the conversion ends with the status of its last command. The convert line is
    // logged before the body runs, so the target path is known even when the conversion fails or
    // is stopped. The AppleScript text in "$2" is saved for the test that reads it.
    void write_osascript() {
        write_script(dir / "osascript",
                     "if [ \"$#\" -eq 2 ]; then\n"
                     "  echo query >> " +
                         quoted(log()) + "\n" + query_body +
                         "\n  exit $?\nfi\n"
                         "printf 'convert [%s] %s\\n' \"$3\" \"$4\" >> " +
                         quoted(log()) + "\n" + "printf '%s' \"$2\" > " +
                         quoted(dir / "conversion.applescript") + "\n" + conversion_body);
    }
    // The workbook is copied aside before the body runs, because the export deletes its temporary
    // folder before the test can look. If "$3" cannot be copied, the command fails with status 9
    // whatever the body says.
    void accept_open(const std::string& body) {
        write_script(dir / "open", "printf 'open %s %s %s\\n' \"$1\" \"$2\" \"$3\" >> " +
                                       quoted(log()) + "\ncp \"$3\" " +
                                       quoted(dir / "opened.xlsx") + " || exit 9\n" + body);
    }

    // Rewrites the osascript script from the current bodies and returns fresh settings, so changes
    // made to an earlier result are lost. The five seconds are only a ceiling; the scripts
    // normally answer at once.
    NumbersPlatform platform() {
        write_osascript();
        NumbersPlatform p;
        p.is_macos = true;
        p.numbers_app = dir / "Numbers.app";
        p.osascript = (dir / "osascript").string();
        p.open = (dir / "open").string();
        p.query_timeout = 5s;
        p.open_timeout = 5s;
        p.conversion_timeout = 5s;
        return p;
    }

    fs::path log() const { return dir / "log"; }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        // No log means that neither command was run, which the refusal test relies on.
        if (!fs::exists(log()))
            return lines;
        std::istringstream in(read_file(log()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The temporary folder the export used, from the conversion target it passed.
    fs::path temporary_folder() const {
        for (const std::string& line : log_lines()) {
            // For "convert [doc-7] /tmp/notagrille_x/conversion.numbers", the bracket is at 14,
            // the path starts at 16 and its parent is /tmp/notagrille_x. The first convert line
            // wins, so a test that exports several times must remove the log between runs.
            const auto at = line.rfind("] ");
            if (line.rfind("convert", 0) == 0 && at != std::string::npos) {
                return fs::path(line.substr(at + 2)).parent_path();
            }
        }
        return {};
    }

    // Returns the message of the expected `Error`. An exception of another type passes through and
    // fails the test; a successful export is recorded as a failure and gives an empty string.
    std::string failure(const NumbersPlatform& p) {
        try {
            export_numbers(Project::default_project(), destination, p);
        } catch (const Error& e) {
            return e.what();
        }
        ADD_FAILURE() << "the export did not fail";
        return {};
    }

    // Besides the former bytes, the folder must hold exactly one entry, so a partial copy or a
    // set-aside former document left there is caught too.
    void expect_destination_kept() {
        EXPECT_EQ(read_file(destination), "former document");
        EXPECT_EQ(std::distance(fs::directory_iterator(destination.parent_path()),
                                fs::directory_iterator()),
                  1)
            << "something was left beside the destination";
    }

    TempDir dir;
    // Kept apart from `dir` so that the scripts and the log do not disturb the count of entries
    // beside the destination.
    TempDir out;
    fs::path destination = out / "Devoir.numbers";
    std::string query_body;
    std::string conversion_body;
};

}  // namespace

TEST_F(NumbersExport, ConvertsThroughNumbersAndMovesTheDocumentIntoPlace) {
    export_numbers(Project::default_project(), destination, platform());

    EXPECT_EQ(read_file(destination), read_file(dir / "table.zip"));
    const auto lines = log_lines();
    // Stops the test here on a wrong count, since the lines are indexed next. The order is fixed:
    // query, open, convert.
    ASSERT_EQ(lines.size(), 3u) << read_file(log());
    EXPECT_EQ(lines[0], "query");
    std::smatch match;
    // The workbook's name ends in a version 4 UUID without hyphens: 12 + 1 + 3 + 1 + 15 = 32
    // hexadecimal digits, with the 4 and one of 8, 9, a, b at their set places. The group captures
    // the temporary folder.
    ASSERT_TRUE(std::regex_match(
        lines[1], match,
        std::regex("open -a Numbers (.*/notagrille_[^/]+)/Notagrille-[0-9a-f]{12}4[0-9a-f]{3}"
                   "[89ab][0-9a-f]{15}\\.xlsx")))
        << lines[1];
    const fs::path folder = match[1].str();
    // The conversion target must lie in the same temporary folder as the workbook, so that
    // removing one folder clears both.
    EXPECT_EQ(lines[2], "convert [doc-7] " + (folder / "conversion.numbers").string());
    EXPECT_FALSE(fs::exists(folder));
    // The workbook handed to Numbers is the correction workbook, a zip.
    EXPECT_EQ(read_file(dir / "opened.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// File over file is left to the previous test; these are the three other pairings. A folder and a
// file cannot simply be renamed over each other, so each pairing needs its own check.
TEST_F(NumbersExport, ReplacesAnyFormerDestinationWhole) {
    struct Case {
        const char* name;
        bool former_is_package;
        bool target_is_package;
    };
    for (const Case& c :
         {Case{"file over package", true, false}, Case{"package over package", true, true},
          Case{"package over file", false, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(destination);
        if (c.former_is_package) {
            make_package(destination, true);
            // A marker that would survive if the new package were merged into the former one
            // instead of replacing it.
            write_file(destination / "former-only.txt", "old");
        } else {
            write_file(destination, "former document");
        }
        if (c.target_is_package) {
            // The image lies outside Index, which shows that the whole tree is moved and not just
            // the tables.
            convert(
                "mkdir -p \"$4/Index/Tables\" && printf new > \"$4/Index/Tables/t.iwa\" && "
                "mkdir -p \"$4/Data\" && printf img > \"$4/Data/image.png\"");
        } else {
            convert("cp " + quoted(dir / "table.zip") + " \"$4\"");
        }
        export_numbers(Project::default_project(), destination, platform());

        if (c.target_is_package) {
            ASSERT_TRUE(fs::is_directory(destination));
            EXPECT_EQ(read_file(destination / "Index" / "Tables" / "t.iwa"), "new");
            EXPECT_EQ(read_file(destination / "Data" / "image.png"), "img");
            EXPECT_FALSE(fs::exists(destination / "former-only.txt"));
            EXPECT_FALSE(fs::exists(destination / "Metadata.iwa"));
        } else {
            EXPECT_EQ(read_file(destination), read_file(dir / "table.zip"));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(temporary_folder()));
        // Without this, `temporary_folder()` would find the previous case's convert line and check
        // the wrong folder.
        fs::remove(log());
    }
}

// A query that succeeds and prints nothing is not an error: the conversion still runs, with an
// empty identifier in the brackets.
TEST_F(NumbersExport, CreatesTheDestinationFolderAndPassesAnEmptyPreviousId) {
    answer_query("exit 0");
    destination = out / "a" / "b" / "Devoir.numbers";
    export_numbers(Project::default_project(), destination, platform());
    EXPECT_EQ(read_file(destination), read_file(dir / "table.zip"));
    EXPECT_EQ(log_lines().at(2).substr(0, 11), "convert [] ");
}

TEST_F(NumbersExport, FailuresKeepTheDestinationAndRemoveTheTemporaryFolder) {
    struct Case {
        const char* name;
        std::string conversion;
        std::string expected;  // the whole message, or its start when `whole` is false
        bool whole;
    };
    const std::string general = std::string(GENERAL_START) +
                                " Fermez le classeur temporaire éventuellement resté ouvert, "
                                "puis réessayez.\n\nDétail : ";
    // A non-zero status counts as a failure even when a good target was written, and a zero status
    // is not enough without a target that has a table. In the time-out case, `exec` makes the
    // sleep take the shell's place, so stopping the process leaves no sleeping child behind.
    const std::vector<Case> cases = {
        {"no table in a zip", "cp " + quoted(dir / "blank.zip") + " \"$4\"",
         "Numbers a créé un document sans table. Le fichier de destination n'a pas été remplacé.",
         true},
        {"package with an empty table folder", "mkdir -p \"$4/Index/Tables\"",
         "Numbers a créé un document sans table. Le fichier de destination n'a pas été remplacé.",
         true},
        {"no target", "exit 0", general + "Numbers n'a pas créé le document attendu.", true},
        {"script error",
         "echo '  execution error: Numbers a ouvert le classeur sans créer de table. (-2700)' >&2; "
         "exit 1",
         general + "execution error: Numbers a ouvert le classeur sans créer de table. (-2700)",
         true},
        {"target written but the script failed",
         "cp " + quoted(dir / "table.zip") + " \"$4\"; echo boom >&2; exit 1", general + "boom",
         true},
        {"permission",
         "echo 'execution error: Not Authorized to send Apple events (-1743)' >&2; exit 1",
         PERMISSION_START, false},
        {"time-out", "exec sleep 10", "Le processus « osascript » n'a pas répondu dans le délai",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        convert(c.conversion);
        NumbersPlatform p = platform();
        // Set after `platform()`, which would put the five seconds back. It holds for every case,
        // so the others must finish within 300 ms too.
        p.conversion_timeout = 300ms;
        const std::string message = failure(p);
        if (c.whole) {
            EXPECT_EQ(message, c.expected);
        } else {
            EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
        }
        const fs::path folder = temporary_folder();
        // An empty path does not exist either, so without this check the next one would pass when
        // no conversion had been logged.
        EXPECT_FALSE(folder.empty());
        EXPECT_FALSE(fs::exists(folder));
        expect_destination_kept();
        fs::remove(log());
    }
}

TEST_F(NumbersExport, QueryAndOpenFailures) {
    answer_query("echo 'osascript: not authorized (-1743)' >&2; exit 1");
    std::string message = failure(platform());
    EXPECT_EQ(message.rfind(PERMISSION_START, 0), 0u) << message;
    EXPECT_NE(message.find("\n\nDétail : osascript: not authorized (-1743)"), std::string::npos);
    // A failed query ends the export before the workbook is opened.
    EXPECT_EQ(log_lines(), std::vector<std::string>{"query"});

    answer_query("echo Numbers is busy >&2; exit 1");
    EXPECT_EQ(failure(platform()).rfind(GENERAL_START, 0), 0u);

    // The query has to succeed again for the export to get as far as `open`.
    answer_query("echo doc-1");
    accept_open("echo ' LSOpenURLsWithRole() failed with error -10814. ' >&2; exit 1");
    // The text from `open` is reported trimmed and alone, without the general conversion message;
    // when it prints nothing, a fixed sentence takes its place.
    EXPECT_EQ(failure(platform()), "LSOpenURLsWithRole() failed with error -10814.");
    accept_open("exit 1");
    EXPECT_EQ(failure(platform()), "Impossible d'ouvrir le classeur dans Numbers.");
    // The last line is still the open one (13 characters of it are compared), so no conversion was
    // started.
    EXPECT_EQ(log_lines().back().substr(0, 13), "open -a Numbe");
    expect_destination_kept();
}

TEST_F(NumbersExport, AFailedCopyGivesTheFormerDocumentBack) {
    // A named pipe inside the package cannot be copied: the copy fails halfway.
    convert(
        "mkdir -p \"$4/Index/Tables\" && printf t > \"$4/Index/Tables/a.iwa\" && "
        "mkfifo \"$4/Index/Tables/z\"");
    // The table file lets the package pass the table check, so the failure comes from the copy.
    // The message depends on the system, so it only has to be there.
    EXPECT_FALSE(failure(platform()).empty());
    expect_destination_kept();
    EXPECT_FALSE(fs::exists(temporary_folder()));
}

TEST_F(NumbersExport, RefusalsBeforeAnyConversation) {
    NumbersPlatform p = platform();
    p.is_macos = false;
    // Neither this file nor its folder exists, which lets the test see that a refusal comes before
    // the folder is created.
    destination = out / "new" / "Devoir.numbers";
    EXPECT_EQ(failure(p), "L'export Numbers nécessite macOS et l'application Numbers.");
    p = platform();
    p.numbers_app = dir / "Absent.app";
    EXPECT_EQ(failure(p), "L'export Numbers nécessite macOS et l'application Numbers.");
    EXPECT_FALSE(fs::exists(out / "new"));

    Project invalid = Project::default_project();
    invalid.title = "";
    // Written out because `failure()` always exports the default project.
    try {
        export_numbers(invalid, destination, platform());
        ADD_FAILURE() << "an invalid project was exported";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Export impossible :\n- Le titre du devoir est vide.");
    }
    // None of the three refusals above ran a command, not even the query.
    EXPECT_TRUE(log_lines().empty());

    p = platform();
    p.osascript = (dir / "missing-osascript").string();
    const std::string message = failure(p);
    EXPECT_NE(message.find("Le programme « missing-osascript » est introuvable"), std::string::npos)
        << message;
    EXPECT_FALSE(fs::exists(destination));
}

// The script is never run here, so its text is searched for the pieces that matter. With one delay
// per attempt, 120 attempts at 0.25 s allow about 30 s of waiting.
TEST_F(NumbersExport, ConversionScriptAsksForTheTableSettings) {
    export_numbers(Project::default_project(), destination, platform());
    const std::string script = read_file(dir / "conversion.applescript");
    for (const char* piece :
         {"on run argv", "repeat with attempt from 1 to 120", "delay 0.25", "header row count to 4",
          "header column count to 2", "footer row count to 1", "header rows frozen to true",
          "header columns frozen to true", "to 21", "saving no",
          "Le classeur Excel importé est introuvable dans Numbers.",
          "Numbers a ouvert le classeur sans créer de table."}) {
        EXPECT_NE(script.find(piece), std::string::npos) << piece;
    }
}

TEST(NumbersAvailability, NeedsMacosAndTheApplication) {
    TempDir dir;
    NumbersPlatform p;
    // An existing folder is enough to stand for the application, so the first refusal below can
    // only come from `is_macos`.
    p.numbers_app = dir.path();
    EXPECT_FALSE(numbers_is_available(p));
    p.is_macos = true;
    EXPECT_TRUE(numbers_is_available(p));
    p.numbers_app = dir / "Numbers.app";
    EXPECT_FALSE(numbers_is_available(p));
#ifndef __APPLE__
    // Checked only off macOS: on a Mac the answer depends on whether Numbers is installed.
    EXPECT_FALSE(NumbersPlatform::system().is_macos);
    EXPECT_FALSE(numbers_is_available());
#endif
}

TEST(NumbersDocumentHasTables, ZipFilesAndPackages) {
    TempDir dir;
    make_zip(dir / "table.numbers", {"Index/Document.iwa", "Index/Tables/DataList-1.iwa"});
    // "Index/TablesX.iwa" begins with "Index/Tables" but is not inside that folder, so a prefix
    // test without the final slash would wrongly accept it.
    make_zip(dir / "blank.numbers", {"Index/Document.iwa", "Index/TablesX.iwa"});
    make_package(dir / "package.numbers", true);
    make_package(dir / "empty.numbers", false);
    fs::create_directories(dir / "bare.numbers" / "Index");
    // Searching the raw bytes for the member path would accept this file; it has to be read as a
    // zip.
    write_file(dir / "text.numbers", "Index/Tables/ but not a zip");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"table.numbers", true},   {"blank.numbers", false}, {"package.numbers", true},
        {"empty.numbers", false},  {"bare.numbers", false},  {"text.numbers", false},
        {"absent.numbers", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(_numbers_document_has_tables(dir / name), expected) << name;
    }
}

TEST(NumbersConversionError, PermissionOrGeneralWithDetail) {
    const std::string permission =
        "macOS n'autorise pas Notagrille à contrôler Numbers. Ouvrez Réglages Système > "
        "Confidentialité et sécurité > Automatisation, puis autorisez Notagrille pour "
        "Numbers.\n\nDétail : ";
    const std::string general =
        "Numbers n'a pas pu finaliser la conversion. Fermez le classeur temporaire éventuellement "
        "resté ouvert, puis réessayez.\n\nDétail : ";
    // Either the wording, in English or French and in any letter case, accented letters included,
    // or the code -1743 alone selects the permission message. The code -1728 does not. The detail
    // is trimmed, and output made only of blanks is replaced by a fixed sentence.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"execution error: NOT AUTHORIZED to send Apple events",
         permission + "execution error: NOT AUTHORIZED to send Apple events"},
        {"Erreur (-1743)", permission + "Erreur (-1743)"},
        {"\n Envoi NON AUTORISÉ \n", permission + "Envoi NON AUTORISÉ"},
        {"error -1728", general + "error -1728"},
        {" \n\t", general + "Numbers n'a pas créé le document attendu."},
    };
    for (const auto& [output, expected] : cases) {
        EXPECT_EQ(_numbers_conversion_error(output), expected) << output;
    }
}
