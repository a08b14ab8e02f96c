// `UniformList`: the virtual list of uniform rows (`conversation_list_element`), used by the
// conversation list and later by the group member sidebar. It scrolls over a row count and one
// row height, and keeps only a pool of row widgets, enough for the rows a viewport can show at
// any offset, never a widget per item.
//
// Item i sits at y = i × row height. Pool widget i mod pool size shows item i, so while a row
// stays in view its widget only moves; a row that scrolls in is bound through the bind callback.
// `rebind` (the data behind the rows changed) binds every shown row again. A pool widget that
// shows no item is hidden and loses its objectName (bind callbacks give the shown ones theirs),
// so a lookup by name finds only shown rows. After each wheel event, once the event has been
// handled and the scroll applied, the wheel follow-up runs (at most one queued at a time). UI
// thread only.
#pragma once

#include <QAbstractScrollArea>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mirvok::window {

inline constexpr int kUniformListWheelLinePx = 20;

class UniformList : public QAbstractScrollArea {
  public:
    // Makes one pool widget; the list parents it to its viewport.
    using MakeRow = std::function<QWidget*()>;
    // Makes `row` show item `index`.
    using BindRow = std::function<void(QWidget& row, std::size_t index)>;

    UniformList(int row_height, MakeRow make, BindRow bind, QWidget* parent = nullptr);
    ~UniformList() override;

    // A new count binds the shown rows again; the scroll offset is kept within the new range.
    void set_row_count(std::size_t count);
    std::size_t row_count() const { return count_; }
    void set_row_height(int px);
    int row_height() const { return row_height_; }

    // Binds every shown row again.
    void rebind();

    // The first and the last item in view: 0 and 0 while the list is empty; the last is never
    // past the end.
    std::size_t first_visible_index() const;
    std::size_t last_visible_index() const;

    // The pool widget showing `index`, none when that item is not in view.
    QWidget* row_widget(std::size_t index) const;
    // Each pool widget (shown or not), in pool order.
    std::vector<QWidget*> pool() const;
    std::size_t pool_size() const { return pool_.size(); }
    // How often the bind callback ran (tests and benchmarks).
    std::uint64_t bind_count() const { return binds_; }

    int scroll_y() const;
    void set_scroll_y(int y);

    void set_wheel_follow_up(std::function<void()> follow_up) {
        wheel_follow_up_ = std::move(follow_up);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    struct Slot {
        QWidget* widget = nullptr;
        std::size_t index = 0;
        bool bound = false;
    };
    void update_scroll_range();
    // Every pool widget binds again when next laid out.
    void unbind_all();
    // Sizes the pool for the viewport, then places and binds the rows in view.
    void lay_out();

    int row_height_;
    std::size_t count_ = 0;
    MakeRow make_;
    BindRow bind_;
    std::vector<Slot> pool_;
    std::uint64_t binds_ = 0;
    bool follow_up_queued_ = false;
    std::function<void()> wheel_follow_up_;
};

}  // namespace mirvok::window
