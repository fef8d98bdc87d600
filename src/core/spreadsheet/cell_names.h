#pragma once

// The names a spreadsheet gives its columns, rows and cells. Columns and rows count from 0 here,
// as libxlsxwriter and GridLayout count them: column 0 is column A, row 0 is the sheet's row 1.

#include <cstdint>
#include <string>

namespace notagrille {

// The number a spreadsheet shows for a 0-based row (row 0 is the sheet's row 1), and back.
constexpr int sheet_row_number(int row) {
    return row + 1;
}
constexpr int row_of_sheet_number(std::uint32_t number) {
    return static_cast<int>(number) - 1;
}

// "A", "Z", "AA", … for a 0-based column.
std::string column_letters(int column);
// "C5" for the 0-based column 2 and row 4.
std::string cell_name(int column, int row);
// "$C$5" for the 0-based column 2 and row 4.
std::string absolute_cell_name(int column, int row);

}  // namespace notagrille
