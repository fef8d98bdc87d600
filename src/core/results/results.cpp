/*
 * Reads a filled correction workbook, works out the students' points, totals, marks and
 * competences again from the typed rates, and notes where the workbook's stored results differ.
 * read_results builds a ResultsReader, whose read() finds the grid's sheet by its headings,
 * matches its columns to the project, then takes the point values and the student rows in one
 * forward pass. Cells that cannot be used are gathered on the way and stop the reading before
 * anything is computed; milder differences become notes in the result. Sums and roundings run on
 * integers counting decimal units, not on doubles. Each stage fills members the next one needs, so
 * the order in read() is fixed and one reader serves one reading.
 */
#include "core/results/results.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/grid/competence_sheet.h"
#include "core/grid/grid_layout.h"
#include "core/lists/student_import.h"
#include "core/platform/system_error.h"
#include "core/spreadsheet/cell_names.h"
#include "core/spreadsheet/cell_text.h"
#include "core/spreadsheet/workbook_reader.h"

namespace fs = std::filesystem;

namespace notagrille {

namespace {

// ---- exact decimals
// -------------------------------------------------------------------------------

// A decimal number as an integer count of 10^-scale units. Rates are held at 18 decimals and
// point values at 12, so their product (30 decimals) summed over a whole exercise stays far
// below the 1.7e38 of a 128-bit integer.
using Units = __int128;

// A rate of 0.35 is held as 350000000000000000 here. With a rate of 1 and a question worth 1000
// points, one product is 10^33 in units of 10^-30, so a 128-bit sum has room for over 100,000 such
// questions.
constexpr int RATE_SCALE = 18;
constexpr int POINT_SCALE = 12;
constexpr int SUM_SCALE = RATE_SCALE + POINT_SCALE;
// Must stay at or below POINT_SCALE and SUM_SCALE: the conversions divide by 10 to the difference
// of the scales, and a negative difference would index before the table of powers.
constexpr int ROUNDED_SCALE = 9;  // the workbook rounds every sum to 9 decimals first

// Holds 10^0 to 10^38. The last entry is the largest power of ten a signed 128-bit integer can
// hold, so the table cannot grow without overflowing.
constexpr std::array<Units, 39> POWERS_OF_TEN = [] {
    std::array<Units, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// The exponent must lie between 0 and 38; there is no bounds check, so callers derive it from the
// scale constants or test it first, as to_units does with its shift.
Units power_of_ten(int exponent) {
    return POWERS_OF_TEN[static_cast<std::size_t>(exponent)];
}

// n / d rounded to the nearest integer, halves away from zero (d > 0).
Units divide_rounded(Units n, Units d) {
    // The sign is taken off first so that the remainder is not negative and halves move away from
    // zero on both sides: 5 / 2 gives quotient 2, remainder 1, and 2 × 1 >= 2 makes it 3, while -5
    // / 2 gives -3. The doubled remainder has to fit as well, which holds for divisors up to
    // 10^37, the largest to_units passes.
    const bool negative = n < 0;
    const Units magnitude = negative ? -n : n;
    Units quotient = magnitude / d;
    if (2 * (magnitude % d) >= d)
        ++quotient;
    return negative ? -quotient : quotient;
}

// The double's shortest decimal form (the digits a spreadsheet shows and stores) as units of
// 10^-scale, rounded halves away from zero past the scale. Values are checked to lie within
// ±1e6 before they come here.
Units to_units(double value, int scale) {
    // Nearly every value typed has at most 6 decimals: then the 6-decimal number nearest to
    // value × 10^6 is the one that reads back as the value, and it is the shortest form.
    // Two such numbers are 10^-6 apart, far more than the spacing of doubles up to 10^6.
    if (scale >= 6 && std::fabs(value) <= 1e6) {
        // With 0.35 and scale 18, millionths is 350000, dividing it by 10^6 gives back 0.35
        // exactly, and the result is 350000 × 10^12. A value such as 1/3 does not read back from
        // its six decimals and goes on to the text below.
        const double millionths = std::nearbyint(value * 1e6);
        if (millionths / 1e6 == value)
            return static_cast<Units>(static_cast<long long>(millionths)) * power_of_ten(scale - 6);
    }
    // The general path works from the text: to_chars without a precision writes the fewest digits
    // that read back as the same double, in the form "3.333333333333333e-01".
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string_view form(text, static_cast<std::size_t>(written.ptr - text));
    const std::size_t e = form.find('e');
    // The digits before the exponent are gathered as one integer with the decimal point ignored.
    // The shortest form has at most 17 of them, which is what makes the shift limits below
    // sufficient.
    Units digits = 0;
    int digit_count = 0;
    bool negative = false;
    for (const char c : form.substr(0, e)) {
        if (c == '-')
            negative = true;
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            ++digit_count;
        }
    }
    int exponent = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over when the exponent has
    // one; a minus sign is left for it to read.
    std::from_chars(form.data() + e + 1 + (form[e + 1] == '+'), form.data() + form.size(),
                    exponent);
    // Power of ten that turns the gathered digits into units of the scale. For 1/3 at scale 18
    // there are 16 digits and exponent -1, so the shift is -1 - 15 + 18 = 2 and 3333333333333333
    // becomes 333333333333333300.
    const int shift = exponent - (digit_count - 1) + scale;
    Units units = 0;
    // With at most 17 digits, a shift of 20 still gives a number below 10^37. At the other end, a
    // shift of -38 or less leaves units at 0, since such a value is far below half a unit.
    if (shift > 20)
        units = power_of_ten(36);  // far past any value the grid allows: only ever refused
    else if (shift >= 0)
        units = digits * power_of_ten(shift);
    else if (shift > -38)
        units = divide_rounded(digits, power_of_ten(-shift));
    return negative ? -units : units;
}

double to_double(Units units, int scale) {
    // Through the decimal text: the nearest double to the exact value.
    const bool negative = units < 0;
    // The digits are peeled from the right and inserted at the front. The loop body runs at least
    // once, so zero gives "0" and not an empty text. 12250000000 at scale 9 becomes
    // "12250000000e-9", which reads as 12.25; dividing doubles instead could add a rounding of its
    // own.
    Units magnitude = negative ? -units : units;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    const std::string text = (negative ? "-" : "") + digits + "e-" + std::to_string(scale);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Σ rate × points over `count` questions, rounded to 9 decimals, then to the quarter point.
Units quarter_points(const std::optional<double>* rates, const Units* points, std::size_t count) {
    // The sum is exact, in units of 10^-30, and nothing is rounded until it is complete. A
    // question without a rate adds nothing, exactly like a rate of 0; callers who must tell the
    // two apart look at the rates themselves.
    Units sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (rates[i])
            sum += to_units(*rates[i], RATE_SCALE) * points[i];
    }
    // The two roundings must stay separate and in this order. A sum of 0.1249999999999 first
    // becomes 0.125 and then a full quarter; rounded straight to quarters it would give 0. As a
    // plain example, 0.5 × 3 + 0.75 × 2.5 = 3.375 is 3375000000 here, and divided by 250000000 it
    // is 13.5, so 14 quarters or 3.5 points.
    const Units rounded = divide_rounded(sum, power_of_ten(SUM_SCALE - ROUNDED_SCALE));
    return divide_rounded(rounded, power_of_ten(ROUNDED_SCALE) / 4);  // in quarters
}

// total / maximum × out_of rounded to 9 decimals, then to the step; every argument in units of
// 10^-12 but the step, in units of 10^-9 like the result.
std::optional<Units> mark_units(Units total, Units maximum, Units out_of, Units step) {
    // No mark exists without a maximum to divide by or a step to round to, so both cases give
    // nullopt and the division below has a positive divisor.
    if (maximum <= 0 || step <= 0)
        return std::nullopt;
    const Units value =
        divide_rounded(total * out_of, maximum * power_of_ten(POINT_SCALE - ROUNDED_SCALE));
    // The product of two 10^-12 quantities over one of them leaves 10^-12, and the extra factor of
    // 1000 in the divisor brings the result to 10^-9. For 13.75 points of 30, marked out of 20,
    // value is 9166666667; with a step of 0.5 that is 18.33 steps, rounded to 18, so 9.
    return divide_rounded(value, step) * step;
}

// A number of quarter points in units of 10^-12.
Units quarters_to_points(Units quarters) {
    // A quarter point is 250000000000 units of 10^-12, so 3 quarters give 750000000000, which is
    // 0.75. The conversion is exact.
    return quarters * (power_of_ten(POINT_SCALE) / 4);
}

// ---- texts ----------------------------------------------------------------------------------

std::string french_number(double value) {
    // Without a format or precision, to_chars writes the shortest text that reads back as the
    // value, so 0.5 appears as "0,5" and 3 as "3" with no trailing zeros.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    std::string out(text, written.ptr);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string in_quotes(std::string_view text) {
    return "« " + std::string(text) + " »";
}

// The name of a cell of the sheet's row `number` (counted from 1, as the readers give it).
std::string cell_at(std::uint32_t column, std::uint32_t number) {
    return cell_name(static_cast<int>(column), row_of_sheet_number(number));
}

std::string row_text(int row) {
    return std::to_string(sheet_row_number(row));
}

// ---- the file ---------------------------------------------------------------------------------

enum class BookFormat { xlsx, ods };

// The choice rests on the extension alone, folded so that ".XLSX" counts too; the contents are
// looked at later. Macro-enabled workbooks are read as ordinary ones. Formats that a teacher can
// convert have their own message, and every other extension, or none, ends in the general refusal.
BookFormat format_of(const fs::path& path) {
    const std::string extension = case_fold(path.extension().string());
    if (extension == ".xlsx" || extension == ".xlsm")
        return BookFormat::xlsx;
    if (extension == ".ods")
        return BookFormat::ods;
    if (extension == ".xls")
        throw Error("Les classeurs Excel 97-2003 (.xls) ne sont pas lus : ouvrez « " +
                    path.filename().string() +
                    " » dans votre tableur, enregistrez-le au format .xlsx, puis ouvrez ce "
                    "nouveau fichier.");
    if (extension == ".numbers")
        throw Error(
            "Les documents Numbers ne sont pas lus : dans Numbers, choisissez Fichier > "
            "Exporter vers > Excel…, puis ouvrez le fichier .xlsx obtenu.");
    throw Error(
        "Formats acceptés pour le tableau rempli : XLSX (Excel, LibreOffice, Gnumeric) "
        "et ODS (LibreOffice).");
}

std::string not_found(const fs::path& path) {
    return "Fichier introuvable : " + path.string();
}

std::string not_a_file(const fs::path& path) {
    return "« " + path.string() +
           " » n'est pas un fichier ordinaire (périphérique, tube ou socket). Choisissez le "
           "tableau rempli.";
}

std::string too_large(const fs::path& path) {
    return "Le fichier dépasse la taille maximale de 20 Mo : " + path.string();
}

// The whole file, within the size limit of the class-list import.
std::string read_bounded(const fs::path& path) {
    // The kind of file is checked before its bytes are read, so a device or a pipe is refused
    // rather than read. Both calls receive functions and not ready texts: the message is built
    // from the path by whichever check fails.
    require_regular_file(path, &not_found, &not_a_file);
    return read_whole_file(path, {MAX_LIST_FILE_BYTES, &not_a_file, &too_large});
}

// Compares the first eight bytes alone; a shorter file does not match.
bool is_compound_document(std::string_view bytes) {
    return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// ---- the sheet's cells --------------------------------------------------------------------------

// A cell as the results read it: a number, a text (booleans and error codes included) or
// nothing.
struct Value {
    enum class Kind { empty, number, text } kind = Kind::empty;
    double number = 0;
    std::string text;      // as the sheet shows it; only for a text
    bool formula = false;  // the result a formula stored
};

// The rows of one sheet, top to bottom. This is the one place that knows the reader.
class SheetRows {
  public:
    explicit SheetRows(std::unique_ptr<SheetStream> stream) : stream_(std::move(stream)) {}

    // The next row holding a value, or nullptr after the last one; valid until the next call.
    const SheetRow* next() { return stream_->next_row(); }

    // A cell the row does not hold gives the default Value, of kind empty. Whatever is not a
    // number becomes a text, so later code has three cases to handle and not one for each kind of
    // cell. The formula flag is carried along for the wording in check_stored.
    static Value value(const SheetRow& row, std::uint32_t column) {
        const SheetCell* cell = row.cell(column);
        if (!cell)
            return {};
        if (cell->kind == CellKind::Number)
            return {Value::Kind::number, cell->number, {}, cell->formula};
        return {Value::Kind::text, 0, cell->text, cell->formula};
    }

  private:
    std::unique_ptr<SheetStream> stream_;
};

// The text of a cell, trimmed; a huge text is cut first (to far more than any name or heading
// of the grid), so that it costs no more than a short one.
std::string text_at(const SheetRow* row, std::uint32_t column) {
    // Accepts a null row, which stands for a heading row absent from the sheet, and gives an empty
    // text for it. A numeric cell gives an empty text as well, so a number in a name column counts
    // as no name.
    const SheetCell* cell = row ? row->cell(column) : nullptr;
    if (!cell || cell->kind == CellKind::Number)
        return {};
    return trim(cut_to_characters(cell->text, 4 * MAX_NAME_CHARACTERS));
}

// A cell left blank, or holding only spaces. A text too long to be only spaces is not blank.
bool is_blank(const Value& value) {
    // A number is not blank, even 0: a typed 0 is a real rate. The size is tested before trimming
    // so that a very long text is not scanned.
    return value.kind == Value::Kind::empty ||
           (value.kind == Value::Kind::text && value.text.size() <= 4096 &&
            trim(value.text).empty());
}

// ---- matching rows to the class list -----------------------------------------------------------

// A name as the teacher may have typed it differently: without accents, case, hyphens or
// doubled spaces ("Le-Gall" and "LE GALL", "Jerome" and "Jérôme").
std::string loose_name(std::string_view name) {
    // Case folding and decomposition come first, so that an accented letter splits into its base
    // letter and a mark that can be dropped: "Jérôme" becomes "jerome".
    std::string plain = strip_combining_marks(nfkd(case_fold(name)));
    for (const std::string_view hyphen : {"\u2010", "\u2011"}) {
        // Each replacement removes one hyphen and adds none, so the search, which starts over from
        // the beginning, comes to an end.
        for (std::size_t at = plain.find(hyphen); at != std::string::npos; at = plain.find(hyphen))
            plain.replace(at, hyphen.size(), " ");
    }
    // Hyphens turn into spaces before the spaces are collapsed, so "Le - Gall" ends as "le gall",
    // the same as "Le-Gall". In the other order the spaces around the hyphen would remain.
    std::replace(plain.begin(), plain.end(), '-', ' ');
    return collapse_spaces(plain);
}

// Last and first names stay two separate parts of the key: joined in one text, a last name "Martin
// Paul" without a first name would match Paul Martin.
std::pair<std::string, std::string> loose_key(const std::string& last, const std::string& first) {
    return {loose_name(last), loose_name(first)};
}

std::string full_name(const std::string& last, const std::string& first) {
    return first.empty() ? last : last.empty() ? first : last + " " + first;
}

// "ligne 6", "lignes 6 et 12", "lignes 6, 9 et 12"; past ten, "lignes 6, 7, …, 15…".
std::string rows_text(const std::vector<std::uint32_t>& rows) {
    // " et " goes before the very last number, so it appears only when the whole list is shown:
    // with three rows the third gets it, with twelve the tenth is still preceded by a comma and
    // the ellipsis follows.
    constexpr std::size_t shown = 10;
    std::string text = rows.size() > 1 ? "lignes " : "ligne ";
    for (std::size_t i = 0; i < rows.size() && i < shown; ++i) {
        if (i > 0)
            text += i + 1 == rows.size() ? " et " : ", ";
        text += std::to_string(rows[i]);
    }
    if (rows.size() > shown)
        text += "…";
    return text;
}

// ---- the grid's columns ------------------------------------------------------------------------

constexpr auto FIRST_QUESTION_COLUMN =
    static_cast<std::uint32_t>(GridLayout::first_question_column);
constexpr auto LAST_NAME_COLUMN = static_cast<std::uint32_t>(GridLayout::last_name_column);
constexpr auto FIRST_NAME_COLUMN = static_cast<std::uint32_t>(GridLayout::first_name_column);
// The sheet's numbers of the heading rows and of the first student's row.
constexpr auto EXERCISE_ROW_NUMBER =
    static_cast<std::uint32_t>(sheet_row_number(GridLayout::exercise_row));
constexpr auto QUESTION_ROW_NUMBER =
    static_cast<std::uint32_t>(sheet_row_number(GridLayout::question_row));
constexpr auto RUBRIC_ROW_NUMBER =
    static_cast<std::uint32_t>(sheet_row_number(GridLayout::rubric_row));
constexpr auto FIRST_STUDENT_ROW_NUMBER =
    static_cast<std::uint32_t>(sheet_row_number(GridLayout::first_student_row));
// Upper limit on the lines one message or group of notes spells out; beyond it, the rest is given
// as a count.
constexpr std::size_t MAX_LISTED = 10;

Error not_ours(const fs::path& path, const std::string& detail) {
    return Error("« " + path.filename().string() +
                 " » n'est pas un tableau de correction exporté par Notagrille : " + detail +
                 ". Ouvrez le classeur que Notagrille a exporté, une fois rempli.");
}

// One heading of the questions' row from the first question through the grand total, as the
// project expects it.
struct Expected {
    std::string label;  // the question's label, or "TOTAL"
    int exercise = -1;  // -1 for the grand total, -2 for the bonus
    bool is_question = false;
};

// Negative like the grand total's -1, so code that tells the two apart has to test this value
// before testing for a negative exercise.
constexpr int BONUS_HEADING = -2;

// Gives the headings from left to right: each exercise's questions then its total, the bonus when
// the option is on, and the grand total last. Two exercises of two and one questions with a bonus
// give seven headings. match_columns assigns columns in this same order and read_headings places
// the bonus just left of the grand total, so a change here has to be made there too.
std::vector<Expected> expected_headings(const Project& project) {
    std::vector<Expected> headings;
    for (std::size_t e = 0; e < project.exercises.size(); ++e) {
        for (const Question& question : project.exercises[e].questions)
            headings.push_back({question.label, static_cast<int>(e), true});
        headings.push_back({GridLayout::total_heading, static_cast<int>(e), false});
    }
    if (project.options.bonus_points)
        headings.push_back({GridLayout::points_heading, BONUS_HEADING, false});
    headings.push_back({GridLayout::total_heading, -1, false});
    return headings;
}

bool same_heading(const std::string& sheet, const Expected& expected) {
    // A total or bonus heading must match exactly. A question's label is accepted both as
    // safe_excel_text writes it and as the project holds it, trimmed because text_at has trimmed
    // the sheet's side.
    if (!expected.is_question)
        return sheet == expected.label;
    return sheet == trim(safe_excel_text(expected.label)) || sheet == trim(expected.label);
}

std::string describe(const Expected& item, const Project& project) {
    // The bonus comes first because its index is negative too and would otherwise be described as
    // the grand total. Past both tests the index is a real position in the project's exercises.
    if (item.exercise == BONUS_HEADING)
        return "la colonne " + in_quotes(GridLayout::bonus_heading);
    if (item.exercise < 0)
        return "le total de la copie";
    const std::string& exercise = project.exercises[static_cast<std::size_t>(item.exercise)].name;
    if (!item.is_question)
        return "le total de " + in_quotes(exercise);
    return in_quotes(item.label) + " (" + exercise + ")";
}

// The differences between the headings found on the questions' row and those the project gives, as
// the teacher would describe them: columns added, removed or renamed.
std::vector<std::string> heading_differences(const std::vector<std::string>& sheet,
                                             const std::vector<Expected>& expected,
                                             const Project& project) {
    const std::size_t n = sheet.size();
    const std::size_t m = expected.size();
    // Longest common subsequence, filled from the end.
    std::vector<std::uint16_t> common((n + 1) * (m + 1), 0);
    // at(i, j) is the length of the longest common subsequence of the sheet's headings from i on
    // and the expected ones from j on. The extra row and column stay 0 and stand for an exhausted
    // side, so the filling loops need no special case at the ends.
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
        return common[i * (m + 1) + j];
    };
    // Both indexes go down because each entry depends on those at i + 1 and j + 1. The decrement
    // inside the condition lets unsigned indexes reach 0 without wrapping in the body.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            at(i, j) = same_heading(sheet[i], expected[j])
                           ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                           : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::vector<std::string> messages;
    std::vector<std::size_t> added;    // sheet positions
    std::vector<std::size_t> removed;  // expected positions
    // Turns the differences gathered between two matching headings into messages. Additions and
    // removals are paired in order as renamings; what is left on one side is reported as added or
    // missing. Both lists are emptied, so a difference is not paired with one beyond the next
    // match.
    const auto flush = [&] {
        const std::size_t renamed = std::min(added.size(), removed.size());
        for (std::size_t k = 0; k < renamed; ++k) {
            messages.push_back(
                "colonne " +
                column_letters(GridLayout::first_question_column + static_cast<int>(added[k])) +
                " : " + quote_for_message(sheet[added[k]]) + " au lieu de " +
                describe(expected[removed[k]], project));
        }
        for (std::size_t k = renamed; k < added.size(); ++k) {
            messages.push_back(
                "colonne " +
                column_letters(GridLayout::first_question_column + static_cast<int>(added[k])) +
                " : " + quote_for_message(sheet[added[k]]) + " n'est pas dans le projet");
        }
        for (std::size_t k = renamed; k < removed.size(); ++k)
            messages.push_back(describe(expected[removed[k]], project) + " manque");
        added.clear();
        removed.clear();
    };
    std::size_t i = 0;
    std::size_t j = 0;
    // With Q1, X, TOTAL in the sheet and Q1, Q2, TOTAL expected, Q1 matches, then X is taken as
    // added because both ways on keep a common length of 1 and a tie favours the sheet's side. Q2
    // is then removed, TOTAL matches, and the flush reports X in place of Q2.
    while (i < n || j < m) {
        if (i < n && j < m && same_heading(sheet[i], expected[j])) {
            flush();
            ++i;
            ++j;
        } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            // Reached when the expected headings are used up, or when dropping this sheet heading
            // keeps at least as long a common part as dropping the expected one. When the sheet is
            // used up instead, the last branch takes the remaining expected headings.
            added.push_back(i++);
        } else {
            removed.push_back(j++);
        }
    }
    // Differences after the last matching heading have no match to trigger their flush, so they
    // are reported here.
    flush();
    return messages;
}

// ---- reading ------------------------------------------------------------------------------------

struct StudentRow {
    // What one row gave, kept until compute: the rates that count, and beside them the results the
    // workbook stored, which serve for comparison and do not enter the computed figures.
    StudentResult result;
    std::vector<Value> stored_totals;  // the exercise totals, then the grand total
    Value stored_mark;
    Value stored_maximum;  // the « SUR » cell
};

// Reads one workbook for one project. The project is held by reference and has to outlive the
// reader. The members are filled by adding to them, so a second read() on the same object would
// start from the first one's exercises and maximum.
class ResultsReader {
  public:
    ResultsReader(const Project& project, const fs::path& path, bool other_class_accepted)
        : project_(project),
          path_(path),
          options_(project.options),
          other_class_accepted_(other_class_accepted) {}

