/*
 * Queues steps, asks the window services for a render, and at the end of the frame hands the whole
 * queue to a zero-delay timer, which runs it in order of registration.
 */
#include "mirvok-window/next_frame.hpp"

#include <QTimer>

#include <utility>

namespace mirvok::window {

// An opacity off the ten-step grid, such as 55, leaves all items unchecked.
std::vector<OpacityItem> opacity_submenu_items(int opacity_in_effect) {
    std::vector<OpacityItem> items;
    for (int value = 0; value <= 100; value += 10) {
        items.push_back(
            OpacityItem{value, QStringLiteral("%1%").arg(value), value == opacity_in_effect});
    }
    return items;
}

void NextFrameFeature::after_next_frame(std::function<void()> step) {
    pending_.push_back(std::move(step));
    services_.request_render();
}

void NextFrameFeature::frame_done() {
    if (pending_.empty()) {
        return;
    }
    // Past the paint this sync asked for; a step may render again.
    QTimer::singleShot(0, &context_, [steps = std::exchange(pending_, {})] {
        for (const std::function<void()>& step : steps) {
            step();
        }
    });
}

void NextFrameFeature::request_visible_timeline_follow_up() {
    if (std::exchange(timeline_follow_up_pending_, true)) {
        return;
    }
    after_next_frame([this] {
        // Cleared before the requests, so an event they cause can register another follow-up.
        timeline_follow_up_pending_ = false;
        media_.request_visible_media();
        avatars_.fetch_visible_profiles();
    });
}

}  // namespace mirvok::window
