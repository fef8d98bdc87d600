#include "core/grid/excel_export.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/grid/competence_sheet.h"
#include "core/grid/grid_layout.h"
#include "core/grid/statistics_sheet.h"
#include "core/model/palettes.h"
#include "core/platform/file_replace.h"
#include "core/platform/system_error.h"
#include "core/spreadsheet/cell_names.h"
#include "core/spreadsheet/cell_text.h"
#include "core/spreadsheet/xlsx_writing.h"

namespace notagrille {

namespace {

using xlsx::check;
using xlsx::color;
using xlsx::failure_message;

// The grid's rows and columns in libxlsxwriter's types.
constexpr lxw_row_t title_row = GridLayout::title_row;
constexpr lxw_row_t exercise_row = GridLayout::exercise_row;
constexpr lxw_row_t question_row = GridLayout::question_row;
constexpr lxw_row_t rubric_row = GridLayout::rubric_row;
constexpr lxw_row_t first_student_row = GridLayout::first_student_row;
constexpr lxw_col_t last_name_col = GridLayout::last_name_column;
constexpr lxw_col_t first_name_col = GridLayout::first_name_column;
constexpr lxw_col_t first_question_col = GridLayout::first_question_column;

constexpr double standard_row_height = 21.0;
constexpr std::uint8_t paper_a4 = 9;  // the xlsx format's number for A4

// The largest class whose grid still prints legibly squeezed onto one A4 page.
constexpr std::size_t max_students_on_one_page = 40;

// As check(), for the writing of one of the teacher's texts: a text too long for a cell is
// named by `subject` ("Le titre du devoir", "Exercice 2 : le nom").
void check_text(lxw_error error, const std::string& subject) {
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED && !subject.empty()) {
        throw Error(subject + " dépasse " + xlsx::CELL_TEXT_LIMIT +
                    " caractères, la limite d'une cellule de classeur : raccourcissez-le.");
    }
    check(error);
}

// The sheet's own row number of a row, as text.
std::string row_number(lxw_row_t row) {
    return std::to_string(sheet_row_number(static_cast<int>(row)));
}

std::size_t code_point_length(const std::string& text) {
    return to_u32(text).size();
}

// The sum as LibreOffice and Gnumeric compute SUM: the rounding error of each addition is
// carried along, so that 0.1 + 0.2 + 0.3 gives 0.6 where adding in turn gives 0.6000000000000001.
double compensated_sum(const std::vector<double>& values) {
    double sum = 0;
    double error = 0;
    for (const double value : values) {
        const double next = sum + value;
        error += std::abs(sum) >= std::abs(value) ? (sum - next) + value : (value - next) + sum;
        sum = next;
    }
    return sum + error;
}

int fitted_width(std::size_t length, int lowest, int highest) {
    return std::max(lowest, static_cast<int>(std::min<std::size_t>(highest, length + 2)));
}

// The workbook handle: freed unwritten if anything fails before close().
class Workbook {
  public:
    explicit Workbook(const std::filesystem::path& file) : handle_(workbook_new(file.c_str())) {
        if (!handle_)
            throw Error(failure_message(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }

    lxw_workbook* get() const { return handle_.get(); }

    // Writes the file; the handle is released whatever the outcome. A failure to write the
    // file or the library's own temporary files is reported as that system failure.
    void close(const std::filesystem::path& destination) {
        errno = 0;
        const lxw_error error = workbook_close(handle_.release());
        const int system_errno = errno;
        const bool system_failure = error == LXW_ERROR_CREATING_XLSX_FILE ||
                                    error == LXW_ERROR_CREATING_TMPFILE ||
                                    error == LXW_ERROR_ZIP_FILE_OPERATION;
        if (system_failure && system_errno != 0)
            throw_system_error(system_errno, destination, FileAction::write);
        check(error);
    }

  private:
    struct Free {
        void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
    };
    std::unique_ptr<lxw_workbook, Free> handle_;
};

// The message for a workbook found cut short: that of the write failure that cut it, when errno
// still tells it, else the program's own.
std::string incomplete_workbook_message(int write_errno, const std::filesystem::path& destination) {
    if (write_errno == ENOSPC || write_errno == EFBIG || write_errno == EDQUOT ||
        write_errno == EIO)
        return system_error_message(write_errno, destination, FileAction::write);
    return "Le classeur n'a pas pu être écrit en entier.";
}

// The name of the first element of an XML text, after its declaration and any comment:
// "worksheet" for "<?xml …?><worksheet xmlns=…>"; empty when there is none.
std::string_view root_element_name(std::string_view head) {
    std::size_t at = 0;
    while ((at = head.find('<', at)) != std::string_view::npos) {
        ++at;
        if (at < head.size() && head[at] != '?' && head[at] != '!')
            break;
    }
    if (at == std::string_view::npos || at >= head.size())
        return {};
    const std::size_t end = head.find_first_of(" \t\r\n/>", at);
    return end == std::string_view::npos ? std::string_view{} : head.substr(at, end - at);
}

// Whether an XML part ends whole: its last characters close the element it opened first.
bool xml_part_is_whole(std::string_view head, std::string_view tail) {
    const std::string_view root = root_element_name(head);
    if (root.empty())
        return false;
    const std::size_t last = tail.find_last_not_of(" \t\r\n");
    if (last == std::string_view::npos)
        return false;
    tail = tail.substr(0, last + 1);
    const std::string closing = "</" + std::string(root) + ">";
    return tail.ends_with(closing);
}

// libxlsxwriter assembles each part of the workbook in a temporary file of its own and does not
// check those writes: on a full disk it closes "successfully" a workbook whose parts are cut
// short. So the written file is read back before it may replace the destination: every part
// must inflate whole with a matching checksum, and every XML part must end with the closing tag
// of its root element (a write cut short loses the end of the part). The parts are streamed
// through a small buffer: the check holds at most a few kilobytes, whatever the grid's size.
void check_whole_workbook(const std::filesystem::path& file, int write_errno,
                          const std::filesystem::path& destination) {
    const std::string message = incomplete_workbook_message(write_errno, destination);
    int open_error = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(
        zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &open_error), &zip_discard);
    if (!archive)
        throw Error(message);
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries <= 0)
        throw Error(message);
    constexpr std::size_t kept = 512;
    std::string head;
    std::string tail;
    char buffer[65536];
    for (zip_int64_t i = 0; i < entries; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> part(
            zip_fopen_index(archive.get(), index, 0), &zip_fclose);
        if (!part)
            throw Error(message);
        head.clear();
        tail.clear();
        zip_int64_t got;
        while ((got = zip_fread(part.get(), buffer, sizeof buffer)) > 0) {
            const std::string_view chunk(buffer, static_cast<std::size_t>(got));
            if (head.size() < kept)
                head.append(chunk.substr(0, kept - head.size()));
            tail.append(chunk.substr(chunk.size() > kept ? chunk.size() - kept : 0));
            if (tail.size() > kept)
                tail.erase(0, tail.size() - kept);
        }
        if (got < 0)
            throw Error(message);
        const char* raw_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (!raw_name)
            throw Error(message);
        const std::string_view name = raw_name;
        const bool is_xml = name.ends_with(".xml") || name.ends_with(".rels");
        if (is_xml && !xml_part_is_whole(head, tail))
            throw Error(message);
    }
}

// Every format of the grid, created once per workbook: each distinct style is one lxw_format.
struct Styles {
    lxw_format* title;
    lxw_format* header;
    lxw_format* rubric_label;
    lxw_format* rubric_points;
    lxw_format* exercise_total_heading;
    lxw_format* exercise_total_points;
    lxw_format* grand_total_heading;
    lxw_format* grand_total_points;
    lxw_format* name[2];  // [0] white rows (5, 7, …), [1] striped rows (6, 8, …)
    lxw_format* rate[2];
    lxw_format* average_label;
    lxw_format* average_label_second;
    lxw_format* average_rate;
    lxw_format* band_low;
    lxw_format* band_middle;
    lxw_format* band_high;
    lxw_format* unchanged;  // no property at all: the blank rule's format
};

enum class Align { none, centred, left };

struct Look {
    const std::string* fill = nullptr;
    const std::string* font_color = nullptr;
    bool bold = false;
    Align align = Align::none;
    bool grid = true;
    const char* number_format = nullptr;
};

lxw_format* make_format(lxw_workbook* workbook, const ExportPalette& palette, const Look& look) {
    lxw_format* format = workbook_add_format(workbook);
    if (look.fill) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, color(*look.fill));
    }
    if (look.font_color)
        format_set_font_color(format, color(*look.font_color));
    if (look.bold)
        format_set_bold(format);
    if (look.align == Align::centred) {
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(format);
    } else if (look.align == Align::left) {
        format_set_align(format, LXW_ALIGN_LEFT);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (look.grid) {
        format_set_border(format, LXW_BORDER_THIN);
        format_set_border_color(format, color(palette.border));
    }
    if (look.number_format)
        format_set_num_format(format, look.number_format);
    return format;
}

