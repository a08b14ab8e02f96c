// `ConversationKey` and `ChatMessage`: the conversation a message belongs to and the one
// in-memory form of a message that the cache, the worker, the session state and the views share.
//
// A confirmed message has a service id, no outbox number and both send flags false. An unsent
// copy of an outbox entry has an empty id, sequence 0 and its outbox number; its send flags give
// its delivery state, and `send_uncertain` is never set without `send_failed`. A recalled message
// holds the text "[消息已撤回]" with no attachment, invitation, detail or keyboard and is not
// edited; its type is `Recalled` when the service reported the recall, `None` when it was applied
// here.
//
// Copying a message copies everything except the bot keyboard rows and the shared parts inside a
// detail (image cards, table rows), which copies share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok/message_detail.hpp"
#include "mirvok/payload_type.hpp"

namespace mirvok {

inline constexpr std::string_view kRecalledText = "[消息已撤回]";

inline constexpr std::uint8_t kPersonConversation = 1;
inline constexpr std::uint8_t kGroupConversation = 2;

struct ConversationKey {
    std::string channel_id;
    std::uint8_t kind = 0;

    bool equals(const ConversationKey& other) const {
        return kind == other.kind && channel_id == other.channel_id;
    }
    friend bool operator==(const ConversationKey& a, const ConversationKey& b) {
        return a.equals(b);
    }
};

// A closed range of content type numbers.
struct ContentTypeRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

// The one list of non-user content types: notices, call records and other messages no user
// wrote (20, 1000-1022, 1200-1202, 2000, 9989-9993, 9995-9999; 9994 is not one). Such messages
// are never forwarded, offer no context actions, never group into a bubble run and do not make
// their sender a visible sender.
inline constexpr std::array<ContentTypeRange, 6> kNoticeContentTypes{{
    {20, 20},
    {1000, 1022},
    {1200, 1202},
    {2000, 2000},
    {9989, 9993},
    {9995, 9999},
}};

// Whether the content type is in `kNoticeContentTypes`.
constexpr bool is_notice_content_type(std::uint16_t content_type) {
    for (const ContentTypeRange& range : kNoticeContentTypes) {
        if (content_type >= range.first && content_type <= range.last) {
            return true;
        }
    }
    return false;
}

// The recall test: type `Recalled`, or type `None` with exactly the recall placeholder.
bool is_recalled(std::uint16_t content_type, std::string_view text);

enum class DeliveryState : std::uint8_t { Waiting, Failed, Unknown };

inline constexpr std::string_view kDeliveryWaitingText = "等待发送";
inline constexpr std::string_view kDeliveryFailedText = "发送失败";
inline constexpr std::string_view kDeliveryUnknownText = "发送结果未知";

std::string_view delivery_state_text(DeliveryState state);

struct ChatMessage {
    std::optional<std::int64_t> sent_at;  // seconds since the Unix epoch
    ConversationKey conversation;
    std::string id;
    std::string sender;
    std::string text;
    std::optional<std::string> attachment;  // media key
    std::optional<std::string> group_invite;
    std::optional<MessageDetail> detail;
    std::optional<std::uint32_t> outbox_id;
    std::uint64_t seq = 0;
    std::optional<BotKeyboardRows> bot_keyboard;
    std::uint16_t content_type = 0;  // a `PayloadType` number, possibly one not named there
    bool send_failed = false;
    bool send_uncertain = false;
    bool edited = false;

    bool is_recalled() const { return mirvok::is_recalled(content_type, text); }

    // A notice about this message: with a text, the new text of a text message (other types
    // stay as they are); without one, a recall, which leaves the placeholder with type `None`.
    void apply_edit_or_recall(std::optional<std::string_view> new_text);

    // Folds a newer copy of this message in: its recall, or its edit over an unedited message.
    // A recalled message never changes again; the keyboard and the identity stay.
    void merge_edit_or_recall(const ChatMessage& newer);

    // The delivery state of an unsent copy.
    DeliveryState delivery_state() const;
    // Sending stopped without a confirmation.
    void mark_send_failed();
    // The acknowledgement did not come in time: the message may have reached the service.
    void mark_delivery_uncertain();
    // The service confirmed the send: the copy becomes the confirmed message.
    void confirm(std::string service_id, std::uint64_t service_seq);

    bool operator==(const ChatMessage&) const = default;
};

// The message's detail when it holds a `T`, else null.
template <class T>
const T* detail_as(const ChatMessage& m) {
    return m.detail ? std::get_if<T>(&m.detail->value) : nullptr;
}

// Message identity: the same conversation and the same outbox number, or, when neither has
// one, the same id and sequence.
bool is_same_message(const ChatMessage& first, const ChatMessage& second);

// The unsent copy of an outbox entry; `state` is 0 queued, 1 in flight, 2 failed.
ChatMessage unsent_outbox_copy(std::uint32_t outbox_id, ConversationKey conversation,
                               std::string body, std::uint8_t state, std::string own_user_id);

}  // namespace mirvok

template <>
struct std::hash<mirvok::ConversationKey> {
    std::size_t operator()(const mirvok::ConversationKey& key) const noexcept {
        const std::size_t h = std::hash<std::string>{}(key.channel_id);
        return h ^
               (std::hash<std::uint8_t>{}(key.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
