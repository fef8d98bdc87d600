/*
 * Runs the document's two waits on Qt timers: start arms the one that a Delay selects, and its
 * function is called once, either when the wait ends or early through fire.
 */
#include "gui/delay_timers.h"

#include <QTimer>
#include <utility>

namespace notagrille::gui {

namespace {

QTimer* single_shot(QObject* parent, const std::function<void()>& due) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    // The lambda keeps a reference, so due must be the member, not the constructor's parameter,
    // and the function members must be declared before the timers.
    QObject::connect(timer, &QTimer::timeout, parent, [&due] { due(); });
    return timer;
}

}  // namespace

DelayTimers::DelayTimers(QObject* parent, std::function<void()> preview_due,
                         std::function<void()> history_due)
    : QObject(parent),
      preview_due_(std::move(preview_due)),
      history_due_(std::move(history_due)),
      preview_(single_shot(this, preview_due_)),
      history_(single_shot(this, history_due_)) {
    preview_->setInterval(ProjectDocument::PREVIEW_DELAY_MS);
    history_->setInterval(ProjectDocument::HISTORY_DELAY_MS);
}

QTimer* DelayTimers::timer(Delay delay) const {
    return delay == Delay::preview ? preview_ : history_;
}

void DelayTimers::start(Delay delay, int milliseconds) {
    timer(delay)->start(milliseconds);
}

void DelayTimers::stop(Delay delay) {
    timer(delay)->stop();
}

bool DelayTimers::is_active(Delay delay) const {
    return timer(delay)->isActive();
}

const std::function<void()>& DelayTimers::due(Delay delay) const {
    return delay == Delay::preview ? preview_due_ : history_due_;
}

void DelayTimers::fire(Delay delay) {
    if (!is_active(delay))
        return;
    // Stopped first, so that a wait the function starts again is not cancelled here.
    stop(delay);
    due(delay)();
}

}  // namespace notagrille::gui
