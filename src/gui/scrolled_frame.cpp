#include "gui/scrolled_frame.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace notagrille::gui {

int _wheel_units(int) { return 1; }
int _wheel_units(const QWheelEvent* event) { return _wheel_units(event->angleDelta().y()); }

ScrolledFrame::ScrolledFrame(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content_);
}

void ScrolledFrame::scroll_units(int units) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                  units * verticalScrollBar()->singleStep());
}
void ScrolledFrame::scroll_pixels(int dy) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}
void ScrolledFrame::wheelEvent(QWheelEvent* event) { QScrollArea::wheelEvent(event); }

}  // namespace notagrille::gui
