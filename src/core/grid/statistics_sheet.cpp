#include "core/grid/statistics_sheet.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/model/palettes.h"
#include "core/spreadsheet/cell_names.h"
#include "core/spreadsheet/cell_text.h"
#include "core/spreadsheet/xlsx_writing.h"

namespace notagrille {

namespace {

using xlsx::check;
using xlsx::color;

constexpr int BIN_COUNT = 10;
constexpr double DEFAULT_CHART_WIDTH = 480;
constexpr double DEFAULT_CHART_HEIGHT = 288;
constexpr uint8_t PAPER_A4 = 9;
// The margin, in points, of a total compared with a share of its student's own maximum.
constexpr const char* SHARE_MARGIN = "1E-9";

// A stored result: a number, or the empty text a guarded formula gives.
using Result = std::optional<double>;

// The figures of one grid column on the sheet as it is exported: `values` are the numbers the
// column's formulas give while no rate is typed.
class Figures {
  public:
    explicit Figures(std::vector<double> values) : values_(std::move(values)) {
        std::sort(values_.begin(), values_.end());
    }

    double count() const { return static_cast<double>(values_.size()); }
    Result mean() const {
        if (values_.empty())
            return std::nullopt;
        double sum = 0;
        for (double v : values_)
            sum += v;
        return sum / count();
    }
    Result median() const {
        if (values_.empty())
            return std::nullopt;
        const std::size_t n = values_.size();
        return n % 2 == 1 ? values_[n / 2] : (values_[n / 2 - 1] + values_[n / 2]) / 2;
    }
    Result minimum() const { return values_.empty() ? Result() : values_.front(); }
    Result maximum() const { return values_.empty() ? Result() : values_.back(); }
    Result deviation() const {
        const Result m = mean();
        if (!m)
            return std::nullopt;
        double sum = 0;
        for (double v : values_)
            sum += (v - *m) * (v - *m);
        return std::sqrt(sum / count());
    }
    double at_least(double bound) const {
        return static_cast<double>(
            std::count_if(values_.begin(), values_.end(), [&](double v) { return v >= bound; }));
    }
    double in_bin(double low, double high, bool last) const {
        return static_cast<double>(std::count_if(values_.begin(), values_.end(), [&](double v) {
            return v >= low && (last ? v <= high : v < high);
        }));
    }

  private:
    std::vector<double> values_;
};

// One figure column of the class section: the grid's grand total or its mark.
struct Measure {
    std::string heading;
    int grid_column;
    double maximum;  // the column's row 4: the point total, or the mark's scale
    Figures fresh;
    // With « NP », the total is compared with each student's own maximum, his « SUR » cell,
    // rather than with the grid's: `fresh_shares` are the fresh totals over it.
    std::optional<int> own_maximum_column;
    Figures fresh_shares{{}};
};

struct Formats {
    lxw_format* title;
    lxw_format* section;
    lxw_format* header;
    lxw_format* label[2];
    lxw_format* points[2];
    lxw_format* count[2];
    lxw_format* rate[2];
};

class StatisticsWriter {
  public:
    StatisticsWriter(lxw_workbook* workbook, const Project& project, const GridLayout& grid)
        : workbook_(workbook),
          project_(project),
          grid_(grid),
          palette_(get_palette(project.palette)),
          sheet_(workbook_add_worksheet(workbook, STATISTICS_SHEET_NAME)) {
        if (!sheet_)
            throw Error(xlsx::failure_message(LXW_ERROR_MEMORY_MALLOC_FAILED));
        make_formats();
        // While no rate is typed, a student's exercise and grand totals are 0, or the empty text
        // when unmarked students are left out; the mark is always empty.
        const int students = grid_.student_count();
        fresh_totals_ = project_.options.skip_unmarked
                            ? std::vector<double>()
                            : std::vector<double>(static_cast<std::size_t>(students), 0.0);
        measures_.push_back(
            {"Total", grid_.grand_column(), project_.total(), Figures(fresh_totals_)});
        if (const std::optional<int> own_maximum = grid_.student_maximum_column()) {
            // While no rate is typed, no question is « NP »: each maximum is the grid's.
            std::vector<double> shares;
            if (project_.total() > 0) {
                for (double total : fresh_totals_)
                    shares.push_back(total / project_.total());
            }
            measures_.back().own_maximum_column = own_maximum;
            measures_.back().fresh_shares = Figures(shares);
        }
        if (grid_.mark_column()) {
            measures_.push_back(
                {"Note", *grid_.mark_column(), *project_.options.mark_out_of, Figures({})});
        }
        // The question table has seven columns, the spread one and three per measure.
        chart_column_ =
            static_cast<lxw_col_t>(std::max(7, 1 + 3 * static_cast<int>(measures_.size())));
    }

