// Hostile and oversized class lists through the command-line program, each in a process of its
// own: whatever the import decides (students or a refusal), it must stay within generous bounds
// of time and memory, so that a small file can never take the desktop program down with the
// teacher's unsaved work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <fcntl.h>
#include <chrono>
#include <fstream>
#include <functional>

#include "core/lists/student_import.h"
#include "test_util.h"

namespace notagrille {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers slow everything down and keep freed memory in quarantine.
constexpr double SECONDS_BOUND = 60;
// Zero switches off the memory comparison in the test below; the peak is still printed.
constexpr long MEGABYTES_BOUND = 0;  // not checked
#else
constexpr double SECONDS_BOUND = 5;
constexpr long MEGABYTES_BOUND = 200;
#endif

// The defaults stand for a child that could not be started or waited for. Status -1 is what makes
// the test fail then, because zero seconds and zero megabytes are within the bounds.
struct ChildRun {
    int status = -1;     // exit status, -1 when the program did not exit normally
    double seconds = 0;  // processor time, user and system
    long megabytes = 0;  // peak resident memory
};

// Runs the command-line import of `list` in a child process. A forked child starts with the
// resident memory of this test process, which its peak then includes: the memory this process
// freed is handed back to the system first, so that the peak is the import's own.
ChildRun import_in_own_process(const fs::path& list) {
    malloc_trim(0);
    // When fork fails, pid is -1: neither branch below runs and the default ChildRun is returned.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output and error are discarded, so that what the import prints does
        // not mix with the test report.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(NOTAGRILLE_CLI, NOTAGRILLE_CLI, "import-students", list.c_str(), nullptr);
        // Reached only when execl fails, since a successful execl never returns. _exit skips the
        // exit handlers and output buffers copied from the test process, which exit would run and
        // flush a second time. The test accepts 0 and 1 only, so 127 makes it fail.
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    // wait4 reports the resources of this one child, whereas getrusage with RUSAGE_CHILDREN would
    // give the largest peak among all children waited for so far.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        // A child ended by a signal, as in a crash, keeps status -1, but its time and memory are
        // still recorded.
        if (WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        // Linux gives ru_maxrss in kilobytes. The division rounds down: 204,799 KB counts as 199
        // MB and passes, 204,800 KB counts as 200 MB and fails.
        run.megabytes = usage.ru_maxrss / 1024;
        // Seconds and microseconds are summed apart and need no carry: 1.6 s of user time and 0.7
        // s of system time give 1 + 1,300,000 / 1e6 = 2.3 s.
        run.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return run;
}

// ---- makers of files
// ------------------------------------------------------------------------------

void write_text(const fs::path& path, const std::function<void(std::ofstream&)>& body) {
    // The stream is flushed and closed when the function returns, so the file is complete before
    // the caller starts an import on it.
    std::ofstream out(path, std::ios::binary);
    body(out);
}

// Lines repeated up to the list size limit.
void repeated_lines(const fs::path& path, const std::string& header, const std::string& line) {
    write_text(path, [&](std::ofstream& out) {
        out << header;
        // A line is written only if it fits whole, so the file never exceeds the limit and ends
        // less than one line short of it. With a limit of 100, a header of 12 bytes and lines of
        // 12 bytes, seven lines are written and the file has 96 bytes.
        for (std::uintmax_t size = header.size(); size + line.size() <= MAX_LIST_FILE_BYTES;
             size += line.size()) {
            out << line;
        }
    });
}

// Namespaces spliced into the parts of a workbook. DOC_NS serves twice: bound to the r: prefix
// that carries the sheet's id, and as the beginning of every relationship type.
const std::string MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string DOC_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Returns void because the ASSERT macros leave the function they stand in with a plain return.
void write_zip(const fs::path& path,
               const std::vector<std::pair<std::string, std::string>>& parts) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : parts) {
        // The final 0 tells libzip not to free the buffer. The content is read only when zip_close
        // writes the archive, so the strings in `parts` must live until then; the caller's
        // temporary list does, as it lasts for the whole call.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// A workbook of one sheet, given as its <sheetData> content, with shared strings and, when given,
// another workbook part.
void write_xlsx(const fs::path& path, const std::string& sheet_data, const std::string& shared,
                const std::string& workbook_extra = "") {
    // The parts lead from one to the next: the package relationships name the workbook, and the
    // workbook's own relationships resolve id "s" to the sheet and "t" to the shared strings. The
    // arguments are pasted in without escaping, so they must be XML already, which also lets a
    // caller pass malformed markup on purpose.
    write_zip(path,
              {{"_rels/.rels",
                "<Relationships xmlns=\"" + RELS_NS + "\"><Relationship Id=\"r\" Type=\"" + DOC_NS +
                    "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
               {"xl/workbook.xml", "<workbook xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + DOC_NS +
                                       "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s\"/>"
                                       "</sheets>" +
                                       workbook_extra + "</workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"" + RELS_NS + "\"><Relationship Id=\"s\" Type=\"" + DOC_NS +
                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"t\" "
                    "Type=\"" +
                    DOC_NS + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
               {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + MAIN_NS + "\"><sheetData>" +
                                                sheet_data + "</sheetData></worksheet>"},
               {"xl/sharedStrings.xml", "<sst xmlns=\"" + MAIN_NS + "\">" + shared + "</sst>"}});
}

// The final size is reserved first, so that texts of tens of megabytes are built without repeated
// reallocation and copying.
std::string repeat(const std::string& text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// `rows` is pasted unescaped into a single table, so it must hold complete table:table-row
// elements.
void write_ods(const fs::path& path, const std::string& rows) {
    write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                     {"content.xml",
                      "<office:document-content "
                      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                      "<office:spreadsheet><table:table table:name=\"T\">" +
                          rows +
                          "</table:table></office:spreadsheet></office:body>"
                          "</office:document-content>"}});
}

// `attributes` directly follows a closing quote, so it must begin with a space when it is not
// empty.
std::string ods_text_cell(const std::string& text, const std::string& attributes = "") {
    return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" + text +
           "</text:p></table:table-cell>";
}

// One case of the table: `what` identifies it in messages, `name` is the file created in the
// temporary folder and `make` writes it. As `make` is called only just before the import, the
// large files are never all on disk together.
struct HostileFile {
    const char* what;
    std::string name;
    std::function<void(const fs::path&)> make;
};

TEST(ImportLimits, HostileFilesStayWithinTimeAndMemory) {
    const HostileFile files[] = {
        {"legal limit: 20 MB UTF-8 CSV of distinct students", "legal.csv",
         [](const fs::path& path) {
             write_text(path, [](std::ofstream& out) {
                 out << "Nom;Prénom\n";
                 // `size` leaves out the 12 bytes of the header. The margin of 64 covers them and
                 // the last line, which has 15 bytes besides its number, so the file stays below
                 // the limit. The counter in the last name makes every student distinct.
                 for (std::uintmax_t i = 0, size = 0; size < MAX_LIST_FILE_BYTES - 64; ++i) {
                     const std::string line = "LEFÈVRE " + std::to_string(i) + ";Zoé\n";
                     out << line;
                     size += line.size();
                 }
             });
         }},
        {"legal limit: 56,001-row workbook", "legal.xlsx",
         [](const fs::path& path) {
             // libxlsxwriter counts rows from 0: the header is row 0 and the students are rows 1
             // to 56,000, hence 56,001 rows. The file is written by workbook_close.
             lxw_workbook* book = workbook_new(path.c_str());
             lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
             worksheet_write_string(sheet, 0, 0, "Nom", nullptr);
             worksheet_write_string(sheet, 0, 1, "Prénom", nullptr);
             for (int i = 1; i <= 56000; ++i) {
                 worksheet_write_string(sheet, i, 0, ("LEFÈVRE " + std::to_string(i)).c_str(),
                                        nullptr);
                 worksheet_write_string(sheet, i, 1, "Zoé", nullptr);
             }
             workbook_close(book);
         }},
        {"20 MB of one ASCII row repeated: every row read, every row a duplicate", "dup.csv",
         [](const fs::path& path) { repeated_lines(path, "Nom;Prénom\n", "DUPONT;Jean\n"); }},
        {"20 MB of one accented row repeated", "dup_accents.csv",
         [](const fs::path& path) { repeated_lines(path, "", "ÉLODIE;Zoé\n"); }},
        {"20 MB of case variants of one accented name", "variants.csv",
         [](const fs::path& path) {
             write_text(path, [](std::ofstream& out) {
                 std::uintmax_t size = 0;
                 for (unsigned i = 0; size < MAX_LIST_FILE_BYTES - 64; ++i) {
                     std::string name = "élodie-zoé";
                     // The bits of `i` choose which of the first ten bytes become capitals. Bytes
                     // 0 and 1 are the two halves of "é" and byte 7 is the hyphen, which the range
                     // test leaves alone, so seven letters vary and give 128 spellings. For i = 4
                     // only bit 2 is set, and the name is "éLodie-zoé".
                     for (unsigned bit = 0; bit < 10; ++bit) {
                         if ((i >> bit) & 1 && name[bit] >= 'a' && name[bit] <= 'z')
                             name[bit] = static_cast<char>(name[bit] - 'a' + 'A');
                     }
                     const std::string line = name + ";Léa\n";
                     out << line;
                     size += line.size();
                 }
             });
         }},
        {"20 MB on one line", "one_line.csv",
         [](const fs::path& path) { repeated_lines(path, "Nom;Prénom\n", "Dupont;Jean;"); }},
        {"20 MB of blank lines", "blank.csv",
         [](const fs::path& path) { repeated_lines(path, "", "\n"); }},
        {"20 MB of lines of empty fields", "fields.csv",
         [](const fs::path& path) { repeated_lines(path, "", std::string(60000, ';') + "\n"); }},
        {"20 MB of Windows-1252 bytes that widen in UTF-8", "widen.csv",
         [](const fs::path& path) {
             // In Windows-1252 the byte 0x80 is the euro sign, which takes three bytes in UTF-8. A
             // line of 103 bytes therefore becomes 297 + 1 + 6 + 1 = 305 bytes, nearly three times
             // as long.
             repeated_lines(path, "", std::string(99, '\x80') + ";\x80\x80\n");
         }},
        {"20 MB of UTF-16", "utf16.txt",
         [](const fs::path& path) {
             std::string line;
             // Each ASCII character is followed by a zero byte, which makes it little-endian
             // UTF-16, as the mark FF FE at the start of the file announces. Looping over the bare
             // literal instead of a std::string would also add its terminating null to every line.
             for (const char c : std::string("DUPONT\tJean\r\n"))
                 line += {c, '\0'};
             repeated_lines(path, "\xFF\xFE", line);
         }},
        {"a 40 MB shared string referenced by 2,000 cells", "bomb40.xlsx",
         [](const fs::path& path) {
             // 1,000 rows of two cells all point to string 0. One copy per cell would take 2,000
             // times 40 MB, about 80 GB, although the compressed file is small.
             write_xlsx(path,
                        repeat("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>", 1000),
                        "<si><t>" + std::string(40u << 20, 'A') + "</t></si>");
         }},
        {"a 40 MB shared string of accents and broken UTF-8", "bomb_broken.xlsx",
         [](const fs::path& path) {
             // Each repetition has three bytes, the two of "é" and 0xFF, which can occur nowhere
             // in valid UTF-8; hence the division by 3 to reach 40 MB.
             write_xlsx(path,
                        repeat("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>", 10),
                        "<si><t>" + repeat("é\xFF", (40u << 20) / 3) + "</t></si>");
         }},
        {"a 10 MB shared string as every name", "bomb10.xlsx",
         [](const fs::path& path) {
             // 2,000 rows of two cells make 4,000 references, or about 40 GB if every name were
             // copied.
             write_xlsx(path,
                        repeat("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>", 2000),
                        "<si><t>" + std::string(10u << 20, 'A') + "</t></si>");
         }},
        {"row number 1 repeated", "same_row.xlsx",
         [](const fs::path& path) {
             // The cells also come out of order, B1 before A1, and XFD1 is in the last column a
             // sheet can have, the 16,384th. That last cell has no t="s", so its 1 is a number and
             // not a reference to "Jean".
             write_xlsx(path,
                        repeat("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"A1\" t=\"s\">"
                               "<v>0</v></c><c r=\"XFD1\"><v>1</v></c></row>",
                               90000),
                        "<si><t>DUPONT</t></si><si><t>Jean</t></si>");
         }},
        {"a cell referring to the last of 10 million shared strings", "many_strings.xlsx",
         [](const fs::path& path) {
             // Shared strings are numbered from 0, so 9999999 is the last of the 10,000,000 empty
             // ones, which take 50 MB of XML once inflated.
             write_xlsx(path, "<row><c t=\"s\"><v>9999999</v></c></row>",
                        repeat("<si/>", 10000000));
         }},
        {"a sheet that inflates past 50 MB", "inflate.xlsx",
         [](const fs::path& path) { write_xlsx(path, std::string(60u << 20, ' '), ""); }},
        {"elements nested 100,000 deep", "deep.xlsx",
         [](const fs::path& path) {
             // The 100,000 opening tags are never closed, so the sheet is deep and also not
             // well-formed.
             write_xlsx(path, "<row><c><is>" + repeat("<r>", 100000) + "</is></c></row>", "");
         }},
        {"a tag of 10 MB", "tag.xlsx",
         [](const fs::path& path) {
             write_xlsx(path, "<row x=\"" + std::string(10u << 20, 'x') + "\"/>", "");
         }},
        {"a workbook part of 4 MB of empty elements", "dom.xlsx",
         [](const fs::path& path) {
             // An empty element takes 4 bytes, so the 64 left out free 256 bytes. The rest of the
             // workbook part needs about 220, which keeps the whole just under 4 MB.
             write_xlsx(path, "", "", repeat("<a/>", (4u << 20) / 4 - 64));
         }},
        {"an .ods row repeated a million times", "rows.ods",
         [](const fs::path& path) {
             write_ods(path, "<table:table-row table:number-rows-repeated=\"1000000\">" +
                                 ods_text_cell("DUPONT") + ods_text_cell("Jean") +
                                 "</table:table-row>");
         }},
        {"an .ods cell repeated across every column of many rows", "columns.ods",
         [](const fs::path& path) {
             // Written out in full, this would be 100,000 rows of 16,384 cells of 100 characters,
             // about 164 billion characters from a few hundred bytes of XML.
             write_ods(path, "<table:table-row table:number-rows-repeated=\"100000\">" +
                                 ods_text_cell(std::string(100, 'x'),
                                               " table:number-columns-repeated=\"16384\"") +
                                 "</table:table-row>");
         }},
        {"an .ods paragraph of a billion spaces", "spaces.ods",
         [](const fs::path& path) {
             // In OpenDocument text:s stands for as many spaces as its text:c says, so expanding
             // it would take a gigabyte for one cell.
             write_ods(path,
                       "<table:table-row><table:table-cell office:value-type=\"string\">"
                       "<text:p>a<text:s text:c=\"1000000000\"/></text:p></table:table-cell>"
                       "</table:table-row>");
         }},
    };
    test::TempDir folder;
    for (const HostileFile& file : files) {
        const fs::path path = folder / file.name;
        file.make(path);
        const ChildRun run = import_in_own_process(path);
        fs::remove(path);
        // Both outcomes are accepted for every file. A crash (-1) or a program that could not be
        // started (127) fails here.
        EXPECT_TRUE(run.status == 0 || run.status == 1) << file.what << ": status " << run.status;
        EXPECT_LT(run.seconds, SECONDS_BOUND) << file.what;
        if (MEGABYTES_BOUND > 0) {
            EXPECT_LT(run.megabytes, MEGABYTES_BOUND) << file.what;
        }
        // Printed for passing files too, so that the distance to the bounds can be followed.
        std::cout << "[ limits   ] " << file.what << ": " << run.seconds << " s, " << run.megabytes
                  << " MB, status " << run.status << "\n";
    }
}

}  // namespace
}  // namespace notagrille
