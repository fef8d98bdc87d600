#include "core/results.h"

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

#include "core/error.h"
#include "core/excel_export.h"
#include "core/student_import.h"
#include "core/system_error.h"
#include "core/text.h"
#include "core/xlsx_reader.h"

namespace fs = std::filesystem;

namespace notagrille {

namespace {

// ---- exact decimals
// -------------------------------------------------------------------------------

// A decimal number as an integer count of 10^-scale units. Rates are held at 18 decimals and
// point values at 12, so their product (30 decimals) summed over a whole exercise stays far
// below the 1.7e38 of a 128-bit integer.
using Units = __int128;

constexpr int RATE_SCALE = 18;
constexpr int POINT_SCALE = 12;
constexpr int SUM_SCALE = RATE_SCALE + POINT_SCALE;
constexpr int ROUNDED_SCALE = 9;  // the workbook rounds every sum to 9 decimals first

constexpr std::array<Units, 39> POWERS_OF_TEN = [] {
    std::array<Units, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

Units power_of_ten(int exponent) {
    return POWERS_OF_TEN[static_cast<std::size_t>(exponent)];
}

// n / d rounded to the nearest integer, halves away from zero (d > 0).
Units divide_rounded(Units n, Units d) {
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
        const double millionths = std::nearbyint(value * 1e6);
        if (millionths / 1e6 == value)
            return static_cast<Units>(static_cast<long long>(millionths)) * power_of_ten(scale - 6);
    }
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string_view form(text, static_cast<std::size_t>(written.ptr - text));
    const std::size_t e = form.find('e');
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
    std::from_chars(form.data() + e + 1 + (form[e + 1] == '+'), form.data() + form.size(),
                    exponent);
    const int shift = exponent - (digit_count - 1) + scale;
    Units units = 0;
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
    Units sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (rates[i])
            sum += to_units(*rates[i], RATE_SCALE) * points[i];
    }
    const Units rounded = divide_rounded(sum, power_of_ten(SUM_SCALE - ROUNDED_SCALE));
    return divide_rounded(rounded, power_of_ten(ROUNDED_SCALE) / 4);  // in quarters
}

// total / maximum × out_of rounded to 9 decimals, then to the step; every argument in units of
// 10^-12 but the step, in units of 10^-9 like the result.
std::optional<Units> mark_units(Units total, Units maximum, Units out_of, Units step) {
    if (maximum <= 0 || step <= 0)
        return std::nullopt;
    const Units value =
        divide_rounded(total * out_of, maximum * power_of_ten(POINT_SCALE - ROUNDED_SCALE));
    return divide_rounded(value, step) * step;
}

// A number of quarter points in units of 10^-12.
Units quarters_to_points(Units quarters) {
    return quarters * (power_of_ten(POINT_SCALE) / 4);
}

// ---- texts ----------------------------------------------------------------------------------

std::string french_number(double value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    std::string out(text, written.ptr);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string in_quotes(std::string_view text) {
    return "« " + std::string(text) + " »";
}

std::string column_letters(std::uint32_t column) {
    std::string letters;
    for (std::uint32_t v = column + 1; v > 0; v = (v - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (v - 1) % 26));
    return letters;
}

std::string cell_name(std::uint32_t column, std::uint32_t row) {
    return column_letters(column) + std::to_string(row);
}

// The text our export stored, back as the teacher typed it: safe_excel_text puts an apostrophe
// before a leading "=", "+", "-" or "@".
std::string unprotected(std::string text) {
    if (text.size() >= 2 && text[0] == '\'' &&
        FORMULA_PREFIXES.find(text[1]) != std::string_view::npos)
        text.erase(0, 1);
    return text;
}

// ---- the file ---------------------------------------------------------------------------------

enum class BookFormat { xlsx, ods };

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

std::string too_large(const fs::path& path) {
    return "Le fichier dépasse la taille maximale de 20 Mo : " + path.string();
}

// The whole file, within the size limit of the class-list import.
std::string read_bounded(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw Error(not_found(path));
    return read_whole_file(path, {MAX_LIST_FILE_BYTES, &not_found, &too_large});
}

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

// The rows of the grid's sheet, top to bottom. This is the one place that knows the reader.
class SheetRows {
  public:
    SheetRows(std::string bytes, BookFormat format)
        : stream_(open_sheet(std::move(bytes),
                             format == BookFormat::ods ? WorkbookFormat::Ods : WorkbookFormat::Xlsx,
                             "Correction")) {}

    // The next row holding a value, or nullptr after the last one; valid until the next call.
    const SheetRow* next() { return stream_->next_row(); }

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

std::string text_at(const SheetRow* row, std::uint32_t column) {
    return row ? trim(SheetRows::value(*row, column).text) : std::string();
}

// ---- the grid's columns ------------------------------------------------------------------------

constexpr std::uint32_t FIRST_QUESTION_COLUMN = 2;
constexpr std::uint32_t FIRST_STUDENT_ROW = 5;
constexpr std::size_t MAX_LISTED = 10;

Error not_ours(const fs::path& path, const std::string& detail) {
    return Error("« " + path.filename().string() +
                 " » n'est pas un tableau de correction exporté par Notagrille : " + detail +
                 ". Ouvrez le classeur que Notagrille a exporté, une fois rempli.");
}

// One heading of row 3 from column C through the grand total, as the project expects it.
struct Expected {
    std::string label;  // the question's label, or "TOTAL"
    int exercise = -1;  // -1 for the grand total
    bool is_question = false;
};

std::vector<Expected> expected_headings(const Project& project) {
    std::vector<Expected> headings;
    for (std::size_t e = 0; e < project.exercises.size(); ++e) {
        for (const Question& question : project.exercises[e].questions)
            headings.push_back({question.label, static_cast<int>(e), true});
        headings.push_back({"TOTAL", static_cast<int>(e), false});
    }
    headings.push_back({"TOTAL", -1, false});
    return headings;
}

bool same_heading(const std::string& sheet, const Expected& expected) {
    if (!expected.is_question)
        return sheet == "TOTAL";
    return sheet == trim(safe_excel_text(expected.label)) || sheet == trim(expected.label);
}

std::string describe(const Expected& item, const Project& project) {
    if (item.exercise < 0)
        return "le total de la copie";
    const std::string& exercise = project.exercises[static_cast<std::size_t>(item.exercise)].name;
    if (!item.is_question)
        return "le total de " + in_quotes(exercise);
    return in_quotes(item.label) + " (" + exercise + ")";
}

// The differences between the headings found on row 3 and those the project gives, as the
// teacher would describe them: columns added, removed or renamed.
std::vector<std::string> heading_differences(const std::vector<std::string>& sheet,
                                             const std::vector<Expected>& expected,
                                             const Project& project) {
    const std::size_t n = sheet.size();
    const std::size_t m = expected.size();
    // Longest common subsequence, filled from the end.
    std::vector<std::uint16_t> common((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
        return common[i * (m + 1) + j];
    };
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
    const auto flush = [&] {
        const std::size_t renamed = std::min(added.size(), removed.size());
        for (std::size_t k = 0; k < renamed; ++k) {
            messages.push_back("colonne " + column_letters(FIRST_QUESTION_COLUMN + added[k]) +
                               " : " + in_quotes(sheet[added[k]]) + " au lieu de " +
                               describe(expected[removed[k]], project));
        }
        for (std::size_t k = renamed; k < added.size(); ++k) {
            messages.push_back("colonne " + column_letters(FIRST_QUESTION_COLUMN + added[k]) +
                               " : " + in_quotes(sheet[added[k]]) + " n'est pas dans le projet");
        }
        for (std::size_t k = renamed; k < removed.size(); ++k)
            messages.push_back(describe(expected[removed[k]], project) + " manque");
        added.clear();
        removed.clear();
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && same_heading(sheet[i], expected[j])) {
            flush();
            ++i;
            ++j;
        } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            added.push_back(i++);
        } else {
            removed.push_back(j++);
        }
    }
    flush();
    return messages;
}

// ---- reading ------------------------------------------------------------------------------------

struct StudentRow {
    StudentResult result;
    std::vector<Value> stored_totals;  // the exercise totals, then the grand total
    Value stored_mark;
};

class ResultsReader {
  public:
    ResultsReader(const Project& project, const fs::path& path)
        : project_(project), path_(path), options_(project.options) {}

    ClassResults read() {
        const BookFormat format = format_of(path_);
        std::string bytes = read_bounded(path_);
        if (is_compound_document(bytes) && format == BookFormat::xlsx) {
            throw Error("« " + path_.filename().string() +
                        " » est protégé par un mot de passe (ou enregistré au format Excel "
                        "97-2003) : enregistrez-en une copie au format .xlsx sans mot de passe, "
                        "puis ouvrez-la.");
        }
        SheetRows rows(std::move(bytes), format);
        read_headings(rows);
        read_students(rows);
        ClassResults results;
        results.title = project_.title;
        results.palette = project_.palette;
        results.options = options_;
        results.exercises = exercises_;
        results.max_total = to_double(maximum_, POINT_SCALE);
        compute(results);
        return results;
    }

  private:
    // Rows 2 to 4: the grid's headings, its question columns and the point values.
    void read_headings(SheetRows& rows) {
        const SheetRow* row = nullptr;
        while ((row = rows.next()) && row->number < 2) {
        }
        const auto heading_row = [&](std::uint32_t number) -> std::optional<SheetRow> {
            if (row && row->number == number) {
                SheetRow copy = *row;
                row = rows.next();
                return copy;
            }
            return std::nullopt;
        };
        const auto names = heading_row(2);
        const auto questions = heading_row(3);
        const auto rubric = heading_row(4);
        pending_ = row;
        const SheetRow* r2 = names ? &*names : nullptr;
        const SheetRow* r3 = questions ? &*questions : nullptr;
        const SheetRow* r4 = rubric ? &*rubric : nullptr;
        if (text_at(r2, 0) != "NOM" || case_fold(text_at(r2, 1)) != case_fold("Prénom"))
            throw not_ours(path_, "les cellules A2 et B2 ne contiennent pas « NOM » et « Prénom »");
        if (text_at(r3, 0) != "QUESTIONS")
            throw not_ours(path_, "la cellule A3 ne contient pas « QUESTIONS »");
        if (text_at(r4, 0) != "BARÈME")
            throw not_ours(path_, "la cellule A4 ne contient pas « BARÈME »");
        std::optional<std::uint32_t> copy_column;
        for (const SheetCell& cell : r2->cells) {
            if (cell.column >= FIRST_QUESTION_COLUMN && trim(cell.text) == "COPIE") {
                copy_column = cell.column;
                break;
            }
        }
        if (!copy_column)
            throw not_ours(path_, "la ligne 2 ne contient pas « COPIE » au-dessus du total");
        match_columns(*r3, *copy_column);
        grand_column_ = *copy_column;
        if (text_at(r2, grand_column_ + 1) == "NOTE")
            mark_column_ = grand_column_ + 1;
        read_points(*r4);
    }

    void match_columns(const SheetRow& questions, std::uint32_t copy_column) {
        const std::vector<Expected> expected = expected_headings(project_);
        std::vector<std::string> found;
        for (std::uint32_t c = FIRST_QUESTION_COLUMN; c <= copy_column; ++c)
            found.push_back(text_at(&questions, c));
        bool same = found.size() == expected.size();
        for (std::size_t i = 0; same && i < found.size(); ++i)
            same = same_heading(found[i], expected[i]);
        if (!same) {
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
                "les colonnes de la ligne 3.";
            throw Error(message);
        }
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

    // Row 4 is the truth: a point value changed in the sheet is used, and listed.
    void read_points(const SheetRow& rubric) {
        for (std::size_t e = 0; e < exercises_.size(); ++e) {
            ResultExercise& exercise = exercises_[e];
            Units sum = 0;
            for (std::size_t q = 0; q < exercise.questions.size(); ++q) {
                ResultQuestion& question = exercise.questions[q];
                const Value value = SheetRows::value(rubric, question.column);
                const std::string cell = cell_name(question.column, 4);
                if (value.kind != Value::Kind::number || value.number < 0 ||
                    value.number > MAX_POINTS_PER_QUESTION) {
                    throw Error("La cellule " + cell + " de « " + path_.filename().string() +
                                " » doit contenir le barème de " + in_quotes(question.label) +
                                ", un nombre de 0 à 1 000 : corrigez-la, puis ouvrez de nouveau "
                                "le classeur.");
                }
                const double project_points = project_.exercises[e].questions[q].points;
                if (to_units(value.number, POINT_SCALE) != to_units(project_points, POINT_SCALE)) {
                    notes_.push_back(
                        {cell, "Barème de " + in_quotes(question.label) + " (" + exercise.name +
                                   ") : " + french_number(value.number) + " dans le classeur, " +
                                   french_number(project_points) +
                                   " dans le projet ; le classeur est suivi."});
                }
                question.points = value.number;
                const Units units = to_units(value.number, POINT_SCALE);
                points_.push_back(units);
                sum += units;
            }
            exercise.points = to_double(sum, POINT_SCALE);
            check_stored(SheetRows::value(rubric, exercise.total_column), exercise.total_column, 4,
                         exercise.points,
                         [&] { return "le barème de " + in_quotes(exercise.name); });
            maximum_ += sum;
        }
        check_stored(SheetRows::value(rubric, grand_column_), grand_column_, 4,
                     to_double(maximum_, POINT_SCALE),
                     [] { return std::string("le barème total"); });
    }

    void read_students(SheetRows& rows) {
        std::uint32_t previous = FIRST_STUDENT_ROW - 1;
        for (const SheetRow* row = pending_; row; row = rows.next()) {
            if (row->number <= previous)
                continue;
            previous = row->number;
            if (text_at(row, 0) == "MOYENNES")
                return;
            read_student(*row);
        }
        throw not_ours(path_, "la ligne « MOYENNES » qui suit les élèves est introuvable");
    }

    void read_student(const SheetRow& row) {
        StudentRow student;
        StudentResult& result = student.result;
        result.row = row.number;
        result.rates.reserve(points_.size());
        result.last_name = unprotected(text_at(&row, 0));
        result.first_name = unprotected(text_at(&row, 1));
        std::optional<std::string> absence_cell;
        bool has_rate = false;
        for (const ResultExercise& exercise : exercises_) {
            for (const ResultQuestion& question : exercise.questions) {
                const Value value = SheetRows::value(row, question.column);
                const auto cell = [&] { return cell_name(question.column, row.number); };
                std::optional<double> rate;
                if (value.kind == Value::Kind::number) {
                    if (value.number < 0 || value.number > 1)
                        throw bad_rate(cell(), french_number(value.number));
                    rate = value.number;
                    has_rate = true;
                } else if (value.kind == Value::Kind::text && !trim(value.text).empty()) {
                    if (!is_absence_text(value.text))
                        throw bad_rate(cell(), in_quotes(value.text));
                    if (!absence_cell)
                        absence_cell = cell();
                }
                result.rates.push_back(rate);
            }
            student.stored_totals.push_back(SheetRows::value(row, exercise.total_column));
        }
        student.stored_totals.push_back(SheetRows::value(row, grand_column_));
        if (mark_column_)
            student.stored_mark = SheetRows::value(row, *mark_column_);
        if (absence_cell && has_rate) {
            throw Error("La cellule " + *absence_cell + " de « " + path_.filename().string() +
                        " » marque une absence sur la ligne " + std::to_string(row.number) +
                        ", qui a aussi des taux : effacez l'absence ou les taux de cet élève, "
                        "puis ouvrez de nouveau le classeur.");
        }
        if (result.last_name.empty() && result.first_name.empty()) {
            if (!has_rate && !absence_cell)
                return;  // an empty row left in the grid
            throw Error("La ligne " + std::to_string(row.number) + " de « " +
                        path_.filename().string() +
                        " » a des taux mais pas de nom d'élève : écrivez le nom en colonnes A et "
                        "B, puis ouvrez de nouveau le classeur.");
        }
        result.status = absence_cell ? StudentStatus::absent
                        : has_rate   ? StudentStatus::marked
                                     : StudentStatus::unmarked;
        if (rows_.size() >= static_cast<std::size_t>(MAX_STUDENTS)) {
            throw Error("« " + path_.filename().string() + " » compte plus de " +
                        std::to_string(MAX_STUDENTS) +
                        " élèves, la limite d'un projet : partagez la classe en plusieurs "
                        "classeurs.");
        }
        rows_.push_back(std::move(student));
    }

    Error bad_rate(const std::string& cell, const std::string& shown) const {
        return Error("La cellule " + cell + " de « " + path_.filename().string() + " » contient " +
                     shown +
                     " : un taux de réussite va de 0 à 1 (0 % à 100 %) ; écrivez « ABS » pour un "
                     "élève absent, ou laissez la cellule vide. Corrigez-la, puis ouvrez de "
                     "nouveau le classeur.");
    }

    // ---- computing ------------------------------------------------------------------------

    void compute(ClassResults& results) {
        const Units out_of =
            options_.mark_out_of ? to_units(*options_.mark_out_of, POINT_SCALE) : 0;
        const Units step = to_units(options_.mark_step, ROUNDED_SCALE);
        for (StudentRow& row : rows_) {
            StudentResult& student = row.result;
            std::size_t first = 0;
            std::optional<Units> total;
            std::vector<std::optional<Units>> formula_points;  // what each total cell computes
            for (const ResultExercise& exercise : exercises_) {
                const std::size_t count = exercise.questions.size();
                const std::optional<double>* rates = student.rates.data() + first;
                const bool any = std::any_of(rates, rates + count,
                                             [](const auto& rate) { return rate.has_value(); });
                std::optional<Units> quarters;
                if (any || !options_.skip_unmarked)
                    quarters = quarter_points(rates, points_.data() + first, count);
                first += count;
                formula_points.push_back(quarters);
                if (student.status == StudentStatus::marked && quarters) {
                    student.exercise_points.push_back(static_cast<double>(*quarters) / 4);
                    total = total.value_or(0) + *quarters;
                } else {
                    student.exercise_points.push_back(std::nullopt);
                }
            }
            if (student.status == StudentStatus::marked) {
                student.total = static_cast<double>(total.value_or(0)) / 4;
                if (options_.mark_out_of) {
                    if (const auto mark = mark_units(quarters_to_points(total.value_or(0)),
                                                     maximum_, out_of, step))
                        student.mark = to_double(*mark, ROUNDED_SCALE);
                }
            }
            if (student.status != StudentStatus::absent)
                compare_stored(row, formula_points);
        }
        order_students(results);
        results.notes = std::move(notes_);
    }

    // The results the sheet stored against what its formulas compute from the rates.
    void compare_stored(const StudentRow& row, const std::vector<std::optional<Units>>& points) {
        const StudentResult& student = row.result;
        const auto who = [&] { return student.last_name + " " + student.first_name; };
        std::optional<Units> total;
        for (std::size_t e = 0; e < exercises_.size(); ++e) {
            std::optional<double> expected;
            if (points[e]) {
                expected = static_cast<double>(*points[e]) / 4;
                total = total.value_or(0) + *points[e];
            }
            check_stored(
                row.stored_totals[e], exercises_[e].total_column, student.row, expected,
                [&] { return "les points de " + who() + " à " + in_quotes(exercises_[e].name); });
        }
        const bool counted = student.status == StudentStatus::marked || !options_.skip_unmarked;
        std::optional<double> expected_total;
        if (counted)
            expected_total = static_cast<double>(total.value_or(0)) / 4;
        check_stored(row.stored_totals.back(), grand_column_, student.row, expected_total,
                     [&] { return "le total de " + who(); });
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
        if (stored.kind == Value::Kind::empty)
            return;
        if (stored.kind == Value::Kind::number && expected &&
            std::fabs(stored.number - *expected) <= 1e-9 * std::max(1.0, std::fabs(*expected)))
            return;
        if (stored.kind == Value::Kind::text && !expected && trim(stored.text).empty())
            return;
        const std::string shown = stored.kind == Value::Kind::number ? french_number(stored.number)
                                                                     : in_quotes(stored.text);
        const std::string computed = expected ? french_number(*expected) : "une cellule vide";
        const std::string why = stored.formula
                                    ? "sa formule a-t-elle été modifiée, ou une colonne déplacée ?"
                                    : "un nombre a été saisi à la place de sa formule.";
        notes_.push_back({cell_name(column, row),
                          "La cellule " + cell_name(column, row) + " (" + what() + ") indique " +
                              shown + ", le calcul à partir des taux donne " + computed + " : " +
                              why + " Le calcul est retenu."});
    }

    // The class list's order first; rows it does not hold follow in the sheet's order.
    void order_students(ClassResults& results) {
        const std::vector<Student> listed = project_.effective_students();
        std::map<std::pair<std::string, std::string>, std::size_t> position;
        for (std::size_t i = 0; i < listed.size(); ++i)
            position.emplace(listed[i].normalized_key(), i);
        std::vector<std::pair<std::size_t, std::size_t>> order;  // (list position, sheet index)
        std::vector<bool> found(listed.size(), false);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const StudentResult& s = rows_[i].result;
            const auto it = position.find(Student(s.last_name, s.first_name).normalized_key());
            std::size_t rank = listed.size() + i;
            if (it != position.end() && !found[it->second]) {
                rank = it->second;
                found[it->second] = true;
            } else if (project_.student_mode == MODE_NAMED) {
                notes_.push_back(
                    {"A" + std::to_string(s.row),
                     in_quotes(s.last_name + " " + s.first_name) + " (ligne " +
                         std::to_string(s.row) +
                         ") n'est pas dans la liste d'élèves du projet ; cette ligne vient en fin "
                         "de liste."});
            }
            order.push_back({rank, i});
        }
        if (project_.student_mode == MODE_NAMED) {
            for (std::size_t i = 0; i < listed.size(); ++i) {
                if (!found[i])
                    notes_.push_back(
                        {"", in_quotes(listed[i].last_name() + " " + listed[i].first_name()) +
                                 " est dans la liste du projet mais pas dans le "
                                 "classeur."});
            }
        }
        std::sort(order.begin(), order.end());
        for (const auto& [rank, index] : order)
            results.students.push_back(std::move(rows_[index].result));
    }

    const Project& project_;
    fs::path path_;
    ProjectOptions options_;
    std::vector<ResultExercise> exercises_;
    std::vector<Units> points_;  // every question's point value, in grid order
    Units maximum_ = 0;
    std::uint32_t grand_column_ = 0;
    std::optional<std::uint32_t> mark_column_;
    const SheetRow* pending_ = nullptr;
    std::vector<StudentRow> rows_;
    std::vector<ResultNote> notes_;
};

}  // namespace

int ClassResults::question_count() const {
    int count = 0;
    for (const ResultExercise& exercise : exercises)
        count += static_cast<int>(exercise.questions.size());
    return count;
}

bool is_absence_text(std::string_view text) {
    const std::string folded = case_fold(trim(text));
    return folded == "abs" || folded == "absent" || folded == "absente";
}

ClassResults read_results(const Project& project, const fs::path& path) {
    return ResultsReader(project, path).read();
}

double exercise_points(const std::vector<std::optional<double>>& rates,
                       const std::vector<double>& points) {
    std::vector<Units> units;
    for (const double p : points)
        units.push_back(to_units(p, POINT_SCALE));
    return static_cast<double>(
               quarter_points(rates.data(), units.data(), std::min(rates.size(), units.size()))) /
           4;
}

std::optional<double> mark_of(double total, double maximum, double out_of, double step) {
    const auto mark = mark_units(to_units(total, POINT_SCALE), to_units(maximum, POINT_SCALE),
                                 to_units(out_of, POINT_SCALE), to_units(step, ROUNDED_SCALE));
    if (!mark)
        return std::nullopt;
    return to_double(*mark, ROUNDED_SCALE);
}

}  // namespace notagrille