    void write() {
        write_title();
        int row = 2;
        row = write_class_section(row) + 1;
        row = write_spread_section(row) + 1;
        row = write_exercise_section(row) + 1;
        write_question_section(row);
        set_column_widths();
        worksheet_gridlines(sheet_, LXW_HIDE_ALL_GRIDLINES);
        worksheet_set_landscape(sheet_);
        worksheet_set_paper(sheet_, PAPER_A4);
        // One page: a page break would cut a chart in two (Gnumeric breaks beside the tables).
        worksheet_fit_to_pages(sheet_, 1, 1);
    }

  private:
    void make_formats() {
        auto add = [&](const std::string* fill, const std::string* font, bool bold, bool centred,
                       const char* number_format) {
            lxw_format* format = workbook_add_format(workbook_);
            if (fill) {
                format_set_pattern(format, LXW_PATTERN_SOLID);
                format_set_bg_color(format, color(*fill));
            }
            if (font)
                format_set_font_color(format, color(*font));
            if (bold)
                format_set_bold(format);
            format_set_align(format, centred ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
            if (centred)
                format_set_text_wrap(format);
            format_set_border(format, LXW_BORDER_THIN);
            format_set_border_color(format, color(palette_.border));
            if (number_format)
                format_set_num_format(format, number_format);
            return format;
        };
        const ExportPalette& p = palette_;
        f_.title = workbook_add_format(workbook_);
        format_set_font_name(f_.title, "Aptos Display");
        format_set_font_size(f_.title, 18);
        format_set_bold(f_.title);
        format_set_font_color(f_.title, color(p.black));
        format_set_align(f_.title, LXW_ALIGN_LEFT);
        format_set_align(f_.title, LXW_ALIGN_VERTICAL_CENTER);
        f_.section = workbook_add_format(workbook_);
        format_set_bold(f_.section);
        format_set_font_size(f_.section, 13);
        format_set_font_color(f_.section, color(p.grand_total));
        f_.header = add(&p.header, &p.white, true, true, nullptr);
        for (int stripe = 0; stripe < 2; ++stripe) {
            const std::string* fill = stripe == 0 ? &p.white : &p.stripe;
            f_.label[stripe] = add(fill, &p.black, false, false, nullptr);
            f_.points[stripe] = add(fill, &p.black, false, true, "0.00");
            f_.count[stripe] = add(fill, &p.black, false, true, "0");
            f_.rate[stripe] = add(fill, &p.black, false, true, "0%");
        }
    }

    void text(int row, int col, const std::string& value, lxw_format* format) {
        check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row),
                                     static_cast<lxw_col_t>(col), value.c_str(), format));
    }
    void formula(int row, int col, const std::string& value, lxw_format* format, Result result) {
        const auto r = static_cast<lxw_row_t>(row);
        const auto c = static_cast<lxw_col_t>(col);
        if (result) {
            check(worksheet_write_formula_num(sheet_, r, c, value.c_str(), format, *result));
        } else {
            check(worksheet_write_formula_str(sheet_, r, c, value.c_str(), format, ""));
        }
    }
    void headings(int row, const std::vector<std::string>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            text(row, static_cast<int>(i), texts[i], f_.header);
        check(worksheet_set_row(sheet_, static_cast<lxw_row_t>(row), 30, nullptr));
    }

    // A grid column over the student rows, those the teacher inserts included (see
    // student_rows_range).
    std::string students_of(int grid_column) const {
        return student_rows_range(grid_column, grid_.average_row(),
                                  std::string(GridLayout::sheet_name) + "!");
    }
    // The criteria that leave out the students shown absent by the copy's total, for COUNTIFS
    // and AVERAGEIFS.
    std::string present() const { return students_of(grid_.grand_column()) + ",\"<>ABS\""; }
    // "Correction!$C$4": a grid column's point value, exercise point sum or maximum.
    std::string rubric_of(int grid_column) const {
        return std::string(GridLayout::sheet_name) + "!" +
               absolute_cell_name(grid_column, GridLayout::rubric_row);
    }

