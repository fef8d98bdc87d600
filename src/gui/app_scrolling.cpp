#include "gui/app.h"

// Placeholder bodies: this area is being written.

namespace notagrille::gui {

void NotagrilleApp::_bind_shortcuts() {}
void NotagrilleApp::_bind_global_scrolling() {}
void NotagrilleApp::_install_wheel_bindtags(QWidget*) {}
bool NotagrilleApp::_route_mousewheel(QWheelEvent*) { return false; }
bool NotagrilleApp::_route_shift_mousewheel(QWheelEvent*) { return false; }
bool NotagrilleApp::_route_touchpad_scroll(QWheelEvent*) { return false; }

bool _is_descendant(const QWidget*, const QWidget*) { return false; }
bool _point_inside(const QWidget*, const QPoint&) { return false; }

}  // namespace notagrille::gui
