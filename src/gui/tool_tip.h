#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QLabel;
class QTimer;
class QWidget;

namespace notagrille::gui {

// Hover bubble: 500 ms after the pointer enters the widget an undecorated window shows the text
// at (left + 8, top + 28); it goes away when the pointer leaves, when the widget is destroyed, and
// when the widget moves on the screen (its panel scrolls, the cards are laid out again): a bubble
// never stays behind at the widget's old place.
class ToolTip : public QObject {
    Q_OBJECT
  public:
    ToolTip(QWidget* widget, QString text);
    ~ToolTip() override;

    QWidget* window() const;  // the bubble while shown, else nullptr
    const QString& text() const { return text_; }

    void _schedule();
    void _show();
    void _hide();
    void place(QLabel* bubble) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> widget_;
    QString text_;
    QPointer<QLabel> bubble_;
    QTimer* timer_;
    // The widget's ancestors, watched while the bubble is shown.
    std::vector<QPointer<QWidget>> ancestors_;
};

}  // namespace notagrille::gui
