#pragma once

#include <string>
#include <string_view>

namespace notagrille {

// The characters that begin a formula when a spreadsheet reads a text.
inline constexpr std::string_view FORMULA_PREFIXES = "=+-@";

// The control characters that a workbook cell's XML cannot carry: U+0000–U+0008, U+000B, U+000C
// and U+000E–U+001F (tab, line feed and carriage return are allowed).
inline constexpr std::u32string_view ILLEGAL_XML_CHARACTERS(
    U"\0\1\2\3\4\5\6\7\10\13\14\16\17\20\21\22\23\24\25\26\27\30\31\32\33\34\35\36\37", 29);

// The text with an apostrophe put in front of a leading "=", "+", "-" or "@", so that a
// spreadsheet shows it instead of computing it.
std::string with_formula_apostrophe(std::string text);

// The text as it was before with_formula_apostrophe: the apostrophe in front of a leading "=",
// "+", "-" or "@" removed. Any other text comes back unchanged.
std::string without_formula_apostrophe(std::string text);

// The text to store in a workbook cell: control characters the xlsx XML cannot carry removed,
// trimmed, and an apostrophe put in front of a leading "=", "+", "-" or "@". Malformed UTF-8
// comes out with U+FFFD in place of each bad byte, so the result is always valid UTF-8.
std::string safe_excel_text(std::string_view value);

}  // namespace notagrille
