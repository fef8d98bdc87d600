#pragma once

#include <QLabel>

namespace notagrille::gui {

// A one-line label that may be narrower than its text: it draws the text cut with "…" at the
// end, its text() stays the whole text, and while it is cut its tool tip shows all of it. The
// status line is one.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as drawn at the label's present width.
    QString shown_text() const;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace notagrille::gui
