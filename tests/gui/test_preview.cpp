// The workbook preview drawn on its own, outside the main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include "core/model/models.h"
#include "core/model/palettes.h"
#include "gui/preview.h"

using namespace notagrille;
using notagrille::gui::PreviewCell;
using notagrille::gui::WorkbookPreview;

namespace {

// Renders projects into a standalone preview and checks its geometry, colours, texts and scrolling
// against numbers worked out by hand. The helpers flatten what is drawn into texts and cells, then
// look them up by wording or by rectangle. The expected coordinates share one layout: 250 px for
// the names, 76 per question and 86 per total across; a 36 px title, three header rows of 29 and
// student rows of 29 down, so students start at y = 123. Colours come from the palette tables,
// whose values lack the leading "#" added here.
QString hex(const std::string& colour) {
    return "#" + QString::fromStdString(colour);
}

// One shape for text from two sources, grid cells and separate scene items, so the checks needn't
// know which of them drew it. The fields are copies and don't refer back to the scene.
struct TextAt {
    QString text;
    QRectF box;  // in scene coordinates
    QColor colour;
    bool bold;
    bool italic;
};

std::vector<TextAt> texts(const WorkbookPreview& preview) {
    std::vector<TextAt> found;
    for (const PreviewCell& cell : preview.grid()->cells()) {
        // Filled cells without wording are left out, so a missing text shows up as a failed lookup
        // and not as an empty entry.
        if (cell.text.isEmpty())
            continue;
        // A cell has no italic flag to read here, so false is stored; the italic overflow line is
        // therefore found among the scene items below.
        found.push_back(
            {cell.text, preview.grid()->text_box(cell), cell.text_color, cell.bold, false});
    }
    // Covers text drawn as its own item beside the grid. The cast gives null for other item types,
    // which are skipped.
    for (QGraphicsItem* item : preview.scene()->items(Qt::AscendingOrder)) {
        if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item)) {
            found.push_back({text->text(), text->sceneBoundingRect(), text->brush().color(),
                             text->font().bold(), text->font().italic()});
        }
    }
    return found;
}

// The pointers refer to the elements that cells() exposes, so use them before the next render
// changes the grid.
std::vector<const PreviewCell*> cells(const WorkbookPreview& preview) {
    std::vector<const PreviewCell*> found;
    for (const PreviewCell& cell : preview.grid()->cells())
        found.push_back(&cell);
    return found;
}

// Returns the first exact match as a pointer into the given vector, which must outlive it. With a
// repeated text such as "TOTAL" the later ones are not seen, so such texts need a loop of their
// own.
const TextAt* find_text(const std::vector<TextAt>& all, const QString& text) {
    for (const TextAt& t : all) {
        if (t.text == text)
            return &t;
    }
    return nullptr;
}

// The cell whose rectangle is exactly this one.
const PreviewCell* cell_at(const WorkbookPreview& preview, double left, double top, double right,
                           double bottom) {
    for (const PreviewCell* cell : cells(preview)) {
        // Callers pass edges, which read like the layout sums; they are turned into a width and
        // height here. From 250 to 336 gives a cell 86 wide.
        if (cell->rect == QRectF(left, top, right - left, bottom - top))
            return cell;
    }
    return nullptr;
}

// The cell under a text's centre.
const PreviewCell* cell_under(const WorkbookPreview& preview, const TextAt& text) {
    for (const PreviewCell* cell : cells(preview)) {
        // Testing the centre ties a text to its cell even if the wording is wider than the cell.
        if (cell->rect.contains(text.box.center()))
            return cell;
    }
    return nullptr;
}

// Takes the project by value, so one base can serve several cases. Numbering starts at 1, and a
// count of 0 gives a named class with no students.
Project with_named_students(Project project, int count) {
    project.student_mode = MODE_NAMED;
    project.students.clear();
    for (int i = 1; i <= count; ++i) {
        project.students.emplace_back("ÉLÈVE" + std::to_string(i), "Prénom" + std::to_string(i));
    }
    return project;
}

// With no exercise there is no question column, so the grand total moves left to x = 250.
Project no_exercise() {
    Project project = Project::default_project();
    project.exercises.clear();
    return project;
}

