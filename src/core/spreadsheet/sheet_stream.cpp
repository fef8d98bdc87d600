/*
 * Gives the spreadsheet readers their shared handling of cells: looking one up in a row, writing
 * numbers in one shortest form, mending bad UTF-8 and gathering a row's cells. A reader calls
 * RowCells::set for each cell in whatever order they come, then finish once per row, which hands
 * them over sorted by column, as SheetRow::cell requires.
 */
#include "core/spreadsheet/sheet_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base/text.h"

namespace notagrille {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    // Past the end it gives 0, which is no continuation byte, so a sequence cut short counts as
    // malformed.
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte has a narrower range after four leads: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 code points above U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

const SheetCell* SheetRow::cell(std::uint32_t column) const {
    // A binary search, right only while the cells are sorted by column.
    const auto found = std::lower_bound(
        cells.begin(), cells.end(), column,
        [](const SheetCell& cell, std::uint32_t wanted) { return cell.column < wanted; });
    return found != cells.end() && found->column == column ? &*found : nullptr;
}

bool is_visible_ascii(char c) {
    return c > ' ' && static_cast<unsigned char>(c) < 0x80;
}

bool is_whole_number(double value) {
    // Below 1e15 the cast to long long is exact. NaN fails the first test and the infinities the
    // second.
    return value == std::trunc(value) && std::fabs(value) < 1e15;
}

std::string shortest_number_text(double value) {
    // 3.0 gives "3" and not "3.0"; 0.1 gives "0.1", the shortest text that reads back as the same
    // double.
    if (is_whole_number(value))
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

std::string number_text(std::string_view stored) {
    if (stored.size() > 64)
        return std::string(stored);  // no number is written that long
    // Trimming decodes the text: spared for the usual stored number, which begins and ends
    // with a visible ASCII character, so that trimming could remove nothing.
    const std::string trimmed =
        !stored.empty() && is_visible_ascii(stored.front()) && is_visible_ascii(stored.back())
            ? std::string(stored)
            : trim(stored);
    double value = 0;
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // Anything that is not wholly a finite number comes back as trimmed text: "12 kg" is kept, "
    // 0.50 " becomes "0.5".
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value))
        return trimmed;
    return shortest_number_text(value);
}

std::string valid_utf8(std::string text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0)
            break;
        i += length;
    }
    if (i == text.size())
        return text;
    // Copied only when something needs mending, without widening the text.
    std::string mended(text, 0, i);
    while (i < text.size()) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) {
            mended += "\xEF\xBF\xBD";
            // Moves on by one byte only, so that a valid character right after the bad byte is
            // kept.
            ++i;
        } else {
            mended.append(text, i, length);
            i += length;
        }
    }
    return mended;
}

void RowCells::set(SheetCell cell) {
    // An empty text is ignored and does not erase a value already set in that column.
    if (cell.text.empty() || cell.column >= MAX_SHEET_COLUMNS)
        return;
    if (slot_of_column_.empty())
        slot_of_column_.assign(MAX_SHEET_COLUMNS, -1);
    // The cell's index in cells_, or -1. A column set twice keeps its first place and takes the
    // last value.
    std::int32_t& slot = slot_of_column_[cell.column];
    if (slot >= 0) {
        cells_[static_cast<std::size_t>(slot)] = std::move(cell);
        return;
    }
    if (!cells_.empty() && cell.column < cells_.back().column)
        ordered_ = false;
    slot = static_cast<std::int32_t>(cells_.size());
    cells_.push_back(std::move(cell));
}

void RowCells::finish(SheetRow& row) {
    // Clears only the columns this row used, not the whole table, and must run before cells_ is
    // moved away.
    for (const SheetCell& cell : cells_)
        slot_of_column_[cell.column] = -1;
    if (!ordered_) {
        std::sort(cells_.begin(), cells_.end(),
                  [](const SheetCell& a, const SheetCell& b) { return a.column < b.column; });
    }
    row.cells = std::move(cells_);
    cells_ = {};
    cells_.reserve(row.cells.size());  // the next row is most likely as long
    ordered_ = true;
}

}  // namespace notagrille
