#pragma once

// Delimited text: guessing the delimiter and quoting of a class list, and reading its lines.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notagrille {

using TextRow = std::vector<std::string>;

// A field and its position in its line, counted from 0.
struct Field {
    std::size_t position = 0;
    std::string text;
};
// Fields past this many in a line are not kept, as a workbook has no column past XFD.
inline constexpr std::size_t MAX_FIELDS = 16384;

struct Dialect {
    char delimiter = ';';
    char quote = '"';
    bool skip_initial_space = false;  // spaces opening a field are dropped
    bool operator==(const Dialect&) const = default;
};

// The candidates, in order of preference when two split the lines equally well: a tab almost
// never sits inside a name, a comma sometimes does.
inline constexpr char DELIMITER_CANDIDATES[] = {'\t', ';', ',', '|'};

// Guesses the dialect from a sample of the text (a few complete lines). A candidate qualifies
// when most non-blank lines split into the same number of fields, at least two; the one whose
// usual count fits the most lines wins. The quote is the one (" or ') that encloses more fields,
// " by default; spaces are skipped when every inner delimiter of the sample is followed by one.
// Returns nothing when no candidate qualifies.
std::optional<Dialect> detect_dialect(std::string_view sample);

// Splits UTF-8 text at LF, CR LF, CR, VT, FF, U+001C–U+001E, U+0085, U+2028 and U+2029. A final
// line break does not open an extra empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Reads one line as fields. A field opened by the quote runs to the matching quote (a doubled
// quote inside stands for one); text after a closing quote is kept; a quote left open closes at
// the end of the line. An empty line gives no field.
TextRow parse_delimited_line(std::string_view line, const Dialect& dialect);

// Each line trimmed and split at its first run of white space into at most two cells; blank
// lines are skipped.
std::vector<TextRow> read_whitespace_rows(std::string_view text);

// Reads a whole decoded text: the dialect is guessed from its first 4096 characters, and the
// white-space reading takes over when no dialect is found. Every line gives a row, an empty one
// a row without cells; the white-space reading skips blank lines.
std::vector<TextRow> read_delimited_rows(std::string_view text);

// ---- reading line by line ---------------------------------------------------------------------

// Longer lines are not read: no class list has one, and they would cost memory for nothing.
inline constexpr std::size_t MAX_LINE_BYTES = 64 * 1024;

// The lines of a text that comes in pieces, with the line breaks of split_lines. Memory holds one
// piece and one line at a time.
class LineSplitter {
  public:
    // `next_piece` appends the next piece of UTF-8 text, ending on a character boundary, to its
    // argument and returns false once the text is exhausted.
    explicit LineSplitter(std::function<bool(std::string&)> next_piece);

    struct Line {
        std::string_view text;  // valid until the next call; empty for a line too long
        bool too_long = false;  // longer than MAX_LINE_BYTES, left unread
    };
    std::optional<Line> next();

  private:
    bool read_piece();

    std::function<bool(std::string&)> next_piece_;
    std::string pending_;
    std::size_t start_ = 0;  // start of the current line in pending_
    std::size_t scan_ = 0;   // where the search for a line break resumes
    bool exhausted_ = false;
};

// The rows of a text read line by line. The dialect is guessed from the lines that fit in the
// first 4096 characters (these few lines are kept to be read again); without one, the white-space
// reading takes over.
class DelimitedReader {
  public:
    explicit DelimitedReader(LineSplitter& lines);

    // True when no dialect was found: rows are split at their first white space.
    bool whitespace() const { return !dialect_; }

    struct Row {
        std::size_t line = 0;       // counted from 1
        std::vector<Field> fields;  // the non-empty fields among the first MAX_FIELDS
        std::size_t count = 0;      // every field; 0 for an empty line
        bool too_long = false;      // the line was too long to be read
    };
    // The next row; in the white-space reading, blank lines give none.
    std::optional<Row> next();

  private:
    std::optional<Row> make_row(std::string_view text, bool too_long);

    LineSplitter& lines_;
    std::optional<Dialect> dialect_;
    std::vector<std::pair<std::string, bool>> sample_lines_;  // text, too long
    std::size_t replayed_ = 0;
    std::size_t line_number_ = 0;
};

}  // namespace notagrille
