// `DetailsFeature`: the message detail panel's target, kept in the workspace's detail slot (the
// Escape chain closes it after the previews). Opening needs an open conversation: the target is
// that conversation, a copy of the detail and the message's seq, replacing any open one, and the
// media of a merged forward's cards is requested (the first missing image or video of the first
// 24 carried messages, one per pass). The panel is drawn only while no preview is open; it stays
// open meanwhile. It closes on its close button, on opening a conversation (the same one
// included), on the removal of the open conversation or leaving it as a group, and on a history
// clear of its conversation through a seq at or above its non-zero seq. UI thread.
#pragma once

#include <cstdint>
#include <span>

#include "mirvok-core/settings.hpp"
#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class DetailsFeature {
  public:
    DetailsFeature(WindowServices& services, MediaFeature& media, TimelineFeature& timeline,
                   WorkspaceFeature& workspace, PreviewOpening& preview_opening);
    ~DetailsFeature();
    DetailsFeature(const DetailsFeature&) = delete;
    DetailsFeature& operator=(const DetailsFeature&) = delete;

    void open_message_detail(const MessageDetail& detail, std::uint64_t seq);
    void close_message_detail();
    const MessageDetailPanel* panel() const;
    // Set and not hidden behind a preview or the media player window.
    bool panel_drawn() const;
    // A merged forward's file card opens the preview pane.
    void open_card(const AttachmentInputs& inputs) { preview_opening_.open_from_inputs(inputs); }
    MediaFeature& media() { return media_; }

    // The map page a location's "在地图中查看" opens, from the program's settings.
    std::optional<std::string> map_marker_url = core::program_settings().location_map_marker_url;
    std::optional<std::string> map_coordinate = core::program_settings().location_map_coordinate;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::ConversationRemoved, K::GroupLeft, K::HistoryCleared>;
    void on(const E::ConversationRemoved& event);
    void on(const E::GroupLeft& event);
    void on(const E::HistoryCleared& event);

  private:
    std::span<const ForwardItem> carried_messages() const;
    void close_for_open(const ConversationKey& conversation);

    WindowServices& services_;
    MediaFeature& media_;
    TimelineFeature& timeline_;
    WorkspaceFeature& workspace_;
    PreviewOpening& preview_opening_;
};

}  // namespace mirvok::window
