// A bot table inside its message bubble: a window of fixed height (all rows up to 20, else the
// first 6, 24 px each, text 11 px) that the user pans sideways, and under it the button that
// opens the viewer ("全屏查看表格", or "共 {} 行 · 查看完整表格" for a longer or paged table).
// `BubblePan` is the pan of one bubble, kept by element id "bot-table-{message id}" across
// paints; its widths are measured only when another row list (by identity) arrives. A press
// becomes a pan once the pointer moved more than 4 px; a release before that is a click. The
// wheel pans only a table wider than its window. UI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mirvok-window/message_flow/row_parts.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::window {

inline constexpr float kBubbleTableFontPx = 11;
inline constexpr float kBubbleTableRowPx = 24;
inline constexpr float kBubbleDragSlopPx = 4;
inline constexpr std::size_t kBubbleWholeRowsMax = 20;
inline constexpr std::size_t kBubbleShortRows = 6;

std::size_t bubble_table_shown_rows(std::size_t rows);
QString bubble_table_button_label(std::size_t rows, std::optional<std::uint64_t> paged_total);
QString bot_table_element_id(const std::string& message_id);
QString open_bot_table_element_id(const std::string& message_id);

struct BubblePan {
    std::optional<BotTableRows> rows;  // the list the widths were measured for
    std::vector<float> column_widths;
    bool dragging = false;
    float drag_start_x = 0;
    float drag_start_offset = 0;
    float offset = 0;
    bool moved = false;
    float viewport = 0;  // the table window's width as last laid out

    // Takes the rows and measures them at 11 px unless they are the very list measured.
    void set_table(const BotTableRows& table);
    void set_width_limit(float limit);
    float total() const;
    float max_offset() const;
    bool pannable() const { return total() > viewport; }

    void begin(float x);
    // A move; whether the offset or the drag changed.
    bool drag(float x, bool left_held);
    // A release over the table: whether it counts as a click.
    bool end();
    void cancel() { dragging = false; }
    // A wheel delta in px; false when it does not pan (the timeline scrolls instead).
    bool scroll(float delta);
};

class BubblePans {
  public:
    BubblePan& pan(const QString& id) { return pans_[id]; }
    BubblePan* find(const QString& id);

  private:
    std::unordered_map<QString, BubblePan> pans_;
};

class BotTableBubblePart final : public ElementPart {
  public:
    BotTableBubblePart(const std::string& message_id, BotTableRows rows,
                       std::optional<std::uint64_t> paged_total, BubblePan& pan, float width_limit);

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;
    QString part_at(const QPoint& point, const QRect& rect) const override;

    // The table window for the content rect the bubble gave: at most the width limit and the
    // table's own width.
    void fit(int content_width) const;
    QRect table_rect(const QRect& rect) const;
    QRect button_rect(const QRect& rect) const;
    const QString& label() const { return label_; }
    std::size_t shown_rows() const { return shown_; }
    // What a row's layout key adds: the shown size.
    std::string cache_key() const;

  private:
    QString open_id_;
    BotTableRows rows_;
    std::size_t shown_;
    QString label_;
    float limit_;
    BubblePan& pan_;
};

}  // namespace mirvok::window
