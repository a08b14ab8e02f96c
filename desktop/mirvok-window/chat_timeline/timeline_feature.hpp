// The open conversation's timeline: its list state, whether it follows the newest message, the
// new messages the user has not scrolled to, and the read reports waiting for the worker. It
// posts the row actions (a resend of a failed copy, message_flow/message_actions.cpp) and the
// reaction sync, answers the row menu's role test, and before the reducer asks for what a read
// cursor, a pin change or a reaction change of the open conversation needs. Reading the open
// conversation is its own too (timeline_reading.cpp): the follow flag, the read reports made from
// the stored messages, and the follow-up of a scroll, which asks history for the older page and
// its unread test. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mirvok-window/bot_table/bot_table_bubble.hpp"
#include "mirvok-window/chat_history/history_feature.hpp"
#include "mirvok-window/chat_timeline/chat_timeline.hpp"
#include "mirvok-window/chat_timeline/timeline_trailer.hpp"
#include "mirvok-window/conversation_selection.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/groups/join_approvals.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"
#include "mirvok-window/message_flow/card_pixmaps.hpp"
#include "mirvok-window/message_flow/confirmations_open.hpp"
#include "mirvok-window/message_flow/voice_bubble.hpp"
#include "mirvok-window/red_packets/packet_card.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

struct UnseenMessage {
    std::string id;
    std::uint64_t seq = 0;
    bool operator==(const UnseenMessage&) const = default;
};

class TimelineFeature {
  public:
    TimelineFeature(WindowServices& services, HistoryFeature& history)
        : services_(services), history_(history) {}

    ChatTimeline timeline;
    bool follow_newest = true;
    bool read_receipts_pending = false;
    // The media of the visible rows, asked for after each change of the visible range.
    std::function<void()> visible_media_follow_up;
    // Then the avatars of the visible senders.
    std::function<void()> visible_profiles_follow_up;
    // Then the status of a visible red packet; set by the packet status feature for as long as
    // it lives.
    std::function<void()> visible_red_packets_follow_up;
    // Run once the rows of a drawing are known; set by the inline video for as long as it lives.
    std::function<void()> rows_drawn;
    // What the rows' attachment cards read; set by the media feature for as long as it lives.
    std::function<AttachmentSources()> attachment_sources;
    // What the red-packet card of a row's message reads of the window's packet statuses; set by
    // the packet status feature for as long as it lives.
    std::function<RedPacketCardStatus(const ChatMessage&, const MessageDetail::RedPacket&)>
        red_packet_card_status;
    // A click on a red-packet message's card: its packet (or the default one), conversation and
    // seq; set by the packet detail for as long as it lives.
    std::function<void(const MessageDetail::RedPacket&, const ConversationKey&, std::uint64_t)>
        red_packet_clicked;
    // A click on the attachment card of a row's message; set by the preview opening.
    std::function<void(const ChatMessage&)> attachment_clicked;
    // A click on a row's quote block: its conversation and the quoted sequence; set by the located
    // feature for as long as it lives.
    std::function<void(const ConversationKey&, std::uint64_t)> quote_clicked;
    // A click on a voice bubble; set by the voice playback for as long as it lives.
    std::function<void(const VoiceRef&)> voice_clicked;
    // A click on a file message's "另存文件"; set by the saving feature for as long as it lives.
    std::function<void(const ChatMessage&)> file_save_clicked;
    // A detail link under a location or merged forward: the message's detail and seq; set by the
    // details feature.
    std::function<void(const MessageDetail&, std::uint64_t)> detail_clicked;
    // A click on a contact-card message's card (or on a merged forward's contact), and on a group
    // sender's label: the person; set by the contact card for as long as it lives.
    std::function<void(const FriendCandidate&)> contact_card_clicked;
    std::function<void(const FriendCandidate&)> sender_clicked;
    // The join review under a group invitation notice, and a click on its button: the notice's
    // message; set by the group invites feature for as long as it lives.
    std::function<std::optional<JoinReviewLook>(const ChatMessage&)> join_review;
    std::function<void(const ChatMessage&)> join_review_clicked;
    // Whether a located context shows in place of the timeline, which then asks for no older
    // page; set by the located feature for as long as it lives.
    std::function<bool()> timeline_replaced;
    // The row after the last message; set by the attachments feature for as long as it lives.
    TimelineTrailer* trailer = nullptr;
    // The cards' animations, played while the view shows them, and their decoded pictures, kept
    // across paints.
    std::unique_ptr<AnimatedImages> card_animations = std::make_unique<AnimatedImages>();
    std::unique_ptr<CardPixmaps> card_pixmaps =
        std::make_unique<CardPixmaps>(card_animations.get());
    std::vector<UnseenMessage> unseen_new_messages;
    // The pans of the bot tables shown, by element id, kept across paints.
    std::unique_ptr<BubblePans> bot_table_pans = std::make_unique<BubblePans>();
    // A click on a bot table or its button: the row's message; set by the table viewer.
    std::function<void(const ChatMessage&)> bot_table_clicked;
    // The message selection: server ids of the open conversation.
    std::unordered_set<std::string> selected_message_ids;
    // The open confirmations of a recall or a deletion of messages, from a row's menu, the
    // selection bar or the image viewer; a clear of their history closes them.
    MessageConfirmations message_confirmations;
    // A click on a reaction chip: the row's message and the chip's emoji; set by the message menu.
    std::function<void(const ChatMessage&, const std::string&)> reaction_clicked;
    // A click on a bot keyboard's button: the row's message and the button; set by the keyboard
    // feature for as long as it lives.
    std::function<void(const ChatMessage&, const BotButton&)> bot_button_clicked;
    // The user whose contact card is being opened from a conversation or shown, for the
    // keyboards' open-user buttons; set by the keyboard feature.
    std::function<std::optional<std::string>(const ConversationKey&)> bot_card_user;
    std::unordered_map<ConversationKey, ReadReport> read_reports;

