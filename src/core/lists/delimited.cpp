#include "core/lists/delimited.h"

#include <map>

#include "core/base/text.h"

namespace notagrille {

namespace {

constexpr std::size_t SAMPLE_CHARACTERS = 4096;

// Length in bytes of the line break starting at text[i], or 0.
std::size_t line_break_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    switch (byte(i)) {
        case '\r':
            return byte(i + 1) == '\n' ? 2 : 1;
        case '\n':
        case 0x0B:
        case 0x0C:
        case 0x1C:
        case 0x1D:
        case 0x1E:
            return 1;
        case 0xC2:
            return byte(i + 1) == 0x85 ? 2 : 0;
        case 0xE2:
            return byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9) ? 3 : 0;
        default:
            return 0;
    }
}

// The first `count` code points of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

bool is_blank(std::string_view line) {
    return trim(line).empty();
}

// A line trimmed and split at its first run of white space; no cell when it is blank.
TextRow whitespace_cells(std::string_view line) {
    const std::u32string trimmed = to_u32(trim(line));
    if (trimmed.empty())
        return {};
    std::size_t gap = 0;
    while (gap < trimmed.size() && !is_space(trimmed[gap]))
        ++gap;
    std::size_t rest = gap;
    while (rest < trimmed.size() && is_space(trimmed[rest]))
        ++rest;
    TextRow row{to_utf8(std::u32string_view(trimmed).substr(0, gap))};
    if (rest < trimmed.size())
        row.push_back(to_utf8(std::u32string_view(trimmed).substr(rest)));
    return row;
}

struct ParsedLine {
    std::vector<Field> fields;  // the non-empty fields among the first MAX_FIELDS
    std::size_t count = 0;      // every field
    int enclosed = 0;           // fields wholly enclosed in quotes
};

ParsedLine parse_line(std::string_view line, const Dialect& dialect) {
    enum class State { StartField, InField, InQuoted, QuoteInQuoted };
    ParsedLine parsed;
    if (line.empty())
        return parsed;
    State state = State::StartField;
    std::string field;
    const auto end_field = [&] {
        if (state == State::QuoteInQuoted)
            ++parsed.enclosed;
        if (!field.empty() && parsed.count < MAX_FIELDS)
            parsed.fields.push_back({parsed.count, std::move(field)});
        ++parsed.count;
        field.clear();
        state = State::StartField;
    };
    for (const char c : line) {
        switch (state) {
            case State::StartField:
                if (c == dialect.quote) {
                    state = State::InQuoted;
                } else if (c == dialect.delimiter) {
                    end_field();
                } else if (c == ' ' && dialect.skip_initial_space) {
                    // dropped
                } else {
                    field.push_back(c);
                    state = State::InField;
                }
                break;
            case State::InField:
                if (c == dialect.delimiter)
                    end_field();
                else
                    field.push_back(c);
                break;
            case State::InQuoted:
                if (c == dialect.quote)
                    state = State::QuoteInQuoted;
                else
                    field.push_back(c);
                break;
            case State::QuoteInQuoted:
                if (c == dialect.quote) {
                    field.push_back(c);
                    state = State::InQuoted;
                } else if (c == dialect.delimiter) {
                    end_field();
                } else {
                    field.push_back(c);
                    state = State::InField;
                }
                break;
        }
    }
    end_field();
    return parsed;
}

// True when every delimiter that does not end its line is followed by a space, and one is.
bool delimiters_followed_by_space(const std::vector<std::string_view>& lines, char delimiter) {
    bool seen = false;
    for (const std::string_view line : lines) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            if (line[i] != delimiter)
                continue;
            if (line[i + 1] != ' ')
                return false;
            seen = true;
        }
    }
    return seen;
}

int enclosed_fields(const std::vector<std::string_view>& lines, const Dialect& dialect) {
    int total = 0;
    for (const std::string_view line : lines)
        total += parse_line(line, dialect).enclosed;
    return total;
}

struct Candidate {
    Dialect dialect;
    int fitting_lines = 0;
};

