/*
 * Draws a project's marking grid as a picture in a scrollable view. render() starts from the
 * project's palette and layout, turns the layout into column positions, then adds each cell
 * through _cell() to one PreviewGrid, which paints them all as a single scene item. The palette
 * must be set before the first cell, because _cell() and the fills read it, and the grid must
 * exist before _cell() is called. Past a maximum number of student rows, a line of text gives the
 * count left out. The view also gets a description in words, and the scroll methods move its two
 * bars.
 */
#include "gui/preview.h"
#include "common/qt_strings.h"

#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGridLayout>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <vector>

#include "core/base/text.h"
#include "core/grid/grid_layout.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

// The top of a row of the grid: the title takes its own height, every other row the same.
constexpr int row_top(int row) {
    // Counts from the exercise row, which starts right under the title: that row gives
    // PREVIEW_TITLE_HEIGHT, the one after it PREVIEW_TITLE_HEIGHT + PREVIEW_ROW_HEIGHT. The
    // formula holds only from the exercise row down.
    return PREVIEW_TITLE_HEIGHT + (row - GridLayout::exercise_row) * PREVIEW_ROW_HEIGHT;
}

constexpr int EXERCISE_ROW_TOP = row_top(GridLayout::exercise_row);
constexpr int QUESTION_ROW_TOP = row_top(GridLayout::question_row);
constexpr int RUBRIC_ROW_TOP = row_top(GridLayout::rubric_row);
constexpr int FIRST_STUDENT_TOP = row_top(GridLayout::first_student_row);
// Both offsets are measured from the bottom of the last drawn student row: this one to the middle
// of the overflow line, the next to the end of the content.
constexpr int OVERFLOW_TEXT_OFFSET = 17;
constexpr int OVERFLOW_CONTENT_OFFSET = 38;
const char* const OVERFLOW_COLOUR = "#607080";

// Palette colours are stored without their leading "#". OVERFLOW_COLOUR already has one and must
// not go through here.
QString hex(const std::string& colour) {
    return "#" + QString::fromStdString(colour);
}

QString short_number(double value) {
    return QString::fromStdString(format_g(value));
}

// A drawn column, with its edges in scene coordinates. The pointers borrow from the project given
// to render(), so a Column must not outlive that call. `question` is set for question columns
// only, `exercise` for question and exercise total columns.
struct Column {
    ColumnKind kind;
    double left;
    double right;
    const Question* question = nullptr;
    const Exercise* exercise = nullptr;
};

// The horizontal extent of one exercise's heading: its question columns and its total column
// together.
struct Span {
    const Exercise* exercise;
    double left;
    double right;
};

// The columns after the two name columns, and each exercise's span over them.
void lay_out_columns(const Project& project, std::vector<Column>& columns,
                     std::vector<Span>& spans) {
    // With Q and T the question and total widths, an exercise of two questions starting at x gives
    // columns x to x+Q, x+Q to x+2Q and x+2Q to x+2Q+T, and one span from x to x+2Q+T.
    double x = PREVIEW_NAMES_WIDTH;
    double span_left = x;
    const GridLayout layout(project);
    for (const GridColumn& column : layout.columns()) {
        // A negative index marks a column that belongs to no exercise; the question and total
        // cases below dereference this pointer, so their columns must carry a valid one.
        const Exercise* exercise =
            column.exercise >= 0 ? &project.exercises[column.exercise] : nullptr;
        switch (column.kind) {
            case ColumnKind::last_name:
            case ColumnKind::first_name:
                break;
            case ColumnKind::question:
                // The first question opens the exercise's span.
                if (column.question == 0)
                    span_left = x;
                columns.push_back({column.kind, x, x + PREVIEW_QUESTION_WIDTH,
                                   &exercise->questions[column.question], exercise});
                x += PREVIEW_QUESTION_WIDTH;
                break;
            case ColumnKind::exercise_total:
                // Without questions nothing has opened the span, and span_left would still hold
                // the start of the previous exercise; the total column opens it instead.
                if (exercise->questions.empty())
                    span_left = x;
                columns.push_back({column.kind, x, x + PREVIEW_TOTAL_WIDTH, nullptr, exercise});
                x += PREVIEW_TOTAL_WIDTH;
                // The total closes the span, so the layout has to give an exercise's questions
                // before its total.
                spans.push_back({exercise, span_left, x});
                break;
            case ColumnKind::bonus:
            case ColumnKind::grand_total:
            case ColumnKind::student_maximum:
            case ColumnKind::mark:
                columns.push_back({column.kind, x, x + PREVIEW_TOTAL_WIDTH});
                x += PREVIEW_TOTAL_WIDTH;
                break;
        }
    }
}

