#pragma once

// The active table of an OpenDocument spreadsheet (.ods), read from content.xml as a stream of
// rows with the same limits as the xlsx reader (see workbook_reader.h).

#include <cstddef>
#include <memory>
#include <string>

#include "core/spreadsheet/sheet_stream.h"

namespace notagrille {

// Opens the table that was active when the document was saved (named in settings.xml), or the
// first table. Repeated rows and columns are handed out once per repetition, each further copy
// counted against the output budget; a spanned cell's value stands in its first column only, the
// cells it covers are empty; the paragraphs of a text cell are joined by a line feed, and
// comments are left out. Numbers, percentages and currencies give their stored value, booleans
// "VRAI" or "FAUX", dates and times their stored ISO value, an error its shown code. Throws Error
// "Le classeur OpenDocument est illisible : …" as open_active_sheet describes.
// With a `preferred` name, the table of that name comes first, when there is one.
std::unique_ptr<SheetStream> open_ods_table(std::string bytes, const std::string& preferred = {});

// The table at `position` in the document's order (0 is the first), or nullptr when it has fewer.
std::unique_ptr<SheetStream> open_ods_table_at(std::string bytes, std::size_t position);

}  // namespace notagrille
