#include "gui/theme.h"

#include <QStyle>
#include <QWidget>

namespace notagrille::gui {

const std::map<QString, QString>& COLORS() {
    static const std::map<QString, QString> table = {
        {"background", "#F5F7FB"}, {"surface", "#FFFFFF"},      {"surface_alt", "#F8FAFC"},
        {"primary", "#2563EB"},    {"primary_hover", "#1D4ED8"}, {"primary_soft", "#EFF6FF"},
        {"text", "#172033"},       {"muted", "#64748B"},         {"border", "#DCE3EC"},
        {"border_strong", "#C5D0DE"}, {"danger", "#C2413A"},     {"danger_soft", "#FFF1F0"},
        {"success", "#16803C"},    {"success_soft", "#ECFDF3"},
    };
    return table;
}

QColor color(const QString& key) { return QColor(COLORS().at(key)); }

void set_style(QWidget* widget, const QString& style_name) {
    if (widget->property("styleName").toString() == style_name) return;
    widget->setProperty("styleName", style_name);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString style_of(const QWidget* widget) { return widget->property("styleName").toString(); }

QStyle* configure_theme(QWidget* root) { return root->style(); }
QString application_stylesheet() { return {}; }
WindowGeometry adaptive_geometry(QSize) { return {}; }
void apply_adaptive_geometry(QWidget*) {}

}  // namespace notagrille::gui
