/*
 * Arranges items left to right in rows, starting a new row when the next item does not fit. One
 * routine, place, both measures and moves, so the height heightForWidth reports is the height
 * setGeometry fills at the same width. The layout owns its items and deletes them when it is
 * destroyed.
 */
#include "mirvok-components/flow_layout.hpp"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace mirvok::components {

FlowLayout::FlowLayout(bool pack_end, QWidget* parent) : QLayout(parent), pack_end_(pack_end) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return place(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::minimumSize() const {
    // Wide enough for the widest single item, since each one can stand on a row of its own.
    QSize size;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row of everything.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, false);
}

int FlowLayout::place(const QRect& rect, bool measure_only) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    std::vector<Placed> row;
    int y = area.y();
    const auto finish_row = [&] {
        if (row.empty()) {
            return;
        }
        // Starts at -gap because every item adds one gap: widths 40 and 30 with gap 10 give 80.
        int width = -gap, height = 0;
        for (const Placed& p : row) {
            width += p.size.width() + gap;
            height = std::max(height, p.size.height());
        }
        // QRect::right() is the last column inside the rectangle, hence the + 1.
        int x = pack_end_ ? area.right() + 1 - width : area.x();
        for (const Placed& p : row) {
            if (!measure_only) {
                p.item->setGeometry(QRect(QPoint(x, y + (height - p.size.height()) / 2), p.size));
            }
            x += p.size.width() + gap;
        }
        y += height + gap;
        row.clear();
    };
    int used = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        // An item wider than the area is cut to the area's width, so it fills a row instead of
        // running over.
        const QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // With width 100 and gap 10, items of 40, 40 and 30: the second ends at 90 and stays, the
        // third would end at 130 and opens a new row.
        if (!row.empty() && used + gap + size.width() > area.width()) {
            finish_row();
            used = 0;
        }
        used += (row.empty() ? 0 : gap) + size.width();
        row.push_back({item, size});
    }
    finish_row();
    // Every row left a gap behind it, so the last one comes off: rows 20 and 30 high with gap 10
    // move y by 70 and give 60.
    const int content = y == area.y() ? 0 : y - gap - area.y();
    const QMargins m = contentsMargins();
    return content + m.top() + m.bottom();
}

}  // namespace mirvok::components
