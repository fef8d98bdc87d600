#include "report/feedback_pdf.h"
#include "common/qt_strings.h"

#include <QBrush>
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/model/palettes.h"
#include "core/platform/file_replace.h"

namespace notagrille::report {

namespace {

// ---- the plan: which rows go in which column of which area
// ---------------------------------------

// Sizes in millimetres on an A4 portrait page.
constexpr double PAGE_WIDTH = 210;
constexpr double PAGE_HEIGHT = 297;
constexpr double SIDE_MARGIN = 14;
constexpr double CONTENT_WIDTH = PAGE_WIDTH - 2 * SIDE_MARGIN;
constexpr double COLUMN_GAP = 6;
constexpr double FOOTER_TOP = PAGE_HEIGHT - 10;
constexpr double FIRST_HEADER = 27;  // title, rule, name and result box
constexpr double NEXT_HEADER = 13;   // title and name, on a page that continues a sheet
constexpr double TOTALS_BLOCK = 25;  // the total, the mark and the legend
constexpr double BONUS_LINE = 5.5;   // added to it with the bonus option

double totals_block_height(const ProjectOptions& options) {
    return TOTALS_BLOCK + (options.bonus_points ? BONUS_LINE : 0);
}
constexpr double MIN_ROW = 3.9;
constexpr double MAX_ROW = 6.2;

// A page, or half a page with two students per page: the vertical span a sheet may use.
struct Span {
    double top;
    double bottom;
    double height() const { return bottom - top; }
};

Span full_page() {
    return {12, FOOTER_TOP - 2};
}
Span half_page(bool lower) {
    return lower ? Span{PAGE_HEIGHT / 2 + 6, FOOTER_TOP - 2} : Span{10, PAGE_HEIGHT / 2 - 7};
}

// One row of an exercise table.
struct Row {
    int exercise;
    int question = -1;  // its index in the whole grid; -1 for the exercise's heading row
};

struct Area {
    bool first = false;  // the sheet starts here: full heading
    bool last = false;   // the tables end here: totals
    std::vector<std::vector<Row>> columns;
    // The competences the area shows, as positions [from, to) in the shown list.
    std::size_t competences_from = 0;
    std::size_t competences_to = 0;
};

struct SheetPlan {
    int student = -1;  // index in results.students
    bool absent = false;
    double row_height = MAX_ROW;
    int column_count = 1;
    std::vector<Area> areas;
};

// The rows of the tables, exercise by exercise.
std::vector<Row> table_rows(const ClassResults& results) {
    std::vector<Row> rows;
    int question = 0;
    for (std::size_t e = 0; e < results.exercises.size(); ++e) {
        rows.push_back({static_cast<int>(e)});
        for (std::size_t q = 0; q < results.exercises[e].questions.size(); ++q)
            rows.push_back({static_cast<int>(e), question++});
    }
    return rows;
}

// The competences a sheet shows: those at least one student was assessed in.
std::vector<std::size_t> shown_competences(const ClassReport& report) {
    std::vector<std::size_t> shown;
    for (std::size_t k = 0; k < report.competences.size(); ++k) {
        if (report.competences[k].assessed > 0)
            shown.push_back(k);
    }
    return shown;
}

constexpr double COMPETENCE_HEADING = 8;
constexpr double COMPETENCE_ROW = 5.5;
// A name too long for its column takes a second line, this much lower.
constexpr double COMPETENCE_SECOND_LINE = 3.6;
constexpr double COMPETENCE_NAME_WIDTH = 62;
constexpr double COMPETENCE_NAME_POINTS = 8.5;

// The height of each shown competence's row, in the shown list's order.
using CompetenceRows = std::vector<double>;

// The height the block of every shown competence takes; 0 without any.
double competence_block_height(const CompetenceRows& rows) {
    if (rows.empty())
        return 0;
    double height = COMPETENCE_HEADING + 2;
    for (const double row : rows)
        height += row;
    return height;
}

// How many rows, from the one at `from`, a block starting at `top` holds above `bottom`.
std::size_t competence_rows_between(const CompetenceRows& rows, std::size_t from, double top,
                                    double bottom) {
    double y = top + COMPETENCE_HEADING + 2;
    std::size_t count = 0;
    while (from + count < rows.size() && y + rows[from + count] <= bottom + 1e-6)
        y += rows[from + count++];
    return count;
}

// Lays out one sheet's rows: one column while they fit on the first area at the smallest row
// height, else two; then rows flow from column to column and area to area, an exercise's
// heading never left alone at the foot of a column.
SheetPlan plan_sheet(const std::vector<Row>& rows, const Span& span, double tail) {
    SheetPlan plan;
    const double first_body = span.height() - FIRST_HEADER - tail;
    const double next_body = span.height() - NEXT_HEADER - tail;
    const double needed = static_cast<double>(rows.size()) + 1;  // and the columns' heading
    plan.column_count = needed * MIN_ROW <= first_body ? 1 : 2;
    const double per_column = std::ceil(static_cast<double>(rows.size()) / plan.column_count) + 1;
    plan.row_height = std::clamp(first_body / per_column, MIN_ROW, MAX_ROW);

    // The small margin keeps a body of exactly n rows at n, whatever the division rounds.
    const auto capacity = [&](bool first) {
        const double rows = (first ? first_body : next_body) / plan.row_height + 1e-6;
        return std::max(3, static_cast<int>(std::floor(rows)));
    };
    plan.areas.push_back({true, false, {{}}});
    int used = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool heading_with_question =
            rows[i].question < 0 && i + 1 < rows.size() && rows[i + 1].question >= 0;
        const int need = heading_with_question ? 2 : 1;
        Area* area = &plan.areas.back();
        if (used + need > capacity(area->first)) {
            if (static_cast<int>(area->columns.size()) < plan.column_count) {
                area->columns.emplace_back();
            } else {
                plan.areas.push_back({false, false, {{}}});
                area = &plan.areas.back();
            }
            used = 1;
        }
        area->columns.back().push_back(rows[i]);
        ++used;
    }
    plan.areas.back().last = true;
    return plan;
}

// Whether every area of a plan made by plan_sheet holds the rows it was given: a tail that
// leaves less than three rows' height makes plan_sheet count rows that overflow.
bool holds_its_rows(const SheetPlan& plan, const Span& span, double tail) {
    const double lowest = std::min(span.height() - FIRST_HEADER, span.height() - NEXT_HEADER);
    return lowest - tail >= 3 * plan.row_height - 1e-6;
}

// The competences after the totals of the plan's last area, as many as the span leaves room
// for, the rest on areas of their own.
void flow_competences(SheetPlan& plan, const Span& span, double totals,
                      const CompetenceRows& rows) {
    const std::size_t shown = rows.size();
    Area& last = plan.areas.back();
    std::size_t longest = 0;
    for (const std::vector<Row>& column : last.columns)
        longest = std::max(longest, column.size());
    const double below_totals = span.top + (last.first ? FIRST_HEADER : NEXT_HEADER) +
                                static_cast<double>(longest + 1) * plan.row_height + totals;
    std::size_t placed = competence_rows_between(rows, 0, below_totals, span.bottom);
    // One or two rows alone at the foot of a sheet read as a list cut short.
    if (placed < shown && placed < 3)
        placed = 0;
    last.competences_to = placed;
    while (placed < shown) {
        Area area{false, false, {}};
        area.competences_from = placed;
        // At least one row an area, however tall: the loop ends.
        placed += std::max<std::size_t>(
            1, competence_rows_between(rows, placed, span.top + NEXT_HEADER, span.bottom));
        area.competences_to = placed;
        plan.areas.push_back(std::move(area));
    }
}

// A marked student's sheet: the competences' block whole under the totals, the tables making
// room for it on every area, unless letting the block run on after the totals takes fewer
// areas (or the tables would not fit beside the whole block).
SheetPlan plan_with_competences(const std::vector<Row>& rows, const Span& span, double totals,
                                const CompetenceRows& competences) {
    const std::size_t shown = competences.size();
    const double whole_tail = totals + competence_block_height(competences);
    SheetPlan whole = plan_sheet(rows, span, whole_tail);
    whole.areas.back().competences_to = shown;
    if (shown == 0)
        return whole;
    SheetPlan flowing = plan_sheet(rows, span, totals);
    flow_competences(flowing, span, totals, competences);
    if (holds_its_rows(whole, span, whole_tail) && whole.areas.size() <= flowing.areas.size())
        return whole;
    return flowing;
}

// ---- drawing ---------------------------------------------------------------------------------

QColor palette_color(const std::string& hex) {
    return QColor(QStringLiteral("#") + QString::fromStdString(hex));
}

QString number(double value, int decimals = 2) {
    return qt(decimal_comma(value, decimals));
}

// "Bonus : +1", "Malus : −0,5": points added to the copy's total, or taken off.
QString bonus_line(double bonus) {
    return bonus > 0 ? QStringLiteral("Bonus : +") + number(bonus)
                     : QStringLiteral("Malus : \u2212") + number(-bonus);
}

QString percent(double rate) {
    return number(rate * 100, 0) + QStringLiteral("\u00A0%");
}

QString full_name(const StudentResult& student) {
    return (qt(student.last_name) + QLatin1Char(' ') + qt(student.first_name)).trimmed();
}

const QColor TEXT_COLOR(0x17, 0x21, 0x2B);
const QColor MUTED_COLOR(0x55, 0x60, 0x6B);
const QColor TRACK_BORDER(0x8A, 0x95, 0xA1);

class SheetPainter {
  public:
    SheetPainter(QPdfWriter& writer, const ClassResults& results, const ClassReport& report)
        : writer_(writer),
          results_(results),
          report_(report),
          palette_(get_palette(results.palette)),
          unit_(writer.resolution() / 25.4) {
        base_font_.setFamilies(
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Helvetica"), QStringLiteral("Arial")});
        base_font_.setStyleHint(QFont::SansSerif);
    }

    bool begin() { return painter_.begin(&writer_); }
    // Each shown competence's row height, kept for drawing: a second line for a name its column
    // cannot hold.
    const CompetenceRows& measure_competence_rows() {
        QFont font = base_font_;
        font.setPointSizeF(COMPETENCE_NAME_POINTS);
        const QFontMetricsF metrics(font, &writer_);
        CompetenceRows rows;
        for (const std::size_t k : shown_competences(report_)) {
            const bool fits = metrics.horizontalAdvance(qt(results_.competences[k].name)) <=
                              (COMPETENCE_NAME_WIDTH - 1) * unit_;
            rows.push_back(fits ? COMPETENCE_ROW : COMPETENCE_ROW + COMPETENCE_SECOND_LINE);
        }
        competence_rows_ = std::move(rows);
        return competence_rows_;
    }
    bool end() { return painter_.end(); }
    void new_page() { writer_.newPage(); }

    void footer(int page, int pages) {
        set_font(7);
        painter_.setPen(MUTED_COLOR);
        const QRectF line = rect(SIDE_MARGIN, FOOTER_TOP, CONTENT_WIDTH, 5);
        painter_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          elided(qt(results_.title), CONTENT_WIDTH - 30));
        painter_.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("Page %1 / %2").arg(page).arg(pages));
    }

