#include "core/spreadsheet/cell_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace notagrille {
namespace {

TEST(SafeExcelText, NeutralisesFormulasAndDropsControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=SUM(A1)", "'=SUM(A1)"},
        {" +33 6", "'+33 6"},
        {"-5", "'-5"},
        {"@1", "'@1"},
        {"\x01=1", "'=1"},  // removal comes before the test
        {"\x0b=1", "'=1"},
        {"\xc2\xa0\t=1", "'=1"},  // so does trimming, no-break space included
        {"texte\n", "texte"},
        {"deux\tmots", "deux\tmots"},
        {"a\rb\nc", "a\rb\nc"},
        {"no\x1f\x08m\x0c", "nom"},
        {" \t\n\xe2\x80\x83", ""},
        {"'=1", "'=1"},
        {"Élève ß", "Élève ß"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(safe_excel_text(input), expected) << "input: " << input;
}

TEST(SafeExcelText, OutputIsAlwaysValidUtf8) {
    EXPECT_EQ(safe_excel_text("a\xff"
                              "b"),
              "a\xef\xbf\xbd"
              "b");
}

// What a reader of a filled grid gets back from a text the export stored: the teacher's text,
// whichever formula character it began with; an apostrophe the export did not put there stays.
TEST(WithoutFormulaApostrophe, UndoesOnlyTheExportsApostrophe) {
    for (const std::string typed : {"=SUM(A1)", "-5", "@home", "+33 6", "Élève", "O'Neil"})
        EXPECT_EQ(without_formula_apostrophe(safe_excel_text(typed)), typed) << "typed: " << typed;
    for (const std::string stored : {"'", "'Hara", "''=1", "=1", ""})
        EXPECT_EQ(without_formula_apostrophe(stored), stored) << "stored: " << stored;
}

}  // namespace
}  // namespace notagrille
