#pragma once

class QPoint;
class QWidget;

namespace notagrille::gui {

// Whether `widget` is `ancestor` or lies inside it.
bool _is_descendant(const QWidget* widget, const QWidget* ancestor);
// Whether the widget is shown and covers that point of the screen.
bool _point_inside(const QWidget* widget, const QPoint& global_point);

}  // namespace notagrille::gui
