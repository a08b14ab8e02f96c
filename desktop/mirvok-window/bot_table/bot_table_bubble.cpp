/*
 * Lays out, paints and hit-tests a bot table inside a message bubble, together with the button
 * below it. The part is built for a row, while the sideways position lives in a `BubblePan` that
 * it refers to and that outlasts it. Measuring fits the pan's viewport to the available width, and
 * the rectangles used for painting and hit tests are then derived from that viewport, so `measure`
 * or `fit` has to run for a new width first. Pointer and wheel input changes the pan's offset,
 * which the next paint turns into a slice of columns.
 */
#include "mirvok-window/bot_table/bot_table_bubble.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "mirvok-components/measure_table_text.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/bot_table/table_geometry.hpp"
#include "mirvok-window/bot_table/table_grid.hpp"

namespace mirvok::window {

namespace {

constexpr int kBubbleButtonGap = 4;  // 0.25 rem
constexpr int kBubbleButtonHeight = 24;
constexpr int kBubbleButtonPadX = 8;
constexpr int kBubbleButtonRadius = 6;

// Measuring and painting share this font; a different one in either place would make the computed
// button width wrong.
QFont bubble_button_font() {
    return components::program_font(12, 400);
}

// The button's width for its label: the shaped width rounded up, so that it is never elided.
int bubble_button_width(const QString& label) {
    // A label 100.2 px wide gives 101 + 2 × 8 + 1 = 118 px.
    return static_cast<int>(
               std::ceil(QFontMetricsF(bubble_button_font()).horizontalAdvance(label))) +
           2 * kBubbleButtonPadX + 1;
}

}  // namespace

std::size_t bubble_table_shown_rows(std::size_t rows) {
    // 20 rows are shown whole, while 21 rows shrink to 6, so the result never exceeds `rows`.
    return rows <= kBubbleWholeRowsMax ? rows : kBubbleShortRows;
}

QString bubble_table_button_label(std::size_t rows, std::optional<std::uint64_t> paged_total) {
    // A paged total wins over the row count at hand: 5 loaded rows of 300 are announced as 300,
    // while 5 rows without a total get the full screen text.
    if (paged_total) {
        return QStringLiteral("共 %1 行 · 查看完整表格").arg(*paged_total);
    }
    if (rows <= kBubbleWholeRowsMax) {
        return QStringLiteral("全屏查看表格");
    }
    return QStringLiteral("共 %1 行 · 查看完整表格").arg(rows);
}

QString bot_table_element_id(const std::string& message_id) {
    return QStringLiteral("bot-table-") + QString::fromStdString(message_id);
}

QString open_bot_table_element_id(const std::string& message_id) {
    return QStringLiteral("open-bot-table-") + QString::fromStdString(message_id);
}

void BubblePan::set_table(const BotTableRows& table) {
    // Compares the addresses of the row lists, not their cells, so a repaint with the same list
    // skips the measuring. An equal list at another address is measured again.
    if (rows && &rows->rows() == &table.rows()) {
        return;
    }
    rows = table;
    // New widths can change the total, so `set_width_limit` has to follow to bring the viewport
    // and offset back into range.
    column_widths = components::measure_table_text(table.rows(), kBubbleTableFontPx);
}

void BubblePan::set_width_limit(float limit) {
    // With columns 500 px wide in total and a limit of 300, the viewport is 300 and the largest
    // offset 200, so an earlier offset of 250 is pulled back to 200. A negative limit gives a
    // viewport of 0.
    viewport = std::max(0.0F, std::min(limit, total()));
    offset = std::clamp(offset, 0.0F, max_offset());
}

float BubblePan::total() const {
    return table_columns_width(column_widths, 1);
}

float BubblePan::max_offset() const {
    return std::max(0.0F, total() - viewport);
}

void BubblePan::begin(float x) {
    dragging = true;
    drag_start_x = x;
    drag_start_offset = std::clamp(offset, 0.0F, max_offset());
    moved = false;
}

bool BubblePan::drag(float x, bool left_held) {
    if (!dragging) {
        return false;
    }
    // The button was released where no release reached this pan. The drag ends here, and a later
    // `end` does not count as a click.
    if (!left_held) {
        dragging = false;
        return true;
    }
    // With a press at x 100 and offset 50, a move to 103 stays within the slop, and one to 90 sets
    // the offset to 60 if the table is wide enough. Once `moved` is set, coming back near the
    // start keeps panning and no longer counts as a click.
    if (moved || std::abs(x - drag_start_x) > kBubbleDragSlopPx) {
        moved = true;
        offset = std::clamp(drag_start_offset - (x - drag_start_x), 0.0F, max_offset());
        return true;
    }
    return false;
}

bool BubblePan::end() {
    // Read before `dragging` is cleared, because the answer depends on it.
    const bool click = dragging && !moved;
    dragging = false;
    return click;
}

bool BubblePan::scroll(float delta) {
    if (delta == 0 || !pannable()) {
        return false;
    }
    // A positive delta moves towards the first column. The result is true even when the offset
    // already rests at its end, so the wheel is still taken there.
    offset = std::clamp(offset - delta, 0.0F, max_offset());
    return true;
}

BubblePan* BubblePans::find(const QString& id) {
    // Unlike `pan`, a lookup here creates no entry for an unknown id.
    const auto found = pans_.find(id);
    return found == pans_.end() ? nullptr : &found->second;
}

// `shown_` and `label_` are computed from `rows_`, which is declared before them and so is already
// filled; the parameter has been moved from by then. The pan is kept by reference, which stays
// valid while its map grows, since unordered_map does not move its elements on a rehash.
BotTableBubblePart::BotTableBubblePart(const std::string& message_id, BotTableRows rows,
                                       std::optional<std::uint64_t> paged_total, BubblePan& pan,
                                       float width_limit)
    : ElementPart(bot_table_element_id(message_id)),
      open_id_(open_bot_table_element_id(message_id)),
      rows_(std::move(rows)),
      shown_(bubble_table_shown_rows(rows_.size())),
      label_(bubble_table_button_label(rows_.size(), paged_total)),
      limit_(width_limit),
      pan_(pan) {
    pan_.set_table(rows_);
    pan_.set_width_limit(width_limit);
}

void BotTableBubblePart::fit(int content_width) const {
    // Const for the part, yet it changes the shared pan through the reference.
    pan_.set_width_limit(std::min(limit_, static_cast<float>(std::max(0, content_width))));
}

QSize BotTableBubblePart::measure(int max_width) const {
    // Must come first, since the table width below is read from the viewport it sets. Six shown
    // rows give a height of 6 × 24 + 4 + 24 = 172 px.
    fit(max_width);
    const int table_w = static_cast<int>(std::ceil(pan_.viewport));
    const int table_h = static_cast<int>(shown_) * static_cast<int>(kBubbleTableRowPx);
    const int button_w = std::min(std::max(0, max_width), bubble_button_width(label_));
    return {std::max(table_w, button_w), table_h + kBubbleButtonGap + kBubbleButtonHeight};
}

QRect BotTableBubblePart::table_rect(const QRect& rect) const {
    return {rect.x(), rect.y(), static_cast<int>(std::ceil(pan_.viewport)),
            static_cast<int>(shown_) * static_cast<int>(kBubbleTableRowPx)};
}

QRect BotTableBubblePart::button_rect(const QRect& rect) const {
    const int w = std::min(rect.width(), bubble_button_width(label_));
    // QRect's `bottom` is the last row inside the rectangle, hence the 1: a table at y 0 and 144
    // px high ends at 143 and the button starts at 148.
    return {rect.x(), table_rect(rect).bottom() + 1 + kBubbleButtonGap, w, kBubbleButtonHeight};
}

std::string BotTableBubblePart::cache_key() const {
    // The offset is left out because panning does not change the part's size.
    return "|t" + std::to_string(shown_) + 'x' + std::to_string(pan_.total()) +
           label_.toStdString();
}

void BotTableBubblePart::paint(QPainter& painter, const QRect& rect,
                               const components::PartContext& context) const {
    const QRect table = table_rect(rect);
    const std::vector<float>& widths = pan_.column_widths;
    const float offset = std::clamp(pan_.offset, 0.0F, pan_.max_offset());
    // The columns from the first whose right edge lies beyond the offset to the one that reaches
    // past the window's right edge: a partly hidden first column is shifted, not cut at its start.
    std::size_t first = 0;
    float skip = 0;
    // Widths of 100, 80 and 120 with offset 130 and viewport 100 skip the first column. The slice
    // then runs through the third, whose right edge at 300 reaches past 230, and painting starts
    // 30 px left of the table.
    while (first < widths.size() && skip + widths[first] <= offset) {
        skip += widths[first];
        ++first;
    }
    std::size_t last = first;
    float running = skip;
    while (last < widths.size()) {
        running += widths[last];
        ++last;
        if (running >= offset + pan_.viewport) {
            break;
        }
    }
    painter.save();
    // The first and last columns of the slice can stick out on either side, so the clip keeps them
    // inside the window.
    painter.setClipRect(table);
    TableGrid grid;
    // `shown_` is at most the number of rows, so the span stays within the list.
    grid.rows = std::span<const TableRow>(rows_.rows().data(), shown_);
    grid.widths = std::span<const float>(widths.data() + first, last - first);
    grid.first_column = first;
    grid.font_size = kBubbleTableFontPx;
    grid.row_height = kBubbleTableRowPx;
    paint_table_grid(painter, QPointF(table.x() + skip - offset, table.y()), grid);
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect button = button_rect(rect);
    painter.setPen(QPen(components::current_theme().color(components::Role::Border), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel inset centres the 1 px border on whole pixels and keeps it inside the button.
    painter.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), kBubbleButtonRadius,
                            kBubbleButtonRadius);
    painter.setFont(bubble_button_font());
    painter.setPen(context.text);
    const QRect text = button.adjusted(kBubbleButtonPadX, 0, -kBubbleButtonPadX, 0);
    // Elided only when the bubble is narrower than the label: the painter's metrics may round a
    // fitting label a pixel wider than the measure did.
    const bool fits = button.width() >= bubble_button_width(label_);
    painter.drawText(
        text, Qt::AlignCenter | Qt::TextDontClip,
        fits ? label_
             : QFontMetrics(painter.font()).elidedText(label_, Qt::ElideRight, text.width()));
    painter.restore();
}

void BotTableBubblePart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    // These are the same ids and rectangles that `part_at` answers with, so the two must change
    // together.
    out.push_back({name(), table_rect(rect), {}});
    out.push_back({open_id_, button_rect(rect), {}});
}

QString BotTableBubblePart::part_at(const QPoint& point, const QRect& rect) const {
    if (button_rect(rect).contains(point)) {
        return open_id_;
    }
    // A point in the 4 px gap, or beside the table or button, belongs to neither and gives an
    // empty id.
    return table_rect(rect).contains(point) ? name() : QString();
}

}  // namespace mirvok::window
