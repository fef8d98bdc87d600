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

// The two looks of the interface: the light one, and a dark one for a dark desktop.
enum class ColorScheme { Light, Dark };

// The interface's colour table of the look in use: "#" and six upper-case hexadecimal digits.
const std::map<QString, QString>& COLORS();
QColor color(const QString& key);
// The table of either look; both hold the same keys.
const std::map<QString, QString>& colors_of(ColorScheme scheme);
// The look in use, chosen by configure_theme from the desktop's colour scheme.
ColorScheme color_scheme();
// The desktop's colour scheme: dark when the platform says so or, where it does not tell, when
// the application palette that the desktop gave has a dark window colour.
ColorScheme desktop_color_scheme();
// The contrast ratio of two colours, from 1 (same luminance) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

// Gives the widget its named style ("Primary.TButton", "Invalid.TEntry") through the dynamic
// property "styleName", which the application stylesheet selects on, and re-polishes it.
void set_style(QWidget* widget, const QString& style_name);
QString style_of(const QWidget* widget);

// Chooses the Fusion style, follows the desktop's colour scheme (the application palette then
// matches the colour table, so that every dialog reads alike) and installs the application
// stylesheet generated from COLORS, its font sizes relative to the desktop's font, which it
// leaves as it is. Returns the style in use.
QStyle* configure_theme(QWidget* root);
// The whole application stylesheet of the look in use (exposed for tests).
QString application_stylesheet();
// The stylesheet's font size for a size the design gives at an 11 pt interface font: in
// proportion to the desktop's font.
int relative_points(double design_points);

// Size, position and minimum size of the main window for a screen of that size.
struct WindowGeometry {
    QRect frame;  // position and size
    QSize minimum;
};
WindowGeometry adaptive_geometry(QSize screen);
// Gives the window its adaptive geometry inside the screen's available area: it never starts
// larger than that area.
void apply_adaptive_geometry(QWidget* root);
// Where a dialog that wants `wanted` goes, centred on `centre`: no larger than the screen's
// `available` area leaves once the window manager's frame is counted, and wholly inside it.
QRect dialog_geometry(QSize wanted, QRect available, QSize frame_room, QPoint centre);
// Gives a dialog that geometry on the screen of the window it opens over.
void fit_dialog_to_screen(QWidget* dialog, QSize wanted);

}  // namespace notagrille::gui