    void write_title() {
        const std::string title = safe_excel_text("Statistiques — " + project_.title);
        text(0, 0, title, f_.title);
        check(worksheet_set_row(sheet_, 0, 30, nullptr));
    }

    // The total (and the mark): who is counted and how the class did. Returns the next free row.
    int write_class_section(int row) {
        text(row++, 0, "Ensemble de la classe", f_.section);
        std::vector<std::string> titles{"Indicateur"};
        for (const Measure& m : measures_)
            titles.push_back(m.heading == "Note"
                                 ? "Note (" + mark_scale_text(m.maximum) + ")"
                                 : "Total (" + decimal_comma_text(m.maximum) + " pt)");
        headings(row++, titles);
        enum class Shown { points, count };
        struct Line {
            const char* label;
            Shown shown;
            std::string (*formula)(const std::string& range, const std::string& maximum);
            Result (*result)(const Measure&);
            bool half_of_maximum = false;
        };
        const Line lines[] = {
            {"Points possibles", Shown::points,
             [](const std::string&, const std::string& maximum) { return "=" + maximum; },
             [](const Measure& m) { return Result(m.maximum); }},
            {"Élèves comptés", Shown::count,
             [](const std::string& r, const std::string&) { return "=COUNT(" + r + ")"; },
             [](const Measure& m) { return Result(m.fresh.count()); }},
            {"Élèves absents", Shown::count,
             [](const std::string& r, const std::string&) { return "=COUNTIF(" + r + ",\"ABS\")"; },
             [](const Measure&) { return Result(0.0); }},
            {"Moyenne", Shown::points,
             [](const std::string& r, const std::string&) {
                 return "=IFERROR(AVERAGE(" + r + "),\"\")";
             },
             [](const Measure& m) { return m.fresh.mean(); }},
            {"Médiane", Shown::points,
             [](const std::string& r, const std::string&) {
                 return "=IFERROR(MEDIAN(" + r + "),\"\")";
             },
             [](const Measure& m) { return m.fresh.median(); }},
            {"Minimum", Shown::points,
             [](const std::string& r, const std::string&) {
                 return "=IF(COUNT(" + r + ")=0,\"\",MIN(" + r + "))";
             },
             [](const Measure& m) { return m.fresh.minimum(); }},
            {"Maximum", Shown::points,
             [](const std::string& r, const std::string&) {
                 return "=IF(COUNT(" + r + ")=0,\"\",MAX(" + r + "))";
             },
             [](const Measure& m) { return m.fresh.maximum(); }},
            {"Écart type", Shown::points,
             [](const std::string& r, const std::string&) {
                 return "=IFERROR(STDEVP(" + r + "),\"\")";
             },
             [](const Measure& m) { return m.fresh.deviation(); }},
            {"À la moitié ou plus", Shown::count,
             [](const std::string& r, const std::string& maximum) {
                 return "=COUNTIF(" + r + ",\">=\"&" + maximum + "/2)";
             },
             [](const Measure& m) { return Result(m.fresh.at_least(m.maximum / 2)); }, true},
        };
        int stripe = 0;
        for (const Line& line : lines) {
            text(row, 0, line.label, f_.label[stripe]);
            for (std::size_t i = 0; i < measures_.size(); ++i) {
                const Measure& m = measures_[i];
                lxw_format* format =
                    line.shown == Shown::points ? f_.points[stripe] : f_.count[stripe];
                if (line.half_of_maximum && m.own_maximum_column) {
                    formula(row, static_cast<int>(i) + 1, "=" + share_count(m, "0.5", nullptr),
                            format, m.fresh_shares.at_least(0.5));
                } else {
                    formula(row, static_cast<int>(i) + 1,
                            line.formula(students_of(m.grid_column), rubric_of(m.grid_column)),
                            format, line.result(m));
                }
            }
            ++row;
            stripe ^= 1;
        }
        return row;
    }

