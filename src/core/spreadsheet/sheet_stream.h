#pragma once

// A sheet's values as the readers of workbooks hand them out, one row at a time, and the pieces
// that every reader shares.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace notagrille {

inline constexpr std::uint32_t MAX_SHEET_ROWS = 100000;
inline constexpr std::uint32_t MAX_SHEET_COLUMNS = 16384;  // XFD, the xlsx format's last column

enum class CellKind : std::uint8_t { Text, Number, Boolean, Error };

struct SheetCell {
    std::uint32_t column = 0;  // 0 is column A
    // What the cell holds, as text: numbers in their shortest form (12, 12.5, 0.001), booleans
    // "VRAI" or "FAUX", errors their code (#N/A), dates and times as stored. Valid UTF-8.
    std::string text;
    CellKind kind = CellKind::Text;
    double number = 0;     // the value of a Number, 1 or 0 for a Boolean
    bool formula = false;  // the value is the result saved with a formula
};

struct SheetRow {
    std::uint32_t number = 1;      // counted from 1, as in the sheet
    std::vector<SheetCell> cells;  // non-empty cells only, by increasing column

    // The cell of that column, or nullptr when it is empty.
    const SheetCell* cell(std::uint32_t column) const;
};

// The rows of a sheet that hold at least one non-empty cell, top to bottom.
class SheetStream {
  public:
    virtual ~SheetStream() = default;
    // The next row, or nullptr after the last one. The row stays valid until the next call.
    // Throws Error for a damaged file, met when the reading gets there.
    virtual const SheetRow* next_row() = 0;
};

// Shortest text of a stored number: whole values without a decimal part (12, not 12.0). Text
// that is not a number is returned trimmed.
std::string number_text(std::string_view stored);
// A character that trimming would keep: printable ASCII.
bool is_visible_ascii(char c);
// A whole value that fits a long long exactly (below 10^15).
bool is_whole_number(double value);
// The shortest text of a finite number: whole values without a decimal part.
std::string shortest_number_text(double value);

// Valid UTF-8: each byte of a broken sequence becomes U+FFFD.
std::string valid_utf8(std::string text);

// Collects the cells of one row as a reader meets them, in any column order, in time linear in
// the number of cells: empty cells and columns past XFD are dropped, a column written twice keeps
// its last value, and `finish` orders the row by column.
class RowCells {
  public:
    void set(SheetCell cell);
    // Moves the cells into `row`, ordered, and starts an empty row.
    void finish(SheetRow& row);

  private:
    std::vector<SheetCell> cells_;
    std::vector<std::int32_t> slot_of_column_;  // index in cells_, or -1
    bool ordered_ = true;
};

}  // namespace notagrille