    void cut_line() {
        QPen pen(MUTED_COLOR, 0.25 * unit_, Qt::DashLine);
        painter_.setPen(pen);
        const double y = PAGE_HEIGHT / 2;
        painter_.drawLine(point(8, y), point(PAGE_WIDTH - 8, y));
        set_font(9);
        painter_.setPen(MUTED_COLOR);
        painter_.fillRect(rect(10, y - 2.5, 6, 5), Qt::white);
        painter_.drawText(rect(10, y - 2.5, 6, 5), Qt::AlignCenter, QStringLiteral("\u2702"));
    }

    void draw_area(const SheetPlan& plan, const Area& area, const Span& span) {
        const StudentResult& student = results_.students[static_cast<std::size_t>(plan.student)];
        double y = span.top;
        if (plan.absent) {
            y = heading(student, y, true, false);
            set_font(20, true);
            painter_.setPen(TEXT_COLOR);
            painter_.drawText(rect(SIDE_MARGIN, y + 10, CONTENT_WIDTH, 20), Qt::AlignCenter,
                              QStringLiteral("Absent(e)"));
            return;
        }
        y = heading(student, y, area.first, true);
        const double height = plan.row_height;
        const double width = plan.column_count == 1
                                 ? CONTENT_WIDTH
                                 : (CONTENT_WIDTH - COLUMN_GAP) / plan.column_count;
        double bottom = y;
        for (std::size_t c = 0; c < area.columns.size(); ++c) {
            const double x = SIDE_MARGIN + static_cast<double>(c) * (width + COLUMN_GAP);
            const Columns columns = columns_of(x, width);
            double row_y = y;
            column_heading(columns, row_y, height);
            row_y += height;
            for (std::size_t i = 0; i < area.columns[c].size(); ++i) {
                table_row(student, area.columns[c][i], columns, row_y, height, i % 2 == 1);
                row_y += height;
            }
            bottom = std::max(bottom, row_y);
        }
        if (area.last) {
            totals(student, bottom + 3);
            bottom += totals_block_height(results_.options);
        }
        competences(student, bottom, area.competences_from, area.competences_to, competence_rows_);
    }

