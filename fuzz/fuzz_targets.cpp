/*
 * Feeds arbitrary bytes to the readers of projects, numbers, student lists, spreadsheets and
 * filled grids, and stops the process with a trap when a promise is broken. An entry point either
 * passes the bytes on as they are or, through split_parts and zip_of, wraps them as XML parts of a
 * sound archive. Shared helpers then read the result and test rows, counts and numbers. Exceptions
 * they catch go to check_refusal, whereas the number target accepts them unchecked. Temporary
 * folders, the sample project and the English texts are built on first use and kept for the whole
 * process.
 */
#include "fuzz_targets.h"

#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/lists/student_import.h"
#include "core/model/models.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "core/spreadsheet/workbook_reader.h"
#include "core/storage/storage.h"

namespace notagrille::fuzz {

namespace {

// The view copies nothing, so it is valid only as long as the fuzzer's buffer. The length is
// explicit: zero bytes inside the input do not cut it short.
std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A message longer than this is not one a teacher can read in a box.
constexpr size_t MAX_MESSAGE_BYTES = 1024;

// The texts of the system and of the zip library, in English: none belongs in a message.
const std::vector<std::string>& english_texts() {
    // Built on the first refusal that gets this far, then reused, since the list is the same for
    // the whole run.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> found;
        for (int error_number = 1; error_number < 134; ++error_number) {
            const std::string text = std::strerror(error_number);
            // Numbers without a text of their own come back as "Unknown error N" and would only
            // pad the list.
            if (text.rfind("Unknown error", 0) != 0)
                found.push_back(text);
        }
        for (int code = 1; code <= 40; ++code) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            // Copied into a string before zip_error_fini, which releases the text that
            // zip_error_strerror may have allocated inside the error.
            const std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            // A text of three bytes or fewer could turn up by chance inside an ordinary French
            // message and cause a false alarm.
            if (text.rfind("Unknown error", 0) != 0 && text.size() > 3)
                found.push_back(text);
        }
        // Fragments typical of what() in standard library and JSON exceptions, which would show
        // that a raw exception text was passed on as a message.
        for (const char* library : {"std::", "basic_string", "vector::", "[json.exception"})
            found.emplace_back(library);
        return found;
    }();
    return texts;
}

// A refusal must be the program's own: an Error whose message is short and French. Running out
// of memory is the one other way a reader may end. A message may quote the file it refuses, so
// an English text that the input itself holds is no proof of a system text let through.
void check_refusal(const std::exception& failure, std::string_view input) {
    // This test comes first because the next one traps on whatever is not an Error.
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return;
    // The cast looks at the dynamic type, so classes derived from Error pass too.
    if (!dynamic_cast<const Error*>(&failure))
        __builtin_trap();
    const std::string_view message = failure.what();
    // The limit counts bytes, not letters: an accented letter takes two in UTF-8. A message of
    // exactly 1024 bytes passes, one of 1025 traps.
    if (message.empty() || message.size() > MAX_MESSAGE_BYTES || !is_valid_utf8(message))
        __builtin_trap();
    for (const std::string& english : english_texts()) {
        if (message.find(english) != std::string_view::npos &&
            input.find(english) == std::string_view::npos)
            __builtin_trap();
    }
}

// An absent value is fine; a present one must be neither NaN nor infinite.
void check_number(const std::optional<double>& value) {
    if (value && !std::isfinite(*value))
        __builtin_trap();
}

