#pragma once

// A small reader of the values stored in an xlsx workbook's active sheet (the one selected when
// the workbook was saved). It reads no style, no date format and computes no formula.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace notagrille {

inline constexpr std::size_t MAX_XLSX_ENTRIES = 1000;
inline constexpr std::size_t MAX_XLSX_INFLATED_BYTES = 50u * 1024 * 1024;
inline constexpr std::uint32_t MAX_SHEET_ROWS = 100000;
inline constexpr std::uint32_t MAX_SHEET_COLUMNS = 16384;  // XFD, the format's last column

struct SheetCell {
    std::uint32_t column = 0;  // 0 is column A
    std::string text;
};

struct SheetRow {
    std::uint32_t number = 1;      // counted from 1, as in the sheet
    std::vector<SheetCell> cells;  // non-empty cells only, by increasing column
};

// Reads the active sheet of the workbook held in `bytes` (the whole .xlsx file). Rows come in
// increasing order and only rows with at least one non-empty cell are listed; cells beyond
// column XFD are ignored. Shared and inline strings give their text (rich runs joined, phonetic
// runs left out), numbers their shortest text (12, 12.5), booleans "VRAI" or "FAUX", formula
// cells their saved result (empty when none was saved), errors their code (#N/A). Texts are
// valid UTF-8. Throws Error "Le classeur Excel est illisible : …" for a file that is not a
// workbook, a broken part, an archive of more than 1,000 entries, parts that inflate past 50 MB,
// or a sheet with values past row 100,000.
std::vector<SheetRow> read_active_sheet(std::string_view bytes);

}  // namespace notagrille