  private:
    struct Columns {
        double x, width;
        double label, rubric, rate, points, bar;  // left edges
        double end;
    };

    static Columns columns_of(double x, double width) {
        Columns c{x, width, x, 0, 0, 0, 0, x + width};
        c.rubric = x + width * 0.34;
        c.rate = x + width * 0.46;
        c.points = x + width * 0.59;
        c.bar = x + width * 0.77;
        return c;
    }

    QRectF rect(double x, double y, double w, double h) const {
        return QRectF(x * unit_, y * unit_, w * unit_, h * unit_);
    }
    QPointF point(double x, double y) const { return QPointF(x * unit_, y * unit_); }

    void set_font(double points, bool bold = false) {
        QFont font = base_font_;
        font.setPointSizeF(points);
        font.setBold(bold);
        painter_.setFont(font);
    }

    QString elided(const QString& text, double width_mm) const {
        const QFontMetricsF metrics(painter_.font(), &writer_);
        return metrics.elidedText(text, Qt::ElideRight, width_mm * unit_);
    }

    void text(double x, double y, double w, double h, const QString& value, int flags) {
        painter_.drawText(rect(x, y, w, h), flags | Qt::AlignVCenter, elided(value, w));
    }

    // The title, the name and, on the sheet's first area, the result box. Returns the y below.
    double heading(const StudentResult& student, double y, bool first, bool with_result) {
        const QColor header = palette_color(palette_.header);
        set_font(first ? 12 : 9, true);
        painter_.setPen(header);
        text(SIDE_MARGIN, y, CONTENT_WIDTH - 40, 6, qt(results_.title), Qt::AlignLeft);
        set_font(8);
        painter_.setPen(MUTED_COLOR);
        text(SIDE_MARGIN + CONTENT_WIDTH - 40, y, 40, 6,
             first ? QStringLiteral("Fiche de résultats") : QStringLiteral("suite"),
             Qt::AlignRight);
        y += 6.5;
        painter_.fillRect(rect(SIDE_MARGIN, y, CONTENT_WIDTH, 0.6), header);
        y += 1.5;
        if (!first) {
            set_font(9, true);
            painter_.setPen(TEXT_COLOR);
            text(SIDE_MARGIN, y, CONTENT_WIDTH, 5, full_name(student), Qt::AlignLeft);
            return y + NEXT_HEADER - 8;
        }
        set_font(15, true);
        painter_.setPen(TEXT_COLOR);
        text(SIDE_MARGIN, y + 1, CONTENT_WIDTH - 62, 9, full_name(student), Qt::AlignLeft);
        if (with_result)
            result_box(student, SIDE_MARGIN + CONTENT_WIDTH - 58, y + 1);
        return y + FIRST_HEADER - 8;
    }

