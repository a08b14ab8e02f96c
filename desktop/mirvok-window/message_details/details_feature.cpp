/*
 * Treats one optional slot in the workspace overlays as the only record of which message's details
 * are open; the queries read it and the closing paths reset it. The constructor also hooks two
 * other features: a detail click on the timeline ends in open_message_detail, and the media
 * feature asks here for the messages of the open merged forward. Opening and the explicit close
 * request a render, while the event handlers only clear the slot.
 */
#include "mirvok-window/message_details/details_feature.hpp"

namespace mirvok::window {

DetailsFeature::DetailsFeature(WindowServices& services, MediaFeature& media,
                               TimelineFeature& timeline, WorkspaceFeature& workspace,
                               PreviewOpening& preview_opening)
    : services_(services),
      media_(media),
      timeline_(timeline),
      workspace_(workspace),
      preview_opening_(preview_opening) {
    media_.merged_forward_items = [this] { return carried_messages(); };
    timeline_.detail_clicked = [this](const MessageDetail& detail, std::uint64_t seq) {
        open_message_detail(detail, seq);
    };
}

// Both callbacks capture `this`, so they are cleared before the object goes. The media and
// timeline features must therefore outlive it.
DetailsFeature::~DetailsFeature() {
    media_.merged_forward_items = nullptr;
    timeline_.detail_clicked = nullptr;
}

// The span points into the slot's own detail, so it is valid only until the slot is reset or
// replaced.
std::span<const ForwardItem> DetailsFeature::carried_messages() const {
    const MessageDetailPanel* open = panel();
    if (open == nullptr) {
        return {};
    }
    const auto* forward = std::get_if<MessageDetail::Forward>(&open->detail.value);
    return forward ? std::span<const ForwardItem>(forward->messages)
                   : std::span<const ForwardItem>();
}

void DetailsFeature::open_message_detail(const MessageDetail& detail, std::uint64_t seq) {
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    if (open) {
        workspace_.overlays.message_detail = MessageDetailPanel{*open, detail, seq};
        // The slot is filled first, so carried_messages already answers for the new detail when
        // this request asks for it.
        media_.request_visible_media();
    }
    services_.request_render();
}

void DetailsFeature::close_message_detail() {
    workspace_.overlays.message_detail.reset();
    services_.request_render();
}

const MessageDetailPanel* DetailsFeature::panel() const {
    const auto& slot = workspace_.overlays.message_detail;
    return slot ? &*slot : nullptr;
}

bool DetailsFeature::panel_drawn() const {
    return panel() != nullptr && !workspace_.overlays.attachment_preview &&
           !media_.file_preview.has_value() &&
           !(media_.media_player_open && media_.media_player_open());
}

void DetailsFeature::close_for_open(const ConversationKey& conversation) {
    if (services_.session_model().is_open(conversation)) {
        workspace_.overlays.message_detail.reset();
    }
}

void DetailsFeature::on(const E::ConversationRemoved& event) {
    close_for_open(event.conversation);
}

void DetailsFeature::on(const E::GroupLeft& event) {
    close_for_open(event.group);
}

void DetailsFeature::on(const E::HistoryCleared& event) {
    const MessageDetailPanel* open = panel();
    // For a message with seq 40, a clear through 40 or 55 closes the panel and one through 39
    // leaves it.
    if (open != nullptr && open->conversation == event.conversation && open->message_seq != 0 &&
        event.cleared_through >= open->message_seq) {
        workspace_.overlays.message_detail.reset();
    }
}

}  // namespace mirvok::window
