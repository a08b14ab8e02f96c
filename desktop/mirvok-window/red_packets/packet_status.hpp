// `PacketStatusFeature`: the window's knowledge of red packets' statuses, for the life of the
// window: the label stored for each packet id (`red_packet_status_labels`), when each red-packet
// message's status was last asked for (`red_packet_status_requested`), the one status query in
// flight, and the messages whose last status answer named no packet. The timeline's cards read
// them through `card_status`, which it is handed while the feature lives. UI thread.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/red_packets/packet_card.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

// A red-packet message: its conversation and sequence.
struct PacketMessage {
    ConversationKey conversation;
    std::uint64_t seq = 0;

    friend bool operator==(const PacketMessage&, const PacketMessage&) = default;
    friend bool operator<(const PacketMessage& a, const PacketMessage& b) {
        return std::tie(a.conversation.kind, a.conversation.channel_id, a.seq) <
               std::tie(b.conversation.kind, b.conversation.channel_id, b.seq);
    }
};

class PacketStatusFeature {
  public:
    using Clock = std::chrono::steady_clock;

    PacketStatusFeature(WindowServices& services, TimelineFeature& timeline);
    ~PacketStatusFeature();
    PacketStatusFeature(const PacketStatusFeature&) = delete;
    PacketStatusFeature& operator=(const PacketStatusFeature&) = delete;

    std::map<std::string, std::string> red_packet_status_labels;
    std::map<PacketMessage, Clock::time_point> red_packet_status_requested;
    std::optional<PacketMessage> red_packet_status_inflight;
    std::set<PacketMessage> red_packet_status_failed;

    // What the card of `message` (whose packet is `packet`) reads.
    RedPacketCardStatus card_status(const ChatMessage& message,
                                    const MessageDetail::RedPacket& packet) const;

    using Claims = EventClaims<>;

  private:
    TimelineFeature& timeline_;
};

}  // namespace mirvok::window
