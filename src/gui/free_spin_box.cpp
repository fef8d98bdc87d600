#include "gui/free_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace notagrille::gui {

FreeSpinBox::FreeSpinBox(double minimum, double maximum, double step, int decimals,
                         QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum), step_(step),
      decimals_(decimals) {
    connect(lineEdit(), &QLineEdit::textChanged, this, &FreeSpinBox::textChanged);
}

QString FreeSpinBox::text_value() const { return lineEdit()->text(); }
void FreeSpinBox::set_text_value(const QString& text) { lineEdit()->setText(text); }
void FreeSpinBox::set_width_chars(int) {}
QValidator::State FreeSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }
void FreeSpinBox::stepBy(int) {}
QAbstractSpinBox::StepEnabled FreeSpinBox::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}
void FreeSpinBox::keyPressEvent(QKeyEvent* event) { QAbstractSpinBox::keyPressEvent(event); }

}  // namespace notagrille::gui