int count_text(const std::vector<TextAt>& all, const QString& text) {
    int n = 0;
    for (const TextAt& t : all)
        n += t.text == text;
    // The comparison adds 1 for a match and 0 otherwise.
    return n;
}

// Finds the line by its leading ellipsis and gives an empty string when there is none, which
// equals the empty overflow of the table's cases.
QString overflow_text(const std::vector<TextAt>& all) {
    for (const TextAt& t : all) {
        if (t.text.startsWith(QStringLiteral("…")))
            return t.text;
    }
    return {};
}

}  // namespace

// Checks the scene size, the number of student rows and the overflow line for class sizes around
// the 20-row limit.
TEST(WorkbookPreview, ScrollRegionAndRowsFollowTheProjectSize) {
    struct Case {
        const char* name;
        Project project;
        double width;   // of the scroll region: W + 2
        double height;  // of the scroll region
        int rows;       // student rows drawn (em dashes per question column)
        QString overflow;
    };
    const Project base = Project::default_project();  // 4 exercises × 4 questions
    // Names, 16 questions, 4 exercise totals, the grand total and 2 px of margin: 250 + 1216 + 344
    // + 86 + 2 = 1898.
    const double default_width = 250 + 76 * 16 + 86 * 4 + 86 + 2;
    // Heights are 123 + 29 per row + 2, so 20 students give 705; the overflow line adds 38, giving
    // 743. The empty class would come to 125 but gets the minimum of 200. Its width is 250 + 86 +
    // 2 = 338. With 35 students, 20 are drawn and 15 announced.
    const std::vector<Case> cases = {
        {"no exercise, no student", with_named_students(no_exercise(), 0), 338, 200, 0, {}},
        {"20 students", with_named_students(base, 20), default_width, 705, 20, {}},
        {"21 students", with_named_students(base, 21), default_width, 743, 20,
         QStringLiteral("… 1 autre(s) élève(s) dans l'export")},
        {"35 anonymous", base, default_width, 743, 20,
         QStringLiteral("… 15 autre(s) élève(s) dans l'export")},
        {"3 students", with_named_students(base, 3), default_width, 123 + 3 * 29 + 2, 3, {}},
    };
    // One preview serves all the cases, so items left over from an earlier render would spoil the
    // next counts; the last case checks that the overflow line goes away.
    WorkbookPreview preview;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview.render(c.project);
        EXPECT_EQ(preview.scene()->sceneRect(), QRectF(0, 0, c.width, c.height));
        const auto all = texts(preview);
        const int questions = c.project.question_count();
        // Question cells hold a dash and total cells don't, so the count is rows times questions:
        // 20 × 16 = 320 for the full default grid.
        EXPECT_EQ(count_text(all, QStringLiteral("—")), c.rows * questions);
        EXPECT_EQ(overflow_text(all), c.overflow);
    }
}

TEST(WorkbookPreview, GridWithoutExerciseShowsNamesAndGrandTotal) {
    WorkbookPreview preview;
    preview.render(with_named_students(no_exercise(), 0));
    const ExportPalette& palette = get_palette("bleu");
    // NOM, Prénom, COPIE / QUESTIONS, TOTAL / BARÈME, 0 and the title: nothing else.
    QStringList shown;
    for (const TextAt& t : texts(preview))
        shown << t.text;
    // Sorting makes the check independent of drawing order; the expected list is written in the
    // same sorted order.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"0", "BARÈME", "COPIE", "NOM", "Prénom", "QUESTIONS", "TOTAL",
                                  "Tableau de correction"}));
    const PreviewCell* copie = cell_at(preview, 250, 36, 336, 65);
    ASSERT_NE(copie, nullptr);
    EXPECT_EQ(copie->fill, QColor(hex(palette.grand_total)));
    const PreviewCell* rubric_total = cell_at(preview, 250, 94, 336, 123);
    ASSERT_NE(rubric_total, nullptr);
    // The pointer from find_text refers to a temporary vector, which lives until the end of this
    // full expression, so it must not be stored.
    EXPECT_EQ(cell_under(preview, *find_text(texts(preview), "0")), rubric_total);
}

