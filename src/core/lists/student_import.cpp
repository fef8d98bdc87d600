/*
 * Turns a class list, delimited text or workbook, into students plus counts of rejected and
 * duplicate rows. import_students picks a reader by file extension; the readers turn their input
 * into SheetRow values, fed in increasing order to one ListRules. That class looks for a heading
 * row, then sorts what lies below it. Delimited text is read twice from the same ListFile:
 * EncodingScan settles the encoding, then, after a rewind, Decoder feeds LineSplitter and
 * DelimitedReader. The feeding loops stop once ListRules::done() is true and end with finish(),
 * which also reads rows still held back.
 */
#include "core/lists/student_import.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/grid/grid_layout.h"
#include "core/lists/delimited.h"
#include "core/platform/system_error.h"
#include "core/spreadsheet/cell_text.h"
#include "core/spreadsheet/workbook_reader.h"

namespace notagrille {

namespace fs = std::filesystem;

namespace {

// EncodingScan and Decoder both carry their state from one chunk to the next, so a character cut
// by a chunk boundary is still read whole.
constexpr std::size_t READ_CHUNK_BYTES = 256 * 1024;
// Cells longer than these cannot hold a heading, or a name once cleaned; they are not cleaned.
constexpr std::size_t MAX_HEADING_BYTES = 256;
constexpr std::size_t MAX_NAME_CELL_BYTES = 64 * 1024;
// Bound on the memo of names in ListRules::written_. Past it duplicates are still found through
// keys_, only at a higher cost.
constexpr std::size_t MAX_WRITTEN_NAMES = 4096;

// Keys are compared with the output of _header_key, so they may hold only the letters a to z: "Nom
// de l'élève" becomes "nomdeleleve". A key with a space, an accent or a capital would match
// nothing.
constexpr std::string_view LAST_NAME_KEYS[] = {"nom",         "surname",  "lastname",
                                               "nomdeleleve", "nomeleve", "nomdefamille"};
// Used for the last name only when no column above is there.
constexpr std::string_view USAGE_NAME_KEYS[] = {"nomdusage", "nomdusageeleve", "nomdusagedeleleve"};
constexpr std::string_view FIRST_NAME_KEYS[] = {"prenom",          "firstname",   "givenname",
                                                "prenomdeleleve",  "prenomeleve", "prenoms",
                                                "prenomsdeleleve", "prenomseleve"};
// One column holding "NOM Prénom", as school-management exports give it.
constexpr std::string_view FULL_NAME_KEYS[] = {"eleve",      "eleves",      "nomprenom",
                                               "nomprenoms", "nometprenom", "nometprenoms"};
// Lower-case words of a last name in front of its upper-case part.
constexpr std::string_view NAME_PARTICLES[] = {"de",  "du",  "des", "le", "la", "van",
                                               "von", "der", "den", "di", "da"};

template <std::size_t N>
bool is_one_of(std::string_view key, const std::string_view (&keys)[N]) {
    // The whole key must be equal: "nomprenom" is not taken for "nom", which keeps the last-name
    // and full-name headings apart.
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: byte 0xE9 would be negative there and pass as less
    // than 0x80.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ---- encodings ------------------------------------------------------------------------------

enum class Encoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be, Cp1252, Latin1 };

// The byte-order variants share a label, since the mark is a detail of the file. The indexes
// depend on the order of SUPPORTED_ENCODINGS: reordering that list means changing them here.
std::string label_of(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
        case Encoding::Utf8WithMark:
            return std::string(SUPPORTED_ENCODINGS[0]);
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            return std::string(UTF_16);
        case Encoding::Cp1252:
            return std::string(SUPPORTED_ENCODINGS[2]);
        case Encoding::Latin1:
            return std::string(SUPPORTED_ENCODINGS[3]);
    }
    return {};
}

// Bytes to drop before decoding. Left in place, the UTF-8 mark would be copied through as U+FEFF
// at the start of the first cell.
std::size_t mark_size(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8WithMark:
            return 3;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            return 2;
        default:
            return 0;
    }
}