    void result_box(const StudentResult& student, double x, double y) {
        const QRectF box = rect(x, y, 58, 14);
        painter_.fillRect(box, palette_color(palette_.exercise_total));
        painter_.setPen(QPen(palette_color(palette_.grand_total), 0.4 * unit_));
        painter_.drawRect(box);
        painter_.setPen(TEXT_COLOR);
        const bool with_mark = results_.options.mark_out_of && student.mark;
        set_font(with_mark ? 8 : 12, !with_mark);
        const QString total =
            QStringLiteral("Total : %1 / %2")
                .arg(number(student.total.value_or(0)), number(maximum_of(student)));
        if (with_mark) {
            text(x + 2, y + 1, 54, 4.5, total, Qt::AlignRight);
            set_font(14, true);
            text(x + 2, y + 5, 54, 8,
                 QStringLiteral("Note : %1 / %2")
                     .arg(number(*student.mark), number(*results_.options.mark_out_of)),
                 Qt::AlignRight);
        } else {
            text(x + 2, y + 2, 54, 10, total, Qt::AlignRight);
        }
    }

    // The student's own maximum: the points of the questions set to him.
    double maximum_of(const StudentResult& student) const {
        return student.has_not_set() ? student.maximum : results_.max_total;
    }

    // "Note : 14 / 20", and " — sur 16 points proposés" when some question was not set to him.
    QString mark_line(const StudentResult& student) const {
        QString line = QStringLiteral("Note : %1 / %2")
                           .arg(number(*student.mark), number(*results_.options.mark_out_of));
        if (student.has_not_set())
            line += QStringLiteral(" — sur %1 points proposés").arg(number(student.maximum));
        return line;
    }

