/*
 * Cleans text for a workbook cell and takes the apostrophe off again.
 */
#include "core/spreadsheet/cell_text.h"

#include "core/base/text.h"

namespace notagrille {

namespace {

bool starts_like_a_formula(std::string_view text) {
    return !text.empty() && FORMULA_PREFIXES.find(text.front()) != std::string_view::npos;
}

}  // namespace

std::string with_formula_apostrophe(std::string text) {
    if (starts_like_a_formula(text))
        text.insert(text.begin(), '\'');
    return text;
}

std::string without_formula_apostrophe(std::string text) {
    // Only an apostrophe before a formula character goes: "'=A1" becomes "=A1", "'abc" stays.
    if (text.starts_with('\'') && starts_like_a_formula(std::string_view(text).substr(1)))
        text.erase(0, 1);
    return text;
}

std::string safe_excel_text(std::string_view value) {
    std::u32string kept;
    for (char32_t c : to_u32(value)) {
        if (ILLEGAL_XML_CHARACTERS.find(c) == std::u32string_view::npos)
            kept.push_back(c);
    }
    // Trimmed first, so that a "=" behind leading spaces still gets its apostrophe.
    return with_formula_apostrophe(trim(to_utf8(kept)));
}

}  // namespace notagrille