    ClassResults read() {
        // The extension is judged before the file is opened, so an unsupported format is refused
        // without reading its contents.
        const BookFormat format = format_of(path_);
        std::string bytes = read_bounded(path_);
        // This test comes before the workbook is opened, so such a file ends in a message saying
        // how to save it again. It applies to the Excel extensions; an .ods file that begins with
        // the same bytes goes on to open_grid.
        if (is_compound_document(bytes) && format == BookFormat::xlsx) {
            throw Error("« " + path_.filename().string() +
                        " » est protégé par un mot de passe (ou enregistré au format Excel "
                        "97-2003) : enregistrez-en une copie au format .xlsx sans mot de passe, "
                        "puis ouvrez-la.");
        }
        // The competences' sheet is read once the grid is: a copy only when there is one.
        std::string book = has_tagged_question(project_) ? bytes : std::string();
        // The copy for the competences has to be made before this line, because the bytes are
        // moved into open_grid.
        SheetRows rows = open_grid(std::move(bytes), format);
        read_headings();
        read_students(rows);
        // Has to come between reading and computing: a refused point value left 0 in points_ and a
        // refused rate was left empty, and neither may reach a total.
        refuse_bad_cells();
        ClassResults results;
        results.title = project_.title;
        results.palette = project_.palette;
        results.options = options_;
        // Copied and not moved, since compute and read_competences still go through exercises_.
        // The copy is taken after read_points, so it holds the workbook's point values and not the
        // project's.
        results.exercises = exercises_;
        results.max_total = to_double(maximum_, POINT_SCALE);
        compute(results);
        // Has to follow compute, which fills the students this works on and assigns results.notes
        // as a whole; notes added to the results earlier would be overwritten.
        read_competences(results, std::move(book), format);
        return results;
    }

