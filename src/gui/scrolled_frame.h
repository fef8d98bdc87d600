#pragma once

#include <QScrollArea>

class QFrame;
class QWheelEvent;

namespace notagrille::gui {

// The signed number of scroll units of one wheel event: 120 per notch, never 0; a positive
// delta scrolls up (negative units). A zero delta counts as one unit down.
int _wheel_units(int angle_delta);
// The event's vertical delta, or its horizontal one when only that is set (some platforms turn
// shift+wheel into a horizontal delta).
int _wheel_units(const QWheelEvent* event);

// Vertically scrolling container whose content is always as wide as the view.
class ScrolledFrame : public QScrollArea {
    Q_OBJECT
  public:
    explicit ScrolledFrame(QWidget* parent = nullptr);
    QWidget* content() const;
    // Scrolls by whole units (one unit = the vertical scroll bar's single step).
    void scroll_units(int units);
    void scroll_pixels(int dy);

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    QFrame* content_;
};

}  // namespace notagrille::gui
