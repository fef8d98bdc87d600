/*
 * Provides a scroll area that handles wheel events itself. Pixel deltas move the vertical bar
 * directly. Angle deltas first pass through one step counter per axis, which turns them into whole
 * units and keeps the remainder for the next event, so the order of events matters.
 */
#include "gui/scrolled_frame.h"

#include <QFrame>
#include <QScrollBar>
#include <QWheelEvent>

#include "gui/theme.h"

namespace notagrille::gui {

namespace {
constexpr int NOTCH = 120;
}

// Uses a fresh counter for each call, so a remainder is lost here: 60 gives 0 however often it is
// repeated.
int _wheel_units(int angle_delta) {
    return WheelSteps().units(angle_delta);
}

int WheelSteps::units(int angle_delta) {
    // A remainder from the opposite direction would delay the first unit after a reversal, so it
    // is dropped before adding.
    if ((angle_delta > 0 && pending_ < 0) || (angle_delta < 0 && pending_ > 0))
        pending_ = 0;
    pending_ += angle_delta;
    const int notches = pending_ / NOTCH;  // truncated toward zero, like the remainder
    // Two deltas of 60 give 0 then -1; a single 180 gives -1 and leaves 60 pending.
    pending_ -= notches * NOTCH;
    return -notches;
}

ScrolledFrame::ScrolledFrame(QWidget* parent) : QScrollArea(parent), content_(new QFrame) {
    set_style(this, QStringLiteral("App.TFrame"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The keyboard goes through the controls inside; the area itself is no stop of the Tab key.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    set_style(viewport(), QStringLiteral("App.TFrame"));
    content_->setObjectName(QStringLiteral("scrolled_content"));
    set_style(content_, QStringLiteral("App.TFrame"));
    content_->setContentsMargins(2, 2, 8, 8);
    setWidget(content_);
}

QWidget* ScrolledFrame::content() const {
    return content_;
}

void ScrolledFrame::scroll_units(int units) {
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar clamps the value to its range, so overshooting at either end is harmless.
    bar->setValue(bar->value() + units * bar->singleStep());
}

void ScrolledFrame::scroll_pixels(int dy) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void ScrolledFrame::scroll_wheel(Qt::Orientation orientation, int angle_delta) {
    if (orientation == Qt::Vertical) {
        scroll_units(vertical_steps_.units(angle_delta));
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + horizontal_steps_.units(angle_delta) * bar->singleStep());
}

void ScrolledFrame::show_whole(QWidget* child, int margin) {
    if (!child || !content_->isAncestorOf(child))
        return;
    // The child may be nested several levels deep, so its corner is mapped to the content's
    // coordinates, which ensureVisible expects.
    const QRect area(child->mapTo(content_, QPoint(0, 0)), child->size());
    const QPoint centre = area.center();
    // The margins are measured from the centre point: a child 200 wide with margin 12 asks for 112
    // pixels on either side.
    ensureVisible(centre.x(), centre.y(), area.width() / 2 + margin, area.height() / 2 + margin);
}

void ScrolledFrame::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // Devices that report pixels bypass the step counters; the sign is reversed because a positive
    // delta means scrolling up while the bar's value grows downwards.
    if (!event->pixelDelta().isNull()) {
        scroll_pixels(-event->pixelDelta().y());
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // Shift+wheel stays vertical here, whichever axis the platform reports it on.
        scroll_wheel(Qt::Vertical, angle.y() != 0 ? angle.y() : angle.x());
    } else {
        scroll_wheel(Qt::Vertical, angle.y());
        scroll_wheel(Qt::Horizontal, angle.x());
    }
    // Accepting the event even when nothing moved keeps it from propagating to a parent widget,
    // which might scroll too.
    event->accept();
}

}  // namespace notagrille::gui
