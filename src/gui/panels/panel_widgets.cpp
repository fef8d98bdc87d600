/*
 * Creates widgets that already carry their theme style, so panels name a style instead of setting
 * one up. Frames and labels can take a parent at once; buttons, combos and the padded layout are
 * created without one, so the caller has to place them.
 */
#include "gui/panels/panel_widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/theme.h"

namespace notagrille::gui {

QFrame* make_frame(const QString& style, QWidget* parent) {
    auto* frame = new QFrame(parent);
    set_style(frame, style);
    return frame;
}

QLabel* make_label(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    set_style(label, style);
    return label;
}

QPushButton* make_command_button(const QString& text, const QString& style,
                                 const QString& accessible_name) {
    auto* button = new QPushButton(text);
    set_style(button, style);
    // Without a separate name, a screen reader gets the visible text.
    button->setAccessibleName(accessible_name.isEmpty() ? text : accessible_name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QComboBox* make_combo(const QStringList& entries, int chars, const QString& accessible_name) {
    auto* combo = new QComboBox;
    combo->setEditable(false);
    combo->addItems(entries);
    set_style(combo, QStringLiteral("TCombobox"));
    combo->setAccessibleName(accessible_name);
    // Ties the width to `chars`, so a long entry doesn't widen the panel.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(chars);
    // A wheel notch over it must not take the focus and change it in passing.
    combo->setFocusPolicy(Qt::StrongFocus);
    return combo;
}

QLayout* padded(QWidget* widget, int left, int top, int right, int bottom) {
    // The box exists for its margins alone: padded(w, 0, 8, 0, 0) leaves 8 pixels above the
    // widget.
    auto* box = new QHBoxLayout;
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    box->addWidget(widget);
    return box;
}

}  // namespace notagrille::gui