// Pairs each expected text with the rectangle, fill and text colour of its cell, for one exercise
// with three questions.
TEST(WorkbookPreview, HeaderCellsTakeThePaletteColours) {
    Project project = with_named_students(Project::default_project(), 2);
    project.exercises.resize(1);
    project.exercises[0].name = "EXERCICE 1";
    // Points chosen to show the number format: 0.5, a whole 2 without decimals, and 12.25. Their
    // sum, 14.75, must appear in the exercise total.
    project.exercises[0].questions = {{"Q1", 0.5}, {"Q2", 2}, {"Q3", 12.25}};
    project.title = "Contrôle";
    WorkbookPreview preview;
    preview.render(project);
    const ExportPalette& p = get_palette("bleu");
    const QColor white("white"), black(hex(p.black));
    const auto all = texts(preview);

    struct Expected {
        QString text;
        QRectF cell;
        QString fill;
        QColor colour;
        bool bold;
    };
    // Question columns at 250, 326, 402; exercise total 478–564; grand total 564–650.
    const std::vector<Expected> expected = {
        {"Contrôle", {0, 0, 650, 36}, "white", black, true},
        {"NOM", {0, 36, 135, 29}, hex(p.header), white, true},
        {"Prénom", {135, 36, 115, 29}, hex(p.header), white, true},
        {"EXERCICE 1", {250, 36, 314, 29}, hex(p.header), white, true},
        {"COPIE", {564, 36, 86, 29}, hex(p.grand_total), white, true},
        {"QUESTIONS", {0, 65, 250, 29}, hex(p.header), white, true},
        {"BARÈME", {0, 94, 250, 29}, hex(p.rubric), white, true},
        {"Q2", {326, 65, 76, 29}, hex(p.header), white, true},
        {"0.5", {250, 94, 76, 29}, hex(p.rubric), white, true},
        {"2", {326, 94, 76, 29}, hex(p.rubric), white, true},
        {"12.25", {402, 94, 76, 29}, hex(p.rubric), white, true},
        {"14.75", {478, 94, 86, 29}, hex(p.exercise_total), black, true},
        {"ÉLÈVE1", {0, 123, 135, 29}, "white", black, false},
        {"Prénom2", {135, 152, 115, 29}, hex(p.stripe), black, false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        const TextAt* text = find_text(all, e.text);
        ASSERT_NE(text, nullptr);
        // The cell is found from where the text was drawn, not from its expected place, so a text
        // in the wrong column fails on the rectangle.
        const PreviewCell* cell = cell_under(preview, *text);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->rect, e.cell);
        EXPECT_EQ(cell->fill, QColor(e.fill));
        EXPECT_EQ(preview.grid()->border(), QColor(hex(p.border)));
        EXPECT_EQ(text->colour, e.colour);
        EXPECT_EQ(text->bold, e.bold);
        EXPECT_NEAR(text->box.center().y(), e.cell.center().y(), 1.0);
    }
    // Two "TOTAL" headings: the exercise's in black, the grand total's in white.
    int black_totals = 0, white_totals = 0;
    // find_text would stop at the first "TOTAL", so both headings are counted by colour.
    for (const TextAt& t : all) {
        if (t.text != "TOTAL")
            continue;
        black_totals += t.colour == black;
        white_totals += t.colour == white;
    }
    EXPECT_EQ(black_totals, 1);
    EXPECT_EQ(white_totals, 1);
    // Names are west-anchored, 7 px from the cell's edge; the rest is centred.
    EXPECT_DOUBLE_EQ(find_text(all, "ÉLÈVE1")->box.left(), 7);
    // The first name column starts at 135, so its text starts at 135 + 7 = 142.
    EXPECT_DOUBLE_EQ(find_text(all, "Prénom2")->box.left(), 142);
    // "Q2" is centred in the column from 326 to 402, whose middle is 364.
    EXPECT_NEAR(find_text(all, "Q2")->box.center().x(), 364, 0.5);
}

