#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

namespace notagrille::gui {

// Hover bubble: 500 ms after the pointer enters the widget an undecorated window shows the text
// at (left + 8, top + 28); it goes away when the pointer leaves or the widget is destroyed.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    QString text_;
    QPointer<QLabel> bubble_;
    QTimer* timer_;
};

}  // namespace notagrille::gui
