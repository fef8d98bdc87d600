#include "gui/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <vector>

// The resources of a static library are registered by hand, outside any namespace.
static void register_theme_resources() {
    Q_INIT_RESOURCE(theme);
}

namespace notagrille::gui {

namespace {

// Font sizes are in points throughout, like the toolkit's positive font sizes.
constexpr int DEFAULT_FONT_POINTS = 11;

// The stylesheet template: "@key" stands for COLORS[key]. A role style ("Primary.TButton")
// follows its base rule and overrides only what it sets itself, as the base style's state rules
// (hover, pressed, …) keep applying to the settings it leaves alone. The label rules hold for the
// labels of the main window's panels only ("container" is its central frame): message boxes and
// the other dialogs, children of the window too, keep their own look.
const char* const STYLESHEET_TEMPLATE = R"qss(
QMainWindow { background: @background; }
QWidget { color: @text; }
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
QFrame#container QLabel[styleName="Subquestion.TLabel"] { background: @primary_soft; color: @primary; font: bold 9pt; }
QFrame#container QLabel[styleName="SubquestionError.TLabel"] { background: @primary_soft; color: @danger; font: 9pt; }
QFrame#container QLabel[styleName="Error.TLabel"] { background: @surface; color: @danger; font: 9pt; }
QFrame#container QLabel[styleName="Status.TLabel"] { background: @surface; color: @muted; }
QFrame#container QLabel[styleName="Success.TLabel"] { background: @surface; color: @success; }
QFrame#container QLabel[styleName="Title.TLabel"] { background: @background; color: @text; font: bold 22pt; }
QFrame#container QLabel[styleName="Section.TLabel"] { background: @surface; color: @text; font: bold 12pt; }
QFrame#container QLabel[styleName="Badge.TLabel"] { background: @primary_soft; color: @primary; padding: 4px 8px; font: bold 9pt; }
QFrame#container QLabel[styleName="Total.TLabel"] { background: @primary_soft; color: @primary; padding: 3px 7px; font: bold 9pt; }
QFrame#container QLabel[styleName="Drop.TLabel"] { background: @primary_soft; color: @primary; border: 1px solid @border_strong; padding: 12px; }
QMessageBox QLabel#qt_msgbox_label, QMessageBox QLabel#qt_msgbox_informativelabel { margin-right: 8px; }

QGroupBox[styleName="Card.TLabelframe"] { background: @surface; border: 1px solid @border; margin-top: 0.7em; padding-top: 0.5em; font: bold 10pt; color: @primary; }
QGroupBox[styleName="Card.TLabelframe"]::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0px 4px; background: @surface; color: @primary; }
QGroupBox[styleName="Panel.TLabelframe"] { background: @background; border: 0px; margin-top: 1.6em; font: bold 12pt; color: @text; }
QGroupBox[styleName="Panel.TLabelframe"]::title { subcontrol-origin: margin; subcontrol-position: top left; left: 0px; padding: 0px; background: @background; color: @text; }

QPushButton { background: @surface; color: @text; border: 1px solid @border_strong; border-radius: 0px; padding: 6px 10px; }
QPushButton:disabled { background: @surface_alt; color: #A0AEC0; }
QPushButton:hover { background: @surface_alt; border-color: @border_strong; }
QPushButton:pressed { background: @primary_soft; }
QPushButton:focus { border-color: @primary; }
QPushButton[styleName="Primary.TButton"] { background: @primary; color: white; border-color: @primary; padding: 7px 13px; font: bold 10pt; }
QPushButton[styleName="Primary.TButton"]:disabled { background: #AFC5F5; color: #F5F7FB; }
QPushButton[styleName="Primary.TButton"]:hover { background: @primary_hover; }
QPushButton[styleName="Primary.TButton"]:pressed { background: @primary_hover; }
QPushButton[styleName="Secondary.TButton"] { background: @surface; padding: 5px 9px; }
QPushButton[styleName="Tool.TButton"] { background: @surface_alt; padding: 4px 7px; font: 9pt; }
QPushButton[styleName="Danger.TButton"] { background: @danger_soft; color: @danger; border-color: #F1C7C4; padding: 4px 7px; }
QPushButton[styleName="Danger.TButton"]:pressed { background: #FFD8D4; }
QPushButton[styleName="Danger.TButton"]:hover { background: #FFE3E0; }

QLineEdit, QAbstractSpinBox, QComboBox { background: @surface; color: @text; border: 1px solid @border_strong; border-radius: 0px; padding: 5px; selection-background-color: @primary; selection-color: white; }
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
QComboBox QAbstractItemView { background: @surface; color: @text; selection-background-color: @primary_soft; selection-color: @text; border: 1px solid @border_strong; }

QTabWidget[styleName="TNotebook"]::pane { border: 0px; background: @background; margin: 0px; }
QTabWidget[styleName="TNotebook"]::tab-bar { left: 0px; }
QTabWidget[styleName="TNotebook"] > QTabBar { background: @background; }
QTabBar::tab { background: @background; color: @muted; padding: 8px 14px; border: 0px; margin: 0px; }
QTabBar::tab:hover { background: @primary_soft; color: @primary; }
QTabBar::tab:selected { background: @surface; color: @primary; }

QTreeView { background: @surface; color: @text; border: 0px; outline: 0px; }
QTreeView::item { height: 30px; }
QTreeView::item:selected { background: @primary_soft; color: @text; }
QHeaderView { background: @surface_alt; }
QHeaderView::section { background: @surface_alt; color: @muted; border: 0px; padding: 7px 8px; font: bold 10pt; }
QHeaderView::section:hover { background: @primary_soft; }

QScrollBar:vertical { background: @background; width: 12px; border: 0px; margin: 0px; }
QScrollBar:horizontal { background: @background; height: 12px; border: 0px; margin: 0px; }
QScrollBar::handle:vertical { background: @border_strong; min-height: 24px; border: 0px; }
QScrollBar::handle:horizontal { background: @border_strong; min-width: 24px; border: 0px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: @background; }
)qss";

// The arrows of spin boxes and combo boxes: a stylesheet that draws their borders must supply
// the arrows as images too. They are compiled into the program (theme.qrc): 18 × 10 pixels in
// the "muted" colour, shown at 9 × 5 so that they stay sharp on a double-density screen.
QString arrow_folder() {
    static const bool registered = [] {
        register_theme_resources();
        return true;
    }();
    (void)registered;
    return QStringLiteral(":/theme");
}

}  // namespace

const std::map<QString, QString>& COLORS() {
    static const std::map<QString, QString> table = {
        {"background", "#F5F7FB"},    {"surface", "#FFFFFF"},       {"surface_alt", "#F8FAFC"},
        {"primary", "#2563EB"},       {"primary_hover", "#1D4ED8"}, {"primary_soft", "#EFF6FF"},
        {"text", "#172033"},          {"muted", "#64748B"},         {"border", "#DCE3EC"},
        {"border_strong", "#C5D0DE"}, {"danger", "#C2413A"},        {"danger_soft", "#FFF1F0"},
        {"success", "#16803C"},       {"success_soft", "#ECFDF3"},
    };
    return table;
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

QString application_stylesheet() {
    QString sheet = QString::fromUtf8(STYLESHEET_TEMPLATE);
    // Longest keys first, so that "@primary" never eats the start of "@primary_hover".
    std::vector<std::pair<QString, QString>> keys(COLORS().begin(), COLORS().end());
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    sheet.replace(QStringLiteral("@arrows"), arrow_folder());
    for (const auto& [key, value] : keys) {
        sheet.replace(QLatin1Char('@') + key, value);
    }
    return sheet;
}

QStyle* configure_theme(QWidget* root) {
    static bool style_chosen = false;
    if (!style_chosen) {
        style_chosen = true;
        if (QStyleFactory::keys().contains(QStringLiteral("Fusion"), Qt::CaseInsensitive)) {
            QApplication::setStyle(QStringLiteral("Fusion"));
        }
    }
    QFont font = QApplication::font();
    if (font.pointSize() != DEFAULT_FONT_POINTS) {
        font.setPointSize(DEFAULT_FONT_POINTS);
        QApplication::setFont(font);
    }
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

void apply_adaptive_geometry(QWidget* root) {
    QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const WindowGeometry geometry = adaptive_geometry(available.size());
    root->setMinimumSize(geometry.minimum);
    root->resize(geometry.frame.size());
    root->move(available.topLeft() + geometry.frame.topLeft());
}

}  // namespace notagrille::gui
