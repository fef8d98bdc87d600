/*
 * Breaks groups of controls into rows that follow the available width, and answers Qt's size
 * queries from the same code. arrange() both measures and places, so the height given by
 * heightForWidth() is the one setGeometry() lays out. The size queries are const and keep their
 * answers in the mutable measured_, which invalidate() empties. The layout owns the items in
 * groups_ until takeAt() hands one to its caller.
 */
#include "gui/wrap_layout.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace notagrille::gui {

int WrapLayout::Group::fit_width() const {
    // A stretching group is tested at its minimum width, so it shrinks before it wraps.
    return stretches ? item->minimumSize().width() : item->sizeHint().width();
}

WrapLayout::WrapLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

WrapLayout::~WrapLayout() {
    // Deleting a group's layout takes it out of this one (QLayout::childEvent): out of the list
    // first, so that nothing is taken out of the list while it is walked.
    const std::vector<Group> groups = std::move(groups_);
    // A moved-from vector is only guaranteed to be valid, so it is emptied explicitly.
    groups_.clear();
    for (const Group& group : groups)
        delete group.item;
}

void WrapLayout::add_group(QWidget* group, bool starts_row, bool stretches) {
    addChildWidget(group);
    groups_.push_back({new QWidgetItem(group), starts_row, stretches});
    invalidate();
}

void WrapLayout::add_group(QLayout* group, bool starts_row, bool stretches) {
    addChildLayout(group);
    // A QLayout is itself a QLayoutItem, so it needs no wrapper, unlike a widget.
    groups_.push_back({group, starts_row, stretches});
    invalidate();
}

void WrapLayout::addItem(QLayoutItem* item) {
    groups_.push_back({item, false, false});
}

int WrapLayout::count() const {
    return int(groups_.size());
}

// Qt walks a layout by raising the index until it gets null, so an index out of range must return
// null.
QLayoutItem* WrapLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? groups_[size_t(index)].item : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = groups_[size_t(index)].item;
    groups_.erase(groups_.begin() + index);
    return item;
}

Qt::Orientations WrapLayout::expandingDirections() const {
    return {};
}

bool WrapLayout::hasHeightForWidth() const {
    return true;
}

int WrapLayout::heightForWidth(int width) const {
    if (measured_.width != width) {
        // The rectangle's height can be 0 because arrange() reads only the width to form rows.
        measured_.height = arrange(QRect(0, 0, width, 0), false);
        measured_.width = width;
    }
    return measured_.height;
}

void WrapLayout::invalidate() {
    measured_ = {};
    QLayout::invalidate();
}

// As narrow as the widest group: every group then has a row of its own.
QSize WrapLayout::minimumSize() const {
    if (measured_.minimum)
        return *measured_.minimum;
    int width = 0;
    for (const Group& group : groups_) {
        if (!group.item->isEmpty())
            width = std::max(width, group.fit_width());
    }
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    measured_.minimum = QSize(width, heightForWidth(width));
    return *measured_.minimum;
}

// Wide enough for the rows that are asked for, none of them wrapped.
QSize WrapLayout::sizeHint() const {
    if (measured_.hint)
        return *measured_.hint;
    int width = 0;
    int row = 0;
    for (const Group& group : groups_) {
        if (group.item->isEmpty())
            continue;
        // Groups of 100 and 80, then one of 150 that starts a row, give rows of 180 and 150, hence
        // a width of 180.
        if (group.starts_row)
            row = 0;
        row += group.item->sizeHint().width();
        width = std::max(width, row);
    }
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    measured_.hint = QSize(width, heightForWidth(width));
    return *measured_.hint;
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Rows first: which groups go together.
    std::vector<std::vector<const Group*>> rows;
    int used = 0;
    for (const Group& group : groups_) {
        // A hidden group takes no space, and its starts_row is ignored with it.
        if (group.item->isEmpty())
            continue;
        const int width = group.fit_width();
        // A group wider than the whole area still gets a row, alone unless later groups of zero
        // width follow.
        if (rows.empty() || group.starts_row || used + width > area.width()) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(&group);
        used += width;
    }
    int y = area.y();
    for (const auto& row : rows) {
        int height = 0;
        int fixed = 0;
        int stretching = 0;
        for (const Group* group : row) {
            height = std::max(height, group->item->sizeHint().height());
            if (group->stretches) {
                fixed += group->fit_width();
                ++stretching;
            } else {
                fixed += group->item->sizeHint().width();
            }
        }
        if (apply) {
            // Negative when a lone group is wider than the area: it then keeps its width and
            // sticks out.
            const int spare = std::max(0, area.width() - fixed);
            int x = area.x();
            int shared = 0;
            for (const Group* group : row) {
                const QSize hint = group->item->sizeHint();
                int width = hint.width();
                // With 100 spare and three stretching groups, the first two gain 33 each and the
                // last 34, so the row is filled exactly.
                if (group->stretches) {
                    ++shared;
                    // The last stretching group takes what division left over.
                    width = group->fit_width() + spare / stretching +
                            (shared == stretching ? spare % stretching : 0);
                }
                group->item->setGeometry(
                    QRect(x, y + (height - hint.height()) / 2, width, hint.height()));
                x += width;
            }
        }
        y += height + spacing();
    }
    // Two rows of 30 with a spacing of 6 bring y to 72; dropping the gap after the last row leaves
    // 66.
    if (!rows.empty())
        y -= spacing();
    const QMargins margins = contentsMargins();
    return y - area.y() + margins.top() + margins.bottom();
}

}  // namespace notagrille::gui
