#include "gui/theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// The resources of a static library are registered by hand, outside any namespace.
static void register_theme_resources() {
    Q_INIT_RESOURCE(theme);
}

namespace notagrille::gui {

namespace {

// The design's sizes are given for an 11 pt interface font; the stylesheet scales them to the
// desktop's font, so that a teacher's larger font enlarges every text alike.
constexpr double DESIGN_FONT_POINTS = 11;

ColorScheme& scheme_in_use() {
    static ColorScheme scheme = ColorScheme::Light;
    return scheme;
}

// The stylesheet template: "@key" stands for COLORS[key]. A role style ("Primary.TButton")
// follows its base rule and overrides only what it sets itself, as the base style's state rules
// (hover, pressed, …) keep applying to the settings it leaves alone. The label rules hold for the
// labels of the main window's panels only ("container" is its central frame): message boxes and
// the other dialogs, children of the window too, keep their own look.
const char* const STYLESHEET_TEMPLATE = R"qss(
QMainWindow { background: @background; }
QSplitter { background: @background; }
QSplitter::handle { background: @background; }

*[styleName="TFrame"] { background: @surface; }
*[styleName="App.TFrame"] { background: @background; }
*[styleName="Surface.TFrame"] { background: @surface; }
*[styleName="Subquestion.TFrame"] { background: @primary_soft; }
*[styleName="Toolbar.TFrame"] { background: @surface; border: 1px solid @border; }
*[styleName="Footer.TFrame"] { background: @surface; border: 1px solid @border; }

QFrame#container QLabel { background: @surface; color: @text; }
QFrame#container QLabel[styleName="Surface.TLabel"] { background: @surface; color: @text; }
QFrame#container QLabel[styleName="Muted.TLabel"] { background: @background; color: @muted; }
QFrame#container QLabel[styleName="SurfaceMuted.TLabel"] { background: @surface; color: @muted; }
QFrame#container QLabel[styleName="Subquestion.TLabel"] { background: @primary_soft; color: @primary; font: bold @small_ptpt; }
QFrame#container QLabel[styleName="SubquestionError.TLabel"] { background: @primary_soft; color: @danger; font: @small_ptpt; }
QFrame#container QLabel[styleName="Error.TLabel"] { background: @surface; color: @danger; font: @small_ptpt; }
QFrame#container QLabel[styleName="Status.TLabel"] { background: @surface; color: @muted; }
QFrame#container QLabel[styleName="Success.TLabel"] { background: @surface; color: @success; }
QFrame#container QLabel[styleName="Title.TLabel"] { background: @background; color: @text; font: bold @title_ptpt; }
QFrame#container QLabel[styleName="Section.TLabel"] { background: @surface; color: @text; font: bold @section_ptpt; }
QFrame#container QLabel[styleName="Badge.TLabel"] { background: @primary_soft; color: @primary; padding: 4px 8px; font: bold @small_ptpt; }
QFrame#container QLabel[styleName="Total.TLabel"] { background: @primary_soft; color: @primary; padding: 3px 7px; font: bold @small_ptpt; }
QFrame#container QLabel[styleName="Drop.TLabel"] { background: @primary_soft; color: @primary; border: 1px solid @border_strong; padding: 12px; }
QMessageBox QLabel#qt_msgbox_label, QMessageBox QLabel#qt_msgbox_informativelabel { margin-right: 8px; }

QGroupBox[styleName="Card.TLabelframe"] { background: @surface; border: 1px solid @border; margin-top: 0.7em; padding-top: 0.5em; font: bold @label_ptpt; color: @primary; }
QGroupBox[styleName="Card.TLabelframe"]::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0px 4px; background: @surface; color: @primary; }
QGroupBox[styleName="Panel.TLabelframe"] { background: @background; border: 0px; margin-top: 1.6em; font: bold @section_ptpt; color: @text; }
QGroupBox[styleName="Panel.TLabelframe"]::title { subcontrol-origin: margin; subcontrol-position: top left; left: 0px; padding: 0px; background: @background; color: @text; }

QPushButton { background: @surface; color: @text; border: 1px solid @border_strong; border-radius: 0px; padding: 6px 10px; }
QPushButton:disabled { background: @surface_alt; color: @disabled_text; }
QPushButton:hover { background: @surface_alt; border-color: @border_strong; }
QPushButton:pressed { background: @primary_soft; }
QPushButton:focus { border-color: @primary; }
QPushButton[styleName="Primary.TButton"] { background: @primary; color: @on_primary; border-color: @primary; padding: 7px 13px; font: bold @label_ptpt; }
QPushButton[styleName="Primary.TButton"]:disabled { background: @primary_disabled; color: @on_primary_disabled; }
QPushButton[styleName="Primary.TButton"]:hover { background: @primary_hover; }
QPushButton[styleName="Primary.TButton"]:pressed { background: @primary_hover; }
QPushButton[styleName="Secondary.TButton"] { background: @surface; padding: 5px 9px; }
QPushButton[styleName="Tool.TButton"] { background: @surface_alt; padding: 4px 7px; font: @small_ptpt; }
QPushButton[styleName="Tag.TButton"] { background: @surface; color: @muted; padding: 0px 3px; font: @tag_ptpt; }
QPushButton[styleName="Tag.TButton"]:checked { background: @primary; color: @on_primary; border-color: @primary; font: bold @tag_ptpt; }
QPushButton[styleName="Tag.TButton"]:checked:focus { border-color: @text; }
QPushButton[styleName="Danger.TButton"] { background: @danger_soft; color: @danger; border-color: @danger_border; padding: 4px 7px; }
QPushButton[styleName="Danger.TButton"]:pressed { background: @danger_pressed; }
QPushButton[styleName="Danger.TButton"]:hover { background: @danger_hover; }

QLineEdit, QAbstractSpinBox, QComboBox { background: @surface; color: @text; border: 1px solid @border_strong; border-radius: 0px; padding: 5px; selection-background-color: @primary; selection-color: @on_primary; }
QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus { border-color: @primary; }
QLineEdit[styleName="Invalid.TEntry"], QAbstractSpinBox[styleName="Invalid.TSpinbox"] { background: @danger_soft; border-color: @danger; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; width: 16px; background: @surface_alt; border-left: 1px solid @border_strong; }
QAbstractSpinBox::up-button { subcontrol-position: top right; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: @primary_soft; }
QAbstractSpinBox::up-arrow { image: url(@arrows/up.png); width: 9px; height: 5px; }
QAbstractSpinBox::down-arrow { image: url(@arrows/down.png); width: 9px; height: 5px; }
QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: top right; width: 22px; border: 0px; background: transparent; }
QComboBox::down-arrow { image: url(@arrows/down.png); width: 9px; height: 5px; }
QComboBox QAbstractItemView { background: @surface; color: @text; selection-background-color: @primary; selection-color: @on_primary; border: 1px solid @border_strong; }

