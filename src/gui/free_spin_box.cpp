/*
 * A number field whose only stored value is the line edit's text: reading parses it on demand,
 * while arrows and set_value() clamp a number, format it and write it back through
 * set_text_value(). Each real change of text then reaches listeners and screen readers through the
 * line edit's signal. The minimum width is kept with the font and resolution it was measured for,
 * and event handlers compare that key to decide whether to measure again.
 */
#include "gui/free_spin_box.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/model/models.h"

namespace notagrille::gui {

FreeSpinBox::FreeSpinBox(double minimum, double maximum, double step, int decimals, QWidget* parent)
    : QAbstractSpinBox(parent),
      minimum_(minimum),
      maximum_(maximum),
      step_(step),
      decimals_(decimals) {
    // The text stays as typed: no correction when the field loses the focus.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(lineEdit(), &QLineEdit::textChanged, this, &FreeSpinBox::textChanged);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        // Text that doesn't parse sends no accessibility event, so half-typed input isn't
        // announced as a value.
        const QVariant now = value();
        if (!now.isValid())
            return;
        QAccessibleValueChangeEvent event(this, now);
        QAccessible::updateAccessibility(&event);
    });
}

QVariant FreeSpinBox::value() const {
    try {
        return parse_number(text_value().toStdString());
    } catch (const std::exception&) {
        return {};
    }
}

void FreeSpinBox::set_value(const QVariant& value) {
    // A variant that doesn't convert to a number leaves the text alone and emits nothing.
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return;
    set_text_value(format_value(std::clamp(number, minimum_, maximum_)));
    emit stepped();
}

QString FreeSpinBox::text_value() const {
    return lineEdit()->text();
}

void FreeSpinBox::set_text_value(const QString& text) {
    // setText() moves the cursor and clears the undo history even when the text is the same.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void FreeSpinBox::set_width_chars(int chars) {
    // Polishing applies the style's font first; the measure and the key stored below both depend
    // on it.
    ensurePolished();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const int text_width = fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
    const QSize content(text_width + 4, fontMetrics().height());
    const QSize size = style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
    setMinimumWidth(size.width());
    setMaximumWidth(QWIDGETSIZE_MAX);
    width_chars_ = chars;
    measured_for_ = width_key();
}

void FreeSpinBox::set_width_chars(int chars, int measured_width, const QString& measured_for) {
    setMinimumWidth(measured_width);
    setMaximumWidth(QWIDGETSIZE_MAX);
    width_chars_ = chars;
    measured_for_ = measured_for;
}

QString FreeSpinBox::width_key() const {
    return font().key() + QLatin1Char('@') + QString::number(logicalDpiX());
}

void FreeSpinBox::measure_again_if_stale() {
    // Zero characters means no width was ever requested. Measuring stores the current key, so a
    // repeated event costs only a comparison.
    if (width_chars_ > 0 && measured_for_ != width_key())
        set_width_chars(width_chars_);
}

void FreeSpinBox::changeEvent(QEvent* event) {
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measure_again_if_stale();
}

bool FreeSpinBox::event(QEvent* event) {
    const bool handled = QAbstractSpinBox::event(event);
    // A move to a screen of another resolution changes the font's size in pixels.
    if (event->type() == QEvent::ScreenChangeInternal)
        measure_again_if_stale();
    return handled;
}

QString FreeSpinBox::format_value(double value) const {
    // Whole numbers round halves away from zero, so 2.5 gives "3"; with two decimals it gives
    // "2.50".
    if (decimals_ <= 0)
        return QString::number(static_cast<long long>(std::llround(value)));
    return QString::number(value, 'f', decimals_);
}

QValidator::State FreeSpinBox::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void FreeSpinBox::fixup(QString&) const {}

void FreeSpinBox::stepBy(int steps) {
    double value = minimum_;
    try {
        value = parse_number(text_value().toStdString());
        // With bounds 0 to 20 and a step of 0.5, one step up from "19.8" reaches 20.3 and is cut
        // to 20.
        value = std::clamp(value + steps * step_, minimum_, maximum_);
    } catch (const std::exception&) {
        // Text that is no number restarts from the lower bound, like a toolkit spin box.
        value = minimum_;
    }
    set_text_value(format_value(value));
    emit stepped();
}

QAbstractSpinBox::StepEnabled FreeSpinBox::stepEnabled() const {
    // Both arrows stay active at the bounds, where a click still reformats the text and emits
    // stepped().
    return StepUpEnabled | StepDownEnabled;
}

void FreeSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The keypad's Enter carries KeypadModifier; dropping it makes both keys look alike to
        // listeners, while Shift remains.
        emit returnPressed(event->modifiers() & ~Qt::KeypadModifier);
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void FreeSpinBox::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event goes on to the parent widget.
    event->ignore();
}

}  // namespace notagrille::gui