    // Ten bins from 0 to each measure's maximum, the last one closed, and their chart.
    int write_spread_section(int row) {
        text(row++, 0, "Répartition des copies", f_.section);
        std::vector<std::string> titles{"Tranche du maximum"};
        for (const Measure& m : measures_) {
            titles.push_back(m.heading + " : de");
            titles.push_back("à");
            titles.push_back("Élèves");
        }
        const int header_row = row;
        headings(row++, titles);
        const int first_bin_row = row;
        for (int bin = 0; bin < BIN_COUNT; ++bin, ++row) {
            const int stripe = bin % 2;
            text(row, 0, std::to_string(bin * 10) + "–" + std::to_string((bin + 1) * 10) + " %",
                 f_.label[stripe]);
            const bool last = bin == BIN_COUNT - 1;
            for (std::size_t i = 0; i < measures_.size(); ++i) {
                const Measure& m = measures_[i];
                const int col = 1 + 3 * static_cast<int>(i);
                if (m.own_maximum_column) {
                    write_share_bin(m, row, col, bin);
                    continue;
                }
                const double low = m.maximum * bin / BIN_COUNT;
                const double high = m.maximum * (bin + 1) / BIN_COUNT;
                const std::string maximum = rubric_of(m.grid_column);
                formula(row, col,
                        "=" + maximum + "*" + std::to_string(bin) + "/" + std::to_string(BIN_COUNT),
                        f_.points[stripe], low);
                formula(
                    row, col + 1,
                    "=" + maximum + "*" + std::to_string(bin + 1) + "/" + std::to_string(BIN_COUNT),
                    f_.points[stripe], high);
                const std::string range = students_of(m.grid_column);
                formula(row, col + 2,
                        "=COUNTIFS(" + range + ",\">=\"&" + cell_name(col, row) + "," + range +
                            (last ? ",\"<=\"&" : ",\"<\"&") + cell_name(col + 1, row) + ")",
                        f_.count[stripe], m.fresh.in_bin(low, high, last));
            }
        }
        lxw_chart* chart = new_chart("Répartition des copies", false);
        for (std::size_t i = 0; i < measures_.size(); ++i) {
            const int values_col = 3 + 3 * static_cast<int>(i);
            lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
            chart_series_set_categories(series, STATISTICS_SHEET_NAME, first_bin_row, 0, row - 1,
                                        0);
            chart_series_set_values(series, STATISTICS_SHEET_NAME, first_bin_row, values_col,
                                    row - 1, values_col);
            chart_series_set_name(series, measures_[i].heading.c_str());
            paint_series(series, i == 0 ? palette_.header : palette_.rubric);
        }
        chart_legend_set_position(
            chart, measures_.size() > 1 ? LXW_CHART_LEGEND_BOTTOM : LXW_CHART_LEGEND_NONE);
        chart_axis_set_num_format(chart->y_axis, "0");
        chart_axis_set_min(chart->y_axis, 0);
        // A whole number of students between the axis labels: left to itself, a program divides
        // the axis of an empty chart into fifths, which "0" shows as 0, 0, 0, 1, 1.
        chart_axis_set_major_unit(chart->y_axis,
                                  std::max(1.0, std::ceil(grid_.student_count() / 10.0)));
        insert_chart(header_row, chart, DEFAULT_CHART_WIDTH * 1.4);
        return row;
    }

    // With « NP », a bin of the total holds the students whose total is that share of their own
    // maximum: its bounds are shares, 0 % to 10 % and so on.
    void write_share_bin(const Measure& m, int row, int col, int bin) {
        const int stripe = bin % 2;
        const bool last = bin == BIN_COUNT - 1;
        const double low = static_cast<double>(bin) / BIN_COUNT;
        const double high = static_cast<double>(bin + 1) / BIN_COUNT;
        formula(row, col, "=" + std::to_string(bin) + "/" + std::to_string(BIN_COUNT),
                f_.rate[stripe], low);
        formula(row, col + 1, "=" + std::to_string(bin + 1) + "/" + std::to_string(BIN_COUNT),
                f_.rate[stripe], high);
        const std::string high_cell = cell_name(col + 1, row);
        formula(row, col + 2,
                "=" + share_count(m, cell_name(col, row), last ? nullptr : &high_cell),
                f_.count[stripe], m.fresh_shares.in_bin(low, high, last));
    }