    // An exercise's questions set to the student: how many, and their points.
    std::pair<int, double> set_in_exercise(const StudentResult& student, int exercise) const {
        std::size_t first = 0;
        for (int e = 0; e < exercise; ++e)
            first += results_.exercises[static_cast<std::size_t>(e)].questions.size();
        const ResultExercise& ex = results_.exercises[static_cast<std::size_t>(exercise)];
        int count = 0;
        double points = 0;
        for (std::size_t q = 0; q < ex.questions.size(); ++q) {
            if (first + q < student.not_set.size() && student.not_set[first + q])
                continue;
            ++count;
            points += ex.questions[q].points;
        }
        return {count, points};
    }

    void column_heading(const Columns& c, double y, double height) {
        set_font(std::min(7.5, height * 1.5), true);
        painter_.setPen(MUTED_COLOR);
        const int left = Qt::AlignLeft;
        const int right = Qt::AlignRight;
        text(c.label + 1, y, c.rubric - c.label - 2, height, QStringLiteral("Question"), left);
        text(c.rubric, y, c.rate - c.rubric - 1, height, QStringLiteral("Barème"), right);
        text(c.rate, y, c.points - c.rate - 1, height, QStringLiteral("Réussite"), right);
        text(c.points, y, c.bar - c.points - 1, height, QStringLiteral("Points"), right);
        text(c.bar + 1, y, c.end - c.bar - 1, height, QStringLiteral("Vous / classe"),
             Qt::AlignHCenter);
    }

    void table_row(const StudentResult& student, const Row& row, const Columns& c, double y,
                   double height, bool striped) {
        const double font_size = std::clamp(height * 1.55, 6.5, 9.0);
        const ResultExercise& exercise = results_.exercises[static_cast<std::size_t>(row.exercise)];
        if (row.question < 0) {
            painter_.fillRect(rect(c.x, y, c.width, height),
                              palette_color(palette_.exercise_total));
            set_font(font_size, true);
            painter_.setPen(TEXT_COLOR);
            text(c.label + 1, y, c.rate - c.label - 2, height, qt(exercise.name), Qt::AlignLeft);
            const auto points = student.exercise_points[static_cast<std::size_t>(row.exercise)];
            const auto [set_count, set_points] = set_in_exercise(student, row.exercise);
            if (set_count == 0 && !exercise.questions.empty()) {
                set_font(font_size, false);
                painter_.setPen(MUTED_COLOR);
                text(c.rate, y, c.bar - c.rate - 1, height, QStringLiteral("non proposé"),
                     Qt::AlignRight);
                set_font(font_size, true);
                painter_.setPen(TEXT_COLOR);
            } else {
                text(c.rate, y, c.bar - c.rate - 1, height,
                     (points ? number(*points) : QStringLiteral("—")) + QStringLiteral(" / ") +
                         number(student.has_not_set() ? set_points : exercise.points),
                     Qt::AlignRight);
            }
            set_font(font_size * 0.9);
            const auto average =
                report_.exercises[static_cast<std::size_t>(row.exercise)].average_points;
            text(c.bar + 1, y, c.end - c.bar - 2, height,
                 QStringLiteral("classe ") + (average ? number(*average) : QStringLiteral("—")),
                 Qt::AlignRight);
            return;
        }
        if (striped)
            painter_.fillRect(rect(c.x, y, c.width, height), palette_color(palette_.stripe));
        const ResultQuestion& question = question_at(row);
        const auto index = static_cast<std::size_t>(row.question);
        const auto rate = student.rates[index];
        set_font(font_size);
        painter_.setPen(TEXT_COLOR);
        text(c.label + 2, y, c.rubric - c.label - 3, height, qt(question.label), Qt::AlignLeft);
        text(c.rubric, y, c.rate - c.rubric - 1, height, number(question.points), Qt::AlignRight);
        if (index < student.not_set.size() && student.not_set[index]) {
            painter_.setPen(MUTED_COLOR);
            text(c.rate, y, c.bar - c.rate - 1, height, QStringLiteral("non proposée"),
                 Qt::AlignRight);
            return;
        }
        text(c.rate, y, c.points - c.rate - 1, height, rate ? percent(*rate) : QStringLiteral("—"),
             Qt::AlignRight);
        text(c.points, y, c.bar - c.points - 1, height,
             rate ? number(question_points(*rate, question.points)) : QStringLiteral("—"),
             Qt::AlignRight);
        bar(rate, report_.questions[static_cast<std::size_t>(row.question)].success_rate, c.bar + 2,
            y, c.end - c.bar - 3, height);
    }

