/*
 * Decodes, encodes, cleans up and measures UTF-8 text, and formats numbers independently of the
 * locale. The functions that examine characters one at a time decode them with decode_at and write
 * them back with append_utf8, so malformed bytes come out as U+FFFD instead of raising an error.
 * Case changes and normalization work on whole strings and pass through to_icu and from_icu. A
 * caller that must detect malformed input, not replace it, has is_valid_utf8.
 */
#include "core/base/text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>

namespace notagrille {

namespace {

icu::UnicodeString to_icu(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string from_icu(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Decodes one code point at `i`, advancing it; a malformed sequence gives U+FFFD for one byte.
char32_t decode_at(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Checks the bound before reading, so a sequence cut short by the end of the text counts as
    // malformed. The first byte has no such check: i must be below s.size().
    auto cont = [&](size_t k) {
        return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // 0xC0 and 0xC1 are excluded because they could only encode values that fit in one byte. For
    // é, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (b0 >= 0xC2 && b0 <= 0xDF && cont(i + 1)) {
        char32_t c = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        i += 2;
        return c;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && cont(i + 1) && cont(i + 2)) {
        char32_t c = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                     (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        // Refuses overlong forms and surrogates: E0 80 80 would give 0 and ED A0 80 would give
        // 0xD800.
        if (c >= 0x800 && !(c >= 0xD800 && c <= 0xDFFF)) {
            i += 3;
            return c;
        }
    }
    if (b0 >= 0xF0 && b0 <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        char32_t c = ((b0 & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                     ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) |
                     (static_cast<unsigned char>(s[i + 3]) & 0x3F);
        // Refuses overlong forms and values past the end of Unicode: F4 90 80 80 would give
        // 0x110000.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            i += 4;
            return c;
        }
    }
    ++i;
    return 0xFFFD;
}

}  // namespace

bool is_space(char32_t c) {
    // These four control characters lack the Unicode White_Space property, so ICU alone would not
    // count them.
    if (c >= 0x1C && c <= 0x1F)
        return true;
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::u32string to_u32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
        out.push_back(decode_at(utf8, i));
    return out;
}

// Writes c unchecked: surrogates and values above U+10FFFF must not be passed in, and decode_at
// never yields them.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        append_utf8(out, c);
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t start = i;
        const char32_t c = decode_at(bytes, i);
        // U+FFFD may also stand in the text itself. A real one takes the three bytes EF BF BD,
        // while a decoding error advances by one byte.
        if (c == 0xFFFD && !(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) {
            return false;
        }
    }
    return true;
}

std::string trim(std::string_view text) {
    // Fast path: ASCII ends only need a byte look.
    std::u32string u = to_u32(text);
    size_t b = 0, e = u.size();
    while (b < e && is_space(u[b]))
        ++b;
    while (e > b && is_space(u[e - 1]))
        --e;
    // The input is returned as it is only when valid; otherwise the line below replaces its
    // malformed bytes, even if there was nothing to trim.
    if (b == 0 && e == u.size() && is_valid_utf8(text))
        return std::string(text);
    return to_utf8(std::u32string_view(u).substr(b, e - b));
}

std::string collapse_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (char32_t c : to_u32(text)) {
        if (is_space(c)) {
            // A space is only remembered here and written once another character follows, so both
            // ends are trimmed too: "  a  b " gives "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space)
            out.push_back(' ');
        pending_space = false;
        append_utf8(out, c);
    }
    return out;
}

// Meant for comparison, not display: full folding can change the length, as "ß" becomes "ss".
std::string case_fold(std::string_view text) {
    icu::UnicodeString s = to_icu(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return from_icu(s);
}

std::string to_upper(std::string_view text) {
    icu::UnicodeString s = to_icu(text);
    // The root locale keeps the result the same on every desktop; Turkish rules would turn "i"
    // into "İ".
    s.toUpper(icu::Locale::getRoot());
    return from_icu(s);
}

std::string nfkd(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString out = normalizer->normalize(to_icu(text), status);
    if (U_FAILURE(status))
        return std::string(text);
    return from_icu(out);
}

// Removes only marks that are separate code points. A precomposed é keeps its accent unless nfkd
// has split it first.
std::string strip_combining_marks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : to_u32(text)) {
        const int8_t category = u_charType(static_cast<UChar32>(c));
        if (category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
            category == U_ENCLOSING_MARK) {
            continue;
        }
        append_utf8(out, c);
    }
    return out;
}

// Accepts the decimal digits of other scripts too: U+0663 gives 3. A superscript ² is not a
// decimal digit and gives -1.
int decimal_digit_value(char32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c < 0x80)
        return -1;
    if (u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER)
        return -1;
    return u_charDigitValue(static_cast<UChar32>(c));
}

// std::to_chars with a precision writes what printf does in the "C" locale, whatever locale the
// GUI toolkit installed: a French desktop must still get "0.5", never "0,5".
std::string format_g(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string format_2f(double value) {
    // The largest double has 309 digits before the point; with sign, point and two decimals that
    // makes 313 characters.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

std::size_t character_count(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        // Continuation bytes are skipped, so é counts once, but a letter followed by a combining
        // accent counts as two.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

std::string cut_to_characters(std::string_view text, std::size_t max_characters) {
    // A character takes at most 4 bytes: decoding that many bytes is enough, and a huge text
    // costs no more than a short one.
    const std::size_t bytes = std::min(text.size(), max_characters * 4);
    // The byte limit may split a character, but only past those kept: with a maximum of 2, "aéééé"
    // is cut after 8 bytes, inside the last é, and the resize drops that part.
    std::u32string head = to_u32(text.substr(0, bytes));
    if (head.size() > max_characters)
        head.resize(max_characters);
    return to_utf8(head);
}

std::string quote_for_message(std::string_view text, std::size_t max_characters) {
    std::string shown = cut_to_characters(text, max_characters);
    // Beyond 4 bytes per allowed character the text is surely too long, with no decoding needed.
    // With a maximum of 5, "bonjour" has 7 bytes, is decoded to 7 characters and gives « bonjo… »;
    // the ellipsis comes on top of the maximum.
    const bool cut = text.size() > max_characters * 4 ||
                     to_u32(text.substr(0, std::min(text.size(), max_characters * 4 + 4))).size() >
                         max_characters;
    return "« " + shown + (cut ? "…" : "") + " »";
}

}  // namespace notagrille
