// How the exercise cards follow the exercises: which card shows which exercise after a change,
// the cards reshaped or built, and the cards out of sight built from the event loop.

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/document/project_document.h"
#include "gui/exercise_card.h"
#include "gui/panels/cards_area.h"
#include "gui/scrolled_frame.h"

namespace notagrille::gui {

namespace {

// The exercise area's stack: the cards, then a stretch that keeps them at the top.
QVBoxLayout* card_stack(QWidget* content) {
    if (auto* stack = qobject_cast<QVBoxLayout*>(content->layout()))
        return stack;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addStretch(1);
    return stack;
}

// What a rebuild builds at once, nearest to the view first, in question rows (a card's header
// counts as two): more than a tall screen shows. The other new cards wait for the event loop,
// built in slices of about SLICE_MILLISECONDS.
constexpr int ROWS_BUILT_AT_ONCE = 30;
constexpr int SLICE_MILLISECONDS = 15;
// The first slice waits a little, for the window to show what was built at once.
constexpr int FIRST_SLICE_DELAY_MILLISECONDS = 20;

// The positions 0 … count - 1 from `first` outwards: first, first + 1, first - 1, first + 2, …
std::vector<int> nearest_first(int first, int count) {
    std::vector<int> order;
    order.reserve(size_t(std::max(count, 0)));
    for (int distance = 0; int(order.size()) < count; ++distance) {
        if (first + distance < count && first + distance >= 0)
            order.push_back(first + distance);
        if (distance > 0 && first - distance >= 0 && first - distance < count)
            order.push_back(first - distance);
    }
    return order;
}

// For each exercise, the position of the card that shows it from now on, or -1 for a new card.
// A card that fits the exercise as it is, nearest first, then the nearest card left, which
// will be reshaped.
std::vector<int> reuse_plan(const std::vector<ExerciseCard*>& cards_,
                            const std::vector<Exercise>& exercises) {
    const int old_count = int(cards_.size());
    const int new_count = int(exercises.size());
    std::vector<int> plan(size_t(new_count), -1);
    std::vector<bool> taken(size_t(old_count), false);
    auto take_nearest = [&](int i, bool must_fit) {
        for (int distance = 0; distance < std::max(old_count, new_count); ++distance) {
            for (int c : {i - distance, i + distance}) {
                if (c < 0 || c >= old_count || taken[size_t(c)])
                    continue;
                if (must_fit && !cards_[size_t(c)]->fits(exercises[size_t(i)]))
                    continue;
                taken[size_t(c)] = true;
                plan[size_t(i)] = c;
                return;
            }
        }
    };
    for (int i = 0; i < new_count; ++i)
        take_nearest(i, true);
    for (int i = 0; i < new_count; ++i) {
        if (plan[size_t(i)] < 0)
            take_nearest(i, false);
    }
    return plan;
}

// Takes a card out of the area. A card whose button is being handled is still in use once the
// handler returns: it leaves the window now and is deleted by the event loop.
void retire_card(QLayout* stack, ExerciseCard* card, const QObject* controller) {
    stack->removeWidget(card);
    if (QWidget* focused = QApplication::focusWidget(); focused && card->isAncestorOf(focused))
        focused->clearFocus();
    if (!card->is_busy()) {
        delete card;
        return;
    }
    card->hide();
    QObject::disconnect(card, nullptr, controller, nullptr);
    card->setParent(nullptr);
    card->deleteLater();
}

}  // namespace

// The cards follow the exercises: each exercise takes a card that shows it with the widgets it
// has (the one at its place, else the nearest), then a remaining card reshaped (rows added,
// removed or restyled, body folded or unfolded); widgets are built only for the exercises left
// over. The cards no exercise took are deleted. All of them show their exercise afresh.
void CardsArea::reshape_cards(QWidget* content) {
    const std::vector<Exercise>& exercises = project().exercises;
    const std::vector<int> plan = reuse_plan(cards_, exercises);
    // The new cards near the view are built now, the others once the window has shown. A kept
    // card that changes shape is reshaped now, its new rows counted.
    std::vector<bool> build_now(plan.size(), true);
    int budget = ROWS_BUILT_AT_ONCE;
    for (int i :
         nearest_first(std::min(first_visible_card(), int(plan.size()) - 1), int(plan.size()))) {
        const Exercise& exercise = exercises[size_t(i)];
        const int rows = exercise.collapsed ? 0 : int(exercise.questions.size());
        if (plan[size_t(i)] < 0) {
            build_now[size_t(i)] = budget > 0;
            budget -= rows + 2;
        } else if (const ExerciseCard* kept = cards_[size_t(plan[size_t(i)])]; !kept->pending()) {
            budget -= std::max(0, rows - kept->question_rows());
        }
    }
    std::vector<bool> taken(cards_.size(), false);
    for (int from : plan) {
        if (from >= 0)
            taken[size_t(from)] = true;
    }
    QVBoxLayout* stack = card_stack(content);
    for (size_t c = 0; c < cards_.size(); ++c) {
        if (!taken[c])
            retire_card(stack, cards_[c], this);
    }
    std::vector<ExerciseCard*> placed;
    placed.reserve(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        ExerciseCard* card = nullptr;
        if (plan[i] >= 0) {
            card = cards_[size_t(plan[i])];
            card->show_exercise(int(i));
            if (stack->indexOf(card) != int(i)) {
                stack->removeWidget(card);
                stack->insertWidget(int(i), card);
            }
        } else {
            card = new_card(content, int(i), build_now[i]);
            stack->insertWidget(int(i), card);
            if (!card->pending())
                card->show();
        }
        placed.push_back(card);
    }
    cards_ = std::move(placed);
    stack->invalidate();
    stack->activate();
    if (cards_pending()) {
        if (!pending_cards_timer_) {
            pending_cards_timer_ = new QTimer(this);
            pending_cards_timer_->setSingleShot(true);
            connect(pending_cards_timer_, &QTimer::timeout, this,
                    [this] { build_pending_cards_for(SLICE_MILLISECONDS); });
        }
        pending_cards_timer_->start(FIRST_SLICE_DELAY_MILLISECONDS);
    }
}

void CardsArea::card_inserted(int index) {
    if (!scroll_area_ || index < 0 || index > int(cards_.size()))
        return;
    cards_follow(
        [&] {
            ExerciseCard* card = new_card(scroll_area_->content(), index);
            card_stack(scroll_area_->content())->insertWidget(index, card);
            card->show();
            cards_.insert(cards_.begin() + index, card);
        },
        // The card before it may have lost its place as the last one.
        std::max(index - 1, 0), int(cards_.size()) + 1);
}

void CardsArea::card_removed(int index) {
    if (!scroll_area_ || index < 0 || index >= int(cards_.size()))
        return;
    cards_follow(
        [&] {
            retire_card(card_stack(scroll_area_->content()), cards_[size_t(index)], this);
            cards_.erase(cards_.begin() + index);
        },
        // The card before it may now be the last one.
        std::max(index - 1, 0), int(cards_.size()));
}

void CardsArea::card_moved(int from, int to) {
    const int count = int(cards_.size());
    if (!scroll_area_ || from < 0 || from >= count || to < 0 || to >= count)
        return;
    cards_follow(
        [&] {
            QVBoxLayout* stack = card_stack(scroll_area_->content());
            ExerciseCard* moved = cards_[size_t(from)];
            cards_.erase(cards_.begin() + from);
            cards_.insert(cards_.begin() + to, moved);
            stack->removeWidget(moved);
            stack->insertWidget(to, moved);
        },
        std::min(from, to), std::max(from, to) + 1);
}

void CardsArea::card_changed(int index) {
    if (index < 0 || index >= int(cards_.size()))
        return;
    cards_follow([] {}, index, index + 1);
}

void CardsArea::cards_changed(const std::vector<int>& indices) {
    cards_follow([] {}, indices);
}

bool CardsArea::cards_pending() const {
    return std::any_of(cards_.begin(), cards_.end(),
                       [](const ExerciseCard* card) { return card->pending(); });
}

void CardsArea::build_pending_cards() {
    build_pending_cards_for(std::nullopt);
}

ExerciseCard* CardsArea::built_card(int index) {
    ExerciseCard* card = cards_[size_t(index)];
    if (card->pending()) {
        card->build();
        emit tab_order_changed();
    }
    return card;
}

int CardsArea::first_visible_card() const {
    if (!scroll_area_ || cards_.empty())
        return 0;
    const int top = scroll_area_->verticalScrollBar()->value();
    int last_shown = 0;
    for (size_t c = 0; c < cards_.size(); ++c) {
        if (cards_[c]->isHidden())
            continue;  // no place in the area yet
        if (cards_[c]->geometry().bottom() >= top)
            return int(c);
        last_shown = int(c);
    }
    return last_shown;
}

void CardsArea::build_pending_cards_for(std::optional<int> milliseconds) {
    if (!cards_pending())
        return;  // built since, or taken away by a rebuild
    QElapsedTimer clock;
    clock.start();
    const int first = first_visible_card();
    QScrollBar* scroll_bar = scroll_area_->verticalScrollBar();
    ExerciseCard* anchor = cards_[size_t(first)]->isHidden() ? nullptr : cards_[size_t(first)];
    const int offset = anchor ? scroll_bar->value() - anchor->y() : 0;
    for (int c : nearest_first(first, int(cards_.size()))) {
        if (!cards_[size_t(c)]->pending())
            continue;
        cards_[size_t(c)]->build();
        if (milliseconds && clock.elapsed() >= *milliseconds)
            break;
    }
    emit tab_order_changed();
    // Cards built above the view would push what it shows down: it follows its card.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (anchor)
        scroll_bar->setValue(anchor->y() + offset);
    if (cards_pending())
        pending_cards_timer_->start(0);
    else if (pending_cards_timer_)
        pending_cards_timer_->stop();
}

}  // namespace notagrille::gui