// Stripes apply to the names and question cells, while the two total columns keep their own
// colours on all rows.
TEST(WorkbookPreview, StudentRowsAreStripedAndTotalsEmpty) {
    Project project = with_named_students(Project::default_project(), 4);
    project.exercises.resize(1);
    project.exercises[0].questions.resize(1);
    WorkbookPreview preview;
    preview.render(project);
    const ExportPalette& p = get_palette(project.palette);
    // Question column 250–326, exercise total 326–412, grand total 412–498.
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const double top = 123 + 29 * row;
        // Counting from 0, even rows are white and odd rows striped, so the first student is on
        // white.
        const QColor stripe = row % 2 == 0 ? QColor("white") : QColor(hex(p.stripe));
        for (auto [left, right] : {std::pair{0.0, 135.0}, {135.0, 250.0}, {250.0, 326.0}}) {
            const PreviewCell* cell = cell_at(preview, left, top, right, top + 29);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->fill, stripe);
        }
        EXPECT_EQ(cell_at(preview, 326, top, 412, top + 29)->fill, QColor(hex(p.exercise_total)));
        EXPECT_EQ(cell_at(preview, 412, top, 498, top + 29)->fill, QColor(hex(p.grand_total)));
    }
    // Row texts: two names and one dash per row, nothing in the totals.
    int row_texts = 0;
    // The header rows end at y = 123, so a centre below that belongs to a student row. Four
    // students make no overflow line that could add to the count.
    for (const TextAt& t : texts(preview))
        row_texts += t.box.center().y() > 123;
    EXPECT_EQ(row_texts, 4 * 3);
}

// The default project has 35 anonymous students: rows 1 to 20 get generated names, and the other
// 15 are summed up in one line below them.
TEST(WorkbookPreview, AnonymousRowsAndOverflowLine) {
    WorkbookPreview preview;
    preview.render(Project::default_project());
    const auto all = texts(preview);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_NE(find_text(all, QStringLiteral("NOM_%1").arg(i)), nullptr) << i;
        EXPECT_NE(find_text(all, QStringLiteral("Prénom_%1").arg(i)), nullptr) << i;
    }
    EXPECT_EQ(find_text(all, "NOM_21"), nullptr);
    const TextAt* overflow = find_text(all, "… 15 autre(s) élève(s) dans l'export");
    ASSERT_NE(overflow, nullptr);
    EXPECT_DOUBLE_EQ(overflow->box.left(), 8);
    // The rows end at 123 + 20 × 29 = 703, and the line is centred 17 px lower, at 720.
    EXPECT_NEAR(overflow->box.center().y(), 123 + 20 * 29 + 17, 1.0);
    EXPECT_EQ(overflow->colour, QColor("#607080"));
    EXPECT_TRUE(overflow->italic);
    EXPECT_FALSE(overflow->bold);
}

// Empty names must still leave their cells drawn and filled, with no text item in their place.
TEST(WorkbookPreview, EmptyTextsLeaveFilledCellsWithoutText) {
    Project project = with_named_students(Project::default_project(), 0);
    project.title = "";
    project.exercises.resize(1);
    project.exercises[0].name = "";
    project.exercises[0].questions = {{"", 1}};
    WorkbookPreview preview;
    preview.render(project);
    const ExportPalette& p = get_palette(project.palette);
    ASSERT_NE(cell_at(preview, 0, 0, 498, 36), nullptr);
    // The exercise heading covers one question and its total: 76 + 86 = 162, from 250 to 412.
    const PreviewCell* name_cell = cell_at(preview, 250, 36, 412, 65);
    ASSERT_NE(name_cell, nullptr);
    EXPECT_EQ(name_cell->fill, QColor(hex(p.header)));
    for (const TextAt& t : texts(preview)) {
        EXPECT_FALSE(t.text.isEmpty());
        // This area is the question column over the heading row and the question row, 2 × 29 = 58
        // px high, where both texts are empty.
        EXPECT_FALSE(t.box.intersects(QRectF(250, 36, 76, 58))) << t.text.toStdString();
        // The title strip ends at y = 36, so no text may start within it.
        EXPECT_GT(t.box.top(), 36) << t.text.toStdString();
    }
}