    // Each student's competences from his rates, with the thresholds the workbook holds; the
    // « Compétences » sheet's stored results are checked against them.
    void read_competences(ClassResults& results, std::string book, BookFormat format) {
        results.competences = project_.competences;
        results.competence_thresholds = project_.options.competence_thresholds;
        // Stays null when the project has no tagged question, as book is then empty and no second
        // sheet is opened.
        std::unique_ptr<SheetStream> sheet;
        if (!book.empty()) {
            sheet =
                open_sheet(std::move(book),
                           format == BookFormat::ods ? WorkbookFormat::Ods : WorkbookFormat::Xlsx,
                           COMPETENCE_SHEET_NAME);
        }
        CompetenceSheetCheck check(std::move(sheet), project_);
        results.competence_thresholds = check.thresholds();
        // These positions count the questions across exercise boundaries. The points gathered
        // below and each student's rates follow the same order, so one position serves for all
        // three. The points are those of the workbook, as read_points replaced the project's.
        const std::vector<std::vector<std::size_t>> questions = competence_questions(project_);
        std::vector<double> points;
        for (const ResultExercise& exercise : exercises_) {
            for (const ResultQuestion& question : exercise.questions)
                points.push_back(question.points);
        }
        std::vector<CompetenceSheetCheck::Expected> expected;
        for (StudentResult& student : results.students) {
            student.competences = student_competences(student.rates, points, questions,
                                                      results.competence_thresholds);
            // Keeps a pointer into results.students. It remains valid until compare has run
            // because the list is not resized in between; adding students inside this loop would
            // break it.
            expected.push_back({student.last_name, student.first_name, &student.competences});
        }
        check.compare(expected);
        for (auto& [cell, message] : check.take_notes())
            results.notes.push_back({std::move(cell), std::move(message)});
    }