QTabWidget[styleName="TNotebook"]::pane { border: 0px; background: @background; margin: 0px; }
QTabWidget[styleName="TNotebook"]::tab-bar { left: 0px; }
QTabWidget[styleName="TNotebook"] > QTabBar { background: @background; }
QTabBar::tab { background: @background; color: @muted; padding: 8px 14px; border: 0px; margin: 0px; }
QTabBar::tab:hover { background: @primary_soft; color: @primary; }
QTabBar::tab:selected { background: @surface; color: @primary; }

QTreeView { background: @surface; color: @text; border: 0px; outline: 0px; }
QTreeView::item { height: 30px; }
QTreeView::item:selected { background: @primary; color: @on_primary; }
QHeaderView { background: @surface_alt; }
QHeaderView::section { background: @surface_alt; color: @muted; border: 0px; padding: 7px 8px; font: bold @label_ptpt; }
QHeaderView::section:hover { background: @primary_soft; }

QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid @border_strong; background: @surface; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:checked { background: @primary; border-color: @primary; image: url(@arrows/check.png); }
QRadioButton::indicator:checked { border-color: @primary; image: url(@arrows/radio.png); }
QCheckBox::indicator:focus, QRadioButton::indicator:focus { border-color: @primary; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: @disabled_text; }

QScrollBar:vertical { background: @background; width: 12px; border: 0px; margin: 0px; }
QScrollBar:horizontal { background: @background; height: 12px; border: 0px; margin: 0px; }
QScrollBar::handle:vertical { background: @border_strong; min-height: 24px; border: 0px; }
QScrollBar::handle:horizontal { background: @border_strong; min-width: 24px; border: 0px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: @background; }
)qss";

// The arrows of spin boxes and combo boxes, the check mark and the radio dot: a stylesheet that
// draws their borders must supply them as images too. They are compiled into the program
// (theme.qrc, drawn by scripts/make_theme_images.py), one set per look: the arrows 18 × 10
// pixels in the "muted" colour, shown at 9 × 5 so that they stay sharp on a double-density
// screen.
QString image_folder(ColorScheme scheme) {
    static const bool registered = [] {
        register_theme_resources();
        return true;
    }();
    (void)registered;
    return scheme == ColorScheme::Dark ? QStringLiteral(":/theme/dark")
                                       : QStringLiteral(":/theme/light");
}

// The desktop's own palette: the application palette as found before this program set its own,
// or as a test or the platform set it since.
std::optional<QPalette>& installed_palette() {
    static std::optional<QPalette> palette;
    return palette;
}

QPalette desktop_palette() {
    static QPalette desktop;
    const QPalette current = QApplication::palette();
    if (!installed_palette() || current != *installed_palette())
        desktop = current;
    return desktop;
}