// The heading of row 2 over the columns that follow the exercises; empty for the others.
const char* copy_heading_of(ColumnKind kind) {
    // The default is an empty string and never null, since render() tests the first character
    // directly.
    switch (kind) {
        case ColumnKind::bonus:
            return GridLayout::bonus_heading;
        case ColumnKind::grand_total:
            return GridLayout::copy_heading;
        case ColumnKind::student_maximum:
            return GridLayout::student_maximum_heading;
        case ColumnKind::mark:
            return GridLayout::mark_heading;
        default:
            return "";
    }
}

QFont interface_font(bool bold, bool italic = false) {
    QFont font(QApplication::font().family(), 10);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

}  // namespace

namespace {

// The text sits at the cell's vertical middle, centred or 7 px from the left edge, and is
// clipped to the cell.
QRectF text_area(const PreviewCell& cell) {
    // text_box() and paint() both go through this function and text_flags(), which keeps the
    // measured box in step with the drawn text.
    return cell.west_anchored ? cell.rect.adjusted(PREVIEW_TEXT_INSET, 0, 0, 0) : cell.rect;
}

int text_flags(const PreviewCell& cell) {
    return Qt::AlignVCenter | Qt::TextSingleLine |
           (cell.west_anchored ? Qt::AlignLeft : Qt::AlignHCenter);
}

// What the drawing shows, in words, for a screen reader: the grid's title, its questions with
// their points by exercise, and its student rows.
// « CH, RA »: the codes of the competences the question exercises.
QString codes_of(const Question& question) {
    // Gives an empty string for a question without competences. The tag row of render() replaces
    // this exact separator with a space, so the two must change together.
    QStringList codes;
    for (const std::string& code : question.competences)
        codes << qt(code);
    return codes.join(QStringLiteral(", "));
}

QString grid_in_words(const Project& project) {
    QStringList parts;
    parts << QStringLiteral("Tableau « %1 »").arg(qt(project.title));
    for (size_t e = 0; e < project.exercises.size(); ++e) {
        const Exercise& exercise = project.exercises[e];
        QStringList questions;
        for (const Question& question : exercise.questions) {
            QString words =
                QStringLiteral("%1 sur %2").arg(qt(question.label), short_number(question.points));
            if (!question.competences.empty())
                words += QStringLiteral(" (compétences %1)").arg(codes_of(question));
            questions << words;
        }
        // Passing the three values to one arg() call replaces the markers in a single pass: a "%2"
        // typed in an exercise name stays as it is, where chained calls would substitute into it.
        parts << QStringLiteral("%1 : %2, total sur %3")
                     .arg(qt(exercise.name), questions.join(QStringLiteral(", ")),
                          short_number(exercise.total()));
    }
    parts << QStringLiteral("Total sur %1").arg(short_number(project.total()));
    // Counts the whole class, including the students beyond the rows drawn.
    parts << QStringLiteral("%1 ligne(s) d'élèves").arg(project.effective_student_count());
    return parts.join(QStringLiteral(". ")) + QLatin1Char('.');
}

}  // namespace

PreviewGrid::PreviewGrid(QColor border, QFont normal_font, QFont bold_font)
    : border_(std::move(border)),
      normal_font_(std::move(normal_font)),
      bold_font_(std::move(bold_font)) {
    // Without this flag Qt sets exposedRect to the whole bounding rectangle, and the test in
    // paint() would no longer skip the cells outside the area to redraw.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

void PreviewGrid::reserve(std::size_t count) {
    cells_.reserve(count);
}

// Qt needs the warning before the bounds of an item already in a scene change. render() adds its
// cells before the grid joins the scene, so it is skipped there.
void PreviewGrid::add(PreviewCell cell) {
    if (scene())
        prepareGeometryChange();
    // A border 1 px wide is centred on the cell's edge and spills half a pixel outside: a cell
    // from 0 to 100 paints from -0.5 to 100.5. Bounds without this margin would leave traces of
    // the border on redraw.
    bounds_ = bounds_.united(cell.rect.adjusted(-0.5, -0.5, 0.5, 0.5));
    cells_.push_back(std::move(cell));
}

// The rectangle the text needs, which can come out wider than the cell; an empty rectangle when
// there is no text.
QRectF PreviewGrid::text_box(const PreviewCell& cell) const {
    if (cell.text.isEmpty())
        return {};
    return QFontMetricsF(font(cell.bold))
        .boundingRect(text_area(cell), text_flags(cell), cell.text);
}

void PreviewGrid::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    const QRectF exposed = option->exposedRect;
    painter->setPen(QPen(border_, 1));
    // Cells are painted in the order they were added, so where two neighbours share an edge the
    // later one draws over it.
    for (const PreviewCell& cell : cells_) {
        if (!cell.rect.adjusted(-1, -1, 1, 1).intersects(exposed))
            continue;
        // The pen is set again for each cell because drawing the text of the previous one left its
        // text colour in it.
        painter->setPen(QPen(border_, 1));
        painter->setBrush(cell.fill);
        painter->drawRect(cell.rect);
        if (cell.text.isEmpty())
            continue;
        painter->setFont(font(cell.bold));
        painter->setPen(cell.text_color);
        painter->drawText(text_area(cell), text_flags(cell), cell.text);
    }
}