    // The student's rate as a filled bar, the class's as a dark tick across it.
    void bar(std::optional<double> rate, std::optional<double> class_rate, double x, double y,
             double w, double h) {
        const double bar_height = h * 0.42;
        const double top = y + (h - bar_height) / 2;
        painter_.setPen(QPen(TRACK_BORDER, 0.15 * unit_));
        painter_.setBrush(Qt::white);
        painter_.drawRect(rect(x, top, w, bar_height));
        painter_.setBrush(Qt::NoBrush);
        if (rate && *rate > 0)
            painter_.fillRect(rect(x, top, w * *rate, bar_height), palette_color(palette_.header));
        if (class_rate) {
            painter_.setPen(QPen(TEXT_COLOR, 0.45 * unit_));
            const double tick = x + w * *class_rate;
            painter_.drawLine(point(tick, y + h * 0.12), point(tick, y + h * 0.88));
        }
    }

    const ResultQuestion& question_at(const Row& row) const {
        int index = row.question;
        for (const ResultExercise& exercise : results_.exercises) {
            if (index < static_cast<int>(exercise.questions.size()))
                return exercise.questions[static_cast<std::size_t>(index)];
            index -= static_cast<int>(exercise.questions.size());
        }
        return results_.exercises.front().questions.front();
    }

    void totals(const StudentResult& student, double y) {
        painter_.fillRect(rect(SIDE_MARGIN, y, CONTENT_WIDTH, 0.4),
                          palette_color(palette_.grand_total));
        y += 1.5;
        set_font(10.5, true);
        painter_.setPen(TEXT_COLOR);
        const double half = CONTENT_WIDTH / 2;
        text(SIDE_MARGIN, y, half, 6,
             QStringLiteral("Total : %1 / %2 points")
                 .arg(number(student.total.value_or(0)), number(maximum_of(student))),
             Qt::AlignLeft);
        set_font(9);
        if (report_.total)
            text(SIDE_MARGIN + half, y, half, 6,
                 QStringLiteral("Moyenne de la classe : %1 / %2")
                     .arg(number(report_.total->mean), number(results_.max_total)),
                 Qt::AlignRight);
        y += 6;
        if (results_.options.bonus_points && student.bonus && *student.bonus != 0) {
            set_font(9.5);
            text(SIDE_MARGIN, y, half, BONUS_LINE, bonus_line(*student.bonus), Qt::AlignLeft);
            y += BONUS_LINE;
        }
        if (results_.options.mark_out_of && student.mark) {
            set_font(10.5, true);
            text(SIDE_MARGIN, y, student.has_not_set() ? CONTENT_WIDTH * 0.62 : half, 6,
                 mark_line(student), Qt::AlignLeft);
            set_font(9);
            if (report_.mark)
                text(SIDE_MARGIN + CONTENT_WIDTH * (student.has_not_set() ? 0.62 : 0.5), y,
                     CONTENT_WIDTH * (student.has_not_set() ? 0.38 : 0.5), 6,
                     QStringLiteral("Moyenne de la classe : %1 / %2")
                         .arg(number(report_.mark->mean), number(*results_.options.mark_out_of)),
                     Qt::AlignRight);
            y += 6;
        }
        set_font(6.5);
        painter_.setPen(MUTED_COLOR);
        painter_.drawText(rect(SIDE_MARGIN, y + 1, CONTENT_WIDTH, 8),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          QStringLiteral("Réussite : la part de la question réussie. Barre : "
                                         "votre réussite ; trait : la réussite moyenne de la "
                                         "classe. Les points de chaque exercice sont arrondis au "
                                         "quart de point."));
    }

