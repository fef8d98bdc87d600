#pragma once

#include <QObject>
#include <functional>

#include "core/document/project_document.h"

class QTimer;

namespace notagrille::gui {

// The document's waits as two single-shot timers; each calls its function when it ends.
class DelayTimers : public QObject, public DelayScheduler {
    Q_OBJECT
  public:
    DelayTimers(QObject* parent, std::function<void()> preview_due,
                std::function<void()> history_due);

    void start(Delay delay, int milliseconds) override;
    void stop(Delay delay) override;
    bool is_active(Delay delay) const;
    // Ends that wait now, when it runs: its function is called as at the end of the wait.
    void fire(Delay delay);

  private:
    QTimer* timer(Delay delay) const;
    const std::function<void()>& due(Delay delay) const;

    std::function<void()> preview_due_;
    std::function<void()> history_due_;
    QTimer* preview_ = nullptr;
    QTimer* history_ = nullptr;
};

}  // namespace notagrille::gui
