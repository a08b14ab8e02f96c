// What a utility window's frame puts under and into its header, by kind: the body (the system
// settings panel, the account page, the account tools, the card and a person's details, a group's
// code; its other pages and a group's details show an empty body until their views come) and the
// header's one extra control, the login devices page's refresh. A body is built once when its
// window opens and sets itself from the main window's state at each of the main window's syncs. UI
// thread only.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include "mirvok-window/utility_windows.hpp"

namespace mirvok::window {

class UtilityBody : public QWidget {
  public:
    using QWidget::QWidget;
    // Draws the page from the main window's current state.
    virtual void sync() {}
};

// The kind's body inside `parent`; `scroll` is the window's scroll handle.
UtilityBody* build_utility_body(UtilityWindowsFeature& feature, const UtilityWindowKind& kind,
                                QScrollArea& scroll, QWidget* parent);

}  // namespace mirvok::window