WorkbookPreview::WorkbookPreview(QWidget* parent)
    : QFrame(parent),
      view_(new QGraphicsView(this)),
      scene_(new QGraphicsScene(this)),
      palette_(get_palette(DEFAULT_PALETTE)) {
    set_style(this, "TFrame");
    setAccessibleName(QStringLiteral("Aperçu du tableau"));
    // The scene holds the grid and at most one overflow line, so a spatial index would have
    // nothing to speed up.
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    scene_->setBackgroundBrush(QColor("white"));
    scene_->setSceneRect(0, 0, PREVIEW_MIN_HEIGHT, PREVIEW_MIN_HEIGHT);
    view_->setScene(scene_);
    // Qt centres a scene smaller than its view by default; this keeps a small grid in the top left
    // corner.
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setAccessibleName(QStringLiteral("Aperçu du tableau"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 0, 0);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);
    // palette_ holds the default palette here, so the frame has a border colour before the first
    // render().
    apply_border_colour();
}

// The colour is written into the style sheet text, so this must run again each time palette_
// changes.
void WorkbookPreview::apply_border_colour() {
    view_->setStyleSheet(
        QStringLiteral("QGraphicsView { background: white; border: 1px solid %1; }")
            .arg(hex(palette_.border)));
}

// Takes the four edges, not a width and height. An empty text colour means the palette's black,
// and an anchor of "w" sets the text to the left while any other value centres it. The cell goes
// to the current grid_, which render() must have created.
void WorkbookPreview::_cell(double left, double top, double right, double bottom,
                            const QString& text, const QString& fill, const QString& text_color,
                            bool bold, const QString& anchor) {
    grid_->add({QRectF(left, top, right - left, bottom - top), QColor(fill), text,
                QColor(text_color.isEmpty() ? hex(palette_.black) : text_color), bold,
                anchor == QLatin1String("w")});
}