  private:
    // The grid's sheet: the "Correction" sheet (else the active one), or the first sheet whose
    // headings are the grid's, since the teacher may have renamed the grid's sheet and left
    // another one active.
    SheetRows open_grid(std::string bytes, BookFormat format) {
        const WorkbookFormat kind =
            format == BookFormat::ods ? WorkbookFormat::Ods : WorkbookFormat::Xlsx;
        // The bytes are passed without being moved because the search below may have to open the
        // same workbook again for each of its sheets.
        SheetRows preferred(open_sheet(bytes, kind, GridLayout::sheet_name));
        // The preferred sheet's refusal is kept for the end: when no sheet has the grid's
        // headings, the teacher reads what is wrong with this one and not with the last sheet
        // tried.
        const std::string refusal = take_headings(preferred);
        if (refusal.empty())
            return preferred;
        // Sheets are tried by position until open_sheet_at gives none. Each take_headings call
        // replaces the heading members, so on return they belong to the sheet handed back. The
        // return moves the pointer to the stream and not the stream itself, so pending_ stays
        // usable.
        for (std::size_t position = 0;; ++position) {
            auto stream = open_sheet_at(bytes, kind, position);
            if (!stream)
                break;
            SheetRows other(std::move(stream));
            if (take_headings(other).empty())
                return other;
        }
        throw not_ours(path_, refusal);
    }

    // The heading rows of a sheet (exercises, questions, point values), kept for read_headings;
    // what is not the grid's in them, or nothing when they are the grid's headings.
    std::string take_headings(SheetRows& rows) {
        const SheetRow* row = nullptr;
        // Skips the rows above the exercise headings and stops on the first one at or past them,
        // without consuming it.
        while ((row = rows.next()) && row->number < EXERCISE_ROW_NUMBER) {
        }
        // Gives the row of that number if it is the current one and steps to the next. The row is
        // copied first, because next() ends the validity of the previous one. When the sheet has
        // no such row, the current one stays in place for the next question, so the calls must
        // follow the order of the rows.
        const auto heading_row = [&](std::uint32_t number) -> std::optional<SheetRow> {
            if (row && row->number == number) {
                SheetRow copy = *row;
                row = rows.next();
                return copy;
            }
            return std::nullopt;
        };
        names_ = heading_row(EXERCISE_ROW_NUMBER);
        questions_ = heading_row(QUESTION_ROW_NUMBER);
        rubric_ = heading_row(RUBRIC_ROW_NUMBER);
        // The stream cannot go back, and this row has already been taken from it: read_students
        // has to begin with it or the first student could be lost. It is null when the sheet ends
        // with its headings.
        pending_ = row;
        const SheetRow* exercise_heads = names_ ? &*names_ : nullptr;
        const SheetRow* question_heads = questions_ ? &*questions_ : nullptr;
        const SheetRow* rubric_heads = rubric_ ? &*rubric_ : nullptr;
        // The last-name heading has to match exactly, while the first-name heading is compared
        // without regard to case. A missing row reads as empty text and fails the test like a
        // wrong one.
        if (text_at(exercise_heads, LAST_NAME_COLUMN) != GridLayout::last_name_heading ||
            case_fold(text_at(exercise_heads, FIRST_NAME_COLUMN)) !=
                case_fold(GridLayout::first_name_heading))
            return "les cellules " +
                   cell_name(GridLayout::last_name_column, GridLayout::exercise_row) + " et " +
                   cell_name(GridLayout::first_name_column, GridLayout::exercise_row) +
                   " ne contiennent pas " + in_quotes(GridLayout::last_name_heading) + " et " +
                   in_quotes(GridLayout::first_name_heading);
        if (text_at(question_heads, LAST_NAME_COLUMN) != GridLayout::questions_heading)
            return "la cellule " +
                   cell_name(GridLayout::last_name_column, GridLayout::question_row) +
                   " ne contient pas " + in_quotes(GridLayout::questions_heading);
        if (text_at(rubric_heads, LAST_NAME_COLUMN) != GridLayout::rubric_heading)
            return "la cellule " + cell_name(GridLayout::last_name_column, GridLayout::rubric_row) +
                   " ne contient pas " + in_quotes(GridLayout::rubric_heading);
        return {};
    }

    // The heading rows: the grid's headings, its question columns and the point values.
    void read_headings() {
        // The three rows can be dereferenced without a test: open_grid returned only because
        // take_headings found its headings in them, which a missing row does not have.
        const SheetRow* exercise_heads = &*names_;
        const SheetRow* question_heads = &*questions_;
        const SheetRow* rubric_heads = &*rubric_;
        std::optional<std::uint32_t> copy_column;
        // The copy heading in the exercises' row marks the grand total's column and so the right
        // edge of the grid. Columns before the first question are passed over, and the first match
        // wins.
        for (const SheetCell& cell : exercise_heads->cells) {
            if (cell.column >= FIRST_QUESTION_COLUMN &&
                trim(cell.text) == GridLayout::copy_heading) {
                copy_column = cell.column;
                break;
            }
        }
        if (!copy_column)
            throw not_ours(path_, "la ligne " + row_text(GridLayout::exercise_row) +
                                      " ne contient pas " + in_quotes(GridLayout::copy_heading) +
                                      " au-dessus du total");
        // Throws unless the headings up to this column are the project's, so the lines after it
        // can rely on positions, in particular on the bonus standing immediately before the grand
        // total.
        match_columns(*question_heads, *copy_column);
        grand_column_ = *copy_column;
        if (options_.bonus_points)
            bonus_column_ = grand_column_ - 1;
        // The columns after the total are optional and shift with each other: with the total in
        // column 9, the student's maximum is looked for in 10 and the mark in 11, or in 10 when
        // there is no maximum column. A column not found leaves its optional empty, and its stored
        // results are then not compared.
        std::uint32_t next = grand_column_ + 1;
        if (options_.not_set_questions &&
            text_at(exercise_heads, next) == GridLayout::student_maximum_heading)
            maximum_column_ = next++;
        if (text_at(exercise_heads, next) == GridLayout::mark_heading)
            mark_column_ = next;
        // Comes last because it needs the question columns from match_columns and the grand
        // total's column for its last check.
        read_points(*rubric_heads);
    }

    void match_columns(const SheetRow& questions, std::uint32_t copy_column) {
        const std::vector<Expected> expected = expected_headings(project_);
        std::vector<std::string> found;
        // The copy's own column is included, since expected_headings ends with the grand total.
        for (std::uint32_t c = FIRST_QUESTION_COLUMN; c <= copy_column; ++c)
            found.push_back(text_at(&questions, c));
        bool same = found.size() == expected.size();
        for (std::size_t i = 0; same && i < found.size(); ++i)
            same = same_heading(found[i], expected[i]);
        if (!same) {
            // The comparison table has one entry per pair of headings, so its size is the product
            // of both counts. Far too many columns get a single sentence and no table.
            const std::size_t limit = expected.size() + 1000;
            std::vector<std::string> messages =
                found.size() > limit
                    ? std::vector<std::string>{"le classeur a " + std::to_string(found.size()) +
                                               " colonnes de questions et de "
                                               "totaux, bien plus que le projet"}
                    : heading_differences(found, expected, project_);
            std::string message = "Les questions de « " + path_.filename().string() +
                                  " » ne correspondent pas à celles du projet :";
            for (std::size_t i = 0; i < messages.size() && i < MAX_LISTED; ++i)
                message += "\n- " + messages[i];
            if (messages.size() > MAX_LISTED)
                message += "\n- … et " + std::to_string(messages.size() - MAX_LISTED) +
                           " autre(s) différence(s)";
            message +=
                "\nOuvrez le projet qui a servi à exporter ce classeur, ou rétablissez "
                "les colonnes de la ligne " +
                row_text(GridLayout::question_row) + ".";
            throw Error(message);
        }
        // The headings are known to agree here, so columns are handed out by counting. Exercises
        // of two and one questions starting at column c get c and c + 1 with the total in c + 2,
        // then c + 3 with the total in c + 4.
        std::uint32_t column = FIRST_QUESTION_COLUMN;
        for (const Exercise& exercise : project_.exercises) {
            ResultExercise out;
            out.name = exercise.name;
            for (const Question& question : exercise.questions)
                out.questions.push_back({question.label, question.points, column++});
            out.total_column = column++;
            exercises_.push_back(std::move(out));
        }
    }

