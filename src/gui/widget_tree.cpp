#include "gui/widget_tree.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

namespace notagrille::gui {

bool _is_descendant(const QWidget* widget, const QWidget* ancestor) {
    if (!ancestor)
        return false;
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (current == ancestor)
            return true;
    }
    return false;
}

bool _point_inside(const QWidget* widget, const QPoint& global_point) {
    if (!widget || !widget->isVisible())
        return false;
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return area.contains(global_point);
}

}  // namespace notagrille::gui
