#include <gtest/gtest.h>

#include "core/base/text.h"

using namespace notagrille;

TEST(Text, TrimAndCollapseUnicodeSpaces) {
    EXPECT_EQ(trim("\u00a0\u2003 abc \t\n\u3000"), "abc");
    EXPECT_EQ(trim("a b"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(collapse_spaces("  de\u00a0 la\t\tFontaine  "), "de la Fontaine");
}

TEST(Text, CaseMappingAndDecomposition) {
    EXPECT_EQ(case_fold("Straße ÉLISE"), "strasse élise");
    EXPECT_EQ(to_upper("straße élise"), "STRASSE ÉLISE");
    EXPECT_EQ(strip_combining_marks(nfkd("Élève ﬁ")), "Eleve fi");
}

TEST(Text, NumberForms) {
    EXPECT_EQ(format_g(0.5), "0.5");
    EXPECT_EQ(format_g(2), "2");
    EXPECT_EQ(format_g(12.25), "12.25");
    EXPECT_EQ(format_g(1000), "1000");
    EXPECT_EQ(format_2f(0.5), "0.50");
}

TEST(Text, Utf8) {
    EXPECT_TRUE(is_valid_utf8("Élève \xEF\xBF\xBD"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xE9t\xE9"));
    EXPECT_EQ(to_utf8(to_u32("añ€😀")), "añ€😀");
}

namespace notagrille {
namespace {

TEST(Text, AQuotedValueIsCutToFortyCharacters) {
    std::string accents;
    for (int i = 0; i < 41; ++i)
        accents += "é";
    const std::pair<std::string, std::string> cases[] = {
        {"", "«  »"},
        {"0,5", "« 0,5 »"},
        {std::string(40, 'x'), "« " + std::string(40, 'x') + " »"},
        {std::string(41, 'x'), "« " + std::string(40, 'x') + "… »"},
        {std::string(20 * 1024 * 1024, 'x'), "« " + std::string(40, 'x') + "… »"},
        {accents, "« " + accents.substr(0, 80) + "… »"},
        {"ab\xFF", "« ab\xEF\xBF\xBD »"},
        {std::string(39, 'a') + "😀😀", "« " + std::string(39, 'a') + "😀… »"},
        {"a\xC3"
         "b",
         "« a\uFFFD"
         "b »"},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(quote_for_message(text), quoted) << text.substr(0, 50);
}

}  // namespace
}  // namespace notagrille