    // Each competence the class was assessed in: its name, the student's level on the four-level
    // scale (the reached box filled, its word beside it for a black and white print) and the
    // class's mean rate. Draws those at positions [from, to) of the shown list, whose rows are
    // `heights` tall.
    void competences(const StudentResult& student, double y, std::size_t from, std::size_t to,
                     const CompetenceRows& heights) {
        const std::vector<std::size_t> shown = shown_competences(report_);
        to = std::min({to, shown.size(), heights.size()});
        if (from >= to)
            return;
        const QColor header = palette_color(palette_.header);
        set_font(10, true);
        painter_.setPen(header);
        text(SIDE_MARGIN, y, CONTENT_WIDTH, 5.5,
             from == 0 ? QStringLiteral("Compétences") : QStringLiteral("Compétences (suite)"),
             Qt::AlignLeft);
        painter_.fillRect(rect(SIDE_MARGIN, y + 6, CONTENT_WIDTH, 0.3), header);
        y += COMPETENCE_HEADING;
        constexpr double name_width = COMPETENCE_NAME_WIDTH;
        constexpr double box_width = 11;
        constexpr double box_gap = 1;
        const double boxes = SIDE_MARGIN + name_width + 2;
        const double word = boxes + COMPETENCE_LEVEL_COUNT * (box_width + box_gap) + 2;
        const double mean = SIDE_MARGIN + CONTENT_WIDTH - 30;
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t k = shown[i];
            const Competence& competence = results_.competences[k];
            const int level = k < student.competences.size() ? student.competences[k].level : 0;
            const double height = heights[i];
            if (i % 2 == 1)
                painter_.fillRect(rect(SIDE_MARGIN, y, CONTENT_WIDTH, height),
                                  palette_color(palette_.stripe));
            set_font(COMPETENCE_NAME_POINTS);
            painter_.setPen(TEXT_COLOR);
            if (height > COMPETENCE_ROW)
                two_lines(SIDE_MARGIN + 1, y, name_width - 1, height, qt(competence.name));
            else
                text(SIDE_MARGIN + 1, y, name_width - 1, height, qt(competence.name),
                     Qt::AlignLeft);
            // The boxes, the word and the mean stand in the middle of a taller row.
            const double middle = y + (height - COMPETENCE_ROW) / 2;
            for (int box = 1; box <= COMPETENCE_LEVEL_COUNT; ++box) {
                const QRectF cell = rect(boxes + (box - 1) * (box_width + box_gap), middle + 0.9,
                                         box_width, COMPETENCE_ROW - 1.8);
                const bool reached = box == level;
                painter_.setPen(QPen(reached ? header : TRACK_BORDER, 0.2 * unit_));
                painter_.setBrush(reached ? QBrush(header) : QBrush(Qt::white));
                painter_.drawRect(cell);
                painter_.setBrush(Qt::NoBrush);
                set_font(6.5, reached);
                painter_.setPen(reached ? QColor(Qt::white) : MUTED_COLOR);
                painter_.drawText(cell, Qt::AlignCenter, qt(competence_level_short_name(box)));
            }
            set_font(8.5, level > 0);
            painter_.setPen(level > 0 ? TEXT_COLOR : MUTED_COLOR);
            text(word, middle, mean - word - 1, COMPETENCE_ROW,
                 level > 0 ? qt(competence_level_name(level)) : QStringLiteral("non évaluée"),
                 Qt::AlignLeft);
            const std::optional<double> class_mean = report_.competences[k].mean_rate;
            set_font(7.5);
            painter_.setPen(MUTED_COLOR);
            text(mean, middle, 30, COMPETENCE_ROW,
                 QStringLiteral("classe : ") +
                     (class_mean ? percent(*class_mean) : QStringLiteral("—")),
                 Qt::AlignRight);
            y += height;
        }
    }

    // `value` wrapped over two lines of the box, cut short with "…" where it needs more (or
    // on one line, for a word wider than the box).
    void two_lines(double x, double y, double w, double h, const QString& value) {
        const QFontMetricsF metrics(painter_.font(), &writer_);
        const QRectF box = rect(x, y, w, h);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        QString shown = value;
        for (double lines = 2; lines > 0.5; lines -= 0.1) {
            shown = metrics.elidedText(value, Qt::ElideRight, lines * box.width());
            const QRectF needed = metrics.boundingRect(box, flags, shown);
            if (needed.height() <= box.height() && needed.width() <= box.width())
                break;
        }
        painter_.drawText(box, flags, shown);
    }

    QPdfWriter& writer_;
    const ClassResults& results_;
    const ClassReport& report_;
    const ExportPalette& palette_;
    const double unit_;  // device units per millimetre
    QPainter painter_;
    QFont base_font_;
    CompetenceRows competence_rows_;
};

