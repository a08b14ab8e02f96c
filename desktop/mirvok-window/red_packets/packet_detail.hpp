// `PacketDetailFeature`: the red packet the detail panel shows or last showed (`RedPacketDetail`,
// one per window), opened from a card's click. Another packet starts afresh; every opening
// clears the armed claim and the opened envelope and restarts the spinner. A packet marked
// "已领取" opens without a load; otherwise its details are asked for, or, for a message without
// a packet id, its status (the status answer then names the packet and the details follow, or
// "暂未找到红包编号，请重试查询原消息"). Answers for another packet change only the status table
// (and the refresh time); the first page of claim records follows a load whose cursor is 0;
// pages apply only for the shown packet, while loading, at the asked cursor, each receiver once.
// A claim takes two presses, is allowed only for a loaded "待领取" packet with its first page
// in, no error and nothing in flight, and never twice for one packet while the window lives
// (even after a failure). A claim's success marks its packet "已领取", whatever is shown. UI
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "mirvok-core/records/wallet.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/red_packets/packet_status.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

// The offset of the next page of claim records: none once the list is complete, 0 before the
// first page.
std::optional<std::uint64_t> claims_next(const core::RedPacketInfo& info);
void set_claims_next(core::RedPacketInfo& info, std::optional<std::uint64_t> next);

struct RedPacketDetail {
    using Clock = std::chrono::steady_clock;
    std::optional<core::RedPacketInfo> info;
    std::string packet_id;
    std::optional<core::RedPacketClaim> my_claim;
    std::optional<std::string> error;
    std::optional<std::string> claims_error;
    std::optional<Clock::time_point> opened_at;
    bool loading = false;
    bool claiming = false;
    bool confirm_armed = false;
    bool opened = false;
    bool claims_loading = false;
    bool operator==(const RedPacketDetail&) const = default;
};

class PacketDetailFeature {
  public:
    PacketDetailFeature(WindowServices& services, TimelineFeature& timeline,
                        WorkspaceFeature& workspace, PacketStatusFeature& status);
    ~PacketDetailFeature();
    PacketDetailFeature(const PacketDetailFeature&) = delete;
    PacketDetailFeature& operator=(const PacketDetailFeature&) = delete;

    RedPacketDetail detail;
    // Packets whose claim the worker took from this window; never emptied.
    std::set<std::string> claim_attempts;

    void open_red_packet_detail(const MessageDetail& packet, const ConversationKey& conversation,
                                std::uint64_t seq);
    void load_red_packet_detail();
    bool can_claim_red_packet() const;
    void claim_red_packet();
    void request_red_packet_claims();

    // The buttons of the view: the claim button's two presses, the details' refresh, the
    // envelope's "查看领取详情".
    void press_claim();
    void refresh();
    void show_claims();

    // The status table's text for the shown packet, when there is one.
    std::optional<std::string> stored_label() const;
    // The shown packet's label for the signed-in account, from its loaded details.
    std::string info_label() const;
    // Whether the shown details hold a claim of the signed-in account.
    const core::RedPacketClaim* own_listed_claim() const;
    // The panel's target, while it shows a red packet.
    const MessageDetailPanel* packet_panel() const;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::RedPacketLoaded, K::RedPacketClaimsLoaded, K::RedPacketClaimed>;
    void on(E::RedPacketLoaded& event);
    void on(E::RedPacketClaimsLoaded& event);
    void on(E::RedPacketClaimed& event);

  private:
    // The status answer for the message the panel shows.
    void apply_status_answer(const PacketMessage& at, const std::optional<MessageDetail>& found);
    bool post(core::RequestPtr request);

    WindowServices& services_;
    TimelineFeature& timeline_;
    WorkspaceFeature& workspace_;
    PacketStatusFeature& status_;
};

}  // namespace mirvok::window
