#include "mirvok-window/red_packets/packet_status.hpp"

#include <algorithm>

#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/message_flow/message_scans.hpp"

namespace mirvok::window {

namespace {

const MessageDetail::RedPacket* red_packet_of(const std::optional<MessageDetail>& detail) {
    return detail ? std::get_if<MessageDetail::RedPacket>(&detail->value) : nullptr;
}

}  // namespace

std::string red_packet_status_label(const core::RedPacketInfo& info, std::string_view own_uid,
                                    std::int64_t now_seconds) {
    if (std::ranges::any_of(info.claims, [&](const core::RedPacketClaim& claim) {
            return claim.receiver_id == own_uid;
        })) {
        return std::string(kRedPacketClaimedLabel);
    }
    if (info.state == "Expired") {
        return "已过期";
    }
    if (const auto expiry = stored_time_utc_seconds(info.expire_time);
        expiry && now_seconds >= *expiry) {
        return "已过期";
    }
    if (info.remaining_count == 0 || info.state == "Claimed" || info.state == "Finished") {
        return "已领完";
    }
    return info.state == "Created" ? std::string(kRedPacketClaimableLabel) : "暂不可领取";
}

PacketStatusFeature::PacketStatusFeature(WindowServices& services, TimelineFeature& timeline,
                                         WorkspaceFeature& workspace)
    : services_(services), timeline_(timeline), workspace_(workspace) {
    timeline_.red_packet_card_status = [this](const ChatMessage& message,
                                              const MessageDetail::RedPacket& packet) {
        return card_status(message, packet);
    };
    timeline_.visible_red_packets_follow_up = [this] {
        if (services_.in_foreground()) {
            check_visible_red_packets();
        }
    };
}

PacketStatusFeature::~PacketStatusFeature() {
    timeline_.red_packet_card_status = nullptr;
    timeline_.visible_red_packets_follow_up = nullptr;
}

RedPacketCardStatus PacketStatusFeature::card_status(const ChatMessage& message,
                                                     const MessageDetail::RedPacket& packet) const {
    const PacketMessage at{message.conversation, message.seq};
    RedPacketCardStatus status;
    status.query_in_flight = red_packet_status_inflight == at;
    status.query_failed = red_packet_status_failed.contains(at);
    if (const auto found = red_packet_status_labels.find(packet.id);
        !packet.id.empty() && found != red_packet_status_labels.end()) {
        status.stored = found->second;
    }
    return status;
}

bool PacketStatusFeature::request_red_packet_status(const ChatMessage& message) {
    const PacketMessage at{message.conversation, message.seq};
    if (red_packet_status_inflight) {
        return *red_packet_status_inflight == at;
    }
    if (!services_.submit(std::make_unique<core::WorkerRequest::QueryRedPacketStatus>(message))) {
        return false;
    }
    red_packet_status_requested[at] = now();
    red_packet_status_inflight = at;
    services_.request_render();
    return true;
}

void PacketStatusFeature::update_red_packet_status_text(const std::string& packet_id,
                                                        const core::RedPacketInfo& info) {
    std::string& label = red_packet_status_labels[packet_id];
    if (label != kRedPacketClaimedLabel) {
        label = red_packet_status_label(info, services_.session_model().own_user_id,
                                        unix_now_ms() / 1000);
    }
}

void PacketStatusFeature::check_visible_red_packets() {
    const session::SessionModel& session = services_.session_model();
    if (session.connection_state != session::kConnected || workspace_.nav_view != 0 ||
        red_packet_status_inflight || workspace_.overlays.message_detail ||
        !session.open_conversation) {
        return;
    }
    const session::MessageListView messages =
        session.conversation_messages(*session.open_conversation);
    // Items count from the history header: message i is item i + 1; none measured, none seen.
    const ChatTimeline& list = timeline_.timeline;
    const std::uint64_t last = std::min<std::uint64_t>(list.last_visible_index(), messages.len());
    const std::uint64_t first =
        std::min(last, std::max<std::uint64_t>(list.first_visible_index(), 1) - 1);
    const RedPacketStatusBook book{
        .label = [this](const std::string& id) -> std::optional<std::string> {
            const auto found = red_packet_status_labels.find(id);
            return found != red_packet_status_labels.end() ? std::optional(found->second)
                                                           : std::nullopt;
        },
        .last_request = [this](const ChatMessage& m) -> std::optional<ScanClock::time_point> {
            const auto found =
                red_packet_status_requested.find(PacketMessage{m.conversation, m.seq});
            return found != red_packet_status_requested.end() ? std::optional(found->second)
                                                              : std::nullopt;
        },
    };
    if (const ChatMessage* open = find_open_red_packet(messages, first, last, book, now())) {
        request_red_packet_status(*open);
    }
}

void PacketStatusFeature::on(core::WorkerEvent::ClaimedRedPacketsLoaded& event) {
    for (const std::string& id : event.packet_ids) {
        mark_claimed(id);
    }
}

void PacketStatusFeature::mark_claimed(const std::string& packet_id) {
    red_packet_status_labels[packet_id] = std::string(kRedPacketClaimedLabel);
}

void PacketStatusFeature::on(core::WorkerEvent::RedPacketStatus& event) {
    const PacketMessage at{event.conversation, event.message_seq};
    if (red_packet_status_inflight != at) {
        return;
    }
    red_packet_status_inflight.reset();
    const MessageDetail::RedPacket* packet = red_packet_of(event.detail);
    if (packet != nullptr && !packet->id.empty()) {
        red_packet_status_failed.erase(at);
        if (event.details) {
            update_red_packet_status_text(packet->id, *event.details);
        }
        services_.bookkeeping().replace_red_packet_detail(at.conversation, at.seq, *event.detail);
    } else {
        red_packet_status_failed.insert(at);
    }
    if (answered) {
        answered(at, event.detail);
    }
    if (services_.in_foreground()) {
        check_visible_red_packets();
    }
}

}  // namespace mirvok::window
