#include "core/grid/competence_sheet.h"

#include <algorithm>
#include <string>
#include <utility>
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
using L = CompetenceSheetLayout;

constexpr std::uint8_t PAPER_A4 = 9;

// The rate and level columns' width, in characters of the default font.
constexpr int RATE_WIDTH = 9;
// What a line of the bold headings holds: about one character in five narrower than the
// column's width in digits, the room wider fonts (DejaVu Sans in LibreOffice) need.
constexpr double HEADING_CHARACTERS_PER_WIDTH = 0.8;
constexpr double HEADING_LINE_HEIGHT = 15;
// The frozen rows above the students hold a heading row: past six lines, it would leave a
// laptop's window too little room for the students' rows.
constexpr int MAX_HEADING_LINES = 6;

// The lines `text` takes when wrapped in a line of `width` characters: whole words where they
// fit, a longer word cut over as many lines as it needs.
int wrapped_lines(const std::string& text, int width) {
    std::vector<std::size_t> words;
    std::size_t length = 0;
    for (const char32_t c : to_u32(text)) {
        if (c != U' ') {
            ++length;
        } else if (length > 0) {
            words.push_back(length);
            length = 0;
        }
    }
    if (length > 0)
        words.push_back(length);
    int lines = 1;
    std::size_t used = 0;
    for (const std::size_t word : words) {
        const std::size_t needed = used == 0 ? word : used + 1 + word;
        if (needed <= std::size_t(width)) {
            used = needed;
            continue;
        }
        if (used > 0)
            ++lines;
        lines += int((word - 1) / std::size_t(width));
        used = (word - 1) % std::size_t(width) + 1;
    }
    return lines;
}

// The height, in points, of a heading row whose cells each wrap a text over a width in
// characters: the lines of the tallest (six at most), at least `lowest`.
double heading_height(const std::vector<std::pair<std::string, int>>& cells, double lowest) {
    int lines = 1;
    for (const auto& [text, width] : cells)
        lines = std::max(lines, wrapped_lines(text, int(width * HEADING_CHARACTERS_PER_WIDTH)));
    return std::max(lowest, std::min(lines, MAX_HEADING_LINES) * HEADING_LINE_HEIGHT + 6);
}

// Each level's colours, MI first: the grid's three bands of rates, then a full green for the
// very good level.
constexpr xlsx::ColourPair LEVEL_COLOURS[COMPETENCE_LEVEL_COUNT] = {
    xlsx::BAND_LOW, xlsx::BAND_MIDDLE, xlsx::BAND_HIGH, xlsx::BAND_VERY_HIGH};

// A grid cell seen from this sheet: "Correction!C5", or "Correction!C$4" with a fixed row.
std::string grid_cell(int column, int row, bool fixed_row = false) {
    std::string name = std::string(GridLayout::sheet_name) + "!" + column_letters(column);
    if (fixed_row)
        name += "$";
    return name + std::to_string(sheet_row_number(row));
}

// The grid columns of the questions tagged with each competence, in grid order.
std::vector<std::vector<int>> tagged_columns(const Project& project, const GridLayout& grid) {
    std::vector<std::vector<int>> columns(project.competences.size());
    for (std::size_t e = 0; e < project.exercises.size(); ++e) {
        const std::vector<Question>& questions = project.exercises[e].questions;
        for (std::size_t q = 0; q < questions.size(); ++q) {
            for (const std::string& code : questions[q].competences) {
                const int index = competence_index(project, code);
                if (index >= 0)
                    columns[std::size_t(index)].push_back(grid.exercises()[e].first + int(q));
            }
        }
    }
    return columns;
}

class CompetenceWriter {
  public:
    CompetenceWriter(lxw_workbook* workbook, const Project& project, const GridLayout& grid)
        : workbook_(workbook),
          project_(project),
          grid_(grid),
          palette_(get_palette(project.palette)),
          sheet_(workbook_add_worksheet(workbook, COMPETENCE_SHEET_NAME)),
          columns_(tagged_columns(project, grid)),
          students_(project.effective_students()) {
        if (!sheet_)
            throw Error(xlsx::failure_message(LXW_ERROR_MEMORY_MALLOC_FAILED));
        const int count = int(students_.size());
        end_row_ = L::first_student_row + count - 1;
        mean_row_ = L::first_student_row + count;
        weights_heading_row_ = mean_row_ + COMPETENCE_LEVEL_COUNT + 2;
        last_column_ = L::level_column(int(project.competences.size()) - 1);
        make_formats();
    }

