// `PacketStatusFeature`: the window's knowledge of red packets' statuses, for the life of the
// window: the label stored for each packet id (`red_packet_status_labels`; a stored "已领取" is
// never replaced), when each red-packet message's status was last asked for
// (`red_packet_status_requested`), the one status query in flight, and the messages whose last
// status answer named no packet (dropped again by an answer that does). The visible check asks,
// while online, in the conversations view, with no query in flight and the detail panel closed,
// about one red packet of the open conversation's visible rows: none with a final label or asked
// within 30 s; never asked before asked, then the one asked longest ago, the earlier row on a
// tie. A refused query records nothing. The claimed packets the cache lists are "已领取". The
// timeline's cards read the tables through `card_status`. UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "mirvok-core/records/wallet.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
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

// The packet's label for the account `own_uid` at `now_seconds` (UTC): its claim by the account
// "已领取"; state "Expired", or an expiry at or before now, "已过期"; none remaining, or state
// "Claimed" / "Finished", "已领完"; "Created" "待领取"; any other state "暂不可领取".
std::string red_packet_status_label(const core::RedPacketInfo& info, std::string_view own_uid,
                                    std::int64_t now_seconds);

class PacketStatusFeature {
  public:
    using Clock = std::chrono::steady_clock;

    PacketStatusFeature(WindowServices& services, TimelineFeature& timeline,
                        WorkspaceFeature& workspace);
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

    // True when a status query for the message is in flight after the call.
    bool request_red_packet_status(const ChatMessage& message);
    void update_red_packet_status_text(const std::string& packet_id,
                                       const core::RedPacketInfo& info);
    void check_visible_red_packets();

    // Marks the packet "已领取".
    void mark_claimed(const std::string& packet_id);
    // Told of each status answer that matched the query in flight, after the table and the
    // message took it: the message and the detail it carried; set by the packet detail.
    std::function<void(const PacketMessage&, const std::optional<MessageDetail>&)> answered;

    // The clock the check and the queries read; tests set their own.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    using Claims = EventClaims<core::WorkerEventKind::ClaimedRedPacketsLoaded,
                               core::WorkerEventKind::RedPacketStatus>;
    void on(core::WorkerEvent::ClaimedRedPacketsLoaded& event);
    void on(core::WorkerEvent::RedPacketStatus& event);

  private:
    WindowServices& services_;
    TimelineFeature& timeline_;
    WorkspaceFeature& workspace_;
};

}  // namespace mirvok::window
