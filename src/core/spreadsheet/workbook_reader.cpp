/*
 * Picks the xlsx or the OpenDocument reader from the format the caller gives, without looking at
 * the bytes, and moves the whole file into it.
 */
#include "core/spreadsheet/workbook_reader.h"

#include "core/spreadsheet/ods_reader.h"
#include "core/spreadsheet/xlsx_reader.h"

namespace notagrille {

std::unique_ptr<SheetStream> open_active_sheet(std::string bytes, WorkbookFormat format) {
    // An empty name makes the xlsx reader skip its comparison of names and fall back on the
    // selected sheet.
    return open_sheet(std::move(bytes), format, {});
}

std::unique_ptr<SheetStream> open_sheet(std::string bytes, WorkbookFormat format,
                                        const std::string& name) {
    if (format == WorkbookFormat::Ods)
        return open_ods_table(std::move(bytes), name);
    return open_xlsx_sheet(std::move(bytes), name);
}

std::unique_ptr<SheetStream> open_sheet_at(std::string bytes, WorkbookFormat format,
                                           std::size_t position) {
    if (format == WorkbookFormat::Ods)
        return open_ods_table_at(std::move(bytes), position);
    return open_xlsx_sheet_at(std::move(bytes), position);
}

std::vector<SheetRow> read_active_sheet(std::string_view bytes, WorkbookFormat format) {
    const auto sheet = open_active_sheet(std::string(bytes), format);
    std::vector<SheetRow> rows;
    // Each row is copied because the stream keeps it valid only until the next call.
    while (const SheetRow* row = sheet->next_row())
        rows.push_back(*row);
    return rows;
}

}  // namespace notagrille