    // The point values' row is the truth: a point value changed in the sheet is used, and
    // listed.
    void read_points(const SheetRow& rubric) {
        for (std::size_t e = 0; e < exercises_.size(); ++e) {
            ResultExercise& exercise = exercises_[e];
            Units sum = 0;
            for (std::size_t q = 0; q < exercise.questions.size(); ++q) {
                ResultQuestion& question = exercise.questions[q];
                const Value value = SheetRows::value(rubric, question.column);
                const std::string cell = cell_at(question.column, RUBRIC_ROW_NUMBER);
                // Written so that NaN fails it, should a reader ever hand one out.
                if (value.kind != Value::Kind::number ||
                    !(value.number >= 0 && value.number <= MAX_POINTS_PER_QUESTION)) {
                    // Refused without stopping, so that the teacher can see the other faulty cells
                    // in the same message.
                    refuse_later("La cellule " + cell + " de « " + path_.filename().string() +
                                     " » doit contenir le barème de " + in_quotes(question.label) +
                                     ", un nombre de 0 à 1 000 : corrigez-la, puis ouvrez de "
                                     "nouveau le classeur.",
                                 cell + " : le barème de " + in_quotes(question.label) +
                                     " doit être un nombre de 0 à 1 000 (" + shown(value) + ")");
                    // A place is kept even for a refused value: points_ is indexed by question
                    // position, and a gap would shift every later one. refuse_bad_cells throws
                    // before this 0 is used for a mark.
                    points_.push_back(0);
                    continue;
                }
                const double project_points = project_.exercises[e].questions[q].points;
                // Compared as 10^-12 units, so a difference beyond the twelfth decimal does not
                // count as a changed point value.
                if (to_units(value.number, POINT_SCALE) != to_units(project_points, POINT_SCALE)) {
                    notes_.push_back(
                        {cell, "Barème de " + in_quotes(question.label) + " (" + exercise.name +
                                   ") : " + french_number(value.number) + " dans le classeur, " +
                                   french_number(project_points) +
                                   " dans le projet ; le classeur est suivi."});
                }
                // Replaces the value copied from the project, so the results show and use what the
                // workbook says.
                question.points = value.number;
                const Units units = to_units(value.number, POINT_SCALE);
                points_.push_back(units);
                sum += units;
            }
            // The sum is made of exact units and becomes a double once: 0.1 and 0.2 give 0.3 and
            // not 0.30000000000000004.
            exercise.points = to_double(sum, POINT_SCALE);
            check_stored(SheetRows::value(rubric, exercise.total_column), exercise.total_column,
                         RUBRIC_ROW_NUMBER, exercise.points,
                         [&] { return "le barème de " + in_quotes(exercise.name); });
            // Grows exercise by exercise and is complete only after the loop, which is why the
            // check of the grand total stands below it.
            maximum_ += sum;
        }
        check_stored(SheetRows::value(rubric, grand_column_), grand_column_, RUBRIC_ROW_NUMBER,
                     to_double(maximum_, POINT_SCALE),
                     [] { return std::string("le barème total"); });
    }

    void read_students(SheetRows& rows) {
        // One less than the first student's row, so rows before it are passed over. Afterwards it
        // holds the last number handled, and a row whose number does not increase is skipped and
        // not read as a second student.
        std::uint32_t previous = FIRST_STUDENT_ROW_NUMBER - 1;
        // The loop starts from the row take_headings had already drawn, and asks the stream for
        // more only after that one is handled.
        const SheetRow* row = pending_;
        for (; row; row = rows.next()) {
            if (row->number <= previous)
                continue;
            previous = row->number;
            // The averages heading ends the list of students. Should the stream run out before it,
            // the workbook is refused, since the end of the class could be missing.
            if (text_at(row, LAST_NAME_COLUMN) == GridLayout::averages_heading)
                break;
            read_student(*row);
        }
        if (!row)
            throw not_ours(path_, "la ligne " + in_quotes(GridLayout::averages_heading) +
                                      " qui suit les élèves est introuvable");
        // The same stream goes on from here, just past the averages row, so this must be called
        // after the loop and before the rows are dropped.
        note_rows_below_averages(rows);
    }

    // A student typed under the averages row is outside the grid's formulas: he is named
    // rather than silently left out.
    void note_rows_below_averages(SheetRows& rows) {
        std::size_t noted = 0;
        std::size_t more = 0;
        std::uint32_t first_more = 0;
        const std::string averages = in_quotes(GridLayout::averages_heading);
        while (const SheetRow* row = rows.next()) {
            const std::string name =
                full_name(text_at(row, LAST_NAME_COLUMN), text_at(row, FIRST_NAME_COLUMN));
            // A row counts as a student only with a name and a cell between the first question and
            // the grand total; a legend or remark typed in the name columns alone gives no note.
            const bool has_value =
                std::any_of(row->cells.begin(), row->cells.end(), [&](const SheetCell& cell) {
                    return cell.column >= FIRST_QUESTION_COLUMN && cell.column < grand_column_;
                });
            if (name.empty() || !has_value)
                continue;
            // With 13 such rows, the first ten have a note each; the eleventh sets first_more and
            // the closing note, placed on its cell, speaks of 3 more.
            if (noted++ < MAX_LISTED) {
                notes_.push_back({cell_at(LAST_NAME_COLUMN, row->number),
                                  "La ligne " + std::to_string(row->number) + " (" +
                                      quote_for_message(name) + ") est sous la ligne " + averages +
                                      " : elle n'est pas lue. Insérez une ligne au-dessus de " +
                                      averages +
                                      ", déplacez-y cet élève, puis ouvrez de nouveau le "
                                      "classeur."});
            } else if (more++ == 0) {
                first_more = row->number;
            }
        }
        if (more > 0) {
            notes_.push_back({cell_at(LAST_NAME_COLUMN, first_more),
                              std::to_string(more) + " autre(s) ligne(s) remplie(s) sous " +
                                  averages + " ne sont pas lues non plus."});
        }
    }

    // A refusal found while reading: the reading goes on so that one message can list the first
    // few. `alone` is the message when it is the only one, `listed` its line in a list.
    void refuse_later(std::string alone, std::string listed) {
        // The texts stop at ten while the count goes on, so the final message can give the true
        // number of cells to correct.
        if (problems_.size() < MAX_LISTED)
            problems_.push_back({std::move(alone), std::move(listed)});
        ++problem_count_;
    }

    void refuse_bad_cells() const {
        if (problems_.empty())
            return;
        // A single problem uses its full sentence, which says how to correct the cell. Several
        // share one heading and one piece of advice at the end, and so use the short forms.
        if (problem_count_ == 1)
            throw Error(problems_.front().first);
        std::string message = "« " + path_.filename().string() + " » a " +
                              std::to_string(problem_count_) + " cellules à corriger";
        message += problem_count_ > MAX_LISTED
                       ? " ; voici les " + std::to_string(MAX_LISTED) + " premières :"
                       : " :";
        for (const auto& [alone, listed] : problems_)
            message += "\n- " + listed;
        message +=
            "\nUn taux de réussite va de 0 à 1 (0 % à 100 %) ; écrivez « ABS » pour un élève "
            "absent, ou laissez la cellule vide. Corrigez ces cellules, puis ouvrez de nouveau le "
            "classeur.";
        throw Error(message);
    }

    static std::string shown(const Value& value) {
        if (value.kind == Value::Kind::number)
            return french_number(value.number);
        if (value.kind == Value::Kind::empty)
            return "vide";
        return quote_for_message(value.text);
    }

    // A name of column A or B, cut past the length a class list allows.
    std::string student_name(const SheetRow& row, std::uint32_t column) {
        // The apostrophe is taken off before the length is measured. The length is counted in
        // characters through to_u32, because "é" takes two bytes in UTF-8 and a byte count would
        // cut accented names too early.
        std::string name = without_formula_apostrophe(text_at(&row, column));
        if (to_u32(name).size() > MAX_NAME_CHARACTERS) {
            name = cut_to_characters(name, MAX_NAME_CHARACTERS);
            notes_.push_back({cell_at(column, row.number),
                              "La cellule " + cell_at(column, row.number) + " dépasse " +
                                  std::to_string(MAX_NAME_CHARACTERS) + " caractères : seuls ses " +
                                  std::to_string(MAX_NAME_CHARACTERS) +
                                  " premiers sont gardés comme nom."});
        }
        return name;
    }

