#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <map>

class QWidget;
class QApplication;
class QStyle;

namespace notagrille::gui {

// The interface's colour table: "#" and six upper-case hexadecimal digits.
const std::map<QString, QString>& COLORS();
QColor color(const QString& key);

// Gives the widget its named style ("Primary.TButton", "Invalid.TEntry") through the dynamic
// property "styleName", which the application stylesheet selects on, and re-polishes it.
void set_style(QWidget* widget, const QString& style_name);
QString style_of(const QWidget* widget);

// Chooses the Fusion style, sets the named fonts and installs the application stylesheet
// generated from COLORS. Returns the style in use.
QStyle* configure_theme(QWidget* root);
// The whole application stylesheet (exposed for tests).
QString application_stylesheet();

// Size, position and minimum size of the main window for a screen of that size.
struct WindowGeometry {
    QRect frame;  // position and size
    QSize minimum;
};
WindowGeometry adaptive_geometry(QSize screen);
void apply_adaptive_geometry(QWidget* root);

}  // namespace notagrille::gui