// The five bytes Windows-1252 leaves undefined.
bool undefined_in_cp1252(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// Settles the encoding of bytes fed in order: UTF-16 by its byte-order mark, else UTF-8 when
// every byte fits, else Windows-1252 unless a byte it leaves undefined shows up.
class EncodingScan {
  public:
    void feed(std::string_view bytes) {
        // The longest mark has three bytes, gathered across calls: chunks of 1 and 5 bytes leave
        // 1, then 3 bytes in head_.
        if (seen_ < 3) {
            head_.append(bytes.substr(0, 3 - seen_));
            seen_ = head_.size();
        }
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t i = 0;
        while (i < bytes.size()) {
            // The fast path runs only between characters. Inside a sequence an ASCII byte is an
            // error, so it has to reach check_utf8.
            if (need_ == 0) {
                // Eight ASCII bytes at a time: most of a class list.
                while (i + 8 <= bytes.size()) {
                    // memcpy rather than a pointer cast: the data may not be aligned for a 64-bit
                    // read.
                    std::uint64_t word;
                    std::memcpy(&word, data + i, 8);
                    // The mask tests the top bit of the eight bytes at once, whatever the byte
                    // order of the machine. Skipping loses nothing for undefined_ either, as the
                    // five bytes it looks for are all above 0x7F.
                    if (word & 0x8080808080808080u)
                        break;
                    i += 8;
                }
                // The fast path may have used up the input; without this stop the next read would
                // go past its end.
                if (i == bytes.size())
                    break;
            }
            // Takes the non-ASCII bytes and the tail of fewer than eight bytes, one at a time.
            const unsigned char byte = data[i++];
            undefined_ = undefined_ || undefined_in_cp1252(byte);
            if (utf8_)
                check_utf8(byte);
        }
    }

    // May be asked once all bytes are fed. A UTF-16 mark decides alone, whatever follows it, and
    // empty input counts as UTF-8.
    Encoding result() const {
        if (head_.starts_with("\xFF\xFE"))
            return Encoding::Utf16Le;
        if (head_.starts_with("\xFE\xFF"))
            return Encoding::Utf16Be;
        // A sequence still open at the end rules out UTF-8: a Windows-1252 text ending in "é"
        // (0xE9) leaves need_ at 2 and falls through to the single-byte encodings.
        if (utf8_ && need_ == 0)
            return head_.starts_with("\xEF\xBB\xBF") ? Encoding::Utf8WithMark : Encoding::Utf8;
        return undefined_ ? Encoding::Latin1 : Encoding::Cp1252;
    }

  private:
    // The well-formed sequences of UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
    void check_utf8(unsigned char byte) {
        // Inside a sequence. The special bounds set by the lead byte concern only the first
        // continuation byte, so they go back to 0x80–0xBF after it.
        if (need_ > 0) {
            if (byte < low_ || byte > high_) {
                // The verdict is final. Clearing need_ lets feed() use its fast path again, now
                // only in search of undefined_ bytes.
                utf8_ = false;
                need_ = 0;
                return;
            }
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
            return;
        }
        if (byte < 0x80)
            return;
        low_ = 0x80;
        high_ = 0xBF;
        // 0xC0 and 0xC1 could only start overlong forms, so they end in the last branch, as do
        // stray continuation bytes and anything above 0xF4. For "é", C3 A9, need_ goes to 1 and A9
        // brings it back to 0.
        if (byte >= 0xC2 && byte <= 0xDF) {
            need_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            need_ = 2;
            // E0 A0 80 is U+0800, the first character that needs three bytes; a second byte below
            // A0 would be an overlong form.
            if (byte == 0xE0)
                low_ = 0xA0;
            // ED 9F BF is U+D7FF; from ED A0 on come the surrogates.
            if (byte == 0xED)
                high_ = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            need_ = 3;
            // F0 90 80 80 is U+10000, the first character that needs four bytes.
            if (byte == 0xF0)
                low_ = 0x90;
            // F4 8F BF BF is U+10FFFF, the last character of Unicode.
            if (byte == 0xF4)
                high_ = 0x8F;
        } else {
            utf8_ = false;
        }
    }

    std::string head_;
    std::size_t seen_ = 0;
    bool utf8_ = true;
    // Continuation bytes still awaited; 0 between characters.
    int need_ = 0;
    // With high_, the range accepted for the next continuation byte.
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    bool undefined_ = false;
};

// The name of the ICU converter of an encoding other than UTF-8.
const char* converter_name(Encoding encoding) {
    // Decoder opens no converter for the two UTF-8 values, so the default case serves Latin1.
    switch (encoding) {
        case Encoding::Utf16Le:
            return "UTF-16LE";
        case Encoding::Utf16Be:
            return "UTF-16BE";
        case Encoding::Cp1252:
            return "windows-1252";
        default:
            return "ISO-8859-1";
    }
}

// Lets unique_ptr release the ICU handle, also when an exception leaves the Decoder constructor
// after the converter was opened.
struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Decodes bytes fed in order into UTF-8 pieces that end on character boundaries. Malformed
// input (a lone surrogate, an odd last byte, an undefined Windows-1252 byte) becomes U+FFFD.
class Decoder {
  public:
    // UTF-8 leaves converter_ null, and decode() chooses its path by that.
    explicit Decoder(Encoding encoding) : encoding_(encoding) {
        if (encoding_ == Encoding::Utf8 || encoding_ == Encoding::Utf8WithMark)
            return;
        UErrorCode status = U_ZERO_ERROR;
        converter_.reset(ucnv_open(converter_name(encoding_), &status));
        if (U_FAILURE(status))
            throw Error("La liste n'a pas pu être décodée (" + std::string(u_errorName(status)) +
                        ").");
        // U+FFFD for every byte sequence the encoding cannot map, whatever the converter's own
        // substitute character.
        ucnv_setToUCallBack(converter_.get(), replacement_character, nullptr, nullptr, nullptr,
                            &status);
    }

    // Appends to `out`. Calls follow the order of the bytes, and the final one passes `last` as
    // true, if need be with no bytes, so that a sequence held from the previous piece is not lost.
    void decode(std::string_view bytes, bool last, std::string& out) {
        if (converter_)
            decode_with_converter(bytes, last, out);
        else
            decode_utf8(bytes, last, out);
    }

  private:
    static void replacement_character(const void*, UConverterToUnicodeArgs* args, const char*,
                                      int32_t, UConverterCallbackReason reason,
                                      UErrorCode* status) {
        // The reasons after UCNV_IRREGULAR announce a reset, close or clone of the converter, with
        // no input to replace.
        if (reason > UCNV_IRREGULAR)
            return;
        // ICU enters the callback with the error set in `status`; it has to be cleared, or the
        // conversion would stop at the first bad byte.
        static const UChar replacement = 0xFFFD;
        *status = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
    }

    void decode_with_converter(std::string_view bytes, bool last, std::string& out) {
        const char* source = bytes.data();
        const char* source_end = source + bytes.size();
        UChar buffer[4096];
        UErrorCode status;
        do {
            // ICU functions return at once when given a failed status, so each round starts from a
            // clean one. An overflow only says that the buffer is full: `source` has moved on and
            // the next round continues from there. A chunk of 262144 single-byte characters takes
            // 64 rounds of 4096 units.
            status = U_ZERO_ERROR;
            UChar* target = buffer;
            ucnv_toUnicode(converter_.get(), &target, buffer + std::size(buffer), &source,
                           source_end, nullptr, last, &status);
            append_utf16(buffer, target, out);
        } while (status == U_BUFFER_OVERFLOW_ERROR);
        if (U_FAILURE(status))
            throw Error("La liste n'a pas pu être décodée (" + std::string(u_errorName(status)) +
                        ").");
    }

    // UTF-16 units to UTF-8; a high surrogate that ends the buffer waits for the next one.
    void append_utf16(const UChar* begin, const UChar* end, std::string& out) {
        for (const UChar* unit = begin; unit != end; ++unit) {
            if (high_surrogate_) {
                // Taken and cleared in one step, so the waiting unit is used once. D83D waiting
                // and then DE00 give U+1F600.
                const char16_t high = std::exchange(high_surrogate_, 0);
                if (U16_IS_TRAIL(*unit)) {
                    append_utf8(out, U16_GET_SUPPLEMENTARY(high, *unit));
                    continue;
                }
                // The waiting unit had no partner and becomes U+FFFD; the current unit is then
                // handled below in its own right.
                append_utf8(out, U'\uFFFD');
            }
            if (U16_IS_LEAD(*unit))
                high_surrogate_ = *unit;
            else
                append_utf8(out, U16_IS_SURROGATE(*unit) ? U'\uFFFD' : char32_t(*unit));
        }
    }

    // The bytes as they are, a sequence cut by the end of the piece kept for the next one.
    void decode_utf8(std::string_view bytes, bool last, std::string& out) {
        // No validation here: this path is chosen only after EncodingScan has accepted the bytes
        // as UTF-8.
        carry_.append(bytes);
        std::size_t end = carry_.size();
        if (!last) {
            // Steps back over the continuation bytes at the end to find the lead byte of the last
            // character, at carry_[lead - 1].
            std::size_t lead = end;
            while (lead > 0 && end - lead < 4 &&
                   (static_cast<unsigned char>(carry_[lead - 1]) & 0xC0) == 0x80) {
                --lead;
            }
            if (lead > 0) {
                const auto byte = static_cast<unsigned char>(carry_[lead - 1]);
                const std::size_t length = byte >= 0xF0   ? 4
                                           : byte >= 0xE0 ? 3
                                           : byte >= 0xC0 ? 2
                                                          : 1;
                // Fewer bytes than the lead byte announces: the character is held back. A piece
                // ending in E2 82 keeps both bytes (2 of 3); when AC arrives, the three go out
                // together as "€".
                if (end - (lead - 1) < length)
                    end = lead - 1;
            }
        }
        out.append(carry_, 0, end);
        carry_.erase(0, end);
    }

    Encoding encoding_;
    std::unique_ptr<UConverter, ConverterClose> converter_;
    std::string carry_;
    // A high surrogate waiting for its partner; 0 when there is none.
    char16_t high_surrogate_ = 0;
};

// ---- files ------------------------------------------------------------------------------------

std::string too_large_message(const fs::path& path) {
    return "Le fichier dépasse la taille maximale de 20 Mo : " + path.string();
}

// A list file read in chunks, never more than MAX_LIST_FILE_BYTES of it.
class ListFile {
  public:
    explicit ListFile(const fs::path& path)
        : path_(path), file_(std::fopen(path.c_str(), "rb"), &std::fclose) {
        std::error_code size_error;
        // An oversized file is refused before anything is read. A size that cannot be obtained is
        // not an error here, since read() counts the bytes as they come.
        const auto size = fs::file_size(path, size_error);
        if (!size_error && size > MAX_LIST_FILE_BYTES)
            throw Error(too_large_message(path));
        if (!file_)
            throw failure();
    }

    // Up to `size` bytes; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size) {
        const std::size_t got = std::fread(buffer, 1, size, file_.get());
        // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
        if (got == 0 && std::ferror(file_.get()))
            throw failure();
        total_ += got;
        if (total_ > MAX_LIST_FILE_BYTES)
            throw Error(too_large_message(path_));
        return got;
    }

    // Starts a second pass. The count has to restart too, or a 12 MB list read twice would count
    // as 24 MB and be refused.
    void rewind() {
        if (std::fseek(file_.get(), 0, SEEK_SET) != 0)
            throw failure();
        total_ = 0;
    }

  private:
    Error failure() const { return Error(system_error_message(errno, path_, FileAction::read)); }

    fs::path path_;
    std::unique_ptr<FILE, int (*)(FILE*)> file_;
    std::uintmax_t total_ = 0;
};