    // The students whose total is at least `low` times their own maximum (« SUR »), and below
    // `high` times it when given: a product of ranges, which the programs compute row by row.
    // Only the maximum, always a number, takes part in arithmetic: a total may be « ABS » or
    // the empty text, which would make the product an error. (total<"") keeps the totals that are
    // numbers, a number sorting below any text and a blank cell (an inserted row) reading as the
    // empty text; a maximum of 0 (every question « NP ») puts the student in no share. A
    // billionth of a point of margin keeps a total on a bound on its side: in binary, 45 × 70 %
    // comes out as 31.499999999999996, and 0.1 a hair above a tenth.
    std::string share_count(const Measure& m, const std::string& low,
                            const std::string* high) const {
        const std::string totals = students_of(m.grid_column);
        const std::string maxima = students_of(*m.own_maximum_column);
        std::string count = "SUMPRODUCT((" + totals + "<\"\")*(" + maxima + ">0)*(" + totals +
                            ">=" + maxima + "*" + low + "-" + SHARE_MARGIN + ")";
        if (high)
            count += "*(" + totals + "<" + maxima + "*" + *high + "-" + SHARE_MARGIN + ")";
        return count + ")";
    }

    // Each exercise's average points and their share of the exercise's points.
    int write_exercise_section(int row) {
        text(row++, 0, "Par exercice", f_.section);
        headings(row++, {"Exercice", "Points possibles", "Moyenne", "Part des points"});
        const double students = static_cast<double>(fresh_totals_.size());
        for (std::size_t e = 0; e < grid_.exercises().size(); ++e, ++row) {
            const int stripe = static_cast<int>(e % 2);
            const int total = grid_.exercises()[e].total;
            const double points = project_.exercises[e].total();
            text(row, 0, safe_excel_text(project_.exercises[e].name), f_.label[stripe]);
            formula(row, 1, "=" + rubric_of(total), f_.points[stripe], points);
            const Result mean = students > 0 ? Result(0.0) : Result();
            formula(row, 2,
                    "=IFERROR(AVERAGEIFS(" + students_of(total) + "," + present() + "),\"\")",
                    f_.points[stripe], mean);
            formula(row, 3, "=IFERROR(" + cell_name(2, row) + "/" + cell_name(1, row) + ",\"\")",
                    f_.rate[stripe], mean && points != 0 ? Result(*mean / points) : Result());
        }
        return row;
    }

    // Each question's success: students marked, class rate, share at 50 % or more; its chart.
    void write_question_section(int row) {
        text(row++, 0, "Par question", f_.section);
        const int header_row = row;
        headings(row++, {"Exercice", "Question", "Points", "Élèves notés", "Réussite moyenne",
                         "À 50 % ou plus", "Repère"});
        const int first_row = row;
        int stripe = 0;
        for (const GridColumn& column : grid_.columns()) {
            if (column.kind != ColumnKind::question)
                continue;
            const Exercise& exercise = project_.exercises[column.exercise];
            const Question& question = exercise.questions[column.question];
            const int grid_column = grid_.exercises()[column.exercise].first + column.question;
            const std::string range = students_of(grid_column);
            text(row, 0, safe_excel_text(exercise.name), f_.label[stripe]);
            text(row, 1, safe_excel_text(question.label), f_.label[stripe]);
            formula(row, 2, "=" + rubric_of(grid_column), f_.points[stripe], question.points);
            formula(row, 3, "=COUNTIFS(" + range + ",\">=\"&0," + present() + ")", f_.count[stripe],
                    0.0);
            formula(row, 4, "=IFERROR(AVERAGEIFS(" + range + "," + present() + "),\"\")",
                    f_.rate[stripe], Result());
            formula(row, 5,
                    "=IFERROR(COUNTIFS(" + range + ",\">=\"&0.5," + present() + ")/" +
                        cell_name(3, row) + ",\"\")",
                    f_.rate[stripe], Result());
            text(row, 6, short_label(column), f_.label[stripe]);
            ++row;
            stripe ^= 1;
        }
        lxw_chart* chart = new_chart("Réussite par question", true);
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(series, STATISTICS_SHEET_NAME, first_row, 6, row - 1, 6);
        chart_series_set_values(series, STATISTICS_SHEET_NAME, first_row, 4, row - 1, 4);
        chart_series_set_name(series, "Réussite moyenne");
        paint_series(series, palette_.header);
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
        chart_axis_set_num_format(chart->y_axis, "0%");
        chart_axis_set_min(chart->y_axis, 0);
        chart_axis_set_max(chart->y_axis, 1);
        // Some 40 pixels a question, so that the labels stay apart on a class test.
        const double width = std::clamp(80.0 + 40.0 * (row - first_row), DEFAULT_CHART_WIDTH * 1.4,
                                        DEFAULT_CHART_WIDTH * 3);
        insert_chart(header_row, chart, width);
    }

