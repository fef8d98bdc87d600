#pragma once

// Delimited text: guessing the delimiter and quoting of a class list, and reading its lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notagrille {

using TextRow = std::vector<std::string>;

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
// white-space reading takes over when no dialect is found.
std::vector<TextRow> read_delimited_rows(std::string_view text);

}  // namespace notagrille
