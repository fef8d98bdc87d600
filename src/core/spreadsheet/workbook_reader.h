#pragma once

// Readers of the values stored in a workbook's active sheet: an xlsx workbook (the sheet that was
// selected when it was saved) or an OpenDocument spreadsheet (.ods, its active table). They read
// no style and compute no formula: a formula cell gives the result saved with it. Rows come one
// at a time, so a caller that stops early never pays for the rest of the sheet, and whatever the
// file says, the work and the memory stay bounded by the archive's limits (see xlsx_reader.h).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/spreadsheet/sheet_stream.h"

namespace notagrille {

enum class WorkbookFormat { Xlsx, Ods };

// Opens the active sheet of the workbook held in `bytes` (the whole file). Throws Error "Le
// classeur Excel est illisible : …" (or "Le classeur OpenDocument est illisible : …") for a file
// that is not such a workbook, a broken part, an archive of more than 1,000 entries, output past
// MAX_XLSX_INFLATED_BYTES, a row numbered 0 or past the format's last row, or a value past row
// 100,000. Rows are handed out in the order the file gives them: a row whose number does not
// exceed the previous one's is taken as the next row. Within a row, a column written twice keeps
// its last non-empty value, and cells beyond column XFD are ignored.
std::unique_ptr<SheetStream> open_active_sheet(std::string bytes, WorkbookFormat format);

// The same for the sheet named `name` (compared exactly), or the active sheet when the workbook
// has no sheet of that name.
std::unique_ptr<SheetStream> open_sheet(std::string bytes, WorkbookFormat format,
                                        const std::string& name);

// The sheet at `position` in the workbook's order of sheets (0 is the first), or nullptr when
// the workbook has fewer sheets.
std::unique_ptr<SheetStream> open_sheet_at(std::string bytes, WorkbookFormat format,
                                           std::size_t position);

// Every row of the active sheet at once.
std::vector<SheetRow> read_active_sheet(std::string_view bytes,
                                        WorkbookFormat format = WorkbookFormat::Xlsx);

}  // namespace notagrille