// Holds the whole file in memory, which the size limit of ListFile keeps bounded.
std::string read_list_file(const fs::path& path) {
    ListFile file(path);
    std::string bytes;
    std::vector<char> buffer(READ_CHUNK_BYTES);
    while (const std::size_t got = file.read(buffer.data(), buffer.size()))
        bytes.append(buffer.data(), got);
    return bytes;
}

// ---- names ------------------------------------------------------------------------------------

bool is_apostrophe(char32_t c) {
    return c == '\'' || c == 0x2019;
}

// U+2010 and U+2011 are the typographic hyphen and its non-breaking form.
bool is_apostrophe_or_hyphen(char32_t c) {
    return c == '-' || is_apostrophe(c) || c == 0x2010 || c == 0x2011;
}

// A word of a last name as exports write it: letters all in upper case, possibly with
// hyphens, apostrophes and combining accents.
bool is_upper_case_word(std::u32string_view word) {
    // At least one letter is required, so a lone "-" is no word of a last name. "JEAN-PIERRE"
    // passes; a digit, a full stop or a lower-case letter makes the word fail.
    bool has_letter = false;
    for (const char32_t c : word) {
        const auto code = static_cast<UChar32>(c);
        if (u_isUUppercase(code) && u_isalpha(code)) {
            has_letter = true;
        } else if (!is_apostrophe_or_hyphen(c) && !(U_GET_GC_MASK(code) & U_GC_M_MASK)) {
            return false;
        }
    }
    return has_letter;
}