TEST(WorkbookPreview, PaletteChangeRedrawsEveryFillAndTheBorder) {
    Project project = Project::default_project();
    WorkbookPreview preview;
    // Before the first render the preview already holds the default palette.
    EXPECT_EQ(preview.palette().label, get_palette(DEFAULT_PALETTE).label);
    for (const auto& [key, palette] : EXPORT_PALETTES()) {
        SCOPED_TRACE(key);
        project.palette = key;
        preview.render(project);
        EXPECT_EQ(preview.palette().label, palette.label);
        // A set, because cells repeat their colours and a palette may use one colour for two
        // roles.
        const QSet<QRgb> allowed = {QColor("white").rgb(),
                                    QColor(hex(palette.header)).rgb(),
                                    QColor(hex(palette.rubric)).rgb(),
                                    QColor(hex(palette.exercise_total)).rgb(),
                                    QColor(hex(palette.grand_total)).rgb(),
                                    QColor(hex(palette.stripe)).rgb()};
        QSet<QRgb> used;
        for (const PreviewCell* cell : cells(preview)) {
            used.insert(cell->fill.rgb());
        }
        // Equality works both ways: no colour left from the previous palette, and no role of the
        // new one unused. The default class has enough rows for the stripe to appear.
        EXPECT_EQ(used, allowed);
        EXPECT_EQ(preview.grid()->border(), QColor(hex(palette.border)));
        EXPECT_TRUE(
            preview.view()->styleSheet().contains(hex(palette.border), Qt::CaseInsensitive));
    }
    // An unknown key falls back to the default palette and still renders.
    project.palette = "pas une palette";
    preview.render(project);
    EXPECT_EQ(preview.palette().label, get_palette(DEFAULT_PALETTE).label);
}

// Covers the scroll position in turn: moves by units and pixels, a redraw of the same size, a
// smaller drawing, then wheel notches.
TEST(WorkbookPreview, RenderKeepsTheViewPositionAndScrollsByNotches) {
    WorkbookPreview preview;
    // Far smaller than the 1898 × 743 drawing, so both scroll bars have a range to move in.
    preview.resize(400, 300);
    preview.show();
    Project project = Project::default_project();
    preview.render(project);
    // Lets Qt deliver the pending show and resize events, so the bars' maximums are settled before
    // they are read.
    QApplication::processEvents();
    QScrollBar* vertical = preview.view()->verticalScrollBar();
    QScrollBar* horizontal = preview.view()->horizontalScrollBar();
    ASSERT_GT(vertical->maximum(), 0);
    ASSERT_GT(horizontal->maximum(), 0);

    // The horizontal amount comes first: 2 units across and 3 down.
    preview.scroll_units(2, 3);
    EXPECT_EQ(vertical->value(), 3 * vertical->singleStep());
    EXPECT_EQ(horizontal->value(), 2 * horizontal->singleStep());
    preview.scroll_pixels(-5, 7);
    // Both positions are away from 0 here, so a render that reset the view would be noticed.
    const int y = vertical->value(), x = horizontal->value();
    EXPECT_EQ(y, 3 * vertical->singleStep() + 7);

    project.title = "Autre titre";
    preview.render(project);
    EXPECT_EQ(vertical->value(), y);
    EXPECT_EQ(horizontal->value(), x);

    // A smaller drawing clamps the position to the new region.
    project.exercises.clear();
    project.anonymous_count = 1;
    preview.render(project);
    EXPECT_EQ(vertical->value(), vertical->maximum());

    // One notch down scrolls one unit down, two notches sideways two units; half a notch
    // waits for its other half. (The window routes every wheel event here.)
    preview.render(Project::default_project());
    vertical->setValue(0);
    horizontal->setValue(0);
    // Qt counts 120 for one wheel notch, and a negative value moves the view down or to the right.
    preview.scroll_wheel(Qt::Vertical, -120);
    EXPECT_EQ(vertical->value(), vertical->singleStep());
    EXPECT_EQ(horizontal->value(), 0);
    preview.scroll_wheel(Qt::Horizontal, -240);
    EXPECT_EQ(horizontal->value(), 2 * horizontal->singleStep());
    // Half a notch up leaves the position alone; the next 60 completes 120 and moves one unit back
    // to 0. Without the carried remainder, fine-stepped wheels would never scroll.
    preview.scroll_wheel(Qt::Vertical, 60);
    EXPECT_EQ(vertical->value(), vertical->singleStep());
    preview.scroll_wheel(Qt::Vertical, 60);
    EXPECT_EQ(vertical->value(), 0);
}
