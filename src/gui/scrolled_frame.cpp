#include "gui/scrolled_frame.h"

#include <QFrame>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>

#include "gui/theme.h"

namespace notagrille::gui {

int _wheel_units(int angle_delta) {
    if (angle_delta == 0)
        return 1;
    // Whole notches count as notches; finer deltas count as that many units.
    const int raw = std::abs(angle_delta) >= 120 ? -angle_delta / 120 : -angle_delta;
    if (raw != 0)
        return raw;
    return angle_delta < 0 ? 1 : -1;
}

int _wheel_units(const QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    return _wheel_units(delta.y() != 0 ? delta.y() : delta.x());
}

ScrolledFrame::ScrolledFrame(QWidget* parent) : QScrollArea(parent), content_(new QFrame) {
    set_style(this, QStringLiteral("App.TFrame"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    bar->setValue(bar->value() + units * bar->singleStep());
}

void ScrolledFrame::scroll_pixels(int dy) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void ScrolledFrame::wheelEvent(QWheelEvent* event) {
    if (!event->pixelDelta().isNull()) {
        scroll_pixels(-event->pixelDelta().y());
    } else {
        scroll_units(_wheel_units(event));
    }
    event->accept();
}

}  // namespace notagrille::gui