// An upper-case word behind the prefix d', Mc or Mac: "d'ALEMBERT", "McDONALD".
bool is_prefixed_upper_case_word(std::u32string_view word) {
    for (const std::u32string_view prefix : {U"Mac", U"Mc"}) {
        // The letter after the prefix must be a capital, and so must the rest: "McDONALD" passes
        // through "DONALD", while "MacDonald" fails on "Donald".
        if (word.starts_with(prefix) && word.size() > prefix.size() &&
            u_isUUppercase(static_cast<UChar32>(word[prefix.size()]))) {
            return is_upper_case_word(word.substr(prefix.size()));
        }
    }
    if (word.size() > 2 && (word[0] == U'd' || word[0] == U'D') && is_apostrophe(word[1]))
        return is_upper_case_word(word.substr(2));
    return false;
}

// A particle in lower case, or with a capital initial as some lists write it ("Van der BERG").
bool is_particle(std::u32string_view word) {
    // No particle of the list has more than three letters, so longer words are turned away before
    // any conversion.
    if (word.empty() || word.size() > 3)
        return false;
    std::string text = to_utf8(word);
    // Only the initial is lowered: "Van" matches "van", but "VAN" becomes "vAN" and does not.
    // _split_full_name has by then accepted it as an upper-case word.
    if (text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    // Besides the listed words, a d' standing alone counts, as in "d' ALEMBERT". The length is
    // taken from `word`, in characters, because a typographic apostrophe fills three bytes in
    // `text`.
    return is_one_of(text, NAME_PARTICLES) ||
           (word.size() == 2 && text[0] == 'd' && is_apostrophe(word[1]));
}

// ---- the row rules ------------------------------------------------------------------------------

std::string ascii_lower(std::string text) {
    // Only A to Z change, independently of the locale; the bytes of non-ASCII characters stay as
    // they are.
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

std::string ascii_upper(std::string text) {
    for (char& c : text)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

// The cleaned text of a cell used as a name, or nothing when it is empty or too long.
std::optional<std::string> name_text(std::string_view cell) {
    // The limit in bytes comes first because it is cheap; the limit in characters applies to the
    // cleaned text.
    if (cell.size() > MAX_NAME_CELL_BYTES)
        return std::nullopt;
    std::string text = _plain_text(cell);
    if (text.empty() || character_count(text) > MAX_NAME_CHARACTERS)
        return std::nullopt;
    return text;
}

bool is_blank(const SheetRow& row) {
    // A row without cells is blank too. ASCII cells are tested byte by byte, which spares them the
    // Unicode trim.
    return std::all_of(row.cells.begin(), row.cells.end(), [](const SheetCell& cell) {
        if (cell.text.size() > MAX_NAME_CELL_BYTES)
            return false;  // not worth looking into: no name can come out of it
        return is_ascii(cell.text)
                   ? std::all_of(cell.text.begin(), cell.text.end(),
                                 [](char c) { return is_space(static_cast<unsigned char>(c)); })
                   : trim(cell.text).empty();
    });
}

// A missing cell reads as empty text. The view points into the row and must not outlive it.
std::string_view text_at(const SheetRow& row, std::uint32_t column) {
    const SheetCell* cell = row.cell(column);
    return cell ? std::string_view(cell->text) : std::string_view();
}

// The row rules, fed one row at a time: the heading row is looked for among the first non-blank
// rows, then each row below gives a student, a rejected row or a duplicate.
class ListRules {
  public:
    // `whitespace_rows`: rows split at their first white space, whose whole line may be one
    // "NOM Prénom" cell.
    explicit ListRules(bool whitespace_rows) : whitespace_rows_(whitespace_rows) {}

    // Callers check this before each row: true once the averages row of our own workbook is met or
    // the class is full.
    bool done() const { return finished_ || result_.students.size() >= MAX_STUDENTS; }

    // Rows without any value: rejected below the heading row, ignored above it.
    void add_blank(std::uint64_t count) {
        // During the search the count is only kept: search() forgets it when a heading turns up,
        // and read_without_heading() turns it into rejected rows otherwise. The cap keeps the sum
        // from growing without limit.
        if (searching_)
            blank_before_ = std::min<std::uint64_t>(blank_before_ + count, INT32_MAX);
        else
            reject(count);
    }

    // Rows come by increasing number.
    void add(const SheetRow& row) {
        if (is_blank(row))
            return add_blank(1);
        if (searching_)
            return search(row);
        read(row);
    }

    // Call it once, after the last row: the result is moved out. A list with fewer rows than
    // HEADING_SEARCH_ROWS and no heading still has them all in pending_, and they are read here.
    ImportResult finish() {
        if (searching_)
            read_without_heading();
        return std::move(result_);
    }

    Columns columns_of(const SheetRow& row) const {
        std::optional<std::uint32_t> last_name, usage_name, first_name, full_name;
        // For each kind of heading the leftmost matching cell wins, as later ones find the value
        // already set.
        for (const SheetCell& cell : row.cells) {
            if (cell.text.size() > MAX_HEADING_BYTES)
                continue;
            const std::string key = _header_key(cell.text);
            if (!last_name && is_one_of(key, LAST_NAME_KEYS))
                last_name = cell.column;
            if (!usage_name && is_one_of(key, USAGE_NAME_KEYS))
                usage_name = cell.column;
            if (!first_name && is_one_of(key, FIRST_NAME_KEYS))
                first_name = cell.column;
            if (!full_name && is_one_of(key, FULL_NAME_KEYS))
                full_name = cell.column;
        }
        if (!last_name)
            last_name = usage_name;
        // Two separate columns win over a full-name column: "Élève", "Nom", "Prénom" give columns
        // 1 and 2, and column 0 is ignored.
        if (last_name && first_name)
            return {.last_name = *last_name, .first_name = *first_name, .header = true};
        // The white-space split may cut a heading in two: "Nom et Prénom" arrives as "Nom" and "et
        // Prénom", which match no pair of columns, but joined again they give "nometprenom".
        if (!full_name && whitespace_rows_ && whole_line(row).size() <= MAX_HEADING_BYTES &&
            is_one_of(_header_key(whole_line(row)), FULL_NAME_KEYS)) {
            full_name = 0;
        }
        if (full_name) {
            return {.last_name = *full_name,
                    .first_name = *full_name,
                    .header = true,
                    .full_name = true};
        }
        return {};
    }

  private:
    // A row held during the search, with the number of blank rows just above it, so that the rows
    // can later be replayed in their order.
    struct Pending {
        std::uint64_t blank_before = 0;
        SheetRow row;
    };

    void search(const SheetRow& row) {
        const Columns columns = columns_of(row);
        if (!columns.header) {
            // The row is copied, as it may turn out to be a student once the search is given up.
            pending_.push_back({blank_before_, row});
            blank_before_ = 0;
            if (pending_.size() == HEADING_SEARCH_ROWS)
                read_without_heading();
            return;
        }
        searching_ = false;
        // Rows above the heading, such as a title, are dropped without being counted as rejected.
        pending_.clear();
        blank_before_ = 0;
        columns_ = columns;
        // Our own correction workbook: "NOM", "Prénom", then "QUESTIONS" on the next row.
        if (!columns.full_name && columns.last_name == GridLayout::last_name_column &&
            columns.first_name == GridLayout::first_name_column &&
            text_at(row, GridLayout::last_name_column) == GridLayout::last_name_heading &&
            text_at(row, GridLayout::first_name_column) == GridLayout::first_name_heading) {
            // Only the distance between the two layout rows is used, so the expected row follows
            // the heading wherever it stands. The heading alone proves nothing yet; read()
            // confirms it on that row.
            questions_row_ = static_cast<std::uint64_t>(row.number) + GridLayout::question_row -
                             GridLayout::exercise_row;
        }
    }

    void read_without_heading() {
        searching_ = false;
        // With no heading the default columns apply, and the rows held so far are read as
        // students.
        columns_ = {};
        const std::vector<Pending> pending = std::move(pending_);
        for (const Pending& item : pending) {
            // Once the list is full, the remaining rows are not counted as rejected either.
            if (done())
                return;
            reject(item.blank_before);
            read(item.row);
        }
        if (!done())
            reject(blank_before_);
    }

    void reject(std::uint64_t rows = 1) {
        // Added in 64 bits and capped before the cast, so a huge run of blank rows cannot overflow
        // the int.
        result_.rejected_rows =
            static_cast<int>(std::min<std::uint64_t>(result_.rejected_rows + rows, INT32_MAX));
    }

    // The two cells of a row read at white space, as the one line they were.
    static std::string whole_line(const SheetRow& row) {
        // One space stands for the white space at which the line was split; a row with a single
        // cell gives that cell alone.
        std::string line(text_at(row, 0));
        if (const SheetCell* rest = row.cell(1))
            line += " " + rest->text;
        return line;
    }

    void read(const SheetRow& row) {
        if (questions_row_) {
            const bool own =
                row.number == *questions_row_ &&
                text_at(row, GridLayout::last_name_column) == GridLayout::questions_heading;
            // The test is made once, on the first non-blank row below the heading. If it fails,
            // the row goes on to be read as a student.
            questions_row_.reset();
            if (own) {
                own_workbook_ = true;
                first_student_row_ = static_cast<std::uint64_t>(row.number) +
                                     GridLayout::first_student_row - GridLayout::question_row;
                return;
            }
        }
        if (own_workbook_) {
            // Rows between the questions and the first student belong to the layout and are not
            // counted as rejected.
            if (row.number < first_student_row_)
                return;
            // The averages row closes the students of our own workbook; done() then stops the
            // reading.
            if (text_at(row, GridLayout::last_name_column) == GridLayout::averages_heading) {
                finished_ = true;
                return;
            }
        }
        if (columns_.full_name) {
            // Declared outside the block below because `cell` may become a view of it.
            std::string line;
            std::string_view cell = text_at(row, static_cast<std::uint32_t>(columns_.last_name));
            if (whitespace_rows_ && columns_.last_name == 0) {
                line = whole_line(row);
                cell = line;
            }
            const auto names =
                cell.size() > MAX_NAME_CELL_BYTES ? std::nullopt : _split_full_name(cell);
            // The limit applies to each part after the split, not to the whole cell.
            if (!names || character_count(names->first) > MAX_NAME_CHARACTERS ||
                character_count(names->second) > MAX_NAME_CHARACTERS) {
                return reject();
            }
            return take(names->first, names->second);
        }
        const auto last_name =
            name_text(text_at(row, static_cast<std::uint32_t>(columns_.last_name)));
        const auto first_name =
            name_text(text_at(row, static_cast<std::uint32_t>(columns_.first_name)));
        if (!last_name || !first_name)
            return reject();
        take(*last_name, *first_name);
    }

    // Our export put an apostrophe before a name that a spreadsheet would take for a formula.
    std::string without_export_apostrophe(std::string name) const {
        // In other lists an apostrophe at the start is kept as part of the name.
        return own_workbook_ ? without_formula_apostrophe(std::move(name)) : name;
    }

    void take(const std::string& cleaned_last, const std::string& cleaned_first) {
        const std::string last_name = without_export_apostrophe(cleaned_last);
        const std::string first_name = without_export_apostrophe(cleaned_first);
        // Names written exactly as an earlier row are duplicates: no case mapping needed. The
        // memo is bounded; past it, every row pays for its mappings.
        std::string written = last_name + '\0' + first_name;
        // The zero byte between the two names keeps "AB" + "C" apart from "A" + "BC".
        if (written_.contains(written)) {
            ++result_.duplicates;
            return;
        }
        if (written_.size() < MAX_WRITTEN_NAMES)
            written_.insert(std::move(written));
        // ASCII names, most of a class, skip the Unicode case mappings.
        const bool ascii = is_ascii(last_name) && is_ascii(first_name);
        // Only the last name is put in capitals; the first name stays as it was written.
        Student student(ascii ? ascii_upper(last_name) : to_upper(last_name), first_name);
        // Both ways of building the key fill the same set, so for ASCII names the shortcut has to
        // give what normalized_key() would.
        auto key = ascii ? std::make_pair(ascii_lower(last_name), ascii_lower(first_name))
                         : student.normalized_key();
        // Catches names that differ in case alone: "DUPONT Marie" and "Dupont MARIE" both give the
        // key ("dupont", "marie").
        if (!keys_.insert(std::move(key)).second) {
            ++result_.duplicates;
            return;
        }
        result_.students.push_back(std::move(student));
    }

    bool whitespace_rows_;
    bool searching_ = true;
    bool finished_ = false;
    std::vector<Pending> pending_;
    // Blank rows since the last row held in pending_.
    std::uint64_t blank_before_ = 0;
    Columns columns_;
    // Row where the questions heading should be; set by search() and cleared by the next row read.
    std::optional<std::uint64_t> questions_row_;
    bool own_workbook_ = false;
    // Has a meaning only while own_workbook_ is true.
    std::uint64_t first_student_row_ = 0;
    ImportResult result_;
    std::set<std::pair<std::string, std::string>> keys_;
    std::unordered_set<std::string> written_;
};

// A row of delimited fields as a sheet row: the fields by position, empty ones left out.
SheetRow sheet_row(std::vector<Field> fields, std::size_t number) {
    SheetRow row;
    row.number = static_cast<std::uint32_t>(std::min<std::size_t>(number, UINT32_MAX));
    for (Field& field : fields) {
        // Columns keep their original positions although empty fields are skipped: "A;;B" gives
        // cells in columns 0 and 2.
        if (!field.text.empty() && field.position < MAX_FIELDS) {
            row.cells.push_back({.column = static_cast<std::uint32_t>(field.position),
                                 .text = std::move(field.text)});
        }
    }
    return row;
}

SheetRow sheet_row(const TextRow& cells, std::size_t number) {
    std::vector<Field> fields;
    for (std::size_t i = 0; i < cells.size() && i < MAX_FIELDS; ++i)
        fields.push_back({i, cells[i]});
    return sheet_row(std::move(fields), number);
}

ImportResult read_workbook(const fs::path& path, WorkbookFormat format) {
    const auto sheet = open_active_sheet(read_list_file(path), format);
    ListRules rules(false);
    // Number of the last row seen. Rows 5 and 9 in turn give 9 - 5 - 1 = 3 blank rows, and
    // neighbours give 0. The numbers must strictly increase, or the unsigned subtraction would
    // wrap around.
    std::optional<std::uint32_t> previous;
    while (!rules.done()) {
        const SheetRow* row = sheet->next_row();
        if (!row)
            break;
        // Rows above the first one with a value are left out; gaps below are blank rows.
        if (previous)
            rules.add_blank(row->number - *previous - 1);
        previous = row->number;
        rules.add(*row);
    }
    return rules.finish();
}

}  // namespace

DecodedText _decode_bytes(std::string_view bytes) {
    EncodingScan scan;
    scan.feed(bytes);
    const Encoding encoding = scan.result();
    DecodedText decoded{.encoding = label_of(encoding)};
    // The whole text comes in one piece, hence `last` is true at once.
    Decoder(encoding).decode(bytes.substr(mark_size(encoding)), true, decoded.text);
    return decoded;
}

DecodedText _decode_file(const fs::path& path) {
    return _decode_bytes(read_list_file(path));
}

std::string _plain_text(std::string_view value) {
    return collapse_spaces(value);
}

std::string _header_key(std::string_view value) {
    // The order matters: "É" is folded to "é", then decomposed into "e" and an accent, which can
    // then be removed as a separate mark.
    const std::string letters = strip_combining_marks(nfkd(case_fold(_plain_text(value))));
    std::string key;
    for (const char c : letters) {
        // Spaces, digits and punctuation vanish, so "Prénom(s)" gives "prenoms". A cell without
        // Latin letters gives an empty key, which matches no heading.
        if (c >= 'a' && c <= 'z')
            key.push_back(c);
    }
    return key;
}

std::optional<std::pair<std::string, std::string>> _split_full_name(std::string_view value) {
    const std::u32string text = to_u32(_plain_text(value));
    const std::u32string_view whole(text);
    std::vector<std::u32string_view> words;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(U' ', start);
        if (end == std::u32string::npos)
            end = text.size();
        // The words are views into `text`, which the computation of `split` below relies on.
        words.push_back(whole.substr(start, end - start));
        start = end + 1;
    }
    // The last name runs up to its last upper-case word; particles count only in front of one.
    std::size_t last_name_words = 0;
    // For "de LA TOUR Marie", "de" is passed over, "LA" and "TOUR" move the count to 2 and 3, and
    // "Marie" ends the loop: "de LA TOUR" and "Marie".
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (is_upper_case_word(words[i]) || is_prefixed_upper_case_word(words[i]))
            last_name_words = i + 1;
        else if (!is_particle(words[i]))
            break;
    }
    // Every word in capitals: the last one is the first name.
    if (last_name_words == words.size() && words.size() >= 2)
        last_name_words = words.size() - 1;
    // Nothing to split: "Dupont Marie" has no upper-case word in front, and a single word leaves
    // no first name.
    if (last_name_words == 0 || last_name_words >= words.size())
        return std::nullopt;
    // Position of the first name in characters: for "DUPONT Marie" it is 7, and `split - 1` leaves
    // out the space at 6.
    const std::size_t split = static_cast<std::size_t>(words[last_name_words].data() - text.data());
    return std::make_pair(to_utf8(whole.substr(0, split - 1)), to_utf8(whole.substr(split)));
}