    bool timeline_at_bottom() const;
    void scroll_timeline_to_end();
    // A fresh list for a newly open or removed conversation; its first sync is a reset to the end.
    void reset_timeline();
    // Follows the newest message again and scrolls to it; the unseen ones are seen.
    void jump_to_newest();
    // The jump-to-latest control: no pending scroll target, the newest in view, and the read
    // receipts waiting for it sent while the window is in front.
    void jump_to_latest();
    // Submits every queued read report; an accepted one leaves the queue.
    void flush_read_reports();
    bool request_reaction_sync(const ConversationKey& conversation);

    // Reading the open conversation (timeline_reading.cpp). Follows or stops; following again
    // sees the unseen messages and sends the pending receipts while the window is in front.
    void set_follow_bottom(bool at_bottom);
    // Queues the open conversation's read report (the newest numbered messages) and flushes the
    // queue; with nothing numbered, pending stays while history counts unread ones.
    void send_read_receipts();
    // After the visible range changed: follow exactly while the newest message is in view, the
    // older page near the top, then the visible media.
    void after_timeline_scroll(bool near_top);
    // The older page near the top of the visible range, none while a located context replaces
    // the timeline; once it is asked for, the follow flag alone is cleared, so that the page
    // does not pull the timeline to its newest.
    void load_older_history_if_near_top();

    // Resends an own failed unsent copy of the open conversation once.
    void retry_outbox_message(const ConversationKey& conversation, std::uint32_t outbox_id);
    // One-to-one always; a group when my record or member entry is owner or admin.
    bool is_group_manager(const ConversationKey& conversation) const;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::ReadCursors, K::PinnedMessagesSyncRequested, K::ReactionsSyncRequested>;
    void on(const E::ReadCursors& event);
    void on(const E::PinnedMessagesSyncRequested& event);
    void on(const E::ReactionsSyncRequested& event);

  private:
    WindowServices& services_;
    HistoryFeature& history_;
};

}  // namespace mirvok::window
