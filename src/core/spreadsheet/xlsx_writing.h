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

// A cell's fill and text colours, 0xRRGGBB.
struct ColourPair {
    lxw_color_t fill;
    lxw_color_t text;
};

// The colour bands the rates are painted in, whatever the palette: low, middle and high, then
// the full green of a very good level, which only the competences use.
inline constexpr ColourPair BAND_LOW{0xFCE4D6, 0xE32400};
inline constexpr ColourPair BAND_MIDDLE{0xFFF2CC, 0xC77800};
inline constexpr ColourPair BAND_HIGH{0xE8F4E2, 0x3D8728};
inline constexpr ColourPair BAND_VERY_HIGH{0x3D8728, 0xFFFFFF};

// A band's look in conditional formats: solid fill and bold coloured text.
lxw_format* band_format(lxw_workbook* workbook, ColourPair band);

}  // namespace notagrille::xlsx