Columns _find_columns(const Row& first_row) {
    return ListRules(false).columns_of(sheet_row(first_row, 1));
}

ImportResult _students_from_rows(const std::vector<Row>& rows) {
    ListRules rules(false);
    // Rows are numbered from 1, as in a sheet.
    for (std::size_t i = 0; i < rows.size() && !rules.done(); ++i)
        rules.add(sheet_row(rows[i], i + 1));
    return rules.finish();
}

ImportResult _read_delimited_text(const fs::path& path) {
    ListFile file(path);
    std::vector<char> buffer(READ_CHUNK_BYTES);
    EncodingScan scan;
    // A full pass comes before any decoding because the last byte of the file may still change the
    // encoding.
    while (const std::size_t got = file.read(buffer.data(), buffer.size()))
        scan.feed(std::string_view(buffer.data(), got));
    const Encoding encoding = scan.result();

    file.rewind();
    Decoder decoder(encoding);
    // Mark bytes still to be dropped, counted down across reads in case the first one returns
    // fewer than the mark holds.
    std::size_t mark = mark_size(encoding);
    // The function captures by reference, so `file`, `buffer`, `decoder` and `mark` have to
    // outlive `lines`.
    LineSplitter lines([&](std::string& out) {
        const std::size_t got = file.read(buffer.data(), buffer.size());
        std::string_view bytes(buffer.data(), got);
        const std::size_t skipped = std::min(mark, bytes.size());
        bytes.remove_prefix(skipped);
        mark -= skipped;
        // The read that finds the end still reaches the decoder, with no bytes and `last` set, so
        // that it lets go of what it held back.
        decoder.decode(bytes, got == 0, out);
        return got > 0;
    });
    DelimitedReader reader(lines);
    // The reader comes first, as the rules need to know whether it found a dialect.
    ListRules rules(reader.whitespace());
    while (!rules.done()) {
        auto row = reader.next();
        if (!row)
            break;
        // A line left unread has no cells to offer; it counts like a blank row, rejected once the
        // heading is passed.
        if (row->too_long)
            rules.add_blank(1);
        else
            rules.add(sheet_row(std::move(row->fields), row->line));
    }
    ImportResult result = rules.finish();
    result.encoding = label_of(encoding);
    return result;
}

