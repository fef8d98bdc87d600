#pragma once

// Unicode helpers on UTF-8 std::string. Every operation works on code points, never bytes.
// Malformed UTF-8 input is read with U+FFFD in place of each bad byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace notagrille {

// White space as the program trims it: the Unicode White_Space characters (tab, line ends,
// space, U+0085, the no-break space U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) plus the information separators U+001C–U+001F.
bool is_space(char32_t c);

std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view bytes);

// Removes leading and trailing white space.
std::string trim(std::string_view text);
// Collapses every run of white space to one space and trims both ends.
std::string collapse_spaces(std::string_view text);
// Unicode full case folding (Straße -> strasse).
std::string case_fold(std::string_view text);
// Unicode full upper-casing (é -> É, ß -> SS).
std::string to_upper(std::string_view text);
// Unicode compatibility decomposition (NFKD).
std::string nfkd(std::string_view text);
// Removes combining marks (general category Mn, Mc, Me).
std::string strip_combining_marks(std::string_view text);
// The decimal value of a digit of any script (Nd), or -1.
int decimal_digit_value(char32_t c);

// C's %g (six significant digits, no trailing zeros): 0.5, 2, 12.25, 1000.
std::string format_g(double value);
// Fixed notation with two decimals and a point: 0.50.
std::string format_2f(double value);

// The number of characters (code points) of UTF-8 text; a malformed byte counts as one.
std::size_t character_count(std::string_view utf8);

// A value from a file as a message quotes it: between « and », cut after `max_characters`
// characters with "…", so that a huge cell never makes a huge message. Bad UTF-8 is replaced.
std::string quote_for_message(std::string_view text, std::size_t max_characters = 40);
// The first `max_characters` characters of `text` (all of it when shorter), as valid UTF-8.
std::string cut_to_characters(std::string_view text, std::size_t max_characters);

}  // namespace notagrille