    // A question's category on the chart, one short line: "Ex1 Q2a".
    std::string short_label(const GridColumn& column) const {
        const std::u32string label =
            to_u32(project_.exercises[column.exercise].questions[column.question].label);
        constexpr std::size_t longest = 12;
        const std::string shown =
            label.size() > longest ? to_utf8(label.substr(0, longest - 1)) + "…" : to_utf8(label);
        return safe_excel_text("Ex" + std::to_string(column.exercise + 1) + " " + shown);
    }

    lxw_chart* new_chart(const char* title, bool rates) {
        lxw_chart* chart = workbook_add_chart(workbook_, LXW_CHART_COLUMN);
        if (!chart)
            throw Error(xlsx::failure_message(LXW_ERROR_MEMORY_MALLOC_FAILED));
        chart_title_set_name(chart, title);
        lxw_chart_font title_font{};
        title_font.bold = LXW_TRUE;
        title_font.size = 12;
        title_font.color = color(palette_.black);
        chart_title_set_name_font(chart, &title_font);
        lxw_chart_line grid_line{};
        grid_line.color = color(palette_.border);
        chart_axis_major_gridlines_set_line(chart->y_axis, &grid_line);
        lxw_chart_line axis_line{};
        axis_line.color = color(palette_.border);
        chart_axis_set_line(chart->x_axis, &axis_line);
        chart_axis_set_line(chart->y_axis, &axis_line);
        lxw_chart_font axis_font{};
        axis_font.color = color(palette_.black);
        axis_font.size = 9;
        chart_axis_set_num_font(chart->x_axis, &axis_font);
        chart_axis_set_num_font(chart->y_axis, &axis_font);
        if (rates)
            chart_axis_set_major_unit(chart->y_axis, 0.25);
        chart_set_series_gap(chart, 60);
        return chart;
    }

    void paint_series(lxw_chart_series* series, const std::string& colour) {
        lxw_chart_fill fill{};
        fill.color = color(colour);
        chart_series_set_fill(series, &fill);
        lxw_chart_line line{};
        line.none = LXW_TRUE;  // an empty bin shows no bar at all, not a line
        chart_series_set_line(series, &line);
    }

    // To the right of the tables, level with a table's header row.
    void insert_chart(int row, lxw_chart* chart, double width) {
        lxw_chart_options options{};
        options.x_offset = 24;
        options.x_scale = width / DEFAULT_CHART_WIDTH;
        options.y_scale = 300 / DEFAULT_CHART_HEIGHT;
        check(worksheet_insert_chart_opt(sheet_, static_cast<lxw_row_t>(row), chart_column_, chart,
                                         &options));
    }

    void set_column_widths() {
        std::size_t longest = std::string_view("Tranche du maximum").size();
        std::size_t longest_label = 0;
        for (const Exercise& exercise : project_.exercises) {
            longest = std::max(longest, to_u32(exercise.name).size());
            for (const Question& question : exercise.questions)
                longest_label = std::max(longest_label, to_u32(question.label).size());
        }
        set_width(0, std::clamp<int>(static_cast<int>(longest) + 2, 22, 40));
        set_width(1, std::clamp<int>(static_cast<int>(longest_label) + 2, 14, 24));
        for (int col = 2; col < chart_column_; ++col)
            set_width(col, 13);
    }
    void set_width(int col, int width) {
        check(worksheet_set_column_pixels(sheet_, static_cast<lxw_col_t>(col),
                                          static_cast<lxw_col_t>(col), width * 7, nullptr));
    }

    lxw_workbook* workbook_;
    const Project& project_;
    const GridLayout& grid_;
    ExportPalette palette_;
    lxw_worksheet* sheet_;
    Formats f_{};
    std::vector<double> fresh_totals_;
    std::vector<Measure> measures_;
    // The charts' column: the first after the widest table.
    lxw_col_t chart_column_ = 0;
};

}  // namespace

void add_statistics_sheet(lxw_workbook* workbook, const Project& project, const GridLayout& grid) {
    StatisticsWriter(workbook, project, grid).write();
}

}  // namespace notagrille