std::optional<Candidate> judge_candidate(const std::vector<std::string_view>& lines,
                                         char delimiter) {
    bool present = false;
    for (const std::string_view line : lines)
        present = present || line.find(delimiter) != std::string_view::npos;
    if (!present)
        return std::nullopt;

    Dialect dialect{.delimiter = delimiter, .quote = '"'};
    dialect.skip_initial_space = delimiters_followed_by_space(lines, delimiter);
    Dialect single = dialect;
    single.quote = '\'';
    if (enclosed_fields(lines, single) > enclosed_fields(lines, dialect))
        dialect = single;

    std::map<std::size_t, int> lines_per_count;
    for (const std::string_view line : lines)
        ++lines_per_count[parse_line(line, dialect).count];
    std::size_t usual_count = 0;
    int fitting = 0;
    for (const auto& [count, how_many] : lines_per_count) {
        if (how_many >= fitting) {  // ties go to the larger count
            usual_count = count;
            fitting = how_many;
        }
    }
    if (usual_count < 2 || 2 * static_cast<std::size_t>(fitting) <= lines.size())
        return std::nullopt;
    return Candidate{dialect, fitting};
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t width = line_break_at(text, i);
        if (width == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::optional<Dialect> detect_dialect(std::string_view sample) {
    std::vector<std::string_view> lines;
    for (const std::string_view line : split_lines(sample)) {
        if (!is_blank(line))
            lines.push_back(line);
    }
    if (lines.empty())
        return std::nullopt;
    std::optional<Candidate> best;
    for (const char delimiter : DELIMITER_CANDIDATES) {
        const auto candidate = judge_candidate(lines, delimiter);
        if (candidate && (!best || candidate->fitting_lines > best->fitting_lines))
            best = candidate;
    }
    if (!best)
        return std::nullopt;
    return best->dialect;
}

TextRow parse_delimited_line(std::string_view line, const Dialect& dialect) {
    ParsedLine parsed = parse_line(line, dialect);
    TextRow row(parsed.count);
    for (Field& field : parsed.fields)
        row[field.position] = std::move(field.text);
    return row;
}

std::vector<TextRow> read_whitespace_rows(std::string_view text) {
    std::vector<TextRow> rows;
    for (const std::string_view line : split_lines(text)) {
        TextRow row = whitespace_cells(line);
        if (!row.empty())
            rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TextRow> read_delimited_rows(std::string_view text) {
    bool given = false;
    LineSplitter lines([&](std::string& out) {
        if (given)
            return false;
        out.append(text);
        given = true;
        return true;
    });
    DelimitedReader reader(lines);
    std::vector<TextRow> rows;
    while (auto row = reader.next()) {
        TextRow cells(row->count);
        for (Field& field : row->fields)
            cells[field.position] = std::move(field.text);
        rows.push_back(std::move(cells));
    }
    return rows;
}

// ---- reading line by line ---------------------------------------------------------------------

LineSplitter::LineSplitter(std::function<bool(std::string&)> next_piece)
    : next_piece_(std::move(next_piece)) {}

bool LineSplitter::read_piece() {
    if (start_ > 0) {
        pending_.erase(0, start_);
        scan_ -= start_;
        start_ = 0;
    }
    exhausted_ = !next_piece_(pending_);
    return !exhausted_;
}

std::optional<LineSplitter::Line> LineSplitter::next() {
    bool too_long = false;
    for (;;) {
        while (scan_ < pending_.size()) {
            const std::size_t width = line_break_at(pending_, scan_);
            if (width == 0) {
                ++scan_;
                continue;
            }
            // A CR that ends the piece may be the first half of a CR LF.
            if (pending_[scan_] == '\r' && width == 1 && scan_ + 1 == pending_.size() &&
                !exhausted_) {
                break;
            }
            const Line line{too_long ? std::string_view()
                                     : std::string_view(pending_).substr(start_, scan_ - start_),
                            too_long};
            scan_ += width;
            start_ = scan_;
            return line;
        }
        if (scan_ - start_ > MAX_LINE_BYTES) {
            too_long = true;
            start_ = scan_;  // what was scanned is dropped at the next piece
        }
        if (exhausted_) {
            if (start_ >= pending_.size() && !too_long)
                return std::nullopt;
            const Line line{
                too_long ? std::string_view() : std::string_view(pending_).substr(start_),
                too_long};
            start_ = scan_ = pending_.size();
            return line;
        }
        read_piece();
    }
}

DelimitedReader::DelimitedReader(LineSplitter& lines) : lines_(lines) {
    // The lines that end within the first SAMPLE_CHARACTERS characters make the sample; a first
    // line longer than that is cut.
    std::string sample;
    std::size_t characters = 0;
    while (characters < SAMPLE_CHARACTERS) {
        const auto line = lines_.next();
        if (!line)
            break;
        sample_lines_.emplace_back(std::string(line->text), line->too_long);
        const std::size_t length = line->too_long ? MAX_LINE_BYTES : character_count(line->text);
        if (characters + length + 1 > SAMPLE_CHARACTERS && characters > 0)
            break;
        if (!line->too_long) {
            sample += first_characters(line->text, SAMPLE_CHARACTERS);
            sample.push_back('\n');
        }
        characters += length + 1;
    }
    dialect_ = detect_dialect(sample);
}

std::optional<DelimitedReader::Row> DelimitedReader::next() {
    for (;;) {
        std::optional<Row> row;
        if (replayed_ < sample_lines_.size()) {
            const auto& [text, too_long] = sample_lines_[replayed_++];
            row = make_row(text, too_long);
            if (replayed_ == sample_lines_.size())
                sample_lines_ = {};
        } else {
            const auto line = lines_.next();
            if (!line)
                return std::nullopt;
            row = make_row(line->text, line->too_long);
        }
        if (row)
            return row;
    }
}

std::optional<DelimitedReader::Row> DelimitedReader::make_row(std::string_view text,
                                                              bool too_long) {
    ++line_number_;
    if (too_long)
        return Row{.line = line_number_, .too_long = true};
    if (dialect_) {
        ParsedLine parsed = parse_line(text, *dialect_);
        return Row{.line = line_number_, .fields = std::move(parsed.fields), .count = parsed.count};
    }
    TextRow cells = whitespace_cells(text);
    if (cells.empty())
        return std::nullopt;
    Row row{.line = line_number_, .count = cells.size()};
    for (std::size_t i = 0; i < cells.size(); ++i)
        row.fields.push_back({i, std::move(cells[i])});
    return row;
}

}  // namespace notagrille
