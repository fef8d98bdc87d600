/*
 * Turns 0-based column and row indexes into spreadsheet names, all built on column_letters.
 */
#include "core/spreadsheet/cell_names.h"

namespace notagrille {

std::string column_letters(int column) {
    std::string letters;
    // The letters are a base 26 without a zero: column 27 gives v = 28, "B", then v = 1, "A", so
    // "AB".
    for (unsigned v = static_cast<unsigned>(column) + 1; v > 0; v = (v - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (v - 1) % 26));
    return letters;
}

std::string cell_name(int column, int row) {
    return column_letters(column) + std::to_string(sheet_row_number(row));
}

std::string absolute_cell_name(int column, int row) {
    return "$" + column_letters(column) + "$" + std::to_string(sheet_row_number(row));
}

}  // namespace notagrille