std::vector<SheetPlan> plan_sheets(const ClassResults& results, const FeedbackOptions& options,
                                   const CompetenceRows& competences) {
    const std::vector<Row> rows = table_rows(results);
    const double totals = totals_block_height(results.options);
    // The lower half is the shorter one: a plan that fits it fits both.
    const Span span = options.two_per_page ? half_page(true) : full_page();
    std::vector<SheetPlan> plans;
    for (std::size_t i = 0; i < results.students.size(); ++i) {
        const StudentStatus status = results.students[i].status;
        if (status == StudentStatus::marked) {
            plans.push_back(plan_with_competences(rows, span, totals, competences));
        } else if (status == StudentStatus::absent && options.absent_pages) {
            SheetPlan absent;
            absent.absent = true;
            absent.areas.push_back({true, true, {}});
            plans.push_back(std::move(absent));
        } else {
            continue;
        }
        plans.back().student = static_cast<int>(i);
    }
    return plans;
}

}  // namespace

int write_feedback_pdf(const ClassResults& results, const ClassReport& report,
                       const std::filesystem::path& destination, const FeedbackOptions& options) {
    // Drawn in memory, then written as bytes: QPainter::end() does not report the failures of
    // a writer to a file, while a write through the replacement reports every one of them.
    QByteArray bytes;
    int pages = 0;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer.setResolution(600);
        writer.setTitle(QString::fromStdString(results.title));
        writer.setCreator(QStringLiteral("Notagrille"));
        SheetPainter painter(writer, results, report);
        // The competences' rows are measured in the writer's own fonts.
        const std::vector<SheetPlan> plans =
            plan_sheets(results, options, painter.measure_competence_rows());
        std::size_t area_count = 0;
        for (const SheetPlan& plan : plans)
            area_count += plan.areas.size();
        if (area_count == 0)
            throw Error(
                "Aucun élève n'a de fiche : le classeur ne contient aucune copie corrigée.");
        const int per_page = options.two_per_page ? 2 : 1;
        pages = static_cast<int>((area_count + per_page - 1) / per_page);
        if (!painter.begin())
            throw Error("Les fiches n'ont pas pu être préparées pour « " + destination.string() +
                        " ». Réessayez.");
        int slot = 0;
        for (const SheetPlan& plan : plans) {
            for (const Area& area : plan.areas) {
                const int half = slot % per_page;
                if (half == 0) {
                    if (slot > 0)
                        painter.new_page();
                    painter.footer(slot / per_page + 1, pages);
                } else {
                    painter.cut_line();
                }
                const Span span = options.two_per_page ? half_page(half == 1) : full_page();
                painter.draw_area(plan, area, span);
                ++slot;
            }
        }
        if (!painter.end() || bytes.isEmpty())
            throw Error("Les fiches n'ont pas pu être préparées pour « " + destination.string() +
                        " ». Réessayez.");
    }
    replace_file_with_bytes(destination,
                            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return pages;
}

}  // namespace notagrille::report