Styles make_styles(lxw_workbook* workbook, const ExportPalette& p) {
    constexpr const char* points = "0.00";
    constexpr const char* rate = "0%";
    auto look = [&](const Look& l) { return make_format(workbook, p, l); };
    Styles s{};
    s.title = workbook_add_format(workbook);
    format_set_pattern(s.title, LXW_PATTERN_SOLID);
    format_set_bg_color(s.title, color(p.white));
    format_set_font_name(s.title, "Aptos Display");
    format_set_font_size(s.title, 18);
    format_set_bold(s.title);
    format_set_font_color(s.title, color(p.black));
    format_set_align(s.title, LXW_ALIGN_CENTER);
    format_set_align(s.title, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(s.title);

    s.header = look({&p.header, &p.white, true, Align::centred});
    s.rubric_label = look({&p.rubric, &p.white, true, Align::centred});
    s.rubric_points = look({&p.rubric, &p.white, true, Align::centred, true, points});
    s.exercise_total_heading = look({&p.exercise_total, &p.black, true, Align::centred});
    s.exercise_total_points =
        look({&p.exercise_total, &p.black, true, Align::centred, true, points});
    s.grand_total_heading = look({&p.grand_total, &p.white, true, Align::centred});
    s.grand_total_points = look({&p.grand_total, &p.white, true, Align::centred, true, points});
    s.name[0] = look({&p.white, nullptr, false, Align::left});
    s.name[1] = look({&p.stripe, nullptr, false, Align::left});
    s.rate[0] = look({&p.white, nullptr, false, Align::centred, true, rate});
    s.rate[1] = look({&p.stripe, nullptr, false, Align::centred, true, rate});
    s.average_label = look({&p.stripe, &p.black, true, Align::centred});
    s.average_label_second = look({&p.stripe});
    s.average_rate = look({&p.stripe, &p.black, true, Align::centred, true, rate});
    s.band_low = xlsx::band_format(workbook, xlsx::BAND_LOW);
    s.band_middle = xlsx::band_format(workbook, xlsx::BAND_MIDDLE);
    s.band_high = xlsx::band_format(workbook, xlsx::BAND_HIGH);
    s.unchanged = workbook_add_format(workbook);
    return s;
}

// "={a}{row}+{b}{row}+…" over the exercises' total columns.
std::string grand_total_formula(const std::vector<ExerciseColumns>& exercises, lxw_row_t row) {
    std::string formula = "=";
    for (std::size_t i = 0; i < exercises.size(); ++i) {
        if (i > 0)
            formula += '+';
        formula += cell_name(exercises[i].total, row);
    }
    return formula;
}

// "=SUM({first}4:{last}4)": the exercise's maximum.
std::string point_sum_formula(const ExerciseColumns& e) {
    return "=SUM(" + cell_name(e.first, rubric_row) + ":" + cell_name(e.last, rubric_row) + ")";
}

// "C5:F5": one exercise's rate cells on one row ("F5" for a single question).
std::string rate_block(const ExerciseColumns& e, lxw_row_t row) {
    std::string block = cell_name(e.first, row);
    if (e.last != e.first)
        block += ":" + cell_name(e.last, row);
    return block;
}

// "C5:F5,H5:K5,…": the rate cells of one row, exercise by exercise. Never the total columns:
// they hold numbers, and a student without any rate would count as marked.
std::string rate_blocks(const std::vector<ExerciseColumns>& exercises, lxw_row_t row) {
    std::string blocks;
    for (const ExerciseColumns& e : exercises) {
        if (!blocks.empty())
            blocks += ',';
        blocks += rate_block(e, row);
    }
    return blocks;
}

// Whether the rate cells of one row (`blocks`, from rate_blocks) hold a text: the input rule
// lets no text in but « ABS », which marks an absent student.
std::string absence_test(const std::string& blocks) {
    return "COUNTA(" + blocks + ")>COUNT(" + blocks + ")";
}

// Whether the first exercise's total shows the row absent (exactly « ABS », where a rate cell
// may hold " abs ").
std::string first_total_shows_absence(const std::vector<ExerciseColumns>& exercises,
                                      lxw_row_t row) {
    return cell_name(exercises.front().total, row) + "=\"ABS\"";
}

// The text an absent student's totals and mark show.
constexpr const char* absent_text = "\"ABS\"";

// How a total learns that its row is absent. The first exercise's total looks at every rate
// cell of the row (`blocks`); the other totals, and the copy's, ask it. A range over the whole
// row would hold the other totals, which would then depend on each other; every total naming
// every rate block would make the largest workbook 40 % longer and twice as slow to write.
std::string absence_of_row(const std::vector<ExerciseColumns>& exercises, std::size_t exercise,
                           lxw_row_t row, const std::string& blocks) {
    if (exercise == 0)
        return absence_test(blocks);
    return first_total_shows_absence(exercises, row);
}

// A rate cell's text as the input rule reads it (any case, spaces around): "UPPER(TRIM(C5))".
// For one cell only: Gnumeric computes a text function over a range on one of its cells.
std::string typed_word(const std::string& cells) {
    return "UPPER(TRIM(" + cells + "))";
}

// With « NP » allowed, a text in a rate cell is no longer always « ABS »: each block counts its
// « ABS » cells. The criterion's wildcards let the spaces the input rule accepts around the word
// through; a text function over a range would not do, Gnumeric computing it on one cell only.
std::string absence_test_among_not_set(const std::vector<ExerciseColumns>& exercises,
                                       lxw_row_t row) {
    std::string count;
    for (const ExerciseColumns& e : exercises) {
        if (!count.empty())
            count += '+';
        count += "COUNTIF(" + rate_block(e, row) + ",\"*ABS*\")";
    }
    return count + ">0";
}

// The points of one exercise: rate × point value summed over its questions, rounded to the
// nearest quarter point. The sum is first rounded to 9 decimals, so that a sum meant to be
// exactly halfway between two quarters (0.625) but computed in binary just below it
// (0.6249999999999999) still rounds away from zero. A single question is written as a
// product: Gnumeric gives #VALUE! for SUMPRODUCT over one blank cell.
// « ABS » anywhere in the row's rate cells gives « ABS » (see absence_of_row): an absent
// student has no points in any exercise, whatever was typed beside it.
// With unmarked students left out, an exercise without any rate typed gives the empty text,
// which AVERAGE and SUM pass over.
// With « NP » allowed, the cells of the row that are not numbers are « NP » once the row is
// known present: an exercise whose every question is « NP » is empty, and SUM() reads a single
// « NP » (or blank) as 0 where a product would give #VALUE! (and Gnumeric's N() of a blank,
// #NUM!).
std::string exercise_total_formula(const std::vector<ExerciseColumns>& exercises,
                                   std::size_t exercise, lxw_row_t row, const std::string& blocks,
                                   const ProjectOptions& options) {
    const ExerciseColumns& e = exercises[exercise];
    const std::string first = column_letters(e.first);
    const std::string last = column_letters(e.last);
    const std::string r = row_number(row);
    const std::string rubric = row_number(rubric_row);
    const bool not_set = options.not_set_questions;
    std::string points;
    if (e.first == e.last) {
        const std::string cell = first + r;
        points = (not_set ? "SUM(" + cell + ")" : cell) + "*$" + first + "$" + rubric;
    } else {
        points = "SUMPRODUCT(" + first + r + ":" + last + r + ",$" + first + "$" + rubric + ":$" +
                 last + "$" + rubric + ")";
    }
    std::string total = "ROUND(ROUND(" + points + ",9)*4,0)/4";
    const std::string block = rate_block(e, row);
    if (options.skip_unmarked) {
        total = "IF(COUNT(" + block + ")=0,\"\"," + total + ")";
    } else if (not_set) {
        total = "IF(COUNTA(" + block + ")-COUNT(" + block +
                ")=" + std::to_string(e.last - e.first + 1) + ",\"\"," + total + ")";
    }
    const std::string absence = not_set && exercise == 0
                                    ? absence_test_among_not_set(exercises, row)
                                    : absence_of_row(exercises, exercise, row, blocks);
    return "=IF(" + absence + "," + absent_text + "," + total + ")";
}

// A student's total: the exercise totals added, or « ABS » when the first exercise's total shows
// the student absent (see absence_of_row). With unmarked students left out, an exercise without any
// rate has the empty text for total, which COUNT and SUM pass over: a COUNT over the whole row from
// the first rate to the last exercise total then counts only what the teacher typed, as the rate
// blocks would, in a formula a fraction of the length (40 exercises would take 40 ranges).
// With « NP » allowed an exercise total may be empty, which SUM passes over and "+" does not.
// The bonus is added to the exercises' points and the sum kept between 0 and the student's
// maximum (`maximum`: the grid's, or the student's own with « NP »).
std::string student_total_formula(const std::vector<ExerciseColumns>& exercises, lxw_row_t row,
                                  const ProjectOptions& options,
                                  const std::optional<std::string>& bonus,
                                  const std::string& maximum) {
    std::string totals;
    for (const ExerciseColumns& e : exercises) {
        if (!totals.empty())
            totals += ',';
        totals += cell_name(e.total, row);
    }
    std::string points = options.not_set_questions || options.skip_unmarked
                             ? "SUM(" + totals + ")"
                             : grand_total_formula(exercises, row).substr(1);
    if (bonus)
        points = "MIN(MAX(" + points + "+" + *bonus + ",0)," + maximum + ")";
    if (options.skip_unmarked) {
        points = "IF(COUNT(" + cell_name(exercises.front().first, row) + ":" +
                 cell_name(exercises.back().total, row) + ")=0,\"\"," + points + ")";
    }
    return "=IF(" + first_total_shows_absence(exercises, row) + "," + absent_text + "," + points +
           ")";
}

// The student's own maximum: the grid's less the points of the questions « NP » on his row. The
// row's range from the first rate to the last also holds exercise totals, which never show
// « NP », so one SUMIF covers it (its wildcards take the spaces around the word, as the input
// rule does). Rounded to 9 decimals, as the totals are, so that 20 - 0.1 reads 19.9.
std::string student_maximum_formula(int first_col, int last_col, lxw_row_t row, int grand_col) {
    const std::string rubric = row_number(rubric_row);
    const std::string not_set_points = "SUMIF(" + cell_name(first_col, row) + ":" +
                                       cell_name(last_col, row) + ",\"*NP*\"," +
                                       column_letters(first_col) + "$" + rubric + ":" +
                                       column_letters(last_col) + "$" + rubric + ")";
    return "=ROUND(" + absolute_cell_name(grand_col, rubric_row) + "-" + not_set_points + ",9)";
}

// A number written into a formula: the shortest text that reads back as the same value.
std::string formula_number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The mark out of N of a student: the total over the grid's maximum, times N, divided by the
// step, rounded to 9 decimals and then to the nearest whole number of steps (halves away from
// zero). The division comes before the 9-decimal rounding: dividing a rounded 4.85 by 0.1 would
// bring the binary error back (48.4999…) and lose a step. The copy's total when it is a text
// (« ABS », or the empty text of an unmarked student left out); the empty text for a student
// without any rate.
// With « NP » the maximum is the student's own (`maximum`, his « SUR » cell); a student with no
// question set has no mark.
std::string mark_formula(const std::string& blocks, int grand_col, lxw_row_t row,
                         const ProjectOptions& options, const std::string& maximum) {
    const std::string step = formula_number(options.mark_step);
    const std::string total = cell_name(grand_col, row);
    std::string mark = "ROUND(ROUND(" + total + "/" + maximum + "*" +
                       formula_number(*options.mark_out_of) + "/" + step + ",9),0)*" + step;
    if (options.not_set_questions)
        mark = "IF(" + maximum + "=0,\"\"," + mark + ")";
    if (!options.skip_unmarked)
        mark = "IF(COUNT(" + blocks + ")=0,\"\"," + mark + ")";
    return "=IF(ISTEXT(" + total + ")," + total + "," + mark + ")";
}

// "0.00", "0.0" or "0": a mark shows as many decimals as its step has.
std::string mark_number_format(double step) {
    const int decimals = mark_step_decimals(step);
    return decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
}

// The class average of one rate column, over the student rows however many the teacher inserts
// (see student_rows_range), leaving out the rows the copy's total (`grand_col`) shows absent: a
// rate typed beside « ABS » does not bring the student back. Like the plain average, it gives
// #DIV/0! while no rate is typed.
std::string average_formula(lxw_col_t col, lxw_col_t grand_col, lxw_row_t average_row) {
    const int end = static_cast<int>(average_row);
    return "=AVERAGEIFS(" + student_rows_range(col, end) + "," +
           student_rows_range(grand_col, end) + ",\"<>ABS\")";
}

// The class average of a total or the mark: empty until a student is counted. The column shows
// « ABS » itself for an absent student, which AVERAGE passes over.
std::string counted_average_formula(lxw_col_t col, lxw_row_t average_row) {
    const std::string rows = student_rows_range(col, static_cast<int>(average_row));
    return "=IF(COUNT(" + rows + ")=0,\"\",AVERAGE(" + rows + "))";
}

// A look given to the students' cells of columns first_col…last_col where `formula` (written
// for the first of them) holds; the rules after it are not tried there.
void add_stopping_rule(lxw_worksheet* sheet, std::string formula, lxw_col_t first_col,
                       lxw_row_t last_row, lxw_col_t last_col, lxw_format* look) {
    lxw_conditional_format rule{};
    rule.type = LXW_CONDITIONAL_TYPE_FORMULA;
    rule.value_string = formula.data();
    rule.stop_if_true = LXW_TRUE;
    rule.format = look;
    check(worksheet_conditional_format_range(sheet, first_student_row, first_col, last_row,
                                             last_col, &rule));
}

// The rule that leaves blank rate cells unformatted: without it, programs that read a blank as
// 0 paint every empty cell of a fresh grid with the low band. It also matches a text (« ABS »,
// which Gnumeric would paint with the high band, a text comparing above any number) and an error,
// such as the #DIV/0! of an average with nothing to average. libxlsxwriter's own blanks rule would
// name the wrong cell in its formula, and Gnumeric ignores a rule without a format: hence a formula
// rule on the range's top-left cell (relative, so each cell tests itself), with an empty
// format. The error is tested by IF, which leaves its other branch uncomputed: OR would
// compute LEN of the error and give the error itself, which matches nothing.
void add_blank_rule(lxw_worksheet* sheet, lxw_col_t first_col, lxw_row_t last_row,
                    lxw_col_t last_col, lxw_format* unchanged) {
    const std::string cell = cell_name(first_col, first_student_row);
    add_stopping_rule(
        sheet, "=IF(ISERROR(" + cell + "),TRUE,OR(ISTEXT(" + cell + "),LEN(TRIM(" + cell + "))=0))",
        first_col, last_row, last_col, unchanged);
}

// The three colour bands of the rates, low, middle then high, on one range such as "C5:F40".
void _add_conditional_formatting(lxw_worksheet* sheet, const std::string& range,
                                 const Styles& styles) {
    lxw_conditional_format low{};
    low.type = LXW_CONDITIONAL_TYPE_CELL;
    low.criteria = LXW_CONDITIONAL_CRITERIA_LESS_THAN;
    low.value_string = const_cast<char*>("0.4");
    low.format = styles.band_low;

    lxw_conditional_format middle{};
    middle.type = LXW_CONDITIONAL_TYPE_CELL;
    middle.criteria = LXW_CONDITIONAL_CRITERIA_BETWEEN;
    middle.min_value_string = const_cast<char*>("0.4");
    middle.max_value_string = const_cast<char*>("0.75");
    middle.format = styles.band_middle;

    lxw_conditional_format high{};
    high.type = LXW_CONDITIONAL_TYPE_CELL;
    high.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN;
    high.value_string = const_cast<char*>("0.75");
    high.format = styles.band_high;

    const char* r = range.c_str();
    for (lxw_conditional_format* rule : {&low, &middle, &high})
        check(worksheet_conditional_format_range(sheet, RANGE(r), rule));
}

// The condition of the rate cells' input rule, written for the block's top-left cell (the
// program applies it to each cell relatively): a number from 0 to 1, or « ABS » in any case
// with spaces around.
std::string rate_rule_formula(int first_col, bool not_set_questions) {
    const std::string cell = cell_name(first_col, first_student_row);
    return "OR(AND(ISNUMBER(" + cell + ")," + cell + ">=0," + cell + "<=1),UPPER(TRIM(" + cell +
           "))=\"ABS\"" + (not_set_questions ? ",UPPER(TRIM(" + cell + "))=\"NP\"" : "") + ")";
}

// An input rule that refuses, with a message, whatever the condition `accepted` does not accept;
// blanks allowed. Its titles and messages are the caller's.
lxw_data_validation refusing_rule(std::string& accepted) {
    lxw_data_validation rule{};
    rule.validate = LXW_VALIDATION_TYPE_CUSTOM_FORMULA;
    rule.value_formula = accepted.data();
    rule.ignore_blank = LXW_VALIDATION_ON;
    rule.show_input = LXW_VALIDATION_ON;
    rule.show_error = LXW_VALIDATION_ON;
    rule.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
    return rule;
}

// The input rule of the rate cells, blanks allowed, with its condition `accepted`.
lxw_data_validation rate_rule(std::string& accepted, bool not_set_questions) {
    lxw_data_validation rule = refusing_rule(accepted);
    rule.input_title = const_cast<char*>("Pourcentage de réussite");
    rule.error_title = const_cast<char*>("Valeur invalide");
    if (not_set_questions) {
        rule.input_message = const_cast<char*>(
            "Entrer un taux entre 0 % et 100 %, ABS pour un élève absent, ou NP pour une question "
            "non proposée à cet élève.");
        rule.error_message = const_cast<char*>(
            "La valeur doit être un taux entre 0 % et 100 %, ABS pour un élève absent, ou NP pour "
            "une question non proposée à cet élève.");
    } else {
        rule.input_message =
            const_cast<char*>("Entrer un taux entre 0 % et 100 %, ou ABS pour un élève absent.");
        rule.error_message = const_cast<char*>(
            "La valeur doit être un taux entre 0 % et 100 %, ou ABS pour un élève absent.");
    }
    return rule;
}

// The condition of the bonus cells' input rule, for the column's first student cell: a number
// of points from -1000 to 1000, a whole number of quarter points (exact in binary, so the test
// is exact too).
std::string bonus_rule_formula(int col) {
    const std::string cell = cell_name(col, first_student_row);
    return "AND(ISNUMBER(" + cell + ")," + cell + ">=-1000," + cell + "<=1000,ROUND(" + cell +
           "*4,0)=" + cell + "*4)";
}

lxw_data_validation bonus_rule(std::string& accepted) {
    lxw_data_validation rule = refusing_rule(accepted);
    rule.input_title = const_cast<char*>("Points bonus / malus");
    rule.input_message = const_cast<char*>(
        "Entrer les points ajoutés au total (un malus en négatif), de −1000 à 1000, au quart de "
        "point : 1 ; 0,5 ; −0,25.");
    rule.error_title = const_cast<char*>("Valeur invalide");
    rule.error_message = const_cast<char*>(
        "La valeur doit être un nombre de points de −1000 à 1000, au quart de point (0,25 ; 0,5 ; "
        "0,75…).");
    return rule;
}

// The neutral look of a rate cell holding « NP », ahead of the other rules (which it stops):
// neither a colour band nor the plain look of a cell still to fill.
void add_not_set_rule(lxw_worksheet* sheet, lxw_col_t first_col, lxw_row_t last_row,
                      lxw_col_t last_col, lxw_format* look) {
    add_stopping_rule(sheet, "=" + typed_word(cell_name(first_col, first_student_row)) + "=\"NP\"",
                      first_col, last_row, last_col, look);
}

// Builds the whole sheet in the workbook; the file is written by close().
class GridWriter {
  public:
    GridWriter(lxw_workbook* workbook, const Project& project, const GridLayout& layout)
        : project_(project),
          layout_(layout),
          students_(project.effective_students()),
          sheet_(workbook_add_worksheet(workbook, GridLayout::sheet_name)),
          styles_(make_styles(workbook, get_palette(project.palette))),
          exercises_(layout.exercises()),
          grand_col_(static_cast<lxw_col_t>(layout.grand_column())),
          last_col_(static_cast<lxw_col_t>(layout.last_column())),
          skip_unmarked_(project.options.skip_unmarked) {
        if (!sheet_)
            throw Error(failure_message(LXW_ERROR_MEMORY_MALLOC_FAILED));
        end_row_ = first_student_row + static_cast<lxw_row_t>(students_.size()) - 1;
        average_row_ = end_row_ + 1;
        const ExportPalette palette = get_palette(project.palette);
        // Made only for a mark: the plain grid's workbook keeps exactly its formats.
        if (project.options.mark_out_of) {
            const std::string format = mark_number_format(project.options.mark_step);
            mark_points_ = make_format(
                workbook, palette,
                {&palette.grand_total, &palette.white, true, Align::centred, true, format.c_str()});
        }
        if (project.options.not_set_questions) {
            not_set_look_ = workbook_add_format(workbook);
            format_set_pattern(not_set_look_, LXW_PATTERN_SOLID);
            format_set_fg_color(not_set_look_, 0xE4E4E4);
            format_set_bg_color(not_set_look_, 0xE4E4E4);
            format_set_font_color(not_set_look_, 0x6B6B6B);
        }
        if (project.options.bonus_points) {
            for (int stripe = 0; stripe < 2; ++stripe) {
                bonus_points_[stripe] = make_format(workbook, palette,
                                                    {stripe == 0 ? &palette.white : &palette.stripe,
                                                     nullptr, false, Align::centred, true, "0.00"});
            }
        }
    }

    void write() {
        set_row_heights();
        write_fixed_headings();
        write_exercise_headings();
        write_grand_total_headings();
        write_option_headings();
        write_mark_headings();
        write_student_rows();
        write_average_row();
        write_title();
        set_column_widths();
        for (const ExerciseColumns& e : exercises_) {
            if (not_set_look_)
                add_not_set_rule(sheet_, e.first, average_row_, e.last, not_set_look_);
            add_blank_rule(sheet_, e.first, average_row_, e.last, styles_.unchanged);
            _add_conditional_formatting(
                sheet_,
                cell_name(e.first, first_student_row) + ":" + cell_name(e.last, average_row_),
                styles_);
        }
        set_sheet_options();
    }

  private:
    // `subject` names a text of the teacher's in the message of a refusal (see check_text).
    void text(lxw_row_t row, lxw_col_t col, const std::string& value, lxw_format* format,
              const std::string& subject = {}) {
        check_text(worksheet_write_string(sheet_, row, col, value.c_str(), format), subject);
    }
    void merge(lxw_row_t row, lxw_col_t first, lxw_col_t last, const std::string& value,
               lxw_format* format, const std::string& subject = {}) {
        check_text(worksheet_merge_range(sheet_, row, first, row, last, value.c_str(), format),
                   subject);
    }
    // A formula with the result it gives on the exported sheet, for the programs that show
    // stored results without recalculating.
    void formula(lxw_row_t row, lxw_col_t col, const std::string& value, lxw_format* format,
                 double result) {
        check(worksheet_write_formula_num(sheet_, row, col, value.c_str(), format, result));
    }
    // A formula whose result on the exported sheet is the empty text.
    void formula_giving_text(lxw_row_t row, lxw_col_t col, const std::string& value,
                             lxw_format* format) {
        check(worksheet_write_formula_str(sheet_, row, col, value.c_str(), format, ""));
    }
    // A formula whose result on the exported sheet is an error. libxlsxwriter can store a
    // number or a text but not an error, and a number would show a result the formula does not
    // give: an empty text stands in. LibreOffice takes it for no result and computes the
    // formula on loading; a reader that only shows stored results shows an empty cell.
    void formula_giving_error(lxw_row_t row, lxw_col_t col, const std::string& value,
                              lxw_format* format) {
        check(worksheet_write_formula_str(sheet_, row, col, value.c_str(), format, ""));
    }

    void write_fixed_headings() {
        text(exercise_row, last_name_col, GridLayout::last_name_heading, styles_.header);
        text(exercise_row, first_name_col, GridLayout::first_name_heading, styles_.header);
        merge(question_row, last_name_col, first_name_col, GridLayout::questions_heading,
              styles_.header);
        merge(rubric_row, last_name_col, first_name_col, GridLayout::rubric_heading,
              styles_.rubric_label);
    }

    void set_row_heights() {
        for (lxw_row_t row = exercise_row; row <= average_row_; ++row)
            check(worksheet_set_row(sheet_, row, standard_row_height, nullptr));
    }

    void write_exercise_headings() {
        for (std::size_t i = 0; i < project_.exercises.size(); ++i) {
            const Exercise& exercise = project_.exercises[i];
            const std::string exercise_subject = "Exercice " + std::to_string(i + 1);
            const ExerciseColumns& e = exercises_[i];
            lxw_col_t col = static_cast<lxw_col_t>(e.first);
            std::vector<double> points;
            for (std::size_t q = 0; q < exercise.questions.size(); ++q) {
                const Question& question = exercise.questions[q];
                text(question_row, col, safe_excel_text(question.label), styles_.header,
                     exercise_subject + ", question " + std::to_string(q + 1) + " : le libellé");
                check(worksheet_write_number(sheet_, rubric_row, col, question.points,
                                             styles_.rubric_points));
                points.push_back(question.points);
                ++col;
            }
            text(question_row, e.total, GridLayout::total_heading, styles_.exercise_total_heading);
            const double point_sum = compensated_sum(points);
            formula(rubric_row, e.total, point_sum_formula(e), styles_.exercise_total_points,
                    point_sum);
            // Only the merge's top-left cell is styled: the others keep no cell at all.
            const std::string name = safe_excel_text(exercise.name);
            const std::string name_subject = exercise_subject + " : le nom";
            merge(exercise_row, e.first, e.total, name, nullptr, name_subject);
            text(exercise_row, e.first, name, styles_.header, name_subject);
            grand_point_sum_ += point_sum;
        }
    }

    void write_grand_total_headings() {
        text(exercise_row, grand_col_, GridLayout::copy_heading, styles_.grand_total_heading);
        text(question_row, grand_col_, GridLayout::total_heading, styles_.grand_total_heading);
        formula(rubric_row, grand_col_, grand_total_formula(exercises_, rubric_row),
                styles_.grand_total_points, grand_point_sum_);
    }

    // "BONUS" and "SUR" over "POINTS"; their point values' cells stay empty.
    void write_option_headings() {
        for (const auto& [column, heading] :
             {std::pair{layout_.bonus_column(), GridLayout::bonus_heading},
              std::pair{layout_.student_maximum_column(), GridLayout::student_maximum_heading}}) {
            if (!column)
                continue;
            text(exercise_row, *column, heading, styles_.grand_total_heading);
            text(question_row, *column, GridLayout::points_heading, styles_.grand_total_heading);
            check(worksheet_write_blank(sheet_, rubric_row, *column, styles_.grand_total_points));
        }
    }

    // "NOTE", "/20" and the number 20 above the marks.
    void write_mark_headings() {
        const std::optional<int> mark = layout_.mark_column();
        if (!mark)
            return;
        const double out_of = *project_.options.mark_out_of;
        text(exercise_row, *mark, GridLayout::mark_heading, styles_.grand_total_heading);
        text(question_row, *mark, mark_scale_text(out_of), styles_.grand_total_heading);
        check(worksheet_write_number(sheet_, rubric_row, *mark, out_of, mark_points_));
    }

    void write_student_rows() {
        // One identical rule per exercise's block of rate cells: the blocks are disjoint
        // ranges, which one libxlsxwriter validation cannot cover.
        const ProjectOptions& options = project_.options;
        for (const ExerciseColumns& e : exercises_) {
            std::string accepted = rate_rule_formula(e.first, options.not_set_questions);
            lxw_data_validation rule = rate_rule(accepted, options.not_set_questions);
            check(worksheet_data_validation_range(sheet_, first_student_row, e.first, end_row_,
                                                  e.last, &rule));
        }
        const std::optional<int> bonus = layout_.bonus_column();
        const std::optional<int> own_maximum = layout_.student_maximum_column();
        if (bonus && !students_.empty()) {
            std::string accepted = bonus_rule_formula(*bonus);
            lxw_data_validation rule = bonus_rule(accepted);
            check(worksheet_data_validation_range(sheet_, first_student_row, *bonus, end_row_,
                                                  *bonus, &rule));
        }
        for (std::size_t i = 0; i < students_.size(); ++i) {
            const lxw_row_t row = first_student_row + static_cast<lxw_row_t>(i);
            const int stripe = static_cast<int>(i % 2);
            const std::string subject = "Élève " + std::to_string(i + 1) + " : le ";
            text(row, last_name_col, safe_excel_text(students_[i].last_name()),
                 styles_.name[stripe], subject + "nom");
            text(row, first_name_col, safe_excel_text(students_[i].first_name()),
                 styles_.name[stripe], subject + "prénom");
            const std::string blocks = rate_blocks(exercises_, row);
            for (std::size_t e = 0; e < exercises_.size(); ++e) {
                for (lxw_col_t col = exercises_[e].first; col <= exercises_[e].last; ++col)
                    check(worksheet_write_blank(sheet_, row, col, styles_.rate[stripe]));
                write_fresh_total(row, exercises_[e].total,
                                  exercise_total_formula(exercises_, e, row, blocks, options),
                                  styles_.exercise_total_points);
            }
            const std::string maximum = own_maximum ? cell_name(*own_maximum, row)
                                                    : absolute_cell_name(grand_col_, rubric_row);
            std::optional<std::string> bonus_cell;
            if (bonus) {
                bonus_cell = cell_name(*bonus, row);
                check(worksheet_write_blank(sheet_, row, *bonus, bonus_points_[stripe]));
            }
            write_fresh_total(row, grand_col_,
                              student_total_formula(exercises_, row, options, bonus_cell, maximum),
                              styles_.grand_total_points);
            if (own_maximum) {
                formula(row, *own_maximum,
                        student_maximum_formula(exercises_.front().first, exercises_.back().last,
                                                row, grand_col_),
                        styles_.grand_total_points, grand_point_sum_);
            }
            if (const std::optional<int> mark = layout_.mark_column())
                formula_giving_text(row, *mark,
                                    mark_formula(blocks, grand_col_, row, options, maximum),
                                    mark_points_);
        }
    }

    // A total while no rate is typed: 0, or the empty text when unmarked students are left out.
    void write_fresh_total(lxw_row_t row, lxw_col_t col, const std::string& value,
                           lxw_format* format) {
        if (skip_unmarked_)
            formula_giving_text(row, col, value, format);
        else
            formula(row, col, value, format, 0);
    }

    // While no rate is typed, the rate columns have nothing to average: their averages give
    // #DIV/0!. The totals average 0, or nothing when unmarked students are left out; the mark's
    // average is empty.
    void write_average_row() {
        merge(average_row_, last_name_col, first_name_col, GridLayout::averages_heading,
              styles_.average_label);
        check(worksheet_write_blank(sheet_, average_row_, first_name_col,
                                    styles_.average_label_second));
        std::size_t next_exercise = 0;
        for (lxw_col_t col = first_question_col; col <= last_col_; ++col) {
            const ColumnKind kind = layout_.columns()[col].kind;
            if (kind == ColumnKind::bonus || kind == ColumnKind::student_maximum) {
                // Neither is a result of the class: a mean of maxima or bonuses would read as one.
                check(worksheet_write_blank(sheet_, average_row_, col, styles_.grand_total_points));
            } else if (col > grand_col_) {
                formula_giving_text(average_row_, col, counted_average_formula(col, average_row_),
                                    styles_.grand_total_points);
            } else if (col == grand_col_) {
                write_fresh_total(average_row_, col, counted_average_formula(col, average_row_),
                                  styles_.grand_total_points);
            } else if (col == exercises_[next_exercise].total) {
                write_fresh_total(average_row_, col, counted_average_formula(col, average_row_),
                                  styles_.exercise_total_points);
                ++next_exercise;
            } else {
                formula_giving_error(average_row_, col,
                                     average_formula(col, grand_col_, average_row_),
                                     styles_.average_rate);
            }
        }
    }

    void write_title() {
        const std::string title = safe_excel_text(project_.title);
        merge(title_row, last_name_col, last_col_, title, nullptr, "Le titre du devoir");
        text(title_row, last_name_col, title, styles_.title, "Le titre du devoir");
    }

    void set_column_widths() {
        std::size_t longest_last = 0;
        std::size_t longest_first = 0;
        for (const Student& student : students_) {
            longest_last = std::max(longest_last, code_point_length(student.last_name()));
            longest_first = std::max(longest_first, code_point_length(student.first_name()));
        }
        set_width(last_name_col, fitted_width(longest_last, 18, 32));
        set_width(first_name_col, fitted_width(longest_first, 14, 28));
        for (std::size_t i = 0; i < exercises_.size(); ++i) {
            const ExerciseColumns& e = exercises_[i];
            const auto& questions = project_.exercises[i].questions;
            for (int col = e.first; col <= e.last; ++col)
                set_width(col,
                          fitted_width(code_point_length(questions[col - e.first].label), 9, 18));
            set_width(e.total, 11);
        }
        set_width(grand_col_, 12);
        if (const std::optional<int> mark = layout_.mark_column())
            set_width(*mark, 10);  // "NOTE" and a mark such as 14.25
        for (const std::optional<int> column :
             {layout_.bonus_column(), layout_.student_maximum_column()}) {
            if (column)
                set_width(*column, 10);
        }
    }
    // Given in pixels of the default font's digit width (7): libxlsxwriter then stores the
    // width itself, where a width in characters would come out padded (18 as 18.71).
    void set_width(lxw_col_t col, int width) {
        check(worksheet_set_column_pixels(sheet_, col, col, width * 7, nullptr));
    }

    void set_sheet_options() {
        worksheet_freeze_panes(sheet_, first_student_row, first_question_col);
        // The point values' row heads the filter: the rows above it stay out of every sort.
        check(worksheet_autofilter(sheet_, rubric_row, last_name_col, end_row_, last_col_));
        worksheet_gridlines(sheet_, LXW_HIDE_ALL_GRIDLINES);
        worksheet_set_landscape(sheet_);
        worksheet_set_paper(sheet_, paper_a4);
        if (students_.size() <= max_students_on_one_page) {
            // Writes the fit-to-page switch with no width or height attribute: both default to
            // one page in the format.
            worksheet_fit_to_pages(sheet_, 1, 1);
        } else {
            // One page wide, as many tall as the class needs, the headings on each.
            worksheet_fit_to_pages(sheet_, 1, 0);
            check(worksheet_repeat_rows(sheet_, title_row, rubric_row));
        }
    }

    const Project& project_;
    const GridLayout& layout_;
    const std::vector<Student> students_;
    lxw_worksheet* sheet_;
    Styles styles_;
    const std::vector<ExerciseColumns>& exercises_;
    const lxw_col_t grand_col_;
    const lxw_col_t last_col_;  // the mark column when there is one, else the grand total
    const bool skip_unmarked_;
    lxw_format* mark_points_ = nullptr;
    lxw_format* not_set_look_ = nullptr;
    lxw_format* bonus_points_[2] = {nullptr, nullptr};
    double grand_point_sum_ = 0;
    lxw_row_t end_row_ = 0;
    lxw_row_t average_row_ = 0;
};

}  // namespace

std::string safe_filename(std::string_view title) {
    static constexpr std::string_view refused = "<>:\"/\\|?*";
    std::string name(title);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || refused.find(c) != std::string_view::npos)
            c = '_';
    }
    const std::size_t begin = name.find_first_not_of(" .");
    if (begin == std::string::npos) {
        name = "tableau_correction";
    } else {
        name = name.substr(begin, name.find_last_not_of(" .") - begin + 1);
        std::replace(name.begin(), name.end(), ' ', '_');
    }
    return name + ".xlsx";
}

void export_project(const Project& project, const std::filesystem::path& destination) {
    refuse_invalid_export(project);

    if (destination.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(destination.parent_path(), error);
        if (error)
            throw_system_error(error.value(), destination, FileAction::write);
    }
    replace_file(destination, [&](const std::filesystem::path& temporary) {
        Workbook workbook(temporary);
        const GridLayout layout(project);
        GridWriter(workbook.get(), project, layout).write();
        add_competence_sheet(workbook.get(), project, layout);
        if (project.options.statistics_sheet)
            add_statistics_sheet(workbook.get(), project, layout);
        workbook.close(destination);
        check_whole_workbook(temporary, errno, destination);
    });
}

}  // namespace notagrille
