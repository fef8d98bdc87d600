#pragma once

// WorkbookPreview: a drawing of the correction workbook's header block and first student rows,
// in the colours of the project's palette.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGraphicsItem>
#include <QRectF>
#include <QString>
#include <vector>

#include "core/model/models.h"
#include "core/model/palettes.h"
#include "gui/scrolled_frame.h"

class QGraphicsScene;
class QGraphicsView;

namespace notagrille::gui {

// Geometry of the drawing, in scene pixels (origin at the top-left corner).
inline constexpr int PREVIEW_NAME_WIDTH = 135;
inline constexpr int PREVIEW_FIRST_NAME_WIDTH = 115;
inline constexpr int PREVIEW_NAMES_WIDTH = PREVIEW_NAME_WIDTH + PREVIEW_FIRST_NAME_WIDTH;
inline constexpr int PREVIEW_QUESTION_WIDTH = 76;
inline constexpr int PREVIEW_TOTAL_WIDTH = 86;
inline constexpr int PREVIEW_TITLE_HEIGHT = 36;
inline constexpr int PREVIEW_ROW_HEIGHT = 29;
inline constexpr int PREVIEW_MAX_ROWS = 20;
inline constexpr int PREVIEW_TEXT_INSET = 7;
inline constexpr int PREVIEW_MIN_HEIGHT = 200;

// One cell of the drawing: a rectangle filled and outlined in the palette's border colour, and
// an optional text at its vertical middle, centred or anchored west (7 px from the left edge).
struct PreviewCell {
    QRectF rect;
    QColor fill;
    QString text;
    QColor text_color;
    bool bold = false;
    bool west_anchored = false;
};

// All the cells of one drawing as a single scene item that paints only the exposed cells: a
// grid of 250 questions is some 7,000 cells, far too many for one item each.
class PreviewGrid : public QGraphicsItem {
  public:
    PreviewGrid(QColor border, QFont normal_font, QFont bold_font);

    void reserve(std::size_t count);
    void add(PreviewCell cell);
    const std::vector<PreviewCell>& cells() const { return cells_; }
    const QColor& border() const { return border_; }
    const QFont& font(bool bold) const { return bold ? bold_font_ : normal_font_; }
    // Where a cell's text is drawn, in scene coordinates (empty without text).
    QRectF text_box(const PreviewCell& cell) const;

    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

  private:
    std::vector<PreviewCell> cells_;
    QColor border_;
    QFont normal_font_;
    QFont bold_font_;
    QRectF bounds_;
};

class WorkbookPreview : public QFrame {
    Q_OBJECT
  public:
    explicit WorkbookPreview(QWidget* parent = nullptr);

    // Replaces the whole drawing with the given project; the view position is kept within
    // what the new scroll region allows.
    void render(const Project& project);

    // Draws one cell. An empty text_color means the palette's black; anchor is "center" or
    // "w" (west, inset from the left edge).
    void _cell(double left, double top, double right, double bottom, const QString& text = {},
               const QString& fill = QStringLiteral("white"), const QString& text_color = {},
               bool bold = false, const QString& anchor = QStringLiteral("center"));

    // Scrolling by units (one unit = the scroll bar's single step; negative = up or left) and
    // by pixels, for the window's wheel routing (which handles every wheel event over the preview).
    void scroll_units(int dx_units, int dy_units);
    void scroll_pixels(int dx, int dy);
    // Scrolls by a wheel delta along one axis, parts of a notch adding up (WheelSteps).
    void scroll_wheel(Qt::Orientation orientation, int angle_delta);

    QGraphicsView* view() const { return view_; }
    QGraphicsScene* scene() const { return scene_; }
    // The cells of the last drawing (null before the first one).
    const PreviewGrid* grid() const { return grid_; }
    // The palette of the last drawing (the default palette before the first one).
    const ExportPalette& palette() const { return palette_; }

  private:
    void apply_border_colour();

    QGraphicsView* view_;
    QGraphicsScene* scene_;
    ExportPalette palette_;
    PreviewGrid* grid_ = nullptr;
    WheelSteps horizontal_steps_;
    WheelSteps vertical_steps_;
};

}  // namespace notagrille::gui