// The importers read files by path: each input goes to a private temporary file.
int import_as_file(const uint8_t* data, size_t size, const char* extension) {
    // Created once per process. The process id in the name keeps fuzzers running side by side from
    // overwriting each other's input.
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("notagrille_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    // The same file is overwritten for each input, so runs within one process must follow one
    // another. The extension is all that distinguishes the CSV target from the xlsx one.
    const std::filesystem::path file = folder / (std::string("input") + extension);
    {
        // The inner block closes the stream, and so flushes it, before the importer opens the
        // file. Binary mode keeps line endings as the fuzzer made them.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        const ImportResult result = import_students(file);
        if (result.students.size() > size_t(MAX_STUDENTS))
            __builtin_trap();
    } catch (const std::exception& failure) {
        check_refusal(failure, as_text(data, size));
    }
    return 0;
}

// A zip archive of stored (uncompressed) parts, built in memory.
std::string zip_of(const std::vector<std::pair<std::string, std::string_view>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into this growing memory buffer instead of a file.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        __builtin_trap();
    // The archive takes over one reference to the buffer and zip_close drops it. This extra
    // reference keeps the bytes readable afterwards, until zip_source_free gives it back.
    zip_source_keep(buffer);
    for (const auto& [name, content] : parts) {
        // The final 0 leaves ownership with the caller: libzip does not copy the content and reads
        // it in zip_close, so the views in parts must stay valid until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            __builtin_trap();
        // Storing leaves the fuzzed XML verbatim in the archive bytes, so check_refusal can find
        // there a text that a message quotes from the input.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The entries are actually written here; before this call the buffer holds no archive.
    if (zip_close(archive) != 0)
        __builtin_trap();
    std::string bytes;
    if (zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t got = 0;
        // Zero marks the end and a negative value an error; both end the loop.
        while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<size_t>(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Cuts at the first separator only; later ones stay in the second part. Without a separator the
// whole input is the first part and the second is empty. For "<a/>\n@@part@@\n<b/>" the separator
// is found at 4 and is 10 bytes long, so the second part starts at 14 and is "<b/>".
std::pair<std::string_view, std::string_view> split_parts(std::string_view input) {
    const auto at = input.find(XML_PART_SEPARATOR);
    if (at == std::string_view::npos)
        return {input, {}};
    return {input.substr(0, at), input.substr(at + std::string_view(XML_PART_SEPARATOR).size())};
}

// Reads every row and checks what the readers promise: rows by increasing number up to the
// limit, cells by increasing column inside the format, no empty cell, valid UTF-8.
void read_and_check(const std::string& bytes, WorkbookFormat format) {
    try {
        const auto sheet = open_active_sheet(bytes, format);
        // Starting at 0 makes a row numbered 0 trap, as rows count from 1. Gaps are allowed: 1
        // then 4 passes, 4 then 4 traps.
        std::uint32_t previous_row = 0;
        while (const SheetRow* row = sheet->next_row()) {
            if (row->number <= previous_row || row->number > MAX_SHEET_ROWS)
                __builtin_trap();
            if (row->cells.empty())
                __builtin_trap();
            previous_row = row->number;
            // Signed and wider than the column, so that -1 lets column 0 through as the first
            // cell. In an unsigned comparison -1 would become the largest value and trap at once.
            std::int64_t previous_column = -1;
            for (const SheetCell& cell : row->cells) {
                if (static_cast<std::int64_t>(cell.column) <= previous_column)
                    __builtin_trap();
                // Columns count from 0, so MAX_SHEET_COLUMNS itself is already outside, whereas
                // row MAX_SHEET_ROWS is still allowed.
                if (cell.column >= MAX_SHEET_COLUMNS || cell.text.empty())
                    __builtin_trap();
                if (!is_valid_utf8(cell.text))
                    __builtin_trap();
                previous_column = cell.column;
            }
        }
    } catch (const std::exception& failure) {
        // A refusal may come after some rows were read; those have already been checked by then.
        check_refusal(failure, bytes);
    }
}

const std::string XLSX_CONTENT_TYPES =
    R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
// First link of the chain to the fuzzed sheet: the package points to xl/workbook.xml, whose own
// relationships point to the sheet and the shared strings. The targets must match the entry names
// given to zip_of.
const std::string XLSX_PACKAGE_RELS =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// The r:id here is looked up in XLSX_WORKBOOK_RELS, not in XLSX_PACKAGE_RELS, which uses rId1 for
// something else.
const std::string XLSX_WORKBOOK =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Feuil1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// Targets are relative to xl/, so "worksheets/sheet1.xml" is the entry "xl/worksheets/sheet1.xml".
const std::string XLSX_WORKBOOK_RELS =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

}  // namespace

int fuzz_load_project(const uint8_t* data, size_t size) {
    try {
        const Project project = project_from_text(std::string(as_text(data, size)));
        // Whatever loads must survive the other paths of a loaded project.
        project.errors();
        const std::string text = project_to_text(project);
        // The round trip compares the two projects as dictionaries, not the saved text with the
        // input, which may be laid out differently and still load.
        if (to_dict(project_from_text(text)) != to_dict(project))
            __builtin_trap();
    } catch (const std::exception& failure) {
        check_refusal(failure, as_text(data, size));
    }
    return 0;
}

// An exception from parse_number counts as a refusal whatever its type or message.
// parse_whole_number runs outside the try block, so an exception from it would leave the target
// and end the run.
int fuzz_parse_number(const uint8_t* data, size_t size) {
    try {
        parse_number(as_text(data, size));
    } catch (const std::exception&) {
    }
    parse_whole_number(as_text(data, size));
    return 0;
}

int fuzz_import_csv(const uint8_t* data, size_t size) {
    return import_as_file(data, size, ".csv");
}

// The input is the whole archive here, so the zip layer is exercised too; fuzz_xlsx_xml goes
// straight to the XML.
int fuzz_xlsx(const uint8_t* data, size_t size) {
    return import_as_file(data, size, ".xlsx");
}

// Both views point into data and are used up before the call returns. With no separator in the
// input, sharedStrings.xml is still present but empty.
int fuzz_xlsx_xml(const uint8_t* data, size_t size) {
    const auto [sheet, shared] = split_parts(as_text(data, size));
    read_and_check(zip_of({{"[Content_Types].xml", XLSX_CONTENT_TYPES},
                           {"_rels/.rels", XLSX_PACKAGE_RELS},
                           {"xl/workbook.xml", XLSX_WORKBOOK},
                           {"xl/_rels/workbook.xml.rels", XLSX_WORKBOOK_RELS},
                           {"xl/worksheets/sheet1.xml", sheet},
                           {"xl/sharedStrings.xml", shared}}),
                   WorkbookFormat::Xlsx);
    return 0;
}

int fuzz_ods(const uint8_t* data, size_t size) {
    const auto [content, settings] = split_parts(as_text(data, size));
    // OpenDocument wants mimetype as the first entry and uncompressed, so it must stay at the head
    // of this list; zip_of keeps the order and stores the parts.
    std::vector<std::pair<std::string, std::string_view>> parts = {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}};
    // Unlike the shared strings of the xlsx target, this part is left out when empty, which also
    // covers archives without settings.
    if (!settings.empty())
        parts.emplace_back("settings.xml", settings);
    read_and_check(zip_of(parts), WorkbookFormat::Ods);
    return 0;
}

// A filled grid read back for a small project (two exercises of 2 and 1 questions, four
// students): whatever it accepts has at most 500 students and no negative total.
void read_results_and_check(const std::string& bytes, const char* extension) {
    // The same project serves all inputs, so only the bytes vary between runs. Its questions are
    // worth 1 + 1.5 + 2 = 4.5 points.
    static const Project project = [] {
        Project p;
        p.exercises = {{"EXERCICE 1", {{"Q1", 1}, {"Q2", 1.5}}}, {"EXERCICE 2", {{"Q1", 2}}}};
        p.anonymous_count = 4;
        return p;
    }();
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("notagrille_fuzz_results_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const std::filesystem::path file = folder / (std::string("input") + extension);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    try {
        const ClassResults results = read_results(project, file);
        if (results.students.size() > size_t(MAX_STUDENTS))
            __builtin_trap();
        for (const StudentResult& student : results.students) {
            // Written as a negated >= so that NaN traps as well: any comparison with NaN is false,
            // and "total < 0" would let it pass.
            if (student.total && !(*student.total >= 0))
                __builtin_trap();
            check_number(student.total);
            check_number(student.mark);
            for (const auto& points : student.exercise_points)
                check_number(points);
            for (const auto& rate : student.rates)
                check_number(rate);
        }
        check_number(results.max_total);
        for (const ResultExercise& exercise : results.exercises) {
            for (const ResultQuestion& question : exercise.questions)
                check_number(question.points);
        }
        for (const ResultNote& note : results.notes) {
            if (note.message.size() > MAX_MESSAGE_BYTES)
                __builtin_trap();
        }
        // The text is thrown away: the call only has to cope with whatever results were accepted.
        // The same goes for the report below, whose numbers are checked as well.
        marks_csv(results);
        const ClassReport report = class_report(results);
        for (const QuestionReport& question : report.questions) {
            check_number(question.success_rate);
            check_number(question.share_at_least_half);
        }
        for (const auto& exercise : report.exercises)
            check_number(exercise.average_points);
        // Total and mark statistics have the same fields, so one loop serves both; an absent one
        // is skipped.
        for (const auto& statistics : {report.total, report.mark}) {
            if (statistics) {
                check_number(statistics->mean);
                check_number(statistics->median);
                check_number(statistics->minimum);
                check_number(statistics->maximum);
                check_number(statistics->standard_deviation);
            }
        }
    } catch (const std::exception& failure) {
        check_refusal(failure, bytes);
    }
}

// The input "oPK" gives an .ods file holding "PK". The size is tested before data[0] is read and
// before size - 1, which would wrap around at 0; an empty input becomes an empty .xlsx file.
int fuzz_results(const uint8_t* data, size_t size) {
    const bool ods = size > 0 && data[0] == 'o';
    const std::string_view file = size > 0 ? as_text(data + 1, size - 1) : std::string_view();
    read_results_and_check(std::string(file), ods ? ".ods" : ".xlsx");
    return 0;
}

// Builds the same archive as fuzz_xlsx_xml but sends it through a file to read_results, so the
// grid logic is tested on top of the sheet reader.
int fuzz_results_xml(const uint8_t* data, size_t size) {
    const auto [sheet, shared] = split_parts(as_text(data, size));
    read_results_and_check(zip_of({{"[Content_Types].xml", XLSX_CONTENT_TYPES},
                                   {"_rels/.rels", XLSX_PACKAGE_RELS},
                                   {"xl/workbook.xml", XLSX_WORKBOOK},
                                   {"xl/_rels/workbook.xml.rels", XLSX_WORKBOOK_RELS},
                                   {"xl/worksheets/sheet1.xml", sheet},
                                   {"xl/sharedStrings.xml", shared}}),
                           ".xlsx");
    return 0;
}

// Names match exactly, without the fuzz_ prefix. The caller must test for nullptr before calling
// the result, and a new target needs its own line here to be found by name.
Target target_named(const std::string& name) {
    if (name == "load_project")
        return fuzz_load_project;
    if (name == "parse_number")
        return fuzz_parse_number;
    if (name == "import_csv")
        return fuzz_import_csv;
    if (name == "xlsx")
        return fuzz_xlsx;
    if (name == "xlsx_xml")
        return fuzz_xlsx_xml;
    if (name == "ods")
        return fuzz_ods;
    if (name == "results")
        return fuzz_results;
    if (name == "results_xml")
        return fuzz_results_xml;
    return nullptr;
}

}  // namespace notagrille::fuzz
