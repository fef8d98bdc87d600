#pragma once

// The sheets of an xlsx workbook as streams of rows (see workbook_reader.h for what every reader
// of a workbook gives and refuses).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/spreadsheet/sheet_stream.h"
#include "core/spreadsheet/zip_xml.h"

namespace notagrille {

inline constexpr std::size_t MAX_XLSX_ENTRIES = MAX_ARCHIVE_ENTRIES;
// Bytes inflated from the archive, plus the text handed out again for each further reference
// to a shared string or each further copy of a repeated cell or row.
inline constexpr std::size_t MAX_XLSX_INFLATED_BYTES = MAX_ARCHIVE_OUTPUT_BYTES;
inline constexpr std::uint32_t LAST_XLSX_ROW = 1048576;  // the xlsx format's last row

// The sheet named `name` (compared exactly), or the sheet that was selected when the workbook was
// saved when it has no sheet of that name (or `name` is empty). Throws Error "Le classeur Excel
// est illisible : …" as open_active_sheet describes.
std::unique_ptr<SheetStream> open_xlsx_sheet(std::string bytes, const std::string& name = {});

// The sheet at `position` in the workbook's order of sheets (0 is the first), or nullptr when
// the workbook has fewer sheets.
std::unique_ptr<SheetStream> open_xlsx_sheet_at(std::string bytes, std::size_t position);

}  // namespace notagrille
