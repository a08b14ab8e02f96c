// What a utility window's frame puts under and into its header, by kind: the body (the system
// settings panel, the account page, the account tools, the card, a person's and a group's
// details, the group management page, member and invitation pages and the group's code) and the
// header's one extra control, the login devices page's refresh. A body is built once when its
// window opens and sets itself from the main window's state at each of the main window's syncs.
// UI thread only.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include <optional>
#include <utility>

#include "mirvok-window/utility_windows.hpp"

namespace mirvok::window {

class UtilityBody : public QWidget {
  public:
    using QWidget::QWidget;
    // Draws the page from the main window's current state.
    virtual void sync() {}
};

// A body drawn from one value of what it shows (`Facts`, comparable): each sync reads the facts
// and builds the page afresh only when they changed. A subclass calls `sync()` once it is made.
template <class Facts>
class FactsBody : public UtilityBody {
  public:
    using UtilityBody::UtilityBody;
    void sync() final {
        Facts now = facts();
        if (shown_ == now) {
            return;
        }
        build(now);
        shown_ = std::move(now);
    }

  protected:
    virtual Facts facts() = 0;
    virtual void build(const Facts& facts) = 0;

  private:
    std::optional<Facts> shown_;
};

// The kind's body inside `parent`; `scroll` is the window's scroll handle.
UtilityBody* build_utility_body(UtilityWindowsFeature& feature, const UtilityWindowKind& kind,
                                QScrollArea& scroll, QWidget* parent);

}  // namespace mirvok::window
