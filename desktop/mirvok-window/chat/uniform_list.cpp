/*
 * Lays out a scrolling list of equal-height rows on a small pool of widgets. A change of count,
 * row height, viewport size or scroll offset ends in `lay_out`, which derives the items in view
 * from the scroll bar's value and binds only the slots that do not hold their item yet. Other
 * methods ask for a fresh bind by clearing the slots' `bound` marks first. The scroll range is set
 * before the layout, so the layout reads an offset already within it.
 */
#include "mirvok-window/chat/uniform_list.hpp"

#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace mirvok::window {

UniformList::UniformList(int row_height, MakeRow make, BindRow bind, QWidget* parent)
    : QAbstractScrollArea(parent),
      row_height_(std::max(1, row_height)),
      make_(std::move(make)),
      bind_(std::move(bind)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rows paint their own hover and selection; under them the pane shows through.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kUniformListWheelLinePx);
}

UniformList::~UniformList() = default;

// An unchanged count is not skipped, unlike an unchanged height in `set_row_height`: the rows bind
// again either way. The marks are cleared before the range changes, because a clamped scroll value
// runs `lay_out` from inside `setRange`.
void UniformList::set_row_count(std::size_t count) {
    count_ = count;
    unbind_all();
    update_scroll_range();
    lay_out();
}

void UniformList::set_row_height(int px) {
    px = std::max(1, px);
    if (px == row_height_) {
        return;
    }
    row_height_ = px;
    unbind_all();
    update_scroll_range();
    lay_out();
}

void UniformList::unbind_all() {
    for (Slot& slot : pool_) {
        slot.bound = false;
    }
}

void UniformList::rebind() {
    unbind_all();
    lay_out();
}

int UniformList::scroll_y() const {
    return verticalScrollBar()->value();
}

void UniformList::set_scroll_y(int y) {
    verticalScrollBar()->setValue(y);
}

std::size_t UniformList::first_visible_index() const {
    if (count_ == 0) {
        return 0;
    }
    const auto first = static_cast<std::size_t>(std::max(0, scroll_y()) / row_height_);
    return std::min(first, count_ - 1);
}

std::size_t UniformList::last_visible_index() const {
    if (count_ == 0) {
        return 0;
    }
    // The last pixel in view, not the first one below it: rows of 50 px, a height of 100 and an
    // offset of 0 give 99 / 50 = 1, so item 2 stays out.
    const std::int64_t bottom =
        static_cast<std::int64_t>(std::max(0, scroll_y())) + std::max(1, viewport()->height()) - 1;
    const auto last = static_cast<std::size_t>(bottom / row_height_);
    return std::min(last, count_ - 1);
}

QWidget* UniformList::row_widget(std::size_t index) const {
    if (pool_.empty() || index >= count_) {
        return nullptr;
    }
    const Slot& slot = pool_[index % pool_.size()];
    return slot.bound && slot.index == index && !slot.widget->isHidden() ? slot.widget : nullptr;
}

std::vector<QWidget*> UniformList::pool() const {
    std::vector<QWidget*> widgets;
    widgets.reserve(pool_.size());
    for (const Slot& slot : pool_) {
        widgets.push_back(slot.widget);
    }
    return widgets;
}

void UniformList::update_scroll_range() {
    // 64-bit, as count times height can exceed an `int`; the bar takes an `int`, hence the clamp.
    // Content shorter than the viewport gives 0 and no scrolling.
    const std::int64_t content = static_cast<std::int64_t>(count_) * row_height_;
    const std::int64_t room = std::max(0, viewport()->height());
    const auto max = static_cast<int>(std::clamp<std::int64_t>(content - room, 0, INT_MAX));
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(kUniformListWheelLinePx);
    bar->setRange(0, max);  // keeps the value within the range; a change lays out again
}

void UniformList::lay_out() {
    const int height = std::max(0, viewport()->height());
    const int width = viewport()->width();
    // Rows in view at any offset: a partial row at each end around the whole ones.
    const std::size_t wanted =
        count_ == 0
            ? 0
            : std::min<std::size_t>(count_, static_cast<std::size_t>(height / row_height_) + 2);
    // Items in view must not share a slot, so the pool has to be at least as large as their
    // number. Rows of 50 px in a height of 120 at offset 40 cover pixels 40 to 159, items 0 to 3,
    // and 120 / 50 + 2 is 4. The pool grows but never shrinks.
    if (pool_.size() < wanted) {
        // The mapping of items to widgets changes with the pool's size.
        unbind_all();
        while (pool_.size() < wanted) {
            QWidget* widget = make_();
            widget->setParent(viewport());
            widget->hide();
            pool_.push_back(Slot{widget, 0, false});
        }
    }
    const std::size_t n = pool_.size();
    std::vector<bool> used(n, false);
    if (count_ > 0 && n > 0) {
        const std::size_t first = first_visible_index();
        const std::size_t last = last_visible_index();
        const std::int64_t y = std::max(0, scroll_y());
        for (std::size_t i = first; i <= last; ++i) {
            Slot& slot = pool_[i % n];
            used[i % n] = true;
            if (!slot.bound || slot.index != i) {
                slot.index = i;
                slot.bound = true;
                bind_(*slot.widget, i);
                ++binds_;
            }
            const auto top = static_cast<int>(static_cast<std::int64_t>(i) * row_height_ - y);
            const QRect place(0, top, width, row_height_);
            if (slot.widget->geometry() != place) {
                slot.widget->setGeometry(place);
            }
            if (slot.widget->isHidden()) {
                slot.widget->show();
            }
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (used[j]) {
            continue;
        }
        Slot& slot = pool_[j];
        // The name is cleared below, so the slot has to bind again even if the same item returns
        // to it.
        slot.bound = false;
        if (!slot.widget->isHidden()) {
            slot.widget->hide();
        }
        if (!slot.widget->objectName().isEmpty()) {
            slot.widget->setObjectName(QString());
        }
    }
}

void UniformList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
    lay_out();
}

void UniformList::scrollContentsBy(int, int) {
    lay_out();
}

void UniformList::wheelEvent(QWheelEvent* event) {
    QAbstractScrollArea::wheelEvent(event);
    if (!wheel_follow_up_ || follow_up_queued_) {
        return;
    }
    follow_up_queued_ = true;
    // Past the event: the scroll bar has taken the wheel and the rows are in place.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so a wheel event during the follow-up can queue another; the
        // callback is tested again because it may have been cleared while the timer waited.
        follow_up_queued_ = false;
        if (wheel_follow_up_) {
            wheel_follow_up_();
        }
    });
}

}  // namespace mirvok::window
