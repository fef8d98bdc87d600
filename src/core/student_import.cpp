/*
 * Turns a class list, as delimited text or a workbook, into student records with counts of the
 * rows left out. import_students checks the path and picks a reader by extension; both readers
 * load the bytes under one size limit, look for name headings in the first row and feed rows to a
 * RowRules object, which drops incomplete rows and skips repeats. Text is decoded and checked for
 * blankness first, while a workbook keeps its sparse cells and looks them up by column. The rules
 * for names and headings are shared, so a change to them affects both formats.
 */
#include "core/student_import.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "core/delimited.h"
#include "core/error.h"
#include "core/text.h"
#include "core/xlsx_reader.h"

namespace notagrille {

namespace fs = std::filesystem;

namespace {

// Entries must have the form _header_key returns, lower-case letters a to z; one with an accent, a
// space or a digit would never match.
constexpr std::string_view LAST_NAME_KEYS[] = {"nom", "surname", "lastname", "nomdeleleve",
                                               "nomeleve"};
constexpr std::string_view FIRST_NAME_KEYS[] = {"prenom", "firstname", "givenname",
                                                "prenomdeleleve", "prenomeleve"};
// One column holding "NOM Prénom", as school-management exports give it.
constexpr std::string_view FULL_NAME_KEYS[] = {"eleve", "eleves", "nomprenom", "nometprenom"};

// Compares whole keys, so a heading "Nom du tuteur" (key "nomdututeur") is not taken for "nom".
template <std::size_t N>
bool is_one_of(const std::string& key, const std::string_view (&keys)[N]) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Windows-1252 bytes 80 to 9F; 0 marks the five bytes the encoding leaves undefined.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> decode_cp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        char32_t c = b;
        // Outside 80 to 9F the byte value is already the code point. Inside, the table gives it:
        // byte 80 is index 0, U+20AC; byte 81 is index 1, which holds 0 and refuses the whole
        // text.
        if (b >= 0x80 && b <= 0x9F) {
            c = CP1252_HIGH[b - 0x80];
            if (c == 0)
                return std::nullopt;
        }
        append_utf8(out, c);
    }
    return out;
}

// Cannot refuse a byte, since the values 0 to FF are themselves code points. The unsigned cast
// matters: a negative char would become a huge code point.
std::string decode_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char byte : bytes)
        append_utf8(out, static_cast<unsigned char>(byte));
    return out;
}

// The limit is spelled out in the sentence, so a change to MAX_LIST_FILE_BYTES needs a change here
// too.
std::string too_large_message(const fs::path& path) {
    return "Le fichier dépasse la taille maximale de 20 Mo : " + path.string();
}

std::string read_list_file(const fs::path& path) {
    std::error_code size_error;
    const auto size = fs::file_size(path, size_error);
    // A failed size query is not reported here: the open below then gives the error, or the read
    // loop enforces the limit.
    if (!size_error && size > MAX_LIST_FILE_BYTES)
        throw Error(too_large_message(path));
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    // Reads errno at the moment it is called, so call it right after the failed operation.
    const auto failure = [&] {
        return Error("Lecture impossible de " + path.string() + " : " + std::strerror(errno));
    };
    if (!file)
        throw failure();
    std::string bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.append(buffer, got);
        // The bytes really read decide, in case the file grew or its size was unavailable; at most
        // one buffer beyond the limit is ever held.
        if (bytes.size() > MAX_LIST_FILE_BYTES)
            throw Error(too_large_message(path));
    }
    if (std::ferror(file.get()))
        throw failure();
    return bytes;
}

bool is_apostrophe_or_hyphen(UChar32 c) {
    return c == '-' || c == '\'' || c == 0x2019 || c == 0x2010 || c == 0x2011;
}

// A word of a last name as exports write it: letters all in upper case, possibly with
// hyphens, apostrophes and combining accents.
bool is_upper_case_word(std::u32string_view word) {
    bool has_letter = false;
    for (const char32_t c : word) {
        const auto code = static_cast<UChar32>(c);
        if (u_isUUppercase(code) && u_isalpha(code)) {
            has_letter = true;
        } else if (!is_apostrophe_or_hyphen(code) && !(U_GET_GC_MASK(code) & U_GC_M_MASK)) {
            return false;
        }
    }
    // Marks alone do not make a word: "-" gives false, "D'ARC" gives true.
    return has_letter;
}

// The row rules, fed one row at a time.
class RowRules {
  public:
    explicit RowRules(Columns columns) : columns_(columns) {}

