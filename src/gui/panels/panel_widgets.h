#pragma once

// The small widgets the window and its panels are built from, in the theme's styles.

#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace notagrille::gui {

QFrame* make_frame(const QString& style, QWidget* parent = nullptr);
QLabel* make_label(const QString& text, const QString& style, QWidget* parent = nullptr);
// A button of one of the window's commands (the window binds it to its action).
QPushButton* make_command_button(const QString& text, const QString& style,
                                 const QString& accessible_name = {});
// A read-only combo box about `chars` characters wide.
QComboBox* make_combo(const QStringList& entries, int chars, const QString& accessible_name);
// A widget placed with outer spacing, like a packed widget's padx / pady.
QLayout* padded(QWidget* widget, int left, int top, int right, int bottom);

}  // namespace notagrille::gui
