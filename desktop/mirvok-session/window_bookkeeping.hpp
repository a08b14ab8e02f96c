// `WindowBookkeeping`: every write the window makes to the session model besides the reducer's.
// The window keeps there the requests it has in flight (a login, an edit's save, an older page,
// a resend), which conversation is open and how far the user read it, the status line and the
// red-packet detail a status query found for a message; it
// takes the queued notices out one by one. Everything else in the model changes only through
// `SessionModel::apply_event`. UI thread only, like the model it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

class WindowBookkeeping {
  public:
    explicit WindowBookkeeping(SessionModel& model) : model_(model) {}

    void set_login_pending(bool pending) { model_.login_pending = pending; }
    // An edit's save was accepted; the reducer clears it when its queued copy comes back.
    void set_send_pending() { model_.send_pending = true; }
    void record_older_history_request(const ConversationKey& conversation,
                                      std::uint64_t before_seq) {
        model_.older_history_requests.insert_or_assign(conversation, before_seq);
    }
    void record_outbox_retry(std::uint32_t outbox_id) {
        model_.retrying_outbox_ids.insert(outbox_id);
    }

    void set_open_conversation(std::optional<ConversationKey> conversation) {
        model_.open_conversation = std::move(conversation);
    }
    void clear_closed_conversation_notice() { model_.closed_conversation_notice.reset(); }
    void mark_read(const ConversationKey& conversation, std::uint64_t seq) {
        model_.mark_read(conversation, seq);
    }

    static constexpr std::uint16_t kRedPacketMessageType = 9;
    void set_status_text(std::string text) { model_.status_text = std::move(text); }
    // The red-packet detail a status answer found for the confirmed red packet `seq` of
    // `conversation` (the first such message); false when none is stored.
    bool replace_red_packet_detail(const ConversationKey& conversation, std::uint64_t seq,
                                   MessageDetail detail) {
        const auto found = model_.stored_messages.find(conversation);
        if (found == model_.stored_messages.end()) {
            return false;
        }
        for (ChatMessage& message : found->second) {
            if (message.seq == seq && message.content_type == kRedPacketMessageType) {
                message.detail = std::move(detail);
                ++model_.revision;
                return true;
            }
        }
        return false;
    }
    // An accepted reaction toggle with its predicted outcome (none: my reaction goes); the
    // conversation's record is made when missing.
    void record_reaction_toggle(const ConversationKey& conversation, const std::string& message_id,
                                std::optional<std::string> predicted) {
        model_.reaction_states[conversation].pending_toggles.insert_or_assign(message_id,
                                                                              std::move(predicted));
    }
    bool clear_network_error_status() { return model_.clear_network_error_status(); }
    // A conversation opened from outside the list (a search hit) gets its row at the end.
    void append_conversation_row(core::ConversationSummary row) {
        model_.conversation_rows.push_back(std::move(row));
    }
    std::optional<std::string> pop_notice() { return model_.pop_notice(); }
    // A bot button's press; false while one of that message waits or 64 do.
    bool begin_bot_callback(std::string_view message_id) {
        return model_.begin_bot_callback(message_id);
    }

  private:
    SessionModel& model_;
};

}  // namespace mirvok::session