    // Counts the students kept, so duplicates and rejected rows do not bring the limit nearer. The
    // callers test it before each row, and rows past the limit enter no count.
    bool done() const { return result_.students.size() >= MAX_STUDENTS; }

    void reject(int rows = 1) { result_.rejected_rows += rows; }

    // cell_at(position) gives the cell's text, or nullptr when the row is too short.
    template <class CellAt>
    void add(CellAt cell_at) {
        if (columns_.full_name) {
            const std::string* cell = cell_at(columns_.last_name);
            const auto names = cell ? _split_full_name(_plain_text(*cell)) : std::nullopt;
            if (!names)
                return reject();
            return take(names->first, names->second);
        }
        const std::string* last = cell_at(columns_.last_name);
        const std::string* first = cell_at(columns_.first_name);
        if (!last || !first)
            return reject();
        std::string last_name = _plain_text(*last);
        std::string first_name = _plain_text(*first);
        // A blank cell is rejected just like a missing one: a student needs both names.
        if (last_name.empty() || first_name.empty())
            return reject();
        take(last_name, first_name);
    }

    // Moves the result out, so call it once, after the last row.
    ImportResult take_result() { return std::move(result_); }

  private:
    void take(const std::string& last_name, const std::string& first_name) {
        Student student(to_upper(last_name), first_name);
        // The key comes from the built student, whose last name is already in upper case, so
        // "Dupont" and "DUPONT" with the same first name count as one. The first row seen is kept.
        if (!keys_.insert(student.normalized_key()).second) {
            ++result_.duplicates;
            return;
        }
        result_.students.push_back(std::move(student));
    }

    Columns columns_;
    ImportResult result_;
    std::set<std::pair<std::string, std::string>> keys_;
};

bool is_blank_text(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces outside ASCII take several bytes, so the first high byte hands the whole text to
        // trim. Ordinary text is settled at its first letter.
        if (byte >= 0x80)
            return trim(text).empty();
        if (!is_space(byte))
            return false;
    }
    return true;
}

}  // namespace

// The order goes from strict to lenient: accented text in a single-byte encoding is rarely valid
// UTF-8, Windows-1252 refuses five bytes, and Latin-1 accepts everything, so nothing after it
// could be reached.
DecodedText _decode_bytes(std::string_view bytes) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    const std::string_view body =
        bytes.substr(0, BOM.size()) == BOM ? bytes.substr(BOM.size()) : bytes;
    if (is_valid_utf8(body))
        return {std::string(body), std::string(SUPPORTED_ENCODINGS[0])};
    if (auto text = decode_cp1252(bytes))
        return {std::move(*text), std::string(SUPPORTED_ENCODINGS[2])};
    return {decode_latin1(bytes), std::string(SUPPORTED_ENCODINGS[3])};
}

DecodedText _decode_file(const fs::path& path) {
    return _decode_bytes(read_list_file(path));
}

std::string _plain_text(std::string_view value) {
    return collapse_spaces(value);
}

// Reduces a heading to bare letters so that spelling variants meet: "Prénom" gives "prenom" and
// "Nom de l'élève" gives "nomdeleleve". Accents must be split off before the filter, which would
// otherwise drop the accented letter whole.
std::string _header_key(std::string_view value) {
    const std::string letters = strip_combining_marks(nfkd(case_fold(_plain_text(value))));
    std::string key;
    for (const char c : letters) {
        if (c >= 'a' && c <= 'z')
            key.push_back(c);
    }
    return key;
}

// Takes the leading upper-case words as the last name and the rest as the first name. For "LE GALL
// Anne", end_of_last goes to 2, then 7, "Anne" stops the loop, and the halves are [0, 7) and from
// 8 on. Works on code points so that an accented capital is tested as one character.
std::optional<std::pair<std::string, std::string>> _split_full_name(std::string_view value) {
    const std::u32string text = to_u32(_plain_text(value));
    std::size_t end_of_last = 0;  // end of the run of upper-case words
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t word_end = text.find(U' ', position);
        if (word_end == std::u32string::npos)
            word_end = text.size();
        if (!is_upper_case_word(std::u32string_view(text).substr(position, word_end - position)))
            break;
        end_of_last = word_end;
        position = word_end + 1;
    }
    // Refuses text with no leading upper-case word ("Anne Dupont") and text that is upper case
    // throughout ("DUPONT ANNE"), where nothing marks the start of the first name.
    if (end_of_last == 0 || end_of_last >= text.size())
        return std::nullopt;
    const std::u32string_view whole(text);
    return std::make_pair(to_utf8(whole.substr(0, end_of_last)),
                          to_utf8(whole.substr(end_of_last + 1)));
}

