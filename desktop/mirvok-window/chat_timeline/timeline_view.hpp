// `TimelineView`: the open conversation's timeline as one painted virtual view. It lays out and
// paints only the items within the viewport plus the overdraw, over the timeline feature's
// `ChatTimeline` (heights, scroll top, painted bounds); rows are `MessageRow`s rebuilt on every
// paint, their bubble layouts kept in a bounded cache. Elements are hit-tested by id; tooltips come
// from them. A text selection lives under its text element id and survives syncs; Ctrl+C copies it.
// Item 0 is the history header. After a paint that changed the visible range, or after any
// wheel turn, the window's follow-up runs past the frame, with the near-top flag only for the
// user's own scrolling (a wheel turned up counts even at the top, where nothing moves). The
// animated cards within the viewport after a paint are the ones the card player plays; a hidden
// view shows none.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "mirvok-components/text_selection.hpp"
#include "mirvok-window/chat_background/background_layer.hpp"
#include "mirvok-window/chat_history/older_history.hpp"
#include "mirvok-window/message_flow/layout_cache.hpp"
#include "mirvok-window/message_flow/message_menu.hpp"
#include "mirvok-window/message_flow/message_row.hpp"

namespace mirvok::window {

class HistoryFeature;
class TimelineFeature;
class WindowServices;

inline constexpr int kHeaderItemHeight = 32;
inline constexpr int kTrailerItemHeight = 48;
inline constexpr int kWheelLinePx = 20;

class TimelineView final : public QAbstractScrollArea, public components::text_selection::Holder {
  public:
    TimelineView(WindowServices& services, TimelineFeature& timeline, const HistoryFeature& history,
                 QWidget* parent = nullptr);
    ~TimelineView() override;

    // Brings the list state in step with the open conversation; once per coalesced refresh.
    void refresh();

    // Element ids of what was painted last, in viewport coordinates.
    std::optional<QRect> element_rect(const QString& id) const;
    QString element_at(const QPoint& point) const;
    QString tooltip_at(const QPoint& point) const;
    // The accessible name of an element ("重试发送" for a retry button).
    QString accessible_name(const QString& id) const;
    // The row painted for a view position, if any.
    const MessageRow* painted_row(std::size_t position) const;
    // The message rows painted last, top to bottom.
    std::vector<const MessageRow*> painted_rows() const;

    // A right press inside a row with actions: the row's binding, the press in viewport
    // coordinates and the window's selected text when it lies in this row's text.
    using MenuHook =
        std::function<void(const MessageMenuBinding&, QPoint, const std::optional<QString>&)>;
    void set_menu_hook(MenuHook hook) { menu_hook_ = std::move(hook); }

    // Selection.
    QString selected_text() const;
    const QString& selection_id() const { return selection_id_; }
    void select_text(const QString& text_id, int start, int end);
    void clear_selection() override;

    // The settings in effect: their background painted under the rows on every paint (without
    // a source only the theme's background is painted), their avatar switch deciding the sender
    // labels' avatars (on without a source).
    using BackgroundSource = std::function<ChatDisplaySettings()>;
    void set_background_source(BackgroundSource source) { background_source_ = std::move(source); }
    const BackgroundLayer& background_layer() const { return background_layer_; }

    // Paints the current state into `image` (tests, screenshots, benchmarks).
    void render_into(QImage& image);
    const LayoutCache& layout_cache() const { return cache_; }
    void clear_layout_cache() { cache_.clear(); }
    bool spinner_running() const { return spinner_timer_.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Painted {
        std::size_t item = 0;
        int top = 0;  // viewport y
        int height = 0;
        std::unique_ptr<MessageRow> row;              // none for the header and the trailer
        HistoryHeader header = HistoryHeader::Empty;  // item 0
        bool trailer = false;                         // the trailer's row is drawn here
    };
    // Over a bot table: an open hand when it pans, else a pointing hand.
    void follow_table_cursor(const QPoint& point);
    void lay_out_visible();
    void paint_items(QPainter& painter, const QRect& clip);
    void user_scroll(std::int64_t dy);
    // After any scroll of the user's from `scroll_y_before`: following ends when it went up; a
    // repaint.
    void user_scrolled(std::int64_t scroll_y_before);
    void sync_scroll_bar();
    void after_paint();
    void tick_spinners();
    void show_animated_cards();
    const Painted* painted_at(const QPoint& point) const;
    // The hit-testable elements of a painted item, as laid out last.
    const std::vector<RowElement>* painted_elements(const Painted& p) const;
    // The innermost element under `point`.
    const RowElement* element_under(const QPoint& point) const;
    components::TextRange selection_for(const MessageRow& row) const;

    WindowServices& services_;
    TimelineFeature& timeline_;
    BackgroundSource background_source_;
    BackgroundLayer background_layer_;
    // The history header above the first message.
    const HistoryFeature& history_;
    LayoutCache cache_;
    std::vector<Painted> painted_;
    std::uint64_t last_first_ = 0, last_last_ = 0;
    bool user_scrolled_ = false;
    bool follow_up_queued_ = false;
    bool follow_up_near_top_ = false;
    std::optional<QRect> header_spinner_;  // viewport coordinates
    bool syncing_bar_ = false;
    MenuHook menu_hook_;
    QString selection_id_;
    QString selected_body_;  // the text the selection is in, kept while scrolled away
    int selection_anchor_ = 0, selection_cursor_ = 0;
    bool selecting_ = false;
    bool mention_pressed_ = false;
    // The bot table a left press is being followed on, and its row's message.
    QString table_drag_id_;
    std::optional<ChatMessage> table_drag_message_;
    QElapsedTimer spinner_clock_;
    QTimer spinner_timer_;
    std::vector<QRect> animated_cards_;  // viewport coordinates
};

}  // namespace mirvok::window
