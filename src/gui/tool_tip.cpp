#include "gui/tool_tip.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace notagrille::gui {

ToolTip::ToolTip(QWidget* widget, QString text)
    : QObject(widget), widget_(widget), text_(std::move(text)), timer_(new QTimer(this)) {}
ToolTip::~ToolTip() = default;
QWidget* ToolTip::window() const { return bubble_; }
void ToolTip::_schedule() {}
void ToolTip::_show() {}
void ToolTip::_hide() {}
bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
    return QObject::eventFilter(watched, event);
}

}  // namespace notagrille::gui
