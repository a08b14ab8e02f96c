// The main window's once-only steps after its next frame: a step registered now runs after the
// next sync of the window (its layout and paint), once; a step registered while they run waits
// for the frame after. Registering asks for that frame. The steps die with the feature.
//
// `request_visible_timeline_follow_up` is the follow-up of an event that changed the timeline:
// after the frame, the media of the rows then visible are asked for, then their senders' avatars;
// the events of one turn share one such step, since each would ask for the same rows.
//
// The picture-opacity submenu's items: 0 to 100 by 10, labelled "{}%", checked only for the
// opacity in effect. UI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

struct OpacityItem {
    int value = 0;
    QString label;
    bool checked = false;
    bool operator==(const OpacityItem&) const = default;
};

std::vector<OpacityItem> opacity_submenu_items(int opacity_in_effect);

class NextFrameFeature {
  public:
    NextFrameFeature(WindowServices& services, MediaFeature& media, AvatarFetching& avatars)
        : services_(services), media_(media), avatars_(avatars) {}

    void after_next_frame(std::function<void()> step);
    // The end of a sync: the steps registered so far run past this frame.
    void frame_done();
    std::size_t pending_steps() const { return pending_.size(); }

    void request_visible_timeline_follow_up();

    using Claims = EventClaims<>;

  private:
    WindowServices& services_;
    MediaFeature& media_;
    AvatarFetching& avatars_;
    std::vector<std::function<void()>> pending_;
    bool timeline_follow_up_pending_ = false;
    QObject context_;
};

}  // namespace mirvok::window
