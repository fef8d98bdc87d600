#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notagrille {

// One colour scheme of the exported workbook. Colours are six upper-case hexadecimal digits
// RGB without "#".
struct ExportPalette {
    std::string label;
    std::string header;
    std::string rubric;
    std::string exercise_total;
    std::string grand_total;
    std::string stripe;
    std::string border;
    std::string white = "FFFFFF";
    std::string black = "17212B";
};

inline constexpr const char* DEFAULT_PALETTE = "bleu";

// The palettes by key, in the order of the selector.
const std::vector<std::pair<std::string, ExportPalette>>& EXPORT_PALETTES();

bool is_palette_key(std::string_view key);
// The palette of that key, or the default palette for any other text. Never fails.
const ExportPalette& get_palette(std::string_view key);
std::vector<std::string> palette_labels();
// The key of the first palette whose label equals the text exactly, else "bleu".
std::string palette_key_from_label(std::string_view label);

}  // namespace notagrille
