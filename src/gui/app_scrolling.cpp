#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "gui/app.h"
#include "gui/panels/cards_area.h"
#include "gui/panels/project_tabs.h"
#include "gui/preview.h"
#include "gui/scrolled_frame.h"

namespace notagrille::gui {

namespace {

// The widget that received the wheel event being routed; the routing functions take only the
// event, and the widget decides when the pointer lies outside both panels.
QPointer<QWidget>& routed_widget() {
    static QPointer<QWidget> widget;
    return widget;
}

// True when the key event is one of the window's shortcuts. Shift is ignored for the plus key,
// which most layouts reach with Shift.
bool is_window_shortcut(const QKeyEvent* event, const QWidget* root) {
    Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Plus)
        modifiers &= ~Qt::ShiftModifier;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(event->key())));
    for (const QAction* action : root->actions()) {
        for (const QKeySequence& keys : action->shortcuts()) {
            if (action->isEnabled() && keys.matches(pressed) == QKeySequence::ExactMatch)
                return true;
        }
    }
    return false;
}

// Control with the plus key typed with Shift (the plus of most layouts). Platforms that do not
// map it back to "Ctrl++" deliver it as a key press, which the router turns into the command.
bool is_shifted_plus(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return event->key() == Qt::Key_Plus && modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
}

// The combo box the widget belongs to, if any (its popup list is a window of its own).
const QComboBox* selector_of(const QWidget* widget) {
    for (; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            return combo;
    }
    return nullptr;
}

bool in_main_window(const QObject* object, const QMainWindow* root) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->window() == root;
}

// One application-wide filter: it sees every wheel event before the widget under the pointer,
// and claims the window's shortcuts from text fields that would take them as their own editing
// keys (Ctrl+Z in a QLineEdit is the window's Undo here).
class ApplicationEventRouter : public QObject {
  public:
    explicit ApplicationEventRouter(NotagrilleApp* app) : QObject(app), app_(app) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && in_main_window(watched, app_->root)) {
            return route(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
        }
        if (event->type() == QEvent::KeyPress && in_main_window(watched, app_->root) &&
            is_shifted_plus(static_cast<QKeyEvent*>(event))) {
            app_->action("add_exercise")->trigger();
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride && in_main_window(watched, app_->root) &&
            is_window_shortcut(static_cast<QKeyEvent*>(event), app_->root)) {
            event->ignore();  // not overridden: the shortcut runs
            return true;
        }
        return false;
    }

  private:
    bool route(QWidget* widget, QWheelEvent* event) {
        routed_widget() = widget;
        bool used = false;
        if (!event->pixelDelta().isNull()) {
            used = app_->_route_touchpad_scroll(event);
        } else if (event->modifiers() & Qt::ShiftModifier) {
            used = app_->_route_shift_mousewheel(event);
        } else {
            used = app_->_route_mousewheel(event);
        }
        routed_widget() = nullptr;
        // A selector changes with the wheel only when the teacher is working in it: the
        // pointer merely resting there while the panel scrolls leaves it as it is.
        const QComboBox* selector = selector_of(widget);
        if (selector && !selector->hasFocus())
            used = true;
        if (used)
            event->accept();
        return used;
    }

    NotagrilleApp* app_;
};

QPoint pointer_of(const QWheelEvent* event) {
    return event->globalPosition().toPoint();
}

}  // namespace

void NotagrilleApp::_bind_global_scrolling() {
    // The application-wide filter sees every widget's wheel events before the widget does,
    // including those of cards built later: nothing needs tagging per widget.
    qApp->installEventFilter(new ApplicationEventRouter(this));
}

// The panel that a wheel event over `pointer`, sent to `widget`, scrolls: the one under the
// pointer, else the one holding the widget.
QWidget* NotagrilleApp::_wheel_panel(QWidget* widget, const QPoint& pointer) const {
    if (_point_inside(cards_area_->scroll_area(), pointer))
        return cards_area_->scroll_area();
    if (_point_inside(preview_tab_->workbook(), pointer))
        return preview_tab_->workbook();
    if (cards_area_->scroll_area() && _is_descendant(widget, cards_area_->scroll_area()))
        return cards_area_->scroll_area();
    if (preview_tab_->workbook() && _is_descendant(widget, preview_tab_->workbook()))
        return preview_tab_->workbook();
    return nullptr;
}

// Both axes of the delta: a sideways tilt of the wheel scrolls sideways, never the cards down.
bool NotagrilleApp::_route_mousewheel(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    QWidget* panel = _wheel_panel(routed_widget(), pointer_of(event));
    if (panel && panel == cards_area_->scroll_area()) {
        cards_area_->scroll_area()->scroll_wheel(Qt::Vertical, angle.y());
        cards_area_->scroll_area()->scroll_wheel(Qt::Horizontal, angle.x());
        return true;
    }
    if (panel && panel == preview_tab_->workbook()) {
        preview_tab_->workbook()->scroll_wheel(Qt::Vertical, angle.y());
        preview_tab_->workbook()->scroll_wheel(Qt::Horizontal, angle.x());
        return true;
    }
    return false;
}

// Shift+wheel, whichever axis the platform reports it on: sideways in the preview, down the
// cards in the exercise area.
bool NotagrilleApp::_route_shift_mousewheel(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    QWidget* panel = _wheel_panel(routed_widget(), pointer_of(event));
    if (panel && panel == preview_tab_->workbook()) {
        preview_tab_->workbook()->scroll_wheel(Qt::Horizontal, delta);
        return true;
    }
    if (panel && panel == cards_area_->scroll_area()) {
        cards_area_->scroll_area()->scroll_wheel(Qt::Vertical, delta);
        return true;
    }
    return false;
}

bool NotagrilleApp::_route_touchpad_scroll(QWheelEvent* event) {
    const QPoint pointer = pointer_of(event);
    QWidget* widget = routed_widget();
    // Qt's pixel delta follows the fingers: a positive amount moves the content down.
    const int dx = -event->pixelDelta().x();
    const int dy = -event->pixelDelta().y();
    if (cards_area_->scroll_area() && (_point_inside(cards_area_->scroll_area(), pointer) ||
                                       _is_descendant(widget, cards_area_->scroll_area()))) {
        if (dy != 0)
            cards_area_->scroll_area()->scroll_pixels(dy);
        return true;
    }
    if (preview_tab_->workbook() && (_point_inside(preview_tab_->workbook(), pointer) ||
                                     _is_descendant(widget, preview_tab_->workbook()))) {
        if (dx != 0 || dy != 0)
            preview_tab_->workbook()->scroll_pixels(dx, dy);
        return true;
    }
    return false;
}

}  // namespace notagrille::gui