    void read_student(const SheetRow& row) {
        StudentRow student;
        StudentResult& result = student.result;
        result.row = row.number;
        result.rates.reserve(points_.size());
        result.last_name = student_name(row, LAST_NAME_COLUMN);
        result.first_name = student_name(row, FIRST_NAME_COLUMN);
        // Keeps the first cell that marks an absence: it makes the student absent, and it is the
        // cell named if the row also holds rates.
        std::optional<std::string> absence_cell;
        bool has_rate = false;
        result.not_set.reserve(points_.size());
        for (const ResultExercise& exercise : exercises_) {
            for (const ResultQuestion& question : exercise.questions) {
                // A number has to be a rate from 0 to 1, so 85 typed for 85 % is refused while a
                // cell formatted as a percentage holds 0.85 and passes. A blank cell stays without
                // a rate. A text is tried as « NP », then as an absence, and anything else is
                // refused.
                const Value value = SheetRows::value(row, question.column);
                const auto cell = [&] { return cell_at(question.column, row.number); };
                std::optional<double> rate;
                bool not_set = false;
                if (value.kind == Value::Kind::number) {
                    if (!(value.number >= 0 && value.number <= 1)) {  // NaN fails it too
                        bad_rate(cell(), shown(value));
                    } else {
                        rate = value.number;
                        has_rate = true;
                    }
                } else if (!is_blank(value)) {
                    if (is_not_set_text(value.text)) {
                        if (options_.not_set_questions)
                            not_set = true;
                        else
                            not_set_refused(cell());
                    } else if (!is_absence_text(value.text)) {
                        bad_rate(cell(), shown(value));
                    } else if (!absence_cell) {
                        absence_cell = cell();
                    }
                }
                // One entry is added to both lists for every question, refused or not, so a
                // position means the same question in rates, not_set and points_.
                result.rates.push_back(rate);
                result.not_set.push_back(not_set);
            }
            student.stored_totals.push_back(SheetRows::value(row, exercise.total_column));
        }
        // Added after the exercise totals, so back() is the grand total and the earlier entries
        // have the exercises' indexes; compare_stored counts on both.
        student.stored_totals.push_back(SheetRows::value(row, grand_column_));
        if (mark_column_)
            student.stored_mark = SheetRows::value(row, *mark_column_);
        if (maximum_column_)
            student.stored_maximum = SheetRows::value(row, *maximum_column_);
        if (bonus_column_)
            result.bonus = read_bonus(SheetRows::value(row, *bonus_column_),
                                      cell_at(*bonus_column_, row.number));
        // Checked once the whole row is read, since the rates may stand on either side of the
        // absence. The row goes on being read, but the refusal keeps its results from being used.
        if (absence_cell && has_rate) {
            refuse_later("La cellule " + *absence_cell + " de « " + path_.filename().string() +
                             " » marque une absence sur la ligne " + std::to_string(row.number) +
                             ", qui a aussi des taux : effacez l'absence ou les taux de cet "
                             "élève, puis ouvrez de nouveau le classeur.",
                         *absence_cell + " : une absence sur la ligne " +
                             std::to_string(row.number) + ", qui a aussi des taux");
        }
        // Without any name the row is either an unused line, dropped without a word when it has
        // neither rate nor absence, or marks that belong to nobody, which are refused.
        if (result.last_name.empty() && result.first_name.empty()) {
            if (!has_rate && !absence_cell)
                return;  // an empty row left in the grid
            refuse_later("La ligne " + std::to_string(row.number) + " de « " +
                             path_.filename().string() +
                             " » a des taux mais pas de nom d'élève : écrivez le nom en colonnes "
                             "A et B, puis ouvrez de nouveau le classeur.",
                         "la ligne " + std::to_string(row.number) +
                             " a des taux mais pas de nom d'élève (colonnes A et B)");
            return;
        }
        // An absence comes first, then any rate makes the student marked; with neither he is
        // unmarked, and the skip_unmarked option decides how his stored totals are judged.
        result.status = absence_cell ? StudentStatus::absent
                        : has_rate   ? StudentStatus::marked
                                     : StudentStatus::unmarked;
        // Thrown at once and not gathered with the other refusals, so reading stops at the limit.
        // Empty rows returned earlier and do not count towards it.
        if (rows_.size() >= static_cast<std::size_t>(MAX_STUDENTS)) {
            throw Error("« " + path_.filename().string() + " » compte plus de " +
                        std::to_string(MAX_STUDENTS) +
                        " élèves, la limite d'un projet : partagez la classe en plusieurs "
                        "classeurs.");
        }
        rows_.push_back(std::move(student));
    }

    void not_set_refused(const std::string& cell) {
        refuse_later("La cellule " + cell + " de « " + path_.filename().string() +
                         " » contient « NP », mais l'option « Questions non proposées (NP) » "
                         "n'est pas cochée dans le projet : cochez-la, ou remplacez « NP » par "
                         "un taux, puis ouvrez de nouveau le classeur.",
                     cell +
                         " contient « NP », option « Questions non proposées (NP) » non "
                         "cochée");
    }

    // A bonus cell: blank for none, else a number of points from -1000 to 1000 in quarter
    // points (a text such as "0,5", left by a spreadsheet set for another language, is read too).
    std::optional<double> read_bonus(const Value& value, const std::string& cell) {
        if (is_blank(value))
            return std::nullopt;
        std::optional<double> points;
        if (value.kind == Value::Kind::number) {
            points = value.number;
        } else if (value.text.size() <= 64) {
            // A text that is no number makes parse_number throw; the exception is dropped on
            // purpose, as the empty points then lead to the refusal below, which names the cell.
            try {
                points = parse_number(value.text);
            } catch (const Error&) {
            }
        }
        // Multiplying by 4 is exact in binary, so the test is reliable: 0.75 × 4 is 3 and passes,
        // 0.3 × 4 is about 1.2 and fails. NaN fails the range. A negative zero is returned as
        // plain 0.
        if (points && *points >= -MAX_BONUS && *points <= MAX_BONUS &&
            std::nearbyint(*points * 4) == *points * 4)
            return *points == 0 ? 0.0 : *points;
        refuse_later("La cellule " + cell + " de « " + path_.filename().string() + " » contient " +
                         shown(value) +
                         " : un bonus va de −1000 à 1000 points, au quart de point (un malus "
                         "en négatif), ou la cellule reste vide. Corrigez-la, puis ouvrez de "
                         "nouveau le classeur.",
                     cell + " contient " + shown(value) +
                         " (un bonus va de −1000 à 1000 points, au quart de point)");
        return std::nullopt;
    }

    void bad_rate(const std::string& cell, const std::string& shown) {
        refuse_later("La cellule " + cell + " de « " + path_.filename().string() + " » contient " +
                         shown +
                         " : un taux de réussite va de 0 à 1 (0 % à 100 %) ; écrivez « ABS » "
                         "pour un élève absent, ou laissez la cellule vide. Corrigez-la, puis "
                         "ouvrez de nouveau le classeur.",
                     cell + " contient " + shown);
    }

    // ---- computing ------------------------------------------------------------------------

    void compute(ClassResults& results) {
        // The 0 used without a scale is not read: the mark is computed only when mark_out_of is
        // set. The step is converted at 9 decimals and not 12, as mark_units expects.
        const Units out_of =
            options_.mark_out_of ? to_units(*options_.mark_out_of, POINT_SCALE) : 0;
        const Units step = to_units(options_.mark_step, ROUNDED_SCALE);
        for (StudentRow& row : rows_) {
            StudentResult& student = row.result;
            // Position of the exercise's first question among all questions. It advances by the
            // exercise's count each time round, empty exercises included, and offsets the rates,
            // the not-set flags and the points alike.
            std::size_t first = 0;
            // Empty until an exercise gives points, and counted in quarters, so adding the
            // exercises brings no rounding.
            std::optional<Units> total;
            std::vector<std::optional<Units>> formula_points;  // what each total cell computes
            std::vector<std::string> left_blank;               // exercises without any rate
            // Starts at the full maximum and loses the value of each question not set for this
            // student. In a 20-point copy without a 4-point question it is 16, and 12 points
            // marked out of 20 then give 15.
            Units own_maximum = maximum_;
            for (const ResultExercise& exercise : exercises_) {
                const std::size_t count = exercise.questions.size();
                const std::optional<double>* rates = student.rates.data() + first;
                const bool any = std::any_of(rates, rates + count,
                                             [](const auto& rate) { return rate.has_value(); });
                std::size_t not_set = 0;
                for (std::size_t q = first; q < first + count; ++q) {
                    if (student.not_set[q]) {
                        ++not_set;
                        own_maximum -= points_[q];
                    }
                }
                // Blank means that some question was set and none has a rate. An exercise entirely
                // not set, or one without questions, is not reported as forgotten.
                if (!any && count > not_set)
                    left_blank.push_back(exercise.name);
                // An exercise of which no question was set has no points, as in the sheet.
                std::optional<Units> quarters;
                // With skip_unmarked an exercise needs a rate to have points; without it a blank
                // one is worth 0 quarters.
                if ((any || !options_.skip_unmarked) && (count == 0 || not_set < count))
                    quarters = quarter_points(rates, points_.data() + first, count);
                first += count;
                // Keeps what the sheet's total cell should show even for an unmarked student,
                // whose own exercise_points stay empty just below. The two lists therefore differ
                // and must not be swapped.
                formula_points.push_back(quarters);
                if (student.status == StudentStatus::marked && quarters) {
                    student.exercise_points.push_back(static_cast<double>(*quarters) / 4);
                    total = total.value_or(0) + *quarters;
                } else {
                    student.exercise_points.push_back(std::nullopt);
                }
            }
            student.maximum = to_double(own_maximum, POINT_SCALE);
            // Computed for unmarked students too, with 0 for their points, because compare_stored
            // needs it when the sheet totals unmarked copies.
            const Units copy_points =
                copy_total(quarters_to_points(total.value_or(0)), student.bonus, own_maximum);
            if (student.status == StudentStatus::marked) {
                student.total = to_double(copy_points, POINT_SCALE);
                if (options_.mark_out_of) {
                    // mark_units gives nothing when this student's maximum is 0, for instance when
                    // the questions left to him are worth no points; his mark then stays empty
                    // while his total is kept.
                    if (const auto mark = mark_units(copy_points, own_maximum, out_of, step))
                        student.mark = to_double(*mark, ROUNDED_SCALE);
                }
            }
            // Absent students are left out of this comparison, so whatever their total cells hold
            // gives no note.
            if (student.status != StudentStatus::absent)
                compare_stored(row, formula_points, to_double(copy_points, POINT_SCALE));
            if (student.status == StudentStatus::marked && !left_blank.empty())
                note_left_blank(student, left_blank);
        }
        // Runs after the loop because it moves the rows' results out of rows_. It also adds notes
        // of its own, so the notes are handed over after it.
        match_students(results);
        results.notes = std::move(notes_);
    }

