/*
 * Keeps the export's colour schemes in one ordered table; the lookups scan it linearly, by key or
 * by label, and fall back to the blue scheme when nothing matches.
 */
#include "core/model/palettes.h"

namespace notagrille {

const std::vector<std::pair<std::string, ExportPalette>>& EXPORT_PALETTES() {
    // Built on the first call and never changed, so references into it stay valid. Each row leaves
    // `white` and `black` to their defaults.
    static const std::vector<std::pair<std::string, ExportPalette>> table = {
        {"bleu", {"Bleu classique", "176B9B", "3E92E3", "DCE8F2", "245B84", "F5F7FA", "D5DDE5"}},
        {"bleu_clair", {"Bleu clair", "3786B5", "66A9D3", "DDEFF8", "276789", "F4FAFD", "C9DDE9"}},
        {"vert", {"Vert", "2E7D58", "52A97C", "DCEFE5", "1C5F43", "F4FAF7", "CDE0D6"}},
        {"orange", {"Orange", "B85C18", "D77A2C", "F9E2CF", "86410F", "FEF8F3", "E7D2C1"}},
        {"rouge", {"Rouge", "B43A42", "D35B63", "F4DCDF", "842A31", "FCF6F7", "E4CDD0"}},
        {"violet", {"Violet", "6D4AA2", "8B6BC1", "E9E0F4", "513377", "FAF7FC", "D9CFE5"}},
    };
    return table;
}

bool is_palette_key(std::string_view key) {
    for (const auto& [k, palette] : EXPORT_PALETTES()) {
        if (k == key)
            return true;
    }
    return false;
}

const ExportPalette& get_palette(std::string_view key) {
    for (const auto& [k, palette] : EXPORT_PALETTES()) {
        if (k == key)
            return palette;
    }
    // Falls back by position: "bleu" must stay the first row to agree with DEFAULT_PALETTE.
    return EXPORT_PALETTES().front().second;
}

std::vector<std::string> palette_labels() {
    std::vector<std::string> labels;
    for (const auto& [k, palette] : EXPORT_PALETTES())
        labels.push_back(palette.label);
    return labels;
}

std::string palette_key_from_label(std::string_view label) {
    for (const auto& [k, palette] : EXPORT_PALETTES()) {
        // Case counts: "vert" does not match "Vert" and gives "bleu".
        if (palette.label == label)
            return k;
    }
    return DEFAULT_PALETTE;
}

}  // namespace notagrille
