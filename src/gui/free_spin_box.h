#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <QVariant>

namespace notagrille::gui {

// A spin box that holds any text, as the teacher typed it: validate() accepts everything and the
// field's own handler decides what is valid. The arrows (stepBy) read the text as a number,
// step it within [minimum, maximum] without wrapping, write it back in the display format and
// emit stepped(). The wheel never changes the text: the window's scroll routing owns it.
// Screen readers read the value, the bounds and the step through these properties (Qt's
// accessible spin box asks for them by name); a text that is no number has no value.
class FreeSpinBox : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE set_value)
    Q_PROPERTY(double minimum READ minimum)
    Q_PROPERTY(double maximum READ maximum)
    Q_PROPERTY(double singleStep READ single_step)
  public:
    // decimals: 0 for whole numbers ("%d"), 2 for points ("%.2f").
    FreeSpinBox(double minimum, double maximum, double step, int decimals,
                QWidget* parent = nullptr);

    QString text_value() const;
    void set_text_value(const QString& text);
    // Width in characters, like a toolkit spin box's "width". Measured again when the field's
    // font or its screen's resolution changes.
    void set_width_chars(int chars);
    // The same, with the width another field measured with width_key() `measured_for`: measuring
    // polishes the field, which hundreds of fresh fields need not pay.
    void set_width_chars(int chars, int measured_width, const QString& measured_for);
    // What a width in characters depends on: the font and the screen's logical resolution.
    QString width_key() const;

    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double single_step() const { return step_; }
    // The number the text holds, or nothing.
    QVariant value() const;
    // Writes the value in the display format, within the bounds, as an arrow would (stepped()).
    void set_value(const QVariant& value);
    // The text of a value in the display format ("4", "0.50").
    QString format_value(double value) const;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

  signals:
    // Every change of the text: typed, stepped or set by code (like QLineEdit::textChanged).
    void textChanged(const QString& text);
    void stepped();  // after an arrow click or arrow key
    // Return or Enter, with the modifiers held (Shift+Return goes back in the points fields).
    void returnPressed(Qt::KeyboardModifiers modifiers);

  protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    double minimum_;
    double maximum_;
    double step_;
    int decimals_;
    int width_chars_ = 0;
    QString measured_for_;  // the width_key() the width was measured with

    void measure_again_if_stale();
};

}  // namespace notagrille::gui