// The application palette that matches the colour table: message boxes, file dialogs and
// prompts, which the stylesheet leaves alone, draw with it, so their text is never dark on dark.
QPalette palette_of_table() {
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const char* key) {
        palette.setColor(role, color(QString::fromLatin1(key)));
    };
    set(QPalette::Window, "background");
    set(QPalette::WindowText, "text");
    set(QPalette::Base, "surface");
    set(QPalette::AlternateBase, "surface_alt");
    set(QPalette::Text, "text");
    set(QPalette::Button, "surface_alt");
    set(QPalette::ButtonText, "text");
    set(QPalette::BrightText, "on_primary");
    set(QPalette::Highlight, "primary");
    set(QPalette::HighlightedText, "on_primary");
    set(QPalette::Link, "primary");
    set(QPalette::LinkVisited, "primary_hover");
    set(QPalette::PlaceholderText, "muted");
    set(QPalette::ToolTipBase, "surface");
    set(QPalette::ToolTipText, "text");
    // The bevels and outlines that Fusion derives from these.
    set(QPalette::Light, "surface");
    set(QPalette::Midlight, "surface_alt");
    set(QPalette::Mid, "border_strong");
    set(QPalette::Dark, "border_strong");
    set(QPalette::Shadow, "border");
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, color(QStringLiteral("disabled_text")));
    }
    return palette;
}

}  // namespace

// The light look is the original one, with the muted text, the strong borders and the error red
// darkened just enough to read on every background; the dark look keeps its roles. Text colours
// read at 4.5:1 or more on every background they are drawn on, focus borders, field borders and
// selected rows at 3:1 or more (tests/gui/test_theme.cpp lists the pairs). The disabled colours are
// exempt: an unavailable control need not stand out. "on_primary" is the text on a primary
// background.
const std::map<QString, QString>& colors_of(ColorScheme scheme) {
    static const std::map<QString, QString> light = {
        {"background", "#F5F7FB"},
        {"surface", "#FFFFFF"},
        {"surface_alt", "#F8FAFC"},
        {"primary", "#2563EB"},
        {"primary_hover", "#1D4ED8"},
        {"primary_soft", "#EFF6FF"},
        {"text", "#172033"},
        {"muted", "#5E6E84"},
        {"border", "#DCE3EC"},
        {"border_strong", "#7A8AA0"},
        {"danger", "#B0352F"},
        {"danger_soft", "#FFF1F0"},
        {"success", "#16803C"},
        {"success_soft", "#ECFDF3"},
        {"on_primary", "#FFFFFF"},
        {"disabled_text", "#A0AEC0"},
        {"primary_disabled", "#AFC5F5"},
        {"on_primary_disabled", "#F5F7FB"},
        {"danger_border", "#F1C7C4"},
        {"danger_hover", "#FFE3E0"},
        {"danger_pressed", "#FFD8D4"},
    };
    static const std::map<QString, QString> dark = {
        {"background", "#0F1623"},
        {"surface", "#18202E"},
        {"surface_alt", "#1F2937"},
        {"primary", "#7EA6F8"},
        {"primary_hover", "#A3C0FA"},
        {"primary_soft", "#1E2B45"},
        {"text", "#E6EAF2"},
        {"muted", "#A3AFC2"},
        {"border", "#2C3748"},
        {"border_strong", "#6B7A91"},
        {"danger", "#F2837B"},
        {"danger_soft", "#3A1E1F"},
        {"success", "#5FD08A"},
        {"success_soft", "#12301F"},
        {"on_primary", "#0B1220"},
        {"disabled_text", "#6B778A"},
        {"primary_disabled", "#2B3B5E"},
        {"on_primary_disabled", "#8393B0"},
        {"danger_border", "#7A3A36"},
        {"danger_hover", "#4A2426"},
        {"danger_pressed", "#5A2A2C"},
    };
    return scheme == ColorScheme::Dark ? dark : light;
}

const std::map<QString, QString>& COLORS() {
    return colors_of(scheme_in_use());
}

ColorScheme color_scheme() {
    return scheme_in_use();
}

ColorScheme desktop_color_scheme() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return ColorScheme::Dark;
        case Qt::ColorScheme::Light:
            return ColorScheme::Light;
        default:
            break;
    }
#endif
    return desktop_palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::Dark
                                                                       : ColorScheme::Light;
}

double contrast_ratio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor color(const QString& key) {
    return QColor(COLORS().at(key));
}

