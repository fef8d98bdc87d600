#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/model/models.h"

namespace notagrille {

// A file name ending in ".xlsx" made from the assessment title: characters that file systems
// refuse (< > : " / \ | ? * and the control characters) become "_", spaces and full stops are
// trimmed from both ends, "tableau_correction" stands in for an empty result, and the remaining
// spaces become "_". Never fails.
std::string safe_filename(std::string_view title);

// The teacher's French message for a failure of libxlsxwriter (an lxw_error code): its own
// texts are in English.
std::string workbook_failure_message(int library_error);

// Writes the correction workbook of the project to `destination`: one sheet "Correction" with
// the header rows, one row of rate cells and formulas per student, the averages row, the
// palette's styles, the input rule on the rate cells and the colour bands. Each formula is
// stored with the result it gives on the exported sheet (none for an average that gives
// #DIV/0!). An invalid project is refused with Error("Export impossible :\n- …") listing its
// first ten messages, before any folder or file is created. Otherwise the destination's folder
// is created and the workbook is written to "<destination>.tmp" and renamed over the
// destination; on failure (the system's message, or a French one for libxlsxwriter's, such as
// a text longer than a cell's 32,767 characters) the destination keeps its former content and
// no ".tmp" remains.
void export_project(const Project& project, const std::filesystem::path& destination);

}  // namespace notagrille