void WorkbookPreview::render(const Project& project) {
    view_->setAccessibleDescription(grid_in_words(project));
    // Must come before the border and the fills below, which all read palette_.
    palette_ = get_palette(project.palette);
    apply_border_colour();
    // Clearing deletes the items of the scene, the previous grid among them, so grid_ must not be
    // used again until it is assigned just below.
    scene_->clear();
    // The cells are collected first and the grid joins the scene once, complete.
    grid_ =
        new PreviewGrid(QColor(hex(palette_.border)), interface_font(false), interface_font(true));

    const QString white = QStringLiteral("white");
    const QString black;  // the palette's black
    const QString header = hex(palette_.header);
    const QString rubric = hex(palette_.rubric);
    const QString exercise_total = hex(palette_.exercise_total);
    const QString grand_total = hex(palette_.grand_total);
    const QString stripe = hex(palette_.stripe);

    std::vector<Column> columns;
    std::vector<Span> spans;
    lay_out_columns(project, columns, spans);
    // Columns touch one another, so the right edge of the last one is the width of the grid. There
    // must be at least one: back() on an empty vector is undefined.
    const double width = columns.back().right;
    const std::vector<Student> students = project.effective_students();
    const int drawn = std::min<int>(static_cast<int>(students.size()), PREVIEW_MAX_ROWS);
    // An upper bound: four rows besides the title and the students (exercises, questions, rubric,
    // tags), each with at most one cell per column plus two for the names, then the exercise spans
    // and the title. With 5 columns, 1 span and 10 students: 14 * 7 + 1 + 1 = 100.
    grid_->reserve((4 + drawn) * (columns.size() + 2) + spans.size() + 1);

    _cell(0, 0, width, PREVIEW_TITLE_HEIGHT, qt(project.title), white, black, true);

    const double exercise_bottom = EXERCISE_ROW_TOP + PREVIEW_ROW_HEIGHT;
    _cell(0, EXERCISE_ROW_TOP, PREVIEW_NAME_WIDTH, exercise_bottom,
          QString::fromUtf8(GridLayout::last_name_heading), header, white, true);
    _cell(PREVIEW_NAME_WIDTH, EXERCISE_ROW_TOP, PREVIEW_NAMES_WIDTH, exercise_bottom,
          QString::fromUtf8(GridLayout::first_name_heading), header, white, true);
    for (const Span& span : spans) {
        _cell(span.left, EXERCISE_ROW_TOP, span.right, exercise_bottom, qt(span.exercise->name),
              header, white, true);
    }
    for (const Column& column : columns) {
        const char* heading = copy_heading_of(column.kind);
        // Question and exercise total columns have no heading of their own here: the exercise's
        // span already covers them.
        if (*heading) {
            _cell(column.left, EXERCISE_ROW_TOP, column.right, exercise_bottom,
                  QString::fromUtf8(heading), grand_total, white, true);
        }
    }

    const double question_bottom = QUESTION_ROW_TOP + PREVIEW_ROW_HEIGHT;
    const double rubric_bottom = RUBRIC_ROW_TOP + PREVIEW_ROW_HEIGHT;
    _cell(0, QUESTION_ROW_TOP, PREVIEW_NAMES_WIDTH, question_bottom,
          QString::fromUtf8(GridLayout::questions_heading), header, white, true);
    _cell(0, RUBRIC_ROW_TOP, PREVIEW_NAMES_WIDTH, rubric_bottom,
          QString::fromUtf8(GridLayout::rubric_heading), rubric, white, true);
    for (const Column& column : columns) {
        // What a case leaves unset stays empty, as the points of the bonus and student maximum
        // columns do.
        QString label, points, label_fill, points_fill, colour;
        switch (column.kind) {
            case ColumnKind::question:
                label = qt(column.question->label);
                points = short_number(column.question->points);
                label_fill = header;
                points_fill = rubric;
                colour = white;
                break;
            case ColumnKind::exercise_total:
                label = QString::fromUtf8(GridLayout::total_heading);
                points = short_number(column.exercise->total());
                label_fill = points_fill = exercise_total;
                colour = black;
                break;
            case ColumnKind::grand_total:
                label = QString::fromUtf8(GridLayout::total_heading);
                points = short_number(project.total());
                label_fill = points_fill = grand_total;
                colour = white;
                break;
            case ColumnKind::mark:
                // mark_out_of is dereferenced without a test, so a mark column requires that
                // option to be set.
                label = qt(mark_scale_text(*project.options.mark_out_of));
                points = short_number(*project.options.mark_out_of);
                label_fill = points_fill = grand_total;
                colour = white;
                break;
            case ColumnKind::bonus:
            case ColumnKind::student_maximum:
                label = QString::fromUtf8(GridLayout::points_heading);
                label_fill = points_fill = grand_total;
                colour = white;
                break;
            // lay_out_columns() never adds a name column; these cases only complete the switch,
            // here and in the student rows.
            case ColumnKind::last_name:
            case ColumnKind::first_name:
                break;
        }
        _cell(column.left, QUESTION_ROW_TOP, column.right, question_bottom, label, label_fill,
              colour, true);
        _cell(column.left, RUBRIC_ROW_TOP, column.right, rubric_bottom, points, points_fill, colour,
              true);
    }

    // The questions' tags, under their points: a line of the drawing only, in the colours of the
    // window rather than the workbook's (the workbook gives them a sheet of their own).
    double students_top = FIRST_STUDENT_TOP;
    // The tag row takes the place of the first student row and moves the students down by one, so
    // everything below must count from students_top and not FIRST_STUDENT_TOP.
    if (has_tagged_question(project)) {
        const double tags_bottom = FIRST_STUDENT_TOP + PREVIEW_ROW_HEIGHT;
        const QString tag_fill = QStringLiteral("#F1F5F9");
        const QString tag_text = QString::fromLatin1(OVERFLOW_COLOUR);
        _cell(0, FIRST_STUDENT_TOP, PREVIEW_NAMES_WIDTH, tags_bottom, QStringLiteral("Compétences"),
              tag_fill, tag_text, false, QStringLiteral("w"));
        for (const Column& column : columns) {
            // Codes are separated by spaces here: "CH, RA" is drawn as "CH RA". Columns without a
            // question still get an empty cell, which keeps the band unbroken.
            _cell(
                column.left, FIRST_STUDENT_TOP, column.right, tags_bottom,
                column.question
                    ? codes_of(*column.question).replace(QStringLiteral(", "), QStringLiteral(" "))
                    : QString(),
                tag_fill, tag_text);
        }
        students_top = tags_bottom;
    }

    const QString dash = QStringLiteral("—");
    for (int i = 0; i < drawn; ++i) {
        const double top = students_top + PREVIEW_ROW_HEIGHT * i;
        const double bottom = top + PREVIEW_ROW_HEIGHT;
        // The first row is white, the second striped, and so on. Both choices are const strings
        // declared above, so the reference binds to one of them without a copy.
        const QString& row_fill = i % 2 == 0 ? white : stripe;
        _cell(0, top, PREVIEW_NAME_WIDTH, bottom, qt(students[i].last_name()), row_fill, black,
              false, QStringLiteral("w"));
        _cell(PREVIEW_NAME_WIDTH, top, PREVIEW_NAMES_WIDTH, bottom, qt(students[i].first_name()),
              row_fill, black, false, QStringLiteral("w"));
        for (const Column& column : columns) {
            switch (column.kind) {
                case ColumnKind::question:
                    _cell(column.left, top, column.right, bottom, dash, row_fill);
                    break;
                // Total columns keep their own fill on every row; only the name, question and
                // bonus cells follow the stripes.
                case ColumnKind::exercise_total:
                    _cell(column.left, top, column.right, bottom, {}, exercise_total);
                    break;
                case ColumnKind::bonus:
                    _cell(column.left, top, column.right, bottom, {}, row_fill);
                    break;
                case ColumnKind::grand_total:
                case ColumnKind::student_maximum:
                case ColumnKind::mark:
                    _cell(column.left, top, column.right, bottom, {}, grand_total);
                    break;
                case ColumnKind::last_name:
                case ColumnKind::first_name:
                    break;
            }
        }
    }

    // The scene owns the grid from here on, and its next clear() deletes it.
    scene_->addItem(grid_);

    const double last_bottom = students_top + PREVIEW_ROW_HEIGHT * drawn;
    double content_end = last_bottom;
    // With PREVIEW_MAX_ROWS + 4 students, drawn stops at PREVIEW_MAX_ROWS and hidden is 4; with no
    // more students than the maximum it is 0 and no line is added.
    const int hidden = static_cast<int>(students.size()) - drawn;
    if (hidden > 0) {
        auto* overflow = new QGraphicsSimpleTextItem(
            QStringLiteral("… %1 autre(s) élève(s) dans l'export").arg(hidden));
        overflow->setFont(interface_font(false, true));
        overflow->setBrush(QColor(OVERFLOW_COLOUR));
        // The position is the text's top left corner, so half its height is taken off to centre
        // the line on the offset.
        overflow->setPos(
            8, last_bottom + OVERFLOW_TEXT_OFFSET - overflow->boundingRect().height() / 2.0);
        scene_->addItem(overflow);
        content_end = last_bottom + OVERFLOW_CONTENT_OFFSET;
    }

    // The 2 extra units leave room for the outer border. With an overflow line the height is
    // last_bottom + 38 + 2, and a short grid is still given PREVIEW_MIN_HEIGHT.
    scene_->setSceneRect(0, 0, width + 2, std::max<double>(content_end + 2, PREVIEW_MIN_HEIGHT));
}