void set_style(QWidget* widget, const QString& style_name) {
    if (widget->property("styleName").toString() == style_name)
        return;
    widget->setProperty("styleName", style_name);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString style_of(const QWidget* widget) {
    return widget->property("styleName").toString();
}

int relative_points(double design_points) {
    double base = QApplication::font().pointSizeF();
    if (base <= 0)  // a font sized in pixels
        base = QFontInfo(QApplication::font()).pointSizeF();
    if (base <= 0)
        base = DESIGN_FONT_POINTS;
    return std::max(6, static_cast<int>(std::lround(design_points * base / DESIGN_FONT_POINTS)));
}

QString application_stylesheet() {
    QString sheet = QString::fromUtf8(STYLESHEET_TEMPLATE);
    // Longest keys first, so that "@primary" never eats the start of "@primary_hover".
    std::vector<std::pair<QString, QString>> keys(COLORS().begin(), COLORS().end());
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    sheet.replace(QStringLiteral("@arrows"), image_folder(scheme_in_use()));
    // The heading is smaller than the design's 22 pt: a laptop screen keeps room for the cards.
    const std::pair<const char*, double> sizes[] = {{"@tag_pt", 8},
                                                    {"@small_pt", 9},
                                                    {"@label_pt", 10},
                                                    {"@section_pt", 12},
                                                    {"@title_pt", 16}};
    for (const auto& [token, points] : sizes)
        sheet.replace(QLatin1String(token), QString::number(relative_points(points)));
    for (const auto& [key, value] : keys) {
        sheet.replace(QLatin1Char('@') + key, value);
    }
    return sheet;
}

QStyle* configure_theme(QWidget* root) {
    // Read before the style changes: a new style may bring its own palette.
    scheme_in_use() = desktop_color_scheme();
    static bool style_chosen = false;
    if (!style_chosen) {
        style_chosen = true;
        if (QStyleFactory::keys().contains(QStringLiteral("Fusion"), Qt::CaseInsensitive)) {
            QApplication::setStyle(QStringLiteral("Fusion"));
        }
    }
    const QPalette table_palette = palette_of_table();
    if (QApplication::palette() != table_palette)
        QApplication::setPalette(table_palette);
    installed_palette() = QApplication::palette();
    const QString sheet = application_stylesheet();
    if (qApp->styleSheet() != sheet)
        qApp->setStyleSheet(sheet);
    if (root) {
        QPalette palette = root->palette();
        palette.setColor(QPalette::Window, color(QStringLiteral("background")));
        root->setPalette(palette);
    }
    return QApplication::style();
}

WindowGeometry adaptive_geometry(QSize screen) {
    const int width = std::min(1500, std::max(1050, static_cast<int>(screen.width() * 0.88)));
    const int height = std::min(940, std::max(700, static_cast<int>(screen.height() * 0.86)));
    const int left = std::max(0, (screen.width() - width) / 2);
    const int top = std::max(0, (screen.height() - height) / 3);
    return {QRect(left, top, width, height),
            QSize(std::min(1050, screen.width()), std::min(700, screen.height()))};
}

namespace {

// The room a window manager's frame takes, before the window shows: a title bar and borders.
QSize frame_room_of(const QWidget* window) {
    const QSize room = window->frameGeometry().size() - window->geometry().size();
    return room.isNull() ? QSize(8, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 12)
                         : room;
}

}  // namespace

QRect dialog_geometry(QSize wanted, QRect available, QSize frame_room, QPoint centre) {
    const QSize size = wanted.boundedTo(available.size() - frame_room);
    const int left = std::min(centre.x() - size.width() / 2,
                              available.right() + 1 - size.width() - frame_room.width());
    const int top = std::min(centre.y() - size.height() / 2,
                             available.bottom() + 1 - size.height() - frame_room.height());
    return {QPoint(std::max(left, available.left()), std::max(top, available.top())), size};
}

void fit_dialog_to_screen(QWidget* dialog, QSize wanted) {
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QScreen* screen = over && over->screen() ? over->screen() : dialog->screen();
    if (!screen) {
        dialog->resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect place = dialog_geometry(wanted, available, frame_room_of(dialog),
                                        over ? over->geometry().center() : available.center());
    dialog->resize(place.size());
    dialog->move(place.topLeft());
}

void apply_adaptive_geometry(QWidget* root) {
    QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const WindowGeometry geometry = adaptive_geometry(available.size());
    // The first window, frame included, stays on the screen (a 1366 × 768 screen at a 1.5 scale
    // factor leaves 910 × 512). The window manager's frame is known only once the window shows:
    // until then, room is kept for a title bar and thin borders.
    const QSize frame_room = frame_room_of(root);
    const QSize room = available.size() - frame_room;
    root->setMinimumSize(geometry.minimum.boundedTo(room));
    root->resize(geometry.frame.size().boundedTo(room));
    const QPoint place = available.topLeft() + geometry.frame.topLeft();
    root->move(std::min(place.x(), available.right() + 1 - root->width() - frame_room.width()),
               std::min(place.y(), available.bottom() + 1 - root->height() - frame_room.height()));
}

}  // namespace notagrille::gui
