/*
 * Checks the way from the text of a class list to rows of fields. A dialect (delimiter, quote
 * character, spaces skipped after the delimiter or not) is guessed from the start of the text, and
 * the lines are then parsed with it. Where no delimiter is found, white space separates the first
 * word from the rest. The last test runs the whole chain on damaged input, from decoding the bytes
 * to the students.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/base/text.h"
#include "core/lists/delimited.h"
#include "core/lists/student_import.h"

namespace notagrille {
namespace {

// An expected value of nullopt means that no delimiter is convincing, which leaves the text to the
// white-space reading.
struct DetectionCase {
    const char* what;
    std::string sample;
    std::optional<Dialect> expected;
};

TEST(DetectDialect, FindsTheDelimiterThatSplitsLinesAlike) {
    // Blank lines don't count, and a delimiter must split more than half of the others: two lines
    // out of three are enough, one out of two is not. When tab and comma both give two fields on
    // each line, the tab wins.
    const DetectionCase cases[] = {
        {"semicolon", "Nom;Prénom\nDupont;Jean\n", Dialect{';', '"', false}},
        {"comma", "Nom,Prénom\r\nDupont,Jean\r\n", Dialect{',', '"', false}},
        {"tab", "Nom\tPrénom\nDupont\tJean", Dialect{'\t', '"', false}},
        {"pipe", "Nom|Prénom\nDupont|Jean", Dialect{'|', '"', false}},
        {"space after delimiter", "Dupont; Jean\nMartin; Paul\nDurand;\n", Dialect{';', '"', true}},
        {"single quotes enclosing delimiters", "'Dupont, Jean',3A\n'Martin, Paul',3B\n",
         Dialect{',', '\'', false}},
        {"double quotes", "\"Dupont; J\";3A\n\"Martin\";3B", Dialect{';', '"', false}},
        {"apostrophes inside names are not quotes", "D'Artagnan;Charles\nO'Neil;Ann\n",
         Dialect{';', '"', false}},
        {"blank lines and one short row tolerated", "Dupont;Jean\n\n\nMartin\nDurand;Paul\n",
         Dialect{';', '"', false}},
        {"tab preferred when a comma splits as well", "DUPONT\tJean, Marie\nMARTIN\tPaul, Luc",
         Dialect{'\t', '"', false}},
        {"more fields decide", "Dupont;Jean;3A\nMartin;Paul,Luc;3B\nDurand;Léa;3C",
         Dialect{';', '"', false}},
        {"names separated by spaces", "DUPONT Jean\nDE LA FONTAINE Jean\n", std::nullopt},
        {"a stray comma is no delimiter", "DUPONT Jean, Marie\nMARTIN Paul\nDURAND Luc",
         std::nullopt},
        {"half the lines are not enough", "Dupont;Jean\nMartin", std::nullopt},
        {"blank sample", " \n\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect_dialect(c.sample), c.expected) << c.what;
}

TEST(ParseDelimitedLine, QuotesAndOddities) {
    const Dialect semicolon{';', '"', false};
    const Dialect spaced{';', '"', true};
    // A doubled quote gives one quote, and an unclosed one takes the rest of the line. A quote
    // counts only at the start of a field, so without space skipping the one in "a; \"b;c\"" is
    // plain text and the delimiter inside it splits. An empty line has no field, but a lone
    // delimiter has two empty ones.
    const struct {
        std::string line;
        Dialect dialect;
        TextRow expected;
    } cases[] = {
        {"a;\"b;c\";d", semicolon, {"a", "b;c", "d"}},
        {"\"say \"\"hi\"\"\";x", semicolon, {"say \"hi\"", "x"}},
        {"\"left open;x", semicolon, {"left open;x"}},
        {"ab\"c;d", semicolon, {"ab\"c", "d"}},
        {"\"a\"b;c", semicolon, {"ab", "c"}},
        {"a;", semicolon, {"a", ""}},
        {";", semicolon, {"", ""}},
        {"", semicolon, {}},
        {"a;  \"b;c\"", spaced, {"a", "b;c"}},
        {"a; \"b;c\"", semicolon, {"a", " \"b", "c\""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_delimited_line(c.line, c.dialect), c.expected) << c.line;
}

TEST(SplitLines, EveryLineBreakOfUnicode) {
    const std::vector<std::string_view> expected = {"a", "b", "c", "d", "e", "f", "", "g"};
    EXPECT_EQ(split_lines("a\r\nb\rc\nd\u2028e\u0085f\n\ng\n"), expected);
    EXPECT_TRUE(split_lines("").empty());
    // U+0085 and U+2028 are line breaks, but é (C3 A9) and … (E2 80 A6) are not.
    EXPECT_EQ(split_lines("é…").size(), 1u);
}

TEST(ReadWhitespaceRows, FirstWordAndTheRest) {
    // The no-break space counts as white space, and the rest of a line keeps its inner spaces.
    const std::vector<TextRow> expected = {
        {"DUPONT", "Jean"}, {"DE", "LA FONTAINE Jean"}, {"Solo"}, {"MARTIN", "Léa"}};
    EXPECT_EQ(read_whitespace_rows("  DUPONT   Jean  \n\n \t\nDE LA FONTAINE Jean\nSolo\n"
                                   "MARTIN\u00a0\tLéa"),
              expected);
}

TEST(ReadDelimitedRows, DetectsOnTheFirstCharactersOnly) {
    // Detection sees only the first 4096 characters: a delimiter that shows up later is
    // read as text by the white-space reading.
    std::string text;
    // A line is 16 bytes but 14 characters, so the loop stops after 313 lines at 5008 bytes or
    // 4382 characters, past the sample's 4096 by either count.
    while (text.size() < 5000)
        text += "DUPONT Éloïse\n";
    text += "MARTIN;Paul\n";
    const auto rows = read_delimited_rows(text);
    EXPECT_EQ(rows.back(), (TextRow{"MARTIN;Paul"}));

    // A line cut by the sample's end does not spoil the detection.
    std::string semicolons;
    // Lines of 12 bytes stop at 4092, so the sample ends four bytes into the next line, after
    // "Mart", where no semicolon has come yet.
    while (semicolons.size() < 4090)
        semicolons += "Dupont;Jean\n";
    semicolons += "Martin;Paul;Luc;Léa;Zoé\n";
    EXPECT_EQ(read_delimited_rows(semicolons).front(), (TextRow{"Dupont", "Jean"}));
}

// Random and truncated bytes through decoding, reading and the row rules: no crash, and every
// name that comes out is valid UTF-8.
TEST(ReadDelimitedRows, SurvivesRandomBytes) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const std::string alphabet = ";,\t|\"' \n\r\xc3\xa9\xe2\x80\xa8\xc2\x85NomPrenom\xef\xbb\xbf";
    const std::string seed =
        "\xef\xbb\xbf\"Nom\";\"Prénom\"\r\n\"DUPONT\";\"Jean\"\r\nMARTIN;Léa\r\n";
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int mode = round % 3;
        if (mode == 0) {
            // The cut may fall inside the byte order mark or an accented letter. The + 1 lets the
            // uncut text come up too.
            bytes = seed.substr(0, random() % (seed.size() + 1));
        } else {
            const std::size_t size = random() % 300;
            for (std::size_t i = 0; i < size; ++i) {
                bytes.push_back(mode == 1 ? alphabet[random() % alphabet.size()]
                                          : static_cast<char>(random() % 256));
            }
        }
        const DecodedText decoded = _decode_bytes(bytes);
        ASSERT_TRUE(is_valid_utf8(decoded.text));
        const ImportResult result = _students_from_rows(read_delimited_rows(decoded.text));
        for (const Student& student : result.students) {
            ASSERT_TRUE(is_valid_utf8(student.last_name()));
            ASSERT_FALSE(student.first_name().empty());
        }
    }
}

}  // namespace
}  // namespace notagrille