// Moves by whole steps of each bar; a positive count goes right or down. setValue() keeps the
// result within the bar's range, so going past an end stops there.
void WorkbookPreview::scroll_units(int dx_units, int dy_units) {
    QScrollBar* horizontal = view_->horizontalScrollBar();
    QScrollBar* vertical = view_->verticalScrollBar();
    horizontal->setValue(horizontal->value() + dx_units * horizontal->singleStep());
    vertical->setValue(vertical->value() + dy_units * vertical->singleStep());
}

// Same as scroll_units() without the step size: the bars of a graphics view count in pixels, so
// the distances are added as they are.
void WorkbookPreview::scroll_pixels(int dx, int dy) {
    QScrollBar* horizontal = view_->horizontalScrollBar();
    QScrollBar* vertical = view_->verticalScrollBar();
    horizontal->setValue(horizontal->value() + dx);
    vertical->setValue(vertical->value() + dy);
}

// Each axis converts its wheel angle with its own object, so a vertical turn does not affect the
// horizontal count. The sign that units() returns is passed on unchanged.
void WorkbookPreview::scroll_wheel(Qt::Orientation orientation, int angle_delta) {
    if (orientation == Qt::Horizontal)
        scroll_units(horizontal_steps_.units(angle_delta), 0);
    else
        scroll_units(0, vertical_steps_.units(angle_delta));
}

}  // namespace notagrille::gui
