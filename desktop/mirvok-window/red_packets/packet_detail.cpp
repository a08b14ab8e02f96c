/*
 * Drives the panel's packet as a small state machine: an action posts a worker request and raises
 * a flag, and the matching `on` handler lowers the flag and stores the answer. A packet without an
 * id takes a detour through the status feature, whose answer supplies the id and starts the real
 * load. The flags also keep loads, claims and record pages from overlapping, so handlers lower
 * theirs before starting a follow-up request. Answers are matched by packet id because the panel
 * may have moved on.
 */
#include "mirvok-window/red_packets/packet_detail.hpp"

#include <algorithm>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"

namespace mirvok::window {

namespace {

using WR = core::WorkerRequest;

constexpr std::string_view kLoadRefusedText = "暂时无法查询红包，请稍后重试";
constexpr std::string_view kNoMessageText = "暂时无法查询红包原消息，请稍后重试";
constexpr std::string_view kNoPacketIdText = "暂未找到红包编号，请重试查询原消息";
constexpr std::string_view kClaimRefusedText = "暂时无法提交领取请求";
constexpr std::string_view kClaimsRefusedText = "暂时无法加载领取记录，请重试";

const MessageDetail::RedPacket* red_packet_in(const MessageDetail& detail) {
    return std::get_if<MessageDetail::RedPacket>(&detail.value);
}

}  // namespace

// Reads the two fields as one value: `claims_more` with skip 0 gives 0, with skip 20 gives 20, and
// without `claims_more` the skip is ignored and the result is none.
std::optional<std::uint64_t> claims_next(const core::RedPacketInfo& info) {
    return info.claims_more ? std::optional(info.claims_next_skip) : std::nullopt;
}

void set_claims_next(core::RedPacketInfo& info, std::optional<std::uint64_t> next) {
    info.claims_more = next.has_value();
    info.claims_next_skip = next.value_or(0);
}

PacketDetailFeature::PacketDetailFeature(WindowServices& services, TimelineFeature& timeline,
                                         WorkspaceFeature& workspace, PacketStatusFeature& status)
    : services_(services), timeline_(timeline), workspace_(workspace), status_(status) {
    timeline_.red_packet_clicked = [this](const MessageDetail::RedPacket& packet,
                                          const ConversationKey& conversation, std::uint64_t seq) {
        open_red_packet_detail(MessageDetail{packet}, conversation, seq);
    };
    status_.answered = [this](const PacketMessage& at, const std::optional<MessageDetail>& found) {
        apply_status_answer(at, found);
    };
}

// Both callbacks capture `this`, so they are cleared before the object goes. The timeline and
// status features must outlive it, since they are written to here.
PacketDetailFeature::~PacketDetailFeature() {
    timeline_.red_packet_clicked = nullptr;
    status_.answered = nullptr;
}

// True when the command was taken. Callers raise their in-flight flag only then, so a refused
// request leaves no flag waiting for an answer.
bool PacketDetailFeature::post(core::RequestPtr request) {
    return services_.post_command(std::move(request));
}

// The pointer leads into the overlay slot and holds only until that slot is replaced or cleared.
const MessageDetailPanel* PacketDetailFeature::packet_panel() const {
    const auto& slot = workspace_.overlays.message_detail;
    return slot && red_packet_in(slot->detail) ? &*slot : nullptr;
}

std::optional<std::string> PacketDetailFeature::stored_label() const {
    const auto found = status_.red_packet_status_labels.find(detail.packet_id);
    if (detail.packet_id.empty() || found == status_.red_packet_status_labels.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The clock is in milliseconds and the label function gets whole seconds. Without details the text
// is empty, which can never equal "待领取".
std::string PacketDetailFeature::info_label() const {
    return detail.info
               ? red_packet_status_label(*detail.info, services_.session_model().own_user_id,
                                         unix_now_ms() / 1000)
               : std::string();
}

// Points into `detail.info->claims`; adding a claim or replacing `info` can leave it dangling, so
// the handlers copy the claim at once.
const core::RedPacketClaim* PacketDetailFeature::own_listed_claim() const {
    if (!detail.info) {
        return nullptr;
    }
    const std::string& own = services_.session_model().own_user_id;
    const auto found =
        std::ranges::find(detail.info->claims, own, &core::RedPacketClaim::receiver_id);
    return found != detail.info->claims.end() ? &*found : nullptr;
}

void PacketDetailFeature::open_red_packet_detail(const MessageDetail& packet,
                                                 const ConversationKey& conversation,
                                                 std::uint64_t seq) {
    const MessageDetail::RedPacket* red = red_packet_in(packet);
    if (red == nullptr) {
        return;
    }
    // The same id keeps the loaded details and any request in flight. A different id drops the old
    // flags too, and late answers for the old packet then fail the id checks.
    if (red->id != detail.packet_id) {
        detail = RedPacketDetail{};
        detail.packet_id = red->id;
    }
    detail.confirm_armed = false;
    detail.opened = false;
    detail.opened_at = services_.steady_now();
    // The panel is set before the load, because a load without a packet id finds its message
    // through the panel.
    workspace_.overlays.message_detail = MessageDetailPanel{conversation, packet, seq};
    if (stored_label() != kRedPacketClaimedLabel) {
        load_red_packet_detail();
    }
    services_.request_render();
}

// Does nothing while any request is in flight, and then leaves earlier errors in place. With an id
// it asks the worker for the details; without one it looks for the panel's message and asks for
// its status instead.
void PacketDetailFeature::load_red_packet_detail() {
    if (detail.loading || detail.claiming || detail.claims_loading) {
        return;
    }
    detail.error.reset();
    detail.claims_error.reset();
    if (!detail.packet_id.empty()) {
        if (post(std::make_unique<WR::LoadRedPacket>(detail.packet_id))) {
            detail.loading = true;
        } else {
            detail.error = std::string(kLoadRefusedText);
        }
        services_.request_render();
        return;
    }
    const MessageDetailPanel* panel = packet_panel();
    const ChatMessage* message = nullptr;
    // A sequence number of 0 names no message, so it skips the search and ends in the "no message"
    // error.
    if (panel != nullptr && panel->message_seq != 0) {
        const session::MessageListView shown =
            services_.session_model().conversation_messages(panel->conversation);
        for (std::uint64_t i = 0; i < shown.len() && message == nullptr; ++i) {
            if (const ChatMessage* m = shown.get(i); m && m->seq == panel->message_seq) {
                message = m;
            }
        }
    }
    if (message != nullptr && status_.request_red_packet_status(*message)) {
        detail.loading = true;
    } else {
        detail.error = std::string(kNoMessageText);
    }
    services_.request_render();
}

// Takes only the answer for the conversation and sequence number on the panel. When the id is
// already known, a found packet just refreshes the panel's detail and the loading state is left
// alone.
void PacketDetailFeature::apply_status_answer(const PacketMessage& at,
                                              const std::optional<MessageDetail>& found) {
    std::optional<MessageDetailPanel>& slot = workspace_.overlays.message_detail;
    if (!slot || !red_packet_in(slot->detail) || slot->conversation != at.conversation ||
        slot->message_seq != at.seq) {
        return;
    }
    const bool waiting = detail.packet_id.empty();
    const MessageDetail::RedPacket* packet = found ? red_packet_in(*found) : nullptr;
    if (packet != nullptr && !packet->id.empty()) {
        slot->detail = *found;
        if (waiting) {
            detail.packet_id = packet->id;
            // Lowered first, since `load_red_packet_detail` returns at once while `loading` is
            // set.
            detail.loading = false;
            load_red_packet_detail();
        }
    } else if (waiting) {
        detail.loading = false;
        detail.error = std::string(kNoPacketIdText);
    }
    services_.request_render();
}

bool PacketDetailFeature::can_claim_red_packet() const {
    if (detail.loading || detail.claiming || detail.claims_loading || detail.error) {
        return false;
    }
    if (claim_attempts.contains(detail.packet_id) || stored_label() == kRedPacketClaimedLabel) {
        return false;
    }
    // A cursor of 0 means the first page of records is still to come. That page may list the
    // account's own claim, which marks the packet claimed.
    return detail.info && claims_next(*detail.info) != std::optional<std::uint64_t>(0) &&
           info_label() == kRedPacketClaimableLabel;
}

// Repeats the full check at the second press, because an answer may have changed the state since
// the first one.
void PacketDetailFeature::claim_red_packet() {
    if (!detail.confirm_armed || !can_claim_red_packet()) {
        return;
    }
    detail.confirm_armed = false;
    if (post(std::make_unique<WR::ClaimRedPacket>(detail.packet_id))) {
        // Recorded only once the request is taken; a refused one does not use up the packet's
        // single attempt.
        claim_attempts.insert(detail.packet_id);
        detail.claiming = true;
    } else {
        detail.error = std::string(kClaimRefusedText);
    }
    services_.request_render();
}

// Asks for the page at the stored cursor, for instance offset 20 when `claims_next` is 20. An
// armed claim blocks it, as a page in flight would make the claim impossible.
void PacketDetailFeature::request_red_packet_claims() {
    if (detail.loading || detail.claiming || detail.confirm_armed || detail.claims_loading ||
        !detail.info) {
        return;
    }
    const std::optional<std::uint64_t> next = claims_next(*detail.info);
    if (!next) {
        return;
    }
    detail.claims_error.reset();
    if (post(std::make_unique<WR::LoadRedPacketClaims>(*next, detail.packet_id))) {
        detail.claims_loading = true;
    } else {
        detail.claims_error = std::string(kClaimsRefusedText);
    }
    services_.request_render();
}

void PacketDetailFeature::press_claim() {
    if (detail.confirm_armed) {
        claim_red_packet();
    } else {
        detail.confirm_armed = true;
    }
    services_.request_render();
}

void PacketDetailFeature::refresh() {
    detail.confirm_armed = false;
    load_red_packet_detail();
    services_.request_render();
}

void PacketDetailFeature::show_claims() {
    detail.confirm_armed = false;
    detail.opened = true;
    // A packet stored as "已领取" opens without details, so they are fetched the first time they are
    // wanted.
    if (!detail.info) {
        load_red_packet_detail();
    }
    services_.request_render();
}

void PacketDetailFeature::on(E::RedPacketLoaded& event) {
    if (event.details) {
        if (const auto& slot = workspace_.overlays.message_detail) {
            status_
                .red_packet_status_requested[PacketMessage{slot->conversation, slot->message_seq}] =
                status_.now();
        }
        // Has to read the details before they are moved into `detail.info` further down.
        status_.update_red_packet_status_text(event.packet_id, *event.details);
    }
    if (event.packet_id != detail.packet_id) {
        return;
    }
    detail.loading = false;
    services_.request_render();
    if (!event.details) {
        detail.error = std::move(event.details.error());
        return;
    }
    // Replaces the whole record list and its cursor, so pages gathered earlier are dropped.
    // `my_claim` stays when the new details do not list the account.
    detail.info = std::move(*event.details);
    if (const core::RedPacketClaim* own = own_listed_claim()) {
        detail.my_claim = *own;
    }
    if (claims_next(*detail.info) == std::optional<std::uint64_t>(0)) {
        request_red_packet_claims();
    }
}

// The offset must equal the current cursor: with the cursor at 20, an answer for offset 0 is
// ignored.
void PacketDetailFeature::on(E::RedPacketClaimsLoaded& event) {
    if (event.packet_id != detail.packet_id || !detail.claims_loading || !detail.info ||
        claims_next(*detail.info) != std::optional(event.offset)) {
        return;
    }
    detail.claims_loading = false;
    services_.request_render();
    // An error leaves the cursor where it was, so the next request asks for the same page.
    if (!event.page) {
        detail.claims_error = std::move(event.page.error());
        return;
    }
    core::RedPacketInfo& info = *detail.info;
    set_claims_next(info, event.page->more ? std::optional(event.page->next_skip) : std::nullopt);
    for (core::RedPacketClaim& claim : event.page->claims) {
        // A receiver already listed keeps the first entry, so overlapping pages add no duplicates.
        if (std::ranges::find(info.claims, claim.receiver_id, &core::RedPacketClaim::receiver_id) ==
            info.claims.end()) {
            info.claims.push_back(std::move(claim));
        }
    }
    // Looked up after the loop, because `push_back` may move the claims and break earlier pointers
    // into them.
    if (const core::RedPacketClaim* own = own_listed_claim()) {
        detail.my_claim = *own;
        status_.mark_claimed(detail.packet_id);
        detail.confirm_armed = false;
    }
}

void PacketDetailFeature::on(E::RedPacketClaimed& event) {
    if (event.claim) {
        status_.mark_claimed(event.packet_id);
    }
    if (event.packet_id != detail.packet_id) {
        return;
    }
    detail.claiming = false;
    services_.request_render();
    if (!event.claim) {
        detail.error = std::move(event.claim.error());
        return;
    }
    // Kept apart from the record list, so the amount can be shown before the reload brings the
    // records.
    detail.my_claim = std::move(*event.claim);
    detail.opened = true;
    load_red_packet_detail();
}

}  // namespace mirvok::window
