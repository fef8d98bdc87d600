#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/models.h"

namespace notagrille {

struct ImportResult {
    std::vector<Student> students;
    int rejected_rows = 0;
    int duplicates = 0;
    std::optional<std::string> encoding;  // label of the decoding, absent for a workbook
};

// Labels of the encodings tried on a text list, in order. ISO-8859-1 takes any byte, so
// decoding never fails. A file that starts with a UTF-16 byte-order mark is read as UTF-16
// (little- or big-endian, as the mark says) and labelled UTF_16.
inline constexpr std::array<std::string_view, 4> SUPPORTED_ENCODINGS = {"utf-8-sig", "utf-8",
                                                                        "cp1252", "latin-1"};
inline constexpr std::string_view UTF_16 = "utf-16";

// Larger list files are refused.
inline constexpr std::uintmax_t MAX_LIST_FILE_BYTES = 20u * 1024 * 1024;
// A longer name is no name: its row is rejected.
inline constexpr std::size_t MAX_NAME_CHARACTERS = 200;
// The heading row is looked for among this many first non-blank rows.
inline constexpr std::size_t HEADING_SEARCH_ROWS = 10;

// Reads a class list (.csv, .tsv, .txt, .xlsx or .ods, extension in any case) into students, in
// file order, without duplicates, at most MAX_STUDENTS. Rows are read one at a time and reading
// stops at the MAX_STUDENTS-th student, so a large file costs little more than its first rows.
// Throws Error "Fichier introuvable : {path}" when the path is not a regular file, "Formats
// acceptés : CSV, TXT, TSV, XLSX et ODS." for another extension, and the reader's message for a
// file too large, unreadable or not a workbook. A file without any usable row is an empty result,
// not a failure.
ImportResult import_students(const std::filesystem::path& path);

// ---- the steps of the import, open to tests --------------------------------------------------

using Row = std::vector<std::string>;

struct DecodedText {
    std::string text;      // UTF-8, without byte-order mark
    std::string encoding;  // one of SUPPORTED_ENCODINGS
};

// Decodes with UTF-16 when the bytes start with its byte-order mark, otherwise with the first of
// SUPPORTED_ENCODINGS that accepts every byte.
DecodedText _decode_bytes(std::string_view bytes);
// Reads the whole file (at most MAX_LIST_FILE_BYTES) and decodes it.
DecodedText _decode_file(const std::filesystem::path& path);

// The readers: a delimited text is read in two passes over the file, one that settles the
// encoding and one that decodes lines as the row rules ask for them; a workbook's rows come from
// its sheet one at a time.
ImportResult _read_delimited_text(const std::filesystem::path& path);
ImportResult _read_xlsx(const std::filesystem::path& path);
ImportResult _read_ods(const std::filesystem::path& path);

// Where the names are. A heading row names either a last-name and a first-name column, or one
// column holding "NOM Prénom" (`full_name`, both positions equal). Without heading row the first
// column holds the last name and the second the first name.
struct Columns {
    std::size_t last_name = 0;
    std::size_t first_name = 1;
    bool header = false;
    bool full_name = false;
};
Columns _find_columns(const Row& first_row);

// Applies the row rules to the rows of a delimited text: the heading row looked for among the
// first HEADING_SEARCH_ROWS non-blank rows (rows above it ignored), short rows, empty names and
// names longer than MAX_NAME_CHARACTERS rejected, duplicates counted, reading stopped at
// MAX_STUDENTS students. Our own correction workbook is recognised by its headings: its students
// are read from under the point values down to the averages, without the apostrophe that the
// export put before a leading "=", "+", "-" or "@".
ImportResult _students_from_rows(const std::vector<Row>& rows);

// Cell text with white-space runs (no-break spaces included) collapsed to one space, trimmed.
std::string _plain_text(std::string_view value);
// The cell reduced to the letters a-z after case folding and removal of accents:
// "Nom de l'élève" gives "nomdeleleve".
std::string _header_key(std::string_view value);
// Splits "LE PAIN--PERDU Alexia" into the leading run of upper-case words and the rest. The run
// takes the lower-case particles of a last name ("de LA FONTAINE Jean", "van der BERG Anna") and
// the prefixes d', Mc and Mac ("d'ALEMBERT", "McDONALD"); when every word is in capitals, the last
// word is the first name ("LE GALL MARIE"). Nothing when either part would be empty.
std::optional<std::pair<std::string, std::string>> _split_full_name(std::string_view value);

}  // namespace notagrille