    // A marking interrupted halfway: "WEBER Tom : Géométrie non saisie". The sheet's own totals
    // count the blank exercise as 0 (or leave it out), so the teacher should know.
    void note_left_blank(const StudentResult& student, const std::vector<std::string>& names) {
        std::string list;
        for (std::size_t i = 0; i < names.size() && i < MAX_LISTED; ++i) {
            // The word « et » before the last name is used only when every name is shown; past ten
            // names the commas go on and the count of the others closes the list.
            if (i > 0)
                list += i + 1 == names.size() ? " et " : ", ";
            list += names[i];
        }
        if (names.size() > MAX_LISTED)
            list += " et " + std::to_string(names.size() - MAX_LISTED) + " autre(s)";
        notes_.push_back({cell_at(LAST_NAME_COLUMN, student.row),
                          full_name(student.last_name, student.first_name) + " : " + list +
                              (names.size() > 1 ? " non saisies" : " non saisie")});
    }

    // The copy's total in units of 10^-12 from its exercises' points: with the bonus option,
    // the bonus added and the sum kept between 0 and the student's maximum.
    Units copy_total(Units points, const std::optional<double>& bonus, Units maximum) const {
        // Without the bonus option the points go through unchanged, not even limited to the
        // maximum.
        if (!options_.bonus_points)
            return points;
        if (bonus)
            points += to_units(*bonus, POINT_SCALE);
        // With a maximum of 20, 18 points and a bonus of 3 give 20; 1 point and a bonus of -2 give
        // 0. std::clamp requires an upper bound not below the lower one, which the inner max
        // guarantees.
        return std::clamp<Units>(points, 0, std::max<Units>(maximum, 0));
    }

    // The results the sheet stored against what its formulas compute from the rates; `total` is
    // the copy's total of a student counted.
    void compare_stored(const StudentRow& row, const std::vector<std::optional<Units>>& points,
                        double total) {
        const StudentResult& student = row.result;
        // The descriptions are passed as functions, so these texts are built only for a cell that
        // does get a note.
        const auto who = [&] { return student.last_name + " " + student.first_name; };
        for (std::size_t e = 0; e < exercises_.size(); ++e) {
            std::optional<double> expected;
            if (points[e])
                expected = static_cast<double>(*points[e]) / 4;
            check_stored(
                row.stored_totals[e], exercises_[e].total_column, student.row, expected,
                [&] { return "les points de " + who() + " à " + in_quotes(exercises_[e].name); });
        }
        // With skip_unmarked the total of an unmarked student is expected to be an empty cell;
        // without it, the computed total, which may be just the bonus, is expected.
        const bool counted = student.status == StudentStatus::marked || !options_.skip_unmarked;
        std::optional<double> expected_total;
        if (counted)
            expected_total = total;
        check_stored(row.stored_totals.back(), grand_column_, student.row, expected_total,
                     [&] { return "le total de " + who(); });
        if (maximum_column_) {
            check_stored(row.stored_maximum, *maximum_column_, student.row, student.maximum,
                         [&] { return "les points proposés à " + who(); });
        }
        if (mark_column_ && options_.mark_out_of) {
            std::optional<double> expected_mark;
            if (student.mark)
                expected_mark = student.mark;
            check_stored(row.stored_mark, *mark_column_, student.row, expected_mark,
                         [&] { return "la note de " + who(); });
        }
    }

    // A stored result that the computation does not give is listed; a cell without a stored
    // result (a workbook saved by a program that computes nothing) is not.
    template <class Describe>
    void check_stored(const Value& stored, std::uint32_t column, std::uint32_t row,
                      std::optional<double> expected, Describe what) {
        // No stored value means nothing to compare, even where a result is expected.
        if (stored.kind == Value::Kind::empty)
            return;
        // The tolerance is relative, with 1 as its floor: 1.5e-8 for an expected 15, and 1e-9 for
        // an expected 0.5. It absorbs the last digits of a spreadsheet's own arithmetic without
        // hiding a different quarter point.
        if (stored.kind == Value::Kind::number && expected &&
            std::fabs(stored.number - *expected) <= 1e-9 * std::max(1.0, std::fabs(*expected)))
            return;
        // A formula that shows an empty text agrees with a result that does not exist. Any other
        // text, such as an error code, gets a note, and so does a number where nothing was
        // expected.
        if (stored.kind == Value::Kind::text && !expected && is_blank(stored))
            return;
        const std::string shown = stored.kind == Value::Kind::number
                                      ? french_number(stored.number)
                                      : quote_for_message(stored.text);
        const std::string computed = expected ? french_number(*expected) : "une cellule vide";
        // The flag kept from the cell tells two causes apart: a formula whose result differs, or a
        // value typed over it.
        const std::string why = stored.formula
                                    ? "sa formule a-t-elle été modifiée, ou une colonne déplacée ?"
                                    : "un nombre a été saisi à la place de sa formule.";
        notes_.push_back({cell_at(column, row),
                          "La cellule " + cell_at(column, row) + " (" + what() + ") indique " +
                              shown + ", le calcul à partir des taux donne " + computed + " : " +
                              why + " Le calcul est retenu."});
    }

    // The rows in the order of the project's class list, each matched to its student by the
    // name as it stands, then by the name without accents, case, hyphens or doubled spaces.
    // A student found in two rows gets neither: the teacher removes the copy. Rows of no
    // student of the list follow, in the sheet's order.
    void match_students(ClassResults& results) {
        // Without a list of names there is nothing to match, so every row is kept in the sheet's
        // order and follows_list is not set here.
        if (project_.student_mode != MODE_NAMED) {
            for (StudentRow& row : rows_)
                results.students.push_back(std::move(row.result));
            return;
        }
        results.follows_list = true;
        using Key = std::pair<std::string, std::string>;
        const std::vector<Student>& listed = project_.students;
        std::map<Key, std::size_t> exact;
        std::map<Key, std::vector<std::size_t>> loose;
        for (std::size_t s = 0; s < listed.size(); ++s) {
            // emplace keeps the first of two listed students with the same normalized key, while
            // the loose map keeps them all, so that an ambiguous loose name can be recognised.
            exact.emplace(listed[s].normalized_key(), s);
            loose[loose_key(listed[s].last_name(), listed[s].first_name())].push_back(s);
        }
        std::vector<std::vector<std::size_t>> claims(listed.size());  // rows, per student
        std::vector<bool> claimed(rows_.size(), false);
        std::vector<bool> loosely(rows_.size(), false);
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const StudentResult& row = rows_[r].result;
            // A Student is built from the row's names so that its key comes from the same
            // normalization as the list's.
            const auto it = exact.find(Student(row.last_name, row.first_name).normalized_key());
            if (it != exact.end()) {
                claims[it->second].push_back(r);
                claimed[r] = true;
            }
        }
        std::map<Key, std::vector<std::size_t>> strangers;  // rows of no student, by name
        std::vector<std::size_t> stranger_order;
        // A second pass is needed because exact names go first; only rows without an exact match
        // are tried by loose name.
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            if (claimed[r])
                continue;
            const StudentResult& row = rows_[r].result;
            const Key key = loose_key(row.last_name, row.first_name);
            const auto it = loose.find(key);
            // A loose name is accepted only when a single listed student has it. When "Jérôme" and
            // "Jerome" of one surname are both listed, a third spelling could be either, so the
            // row is left among the strangers.
            if (it != loose.end() && it->second.size() == 1) {
                // The student may already have a row by his exact name. He then has two claims,
                // and both rows are treated as copies further down.
                claims[it->second.front()].push_back(r);
                loosely[r] = true;
            } else {
                std::vector<std::size_t>& same = strangers[key];
                // Only the first row of each name enters the order, so a stranger typed twice is
                // handled once, with all his rows found through the map.
                if (same.empty())
                    stranger_order.push_back(r);
                same.push_back(r);
            }
        }