Columns _find_columns(const Row& first_row) {
    std::optional<std::size_t> last_name, first_name, full_name;
    for (std::size_t i = 0; i < first_row.size(); ++i) {
        const std::string key = _header_key(first_row[i]);
        if (!last_name && is_one_of(key, LAST_NAME_KEYS))
            last_name = i;
        if (!first_name && is_one_of(key, FIRST_NAME_KEYS))
            first_name = i;
        if (!full_name && is_one_of(key, FULL_NAME_KEYS))
            full_name = i;
    }
    // Separate columns win over a full-name column, and the leftmost match of each kind counts. A
    // last-name heading alone is not enough.
    if (last_name && first_name)
        return {.last_name = *last_name, .first_name = *first_name, .header = true};
    if (full_name)
        return {
            .last_name = *full_name, .first_name = *full_name, .header = true, .full_name = true};
    return {};
}

ImportResult _students_from_rows(const std::vector<Row>& rows) {
    if (rows.empty())
        return {};
    const Columns columns = _find_columns(rows.front());
    RowRules rules(columns);
    for (std::size_t i = columns.header ? 1 : 0; i < rows.size() && !rules.done(); ++i) {
        const Row& row = rows[i];
        rules.add(
            [&](std::size_t position) { return position < row.size() ? &row[position] : nullptr; });
    }
    return rules.take_result();
}

ImportResult _read_delimited_text(const fs::path& path) {
    const DecodedText decoded = _decode_file(path);
    ImportResult result;
    if (!is_blank_text(decoded.text))
        result = _students_from_rows(read_delimited_rows(decoded.text));
    // Set after the rows are read, because the assignment above replaces the whole result; a blank
    // file still reports its encoding.
    result.encoding = decoded.encoding;
    return result;
}

ImportResult _read_xlsx(const fs::path& path) {
    const std::vector<SheetRow> rows = read_active_sheet(read_list_file(path));
    if (rows.empty())
        return {};
    // Rows above the first one with a value are left out; the first is dense so that every
    // heading can be looked at; the others are read in place.
    const SheetRow& top = rows.front();
    // Sized by the last cell's column, which relies on cells being in ascending column order:
    // cells in columns 0 and 2 give three entries, the middle one empty.
    Row first_row(top.cells.back().column + 1);
    for (const SheetCell& cell : top.cells)
        first_row[cell.column] = cell.text;
    const Columns columns = _find_columns(first_row);
    RowRules rules(columns);
    for (std::size_t i = 0; i < rows.size() && !rules.done(); ++i) {
        // Rows absent from the sheet data are counted through their numbers: row 7 following row 3
        // adds 7 - 3 - 1 = 3 rejected rows.
        if (i > 0)
            rules.reject(static_cast<int>(rows[i].number - rows[i - 1].number - 1));
        if (i == 0 && columns.header)
            continue;
        const std::vector<SheetCell>& cells = rows[i].cells;
        rules.add([&](std::size_t position) -> const std::string* {
            // Mirrors the delimited case: past the last cell the row is too short, while a gap
            // before it is an empty cell. With cells in columns 0 and 2, position 1 gives EMPTY
            // and position 3 gives nullptr.
            if (position > cells.back().column)
                return nullptr;
            const auto found = std::lower_bound(
                cells.begin(), cells.end(), position,
                [](const SheetCell& cell, std::size_t column) { return cell.column < column; });
            // Static because the caller uses the returned pointer after this lambda has ended.
            static const std::string EMPTY;
            return found != cells.end() && found->column == position ? &found->text : &EMPTY;
        });
    }
    return rules.take_result();
}

ImportResult import_students(const fs::path& path) {
    std::error_code error;
    // The error_code overload does not throw, so a folder or an inaccessible path gets the same
    // message as a missing file.
    if (!fs::is_regular_file(path, error))
        throw Error("Fichier introuvable : " + path.string());
    // Folded so that ".CSV" and ".csv" choose the same reader.
    const std::string extension = case_fold(path.extension().string());
    if (extension == ".xlsx")
        return _read_xlsx(path);
    if (extension == ".csv" || extension == ".tsv" || extension == ".txt")
        return _read_delimited_text(path);
    throw Error("Formats acceptés : CSV, TXT, TSV et XLSX.");
}

}  // namespace notagrille
