#include "gui/tool_tip.h"

#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace notagrille::gui {

namespace {
constexpr int SHOW_DELAY_MS = 500;
}

ToolTip::ToolTip(QWidget* widget, QString text)
    : QObject(widget), widget_(widget), text_(std::move(text)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(SHOW_DELAY_MS);
    connect(timer_, &QTimer::timeout, this, &ToolTip::_show);
    widget->installEventFilter(this);
}

// The bubble is a top-level window, not a child of the widget: destroy it with the tip.
ToolTip::~ToolTip() {
    delete bubble_.data();
}

QWidget* ToolTip::window() const {
    return bubble_;
}

void ToolTip::_schedule() {
    timer_->start();
}

void ToolTip::_show() {
    if (bubble_ || !widget_)
        return;
    auto* bubble = new QLabel(text_);
    bubble->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    bubble->setAttribute(Qt::WA_ShowWithoutActivating);
    bubble->setObjectName(QStringLiteral("tool_tip"));
    // Its own colours: the bubble is the one dark surface of the interface.
    bubble->setStyleSheet(QStringLiteral(
        "QLabel#tool_tip { background: #17212B; color: white; padding: 4px 8px; border: 0px; }"));
    place(bubble);
    bubble->show();
    bubble_ = bubble;
    for (QWidget* ancestor = widget_->parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        ancestors_.emplace_back(ancestor);
    }
}

// Below the widget, within the screen: a long sentence wraps at about sixty characters, or at
// the screen's width on a small or scaled screen, and a bubble that would pass the screen's edge
// is moved back in (above the widget at the bottom).
void ToolTip::place(QLabel* bubble) const {
    const QPoint corner = widget_->mapToGlobal(QPoint(0, 0));
    const QScreen* screen = widget_->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    int widest = bubble->fontMetrics().averageCharWidth() * 60;
    if (room.isValid())
        widest = std::min(widest, room.width() - 16);
    if (bubble->sizeHint().width() > widest) {
        bubble->setWordWrap(true);
        bubble->setFixedWidth(widest);
    }
    bubble->adjustSize();
    QPoint at = corner + QPoint(8, 28);
    if (room.isValid()) {
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - bubble->width())));
        if (at.y() + bubble->height() > room.bottom() + 1)
            at.setY(corner.y() - bubble->height() - 4);
    }
    bubble->move(at);
}

void ToolTip::_hide() {
    timer_->stop();
    if (bubble_) {
        delete bubble_.data();
        bubble_ = nullptr;
    }
    for (const QPointer<QWidget>& ancestor : ancestors_) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    ancestors_.clear();
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == widget_) {
        switch (type) {
            case QEvent::Enter:
                _schedule();
                break;
            case QEvent::Leave:
            case QEvent::Hide:
            case QEvent::Move:
                _hide();
                break;
            default:
                break;
        }
    } else if (bubble_ &&
               (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide)) {
        // An ancestor moved (the scrolled content) or changed size (a relaid card).
        _hide();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace notagrille::gui
