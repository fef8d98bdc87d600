#pragma once

// What the workbook's sheet writers share over libxlsxwriter: the teacher's message for its
// failures, the check of each of its calls, and the palette's colours in its form.

#include <xlsxwriter.h>

#include <string>

namespace notagrille::xlsx {

// The most characters a cell's text may hold, as a French message writes the number.
inline constexpr const char* CELL_TEXT_LIMIT = "32 767";

// The teacher's French message for a failure of libxlsxwriter, whose own texts are in English.
std::string failure_message(lxw_error error);

// Throws Error(failure_message(error)) unless the call succeeded.
void check(lxw_error error);

// The palette's colour "1F4E79" as libxlsxwriter takes it.
lxw_color_t color(const std::string& hex);

}  // namespace notagrille::xlsx
