// The rules a timeline row reads off one message: notice or message, grouping with its
// neighbours, the context actions, the width limit, the body text and its bare flag, the quote
// line and the "%H:%M" time. Pure functions of their arguments; nothing here draws.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::session {
class MessageListView;
}

namespace mirvok::window {

using core::DirectoryEntry;

// Notices and call records: the list beside `ChatMessage` (mirvok/chat_message.hpp).
using mirvok::is_notice_content_type;
// Neither a notice nor recalled nor an unsent or failed copy.
bool is_regular_chat_message(const ChatMessage& message);
// `next` directly continues `earlier`: same conversation and sender, consecutive sequences,
// both regular, both timed in the same minute, in order.
bool groups_with(const ChatMessage& earlier, const ChatMessage& next);
// A one-to-one or group conversation.
bool is_chat_conversation(const ConversationKey& conversation);
// Confirmed, of a one-to-one or group conversation, no notice, not recalled.
bool is_forwardable(const ChatMessage& message);
// The kinds a forward carries: types 1 to 6, 8 and 11 to 13, or a contact-card detail.
bool forward_type_allowed(const ChatMessage& message);

namespace action {
inline constexpr std::uint8_t kReply = 0, kCopy = 1, kForward = 2, kSelect = 3, kEdit = 4,
                              kRecall = 5, kPin = 6, kDelete = 7, kCancelSend = 8, kRetry = 9;
}
std::vector<std::uint8_t> context_actions(const ChatMessage& message, bool own, bool manager);
// Drops retry while retried or speaking is blocked, cancel while awaiting or retried.
std::vector<std::uint8_t> filter_message_actions(std::vector<std::uint8_t> actions,
                                                 bool awaiting_ack, bool retrying,
                                                 bool speak_blocked);

// The widest a row's attachment or table may be for a viewport `width` px wide.
double message_width_limit(double width, double rem_px);

// A notice row's text, or none for a message row. `screenshot_name`: the actor's display name
// when the screenshot's actor is known by name here (the caller resolves "你" and lookups).
std::optional<std::string> notice_row_text(const ChatMessage& message,
                                           const std::optional<std::string>& screenshot_name);
// The uid and fallback name of a screenshot notice's actor.
std::string screenshot_actor_uid(const ChatMessage& message);
std::string screenshot_fallback_name(const ChatMessage& message);
// "{name}在聊天中截屏了" from the resolved name (may be blank) and the fallback.
std::string screenshot_notice_text(bool actor_is_me, const std::optional<std::string>& known_name,
                                   std::string_view fallback);

struct BodyText {
    std::string text;
    bool bare = false;
    bool caption = false;
};
// Content types 2, 3 and 5 with an attachment.
bool is_media_message(const ChatMessage& message);
// A bot table or paged bot table detail from a bot sender.
bool shows_bot_table(const ChatMessage& message, bool bot_sender);
BodyText body_text(const ChatMessage& message, bool media, bool bot_sender);

// Type 1, no attachment, a non-empty text: the meta line sits inside the bubble.
bool is_plain_text(const ChatMessage& message);

struct QuoteLine {
    std::uint64_t seq = 0;  // 0: not locatable
    std::string sender;
    std::string line;
    const ChatMessage* quoted = nullptr;  // the quoted message when loaded, inside the view
};
// The quote block of a reply or quoting mention, against the loaded view.
std::optional<QuoteLine> quote_line(const ChatMessage& message,
                                    const session::MessageListView& view);

// "%H:%M" of a local date-time.
std::string format_row_time(const std::tm& local);
// Milliseconds since the epoch now, from the system clock.
std::int64_t unix_now_ms();
// Whether `deadline_ms` (ms since the epoch) is `now_ms` or earlier: at the instant itself it
// has passed.
bool deadline_passed(std::int64_t deadline_ms, std::int64_t now_ms = unix_now_ms());
// The local date-time of a stored time; none outside the range shown.
std::optional<std::tm> local_time(std::int64_t seconds);

// "%Y/%m/%d %H:%M" of a stored time: an RFC 3339 time with offset in local time, a zone-less
// "YYYY-MM-DDTHH:MM:SS[.fraction]" as written (no zone applied), any other text unchanged.
std::string format_message_time(std::string_view stored);
// The instant (seconds since the epoch) of an RFC 3339 time with offset, else of a zone-less
// "YYYY-MM-DDTHH:MM:SS[.fraction]" read as UTC; none for any other text.
std::optional<std::int64_t> stored_time_utc_seconds(std::string_view stored);

// The map service's marker page for a location, from the settings' marker address and
// coordinate-system name; none when either is absent or a coordinate is out of range or NaN.
// Each coordinate is written as the shortest text that reads back as the same double.
std::optional<std::string> location_map_link(double latitude, double longitude,
                                             std::string_view name,
                                             const std::optional<std::string>& marker_url,
                                             const std::optional<std::string>& coordinate);

// The name of the first record of `members`, then `friends`, whose uid is `uid`.
const DirectoryEntry* find_person(const std::vector<DirectoryEntry>* members,
                                  const std::vector<DirectoryEntry>* friends, std::string_view uid);

}  // namespace mirvok::window
