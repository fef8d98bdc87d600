#pragma once

#include <QScrollArea>

class QFrame;
class QWheelEvent;

namespace notagrille::gui {

// The signed number of whole scroll units in one wheel delta taken alone: 120 per notch, and a
// positive delta scrolls up (negative units). A part of a notch makes no unit by itself.
int _wheel_units(int angle_delta);

// Turns the wheel deltas of one scrolling axis into whole scroll units. High-resolution wheels,
// accelerated mice and some touchpads send parts of a notch (60, 15, even 1): they add up until
// they make a unit, so that half a notch never scrolls more than a whole one. A delta in the other
// direction drops what was left of the previous one.
class WheelSteps {
  public:
    int units(int angle_delta);

  private:
    int pending_ = 0;
};

// Vertically scrolling container whose content is as wide as the view, or as wide as its
// minimum width when the view is narrower, with a horizontal scroll bar then.
class ScrolledFrame : public QScrollArea {
    Q_OBJECT
  public:
    explicit ScrolledFrame(QWidget* parent = nullptr);
    QWidget* content() const;
    // Scrolls by whole units (one unit = the scroll bar's single step).
    void scroll_units(int units);
    void scroll_pixels(int dy);
    // Scrolls by a wheel delta along one axis, parts of a notch adding up.
    void scroll_wheel(Qt::Orientation orientation, int angle_delta);
    // Scrolls as little as needed to show the whole child with `margin` around it (Qt's own
    // ensureWidgetVisible shows only a text field's cursor).
    void show_whole(QWidget* child, int margin = 12);

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    QFrame* content_;
    WheelSteps vertical_steps_;
    WheelSteps horizontal_steps_;
};

}  // namespace notagrille::gui