        // Counts the students of the list found at least once; one found in two rows counts once,
        // though neither row will be used.
        const auto found = static_cast<int>(std::count_if(
            claims.begin(), claims.end(), [](const auto& rows) { return !rows.empty(); }));
        const int expected = static_cast<int>(listed.size());
        // Doubling avoids a rounded half: of 30 students, 14 found give 28 < 30 and the error, 15
        // pass. An empty list passes, as 0 < 0 is false. The test comes before any result is
        // moved, and other_class_accepted switches it off.
        if (!other_class_accepted_ && found * 2 < expected)
            throw OtherClassError(other_class_message(found, expected), found, expected);

        for (std::size_t s = 0; s < listed.size(); ++s) {
            const std::string name = full_name(listed[s].last_name(), listed[s].first_name());
            // One entry is added per listed student, in the list's order. Its result stays empty
            // for a student missing or found twice, and is otherwise his position in
            // results.students, which is shorter than the list in those cases.
            ListedStudent entry{listed[s].last_name(), listed[s].first_name(), std::nullopt};
            if (claims[s].empty()) {
                notes_.push_back({"", quote_for_message(name) +
                                          " est dans la liste du projet mais pas dans le "
                                          "classeur : sa note reste vide."});
            } else if (claims[s].size() > 1) {
                note_copies(name, claims[s]);
            } else {
                StudentResult& row = rows_[claims[s].front()].result;
                if (loosely[claims[s].front()]) {
                    notes_.push_back({cell_at(LAST_NAME_COLUMN, row.row),
                                      quote_for_message(full_name(row.last_name, row.first_name)) +
                                          " (ligne " + std::to_string(row.row) + ") est lu comme " +
                                          quote_for_message(name) + " de la liste du projet."});
                }
                // The position is taken before the push, when the size is the index the new
                // element will have.
                entry.result = results.students.size();
                results.students.push_back(std::move(row));
            }
            results.listed.push_back(std::move(entry));
        }
        for (const std::size_t first : stranger_order) {
            StudentResult& row = rows_[first].result;
            const std::string name = full_name(row.last_name, row.first_name);
            // The key is computed again from the same names as in the pass above, so the entry
            // exists. It has to be read before the row is moved away at the end of the loop.
            const std::vector<std::size_t>& same =
                strangers[loose_key(row.last_name, row.first_name)];
            if (same.size() > 1) {
                note_copies(name, same);
                continue;
            }
            notes_.push_back({cell_at(LAST_NAME_COLUMN, row.row),
                              quote_for_message(name) + " (ligne " + std::to_string(row.row) +
                                  ") n'est pas dans la liste d'élèves du projet : cette ligne "
                                  "compte dans les statistiques, mais sa note n'est ni copiée "
                                  "ni enregistrée avec celles de la classe."});
            // Strangers go after the students of the list, so the positions stored in
            // results.listed are not disturbed.
            results.students.push_back(std::move(row));
        }
    }

    void note_copies(const std::string& name, const std::vector<std::size_t>& copies) {
        std::vector<std::uint32_t> numbers;
        // The copies' results were not moved into the results, so their row numbers are still
        // there to be named.
        for (const std::size_t r : copies)
            numbers.push_back(rows_[r].result.row);
        const std::string times =
            copies.size() == 2 ? "deux fois" : std::to_string(copies.size()) + " fois";
        notes_.push_back({cell_at(LAST_NAME_COLUMN, numbers.front()),
                          quote_for_message(name) + " apparaît " + times + " dans le classeur (" +
                              rows_text(numbers) +
                              ") : aucune de ces lignes n'est comptée et sa note reste vide. "
                              "Supprimez la ligne en trop, puis ouvrez de nouveau le "
                              "classeur."});
    }

    std::string other_class_message(int found, int expected) const {
        const std::string file = "« " + path_.filename().string() + " »";
        const std::string among =
            found == 0 ? "Aucun des " + std::to_string(expected) + " élèves du projet ne figure"
                       : (found == 1 ? "Un seul" : "Seuls " + std::to_string(found)) + " des " +
                             std::to_string(expected) + " élèves du projet " +
                             (found == 1 ? "figure" : "figurent");
        return among + " dans " + file + ", qui compte " + std::to_string(rows_.size()) +
               (rows_.size() > 1 ? " lignes d'élèves" : " ligne d'élève") +
               " : est-ce le tableau d'une autre classe, ou le bon projet est-il ouvert ?";
    }

    const Project& project_;
    fs::path path_;
    ProjectOptions options_;
    std::vector<ResultExercise> exercises_;
    std::vector<Units> points_;  // every question's point value, in grid order
    // The sum of the point values in units of 10^-12. It is the whole copy's maximum; a student's
    // own may be lower.
    Units maximum_ = 0;
    // 0 until read_headings has found the copy heading; the bonus column and the rows below the
    // averages are judged against it.
    std::uint32_t grand_column_ = 0;
    std::optional<std::uint32_t> mark_column_;
    std::optional<std::uint32_t> bonus_column_;
    std::optional<std::uint32_t> maximum_column_;  // « SUR »
    bool other_class_accepted_ = false;
    std::optional<SheetRow> names_;  // rows 2 to 4 of the grid's sheet
    std::optional<SheetRow> questions_;
    std::optional<SheetRow> rubric_;
    // Belongs to the stream of the sheet chosen in open_grid and stops being valid at that
    // stream's next row.
    const SheetRow* pending_ = nullptr;
    std::vector<StudentRow> rows_;
    std::vector<ResultNote> notes_;
    std::vector<std::pair<std::string, std::string>> problems_;  // see refuse_later
    // Counts every refusal, also those past the ten whose texts are kept in problems_.
    std::size_t problem_count_ = 0;
};

}  // namespace

int ClassResults::question_count() const {
    int count = 0;
    for (const ResultExercise& exercise : exercises)
        count += static_cast<int>(exercise.questions.size());
    return count;
}

bool StudentResult::has_not_set() const {
    return std::find(not_set.begin(), not_set.end(), true) != not_set.end();
}

bool is_not_set_text(std::string_view text) {
    // The length is tested first, so a long text is rejected without being trimmed or folded. "np"
    // and " NP " both match.
    return text.size() <= 64 && case_fold(trim(text)) == "np";
}

bool is_absence_text(std::string_view text) {
    if (text.size() > 64)
        return false;
    // Compared as a whole word after trimming and folding: "Abs" and "ABSENTE" count as absences,
    // "abs." does not and is refused as a rate.
    const std::string folded = case_fold(trim(text));
    return folded == "abs" || folded == "absent" || folded == "absente";
}

ClassResults read_results(const Project& project, const fs::path& path, bool other_class_accepted) {
    // A fresh reader for each call, so nothing carries over. Calling again with
    // other_class_accepted set reads the file anew and lets a workbook with few of the project's
    // students through.
    return ResultsReader(project, path, other_class_accepted).read();
}

double question_points(double rate, double points, int decimals) {
    // Limits the decimals to 0 to 9, which also keeps the exponent used below between 21 and 30.
    const int kept = std::clamp(decimals, 0, ROUNDED_SCALE);
    const Units product = to_units(rate, RATE_SCALE) * to_units(points, POINT_SCALE);
    // The product is exact at 30 decimals and is rounded once. A rate of 0.35 on 2.5 points is
    // 0.875, so with 2 decimals it gives 0.88, the half going away from zero.
    const Units rounded = divide_rounded(product, power_of_ten(SUM_SCALE - kept));
    return to_double(rounded, kept);
}

double exercise_points(const std::vector<std::optional<double>>& rates,
                       const std::vector<double>& points) {
    // Goes through the same quarter_points as the reading of a workbook, so both round alike. If
    // the two lists differ in length, the extra entries of the longer one are ignored; the count
    // of quarters is divided by 4 to give points.
    std::vector<Units> units;
    for (const double p : points)
        units.push_back(to_units(p, POINT_SCALE));
    return static_cast<double>(
               quarter_points(rates.data(), units.data(), std::min(rates.size(), units.size()))) /
           4;
}

std::optional<double> mark_of(double total, double maximum, double out_of, double step) {
    // Each argument has to be converted at the scale mark_units expects, with only the step at 9
    // decimals. A maximum or step of 0 or less gives no mark.
    const auto mark = mark_units(to_units(total, POINT_SCALE), to_units(maximum, POINT_SCALE),
                                 to_units(out_of, POINT_SCALE), to_units(step, ROUNDED_SCALE));
    if (!mark)
        return std::nullopt;
    return to_double(*mark, ROUNDED_SCALE);
}

}  // namespace notagrille