ImportResult _read_xlsx(const fs::path& path) {
    return read_workbook(path, WorkbookFormat::Xlsx);
}

ImportResult _read_ods(const fs::path& path) {
    return read_workbook(path, WorkbookFormat::Ods);
}

namespace {

std::string list_not_found(const fs::path& path) {
    return "Fichier introuvable : " + path.string();
}

std::string list_not_a_file(const fs::path& path) {
    return "« " + path.string() +
           " » n'est pas un fichier ordinaire (périphérique, tube ou socket). Choisissez le "
           "fichier de la liste d'élèves.";
}

}  // namespace

ImportResult import_students(const fs::path& path) {
    // Checked before the extension, so a missing file is reported as such even when its format
    // would be refused.
    require_regular_file(path, &list_not_found, &list_not_a_file);
    // Only the extension decides, not the content; folding its case lets "LISTE.XLSX" through.
    const std::string extension = case_fold(path.extension().string());
    if (extension == ".xlsx")
        return _read_xlsx(path);
    if (extension == ".ods")
        return _read_ods(path);
    if (extension == ".csv" || extension == ".tsv" || extension == ".txt")
        return _read_delimited_text(path);
    throw Error("Formats acceptés : CSV, TXT, TSV, XLSX et ODS.");
}

}  // namespace notagrille