    void write() {
        text(L::title_row, 0, safe_excel_text("Compétences — " + project_.title), title_);
        check(worksheet_set_row(sheet_, L::title_row, 30, nullptr));
        write_levels();
        write_headings();
        write_students();
        write_class_rows();
        write_weights();
        set_columns();
        worksheet_gridlines(sheet_, LXW_HIDE_ALL_GRIDLINES);
        worksheet_freeze_panes(sheet_, L::first_student_row, L::rate_column(0));
        worksheet_set_landscape(sheet_);
        worksheet_set_paper(sheet_, PAPER_A4);
        worksheet_fit_to_pages(sheet_, 1, 0);
        check(worksheet_repeat_rows(sheet_, L::competence_row, L::rate_heading_row));
        // The points table below is the formulas' working, not the page the teacher prints.
        check(worksheet_print_area(sheet_, 0, 0, lxw_row_t(mean_row_ + COMPETENCE_LEVEL_COUNT),
                                   lxw_col_t(std::max(last_column_, L::threshold_column))));
    }

  private:
    lxw_format* format(const std::string* fill, const std::string* font, bool bold, bool centred,
                       const char* number_format = nullptr) {
        lxw_format* f = workbook_add_format(workbook_);
        if (fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, color(*fill));
        }
        if (font)
            format_set_font_color(f, color(*font));
        if (bold)
            format_set_bold(f);
        format_set_align(f, centred ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (centred)
            format_set_text_wrap(f);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, color(palette_.border));
        if (number_format)
            format_set_num_format(f, number_format);
        return f;
    }

    void make_formats() {
        const ExportPalette& p = palette_;
        title_ = workbook_add_format(workbook_);
        format_set_font_name(title_, "Aptos Display");
        format_set_font_size(title_, 18);
        format_set_bold(title_);
        format_set_font_color(title_, color(p.black));
        header_ = format(&p.header, &p.white, true, true);
        for (int stripe = 0; stripe < 2; ++stripe) {
            const std::string* fill = stripe == 0 ? &p.white : &p.stripe;
            name_[stripe] = format(fill, &p.black, false, false);
            rate_[stripe] = format(fill, &p.black, false, true, "0.0%");
            level_[stripe] = format(fill, &p.black, true, true);
        }
        class_label_ = format(&p.stripe, &p.black, true, false);
        class_rate_ = format(&p.stripe, &p.black, true, true, "0.0%");
        class_count_ = format(&p.stripe, &p.black, true, true, "0");
        threshold_ = format(&p.white, &p.black, true, true, "0%");
        weight_ = format(&p.white, &p.black, false, true, "0.00");
        for (int level = 0; level < COMPETENCE_LEVEL_COUNT; ++level) {
            level_band_[level] = xlsx::band_format(workbook_, LEVEL_COLOURS[level]);
            level_label_[level] = workbook_add_format(workbook_);
            format_set_pattern(level_label_[level], LXW_PATTERN_SOLID);
            format_set_bg_color(level_label_[level], LEVEL_COLOURS[level].fill);
            format_set_font_color(level_label_[level], LEVEL_COLOURS[level].text);
            format_set_bold(level_label_[level]);
            format_set_border(level_label_[level], LXW_BORDER_THIN);
            format_set_border_color(level_label_[level], color(p.border));
            format_set_align(level_label_[level], LXW_ALIGN_VERTICAL_CENTER);
        }
    }

    void text(int row, int col, const std::string& value, lxw_format* f) {
        check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), value.c_str(), f));
    }
    void number(int row, int col, double value, lxw_format* f) {
        check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), value, f));
    }
    void formula(int row, int col, const std::string& value, lxw_format* f, double result) {
        check(worksheet_write_formula_num(sheet_, lxw_row_t(row), lxw_col_t(col), value.c_str(), f,
                                          result));
    }
    void formula_giving_text(int row, int col, const std::string& value, lxw_format* f,
                             const std::string& result = {}) {
        check(worksheet_write_formula_str(sheet_, lxw_row_t(row), lxw_col_t(col), value.c_str(), f,
                                          result.c_str()));
    }
    void merge(int row, int first, int last, const std::string& value, lxw_format* f) {
        check(worksheet_merge_range(sheet_, lxw_row_t(row), lxw_col_t(first), lxw_row_t(row),
                                    lxw_col_t(last), value.c_str(), f));
    }

    // The four levels and the rate each starts at: the three thresholds are plain numbers the
    // teacher may change, and every level of the sheet follows them.
    void write_levels() {
        text(L::level_heading_row, L::level_name_column, "Niveau", header_);
        text(L::level_heading_row, L::level_short_column, "Abréviation", header_);
        text(L::level_heading_row, L::threshold_column, "Taux à partir de", header_);
        // "Taux à partir de" wraps in the first rate column.
        check(worksheet_set_row(sheet_, L::level_heading_row,
                                heading_height({{"Taux à partir de", RATE_WIDTH}}, 30), nullptr));
        for (int level = 1; level <= COMPETENCE_LEVEL_COUNT; ++level) {
            const int row = L::level_row(level);
            text(row, L::level_name_column, competence_level_name(level), level_label_[level - 1]);
            text(row, L::level_short_column, competence_level_short_name(level),
                 level_label_[level - 1]);
            const double from =
                level == 1 ? 0.0 : project_.options.competence_thresholds[std::size_t(level - 2)];
            number(row, L::threshold_column, from, threshold_);
        }
    }

    void write_headings() {
        text(L::competence_row, L::last_name_column, GridLayout::last_name_heading, header_);
        text(L::competence_row, L::first_name_column, GridLayout::first_name_heading, header_);
        text(L::rate_heading_row, L::last_name_column, "", header_);
        text(L::rate_heading_row, L::first_name_column, "", header_);
        std::vector<std::pair<std::string, int>> headings;
        for (std::size_t k = 0; k < project_.competences.size(); ++k) {
            const Competence& competence = project_.competences[k];
            const int rate = L::rate_column(int(k));
            const std::string heading = safe_excel_text(competence.code + " — " + competence.name);
            merge(L::competence_row, rate, rate + 1, heading, header_);
            headings.emplace_back(heading, 2 * RATE_WIDTH);
            text(L::rate_heading_row, rate, "Taux", header_);
            text(L::rate_heading_row, rate + 1, "Niveau", header_);
        }
        check(worksheet_set_row(sheet_, L::competence_row, heading_height(headings, 36), nullptr));
    }

    // The level of the rate in `rate_cell`, from the thresholds at the top of the sheet; empty
    // for an empty rate. The rate is already rounded to 9 decimals, so that a rate meant to be
    // exactly a threshold is at that level.
    static std::string level_formula(const std::string& rate_cell) {
        std::string formula = "\"" + std::string(competence_level_short_name(4)) + "\"";
        for (int level = COMPETENCE_LEVEL_COUNT; level >= 2; --level) {
            formula = "IF(" + rate_cell + "<" +
                      absolute_cell_name(L::threshold_column, L::level_row(level)) + ",\"" +
                      competence_level_short_name(level - 1) + "\"," + formula + ")";
        }
        return "=IF(ISNUMBER(" + rate_cell + ")," + formula + ",\"\")";
    }

    // The points-weighted mean of the rates typed in the competence's questions on grid row
    // `grid_row`: the weights are the competence's row of the points table (0 for the
    // questions it does not count), over the span from its first question to its last. A blank
    // rate counts neither way; a student the grid shows absent has no rate.
    std::string rate_formula(std::size_t k, int grid_row) const {
        const std::vector<int>& tagged = columns_[k];
        const int weights_row = weights_heading_row_ + 1 + int(k);
        const std::string absent =
            grid_cell(grid_.exercises().front().total, grid_row) + "=\"ABS\"";
        std::string rate;
        if (tagged.size() == 1) {
            // One question: its rate, when it counts. SUMPRODUCT over one blank cell gives
            // #VALUE! in Gnumeric.
            const std::string cell = grid_cell(tagged.front(), grid_row);
            rate = "IF(AND(ISNUMBER(" + cell + ")," +
                   absolute_cell_name(tagged.front(), weights_row) + ">0),ROUND(" + cell +
                   ",9),\"\")";
        } else {
            const std::string rates = grid_cell(tagged.front(), grid_row) + ":" +
                                      column_letters(tagged.back()) +
                                      std::to_string(sheet_row_number(grid_row));
            const std::string weights = absolute_cell_name(tagged.front(), weights_row) + ":" +
                                        absolute_cell_name(tagged.back(), weights_row);
            // The points of the questions with a rate typed: a blank rate is no number, so the
            // criterion passes it over. SUMIFS rather than SUMPRODUCT(ISNUMBER(…)*…), which
            // Gnumeric computes on one cell of the range only.
            const std::string counted = "SUMIFS(" + weights + "," + rates + ",\">=0\")";
            rate = "IF(" + counted + "=0,\"\",ROUND(SUMPRODUCT(" + rates + "," + weights + ")/" +
                   counted + ",9))";
        }
        return "=IF(" + absent + ",\"\"," + rate + ")";
    }

    void write_students() {
        for (std::size_t i = 0; i < students_.size(); ++i) {
            const int row = L::first_student_row + int(i);
            const int grid_row = GridLayout::first_student_row + int(i);
            const int stripe = int(i % 2);
            // As text: a name cleared in the grid shows empty here, not 0.
            formula_giving_text(row, L::last_name_column,
                                "=" + grid_cell(GridLayout::last_name_column, grid_row) + "&\"\"",
                                name_[stripe], safe_excel_text(students_[i].last_name()));
            formula_giving_text(row, L::first_name_column,
                                "=" + grid_cell(GridLayout::first_name_column, grid_row) + "&\"\"",
                                name_[stripe], safe_excel_text(students_[i].first_name()));
            for (std::size_t k = 0; k < project_.competences.size(); ++k) {
                const int rate = L::rate_column(int(k));
                if (columns_[k].empty()) {
                    // No question exercises it: nothing to assess.
                    text(row, rate, "", rate_[stripe]);
                    text(row, rate + 1, "", level_[stripe]);
                    continue;
                }
                formula_giving_text(row, rate, rate_formula(k, grid_row), rate_[stripe]);
                formula_giving_text(row, rate + 1, level_formula(cell_name(rate, row)),
                                    level_[stripe]);
            }
        }
    }

    std::string student_range(int column) const {
        return absolute_cell_name(column, L::first_student_row) + ":" +
               absolute_cell_name(column, end_row_);
    }

    // The class's mean rate (and its level), then the count of students at each level.
    void write_class_rows() {
        merge(mean_row_, L::last_name_column, L::first_name_column, L::mean_heading, class_label_);
        for (int level = 1; level <= COMPETENCE_LEVEL_COUNT; ++level) {
            merge(mean_row_ + level, L::last_name_column, L::first_name_column,
                  std::string(competence_level_name(level)) + " (" +
                      competence_level_short_name(level) + ")",
                  level_label_[level - 1]);
        }
        for (std::size_t k = 0; k < project_.competences.size(); ++k) {
            const int rate = L::rate_column(int(k));
            const std::string rates = student_range(rate);
            formula_giving_text(mean_row_, rate,
                                "=IF(COUNT(" + rates + ")=0,\"\",ROUND(AVERAGE(" + rates + "),9))",
                                class_rate_);
            formula_giving_text(mean_row_, rate + 1, level_formula(cell_name(rate, mean_row_)),
                                level_[1]);
            for (int level = 1; level <= COMPETENCE_LEVEL_COUNT; ++level) {
                text(mean_row_ + level, rate, "", class_count_);
                formula(mean_row_ + level, rate + 1,
                        "=COUNTIF(" + student_range(rate + 1) + ",\"" +
                            competence_level_short_name(level) + "\")",
                        class_count_, 0);
            }
        }
        add_level_colours();
    }

    // Each level's colour on the level cells, students and class mean.
    void add_level_colours() {
        for (std::size_t k = 0; k < project_.competences.size(); ++k) {
            const auto col = lxw_col_t(L::level_column(int(k)));
            for (int level = 1; level <= COMPETENCE_LEVEL_COUNT; ++level) {
                std::string value = "\"" + std::string(competence_level_short_name(level)) + "\"";
                lxw_conditional_format rule{};
                rule.type = LXW_CONDITIONAL_TYPE_CELL;
                rule.criteria = LXW_CONDITIONAL_CRITERIA_EQUAL_TO;
                rule.value_string = value.data();
                rule.format = level_band_[level - 1];
                check(worksheet_conditional_format_range(sheet_, L::first_student_row, col,
                                                         lxw_row_t(mean_row_), col, &rule));
            }
        }
    }

    // The points each competence counts for each question: the grid's point value (by formula,
    // so that a point value changed in the grid follows) where the question is tagged, 0
    // elsewhere. The rates' formulas weigh the grid's rows with these rows.
    void write_weights() {
        const int heading = weights_heading_row_;
        text(heading, 0, "Points comptés par compétence", class_label_);
        text(heading, 1, "", class_label_);
        for (const GridColumn& column : grid_.columns()) {
            if (column.kind != ColumnKind::question)
                continue;
            const int col = grid_.exercises()[std::size_t(column.exercise)].first + column.question;
            const Question& question = project_.exercises[std::size_t(column.exercise)]
                                           .questions[std::size_t(column.question)];
            formula_giving_text(heading, col, "=" + grid_cell(col, GridLayout::question_row, true),
                                header_, safe_excel_text(question.label));
        }
        for (std::size_t k = 0; k < project_.competences.size(); ++k) {
            const int row = heading + 1 + int(k);
            text(row, 0, safe_excel_text(project_.competences[k].code), class_label_);
            text(row, 1, "", class_label_);
            for (const GridColumn& column : grid_.columns()) {
                if (column.kind != ColumnKind::question)
                    continue;
                const int col =
                    grid_.exercises()[std::size_t(column.exercise)].first + column.question;
                const Question& question = project_.exercises[std::size_t(column.exercise)]
                                               .questions[std::size_t(column.question)];
                if (std::find(columns_[k].begin(), columns_[k].end(), col) != columns_[k].end())
                    formula(row, col, "=" + grid_cell(col, GridLayout::rubric_row, true), weight_,
                            question.points);
                else
                    number(row, col, 0, weight_);
            }
            // The exercises' totals between the questions weigh nothing.
            for (const ExerciseColumns& e : grid_.exercises())
                number(row, e.total, 0, weight_);
        }
    }

    void set_columns() {
        std::size_t longest_last = 0;
        std::size_t longest_first = 0;
        for (const Student& student : students_) {
            longest_last = std::max(longest_last, to_u32(student.last_name()).size());
            longest_first = std::max(longest_first, to_u32(student.first_name()).size());
        }
        set_width(0, std::clamp(int(longest_last) + 2, 24, 32));
        set_width(1, std::clamp(int(longest_first) + 2, 14, 28));
        for (int col = L::rate_column(0); col <= last_column_; ++col)
            set_width(col, RATE_WIDTH);
    }
    void set_width(int col, int width) {
        check(worksheet_set_column_pixels(sheet_, lxw_col_t(col), lxw_col_t(col), width * 7,
                                          nullptr));
    }

    lxw_workbook* workbook_;
    const Project& project_;
    const GridLayout& grid_;
    ExportPalette palette_;
    lxw_worksheet* sheet_;
    std::vector<std::vector<int>> columns_;  // per competence, the grid columns it counts
    std::vector<Student> students_;
    int end_row_ = 0;
    int mean_row_ = 0;
    int weights_heading_row_ = 0;
    int last_column_ = 0;
    lxw_format* title_ = nullptr;
    lxw_format* header_ = nullptr;
    lxw_format* name_[2] = {};
    lxw_format* rate_[2] = {};
    lxw_format* level_[2] = {};
    lxw_format* class_label_ = nullptr;
    lxw_format* class_rate_ = nullptr;
    lxw_format* class_count_ = nullptr;
    lxw_format* threshold_ = nullptr;
    lxw_format* weight_ = nullptr;
    lxw_format* level_band_[COMPETENCE_LEVEL_COUNT] = {};
    lxw_format* level_label_[COMPETENCE_LEVEL_COUNT] = {};
};

}  // namespace

void add_competence_sheet(lxw_workbook* workbook, const Project& project, const GridLayout& grid) {
    if (project.competences.empty() || !has_tagged_question(project))
        return;
    CompetenceWriter(workbook, project, grid).write();
}

}  // namespace notagrille
