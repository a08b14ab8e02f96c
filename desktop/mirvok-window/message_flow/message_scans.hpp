// Searches the window runs over the messages it shows: the visible red packet whose status to ask
// for next, the video in view that still needs its first frame, the newest sequence of a set of
// lists, and the copies a merged forward starts from with their senders' names. Pure steps of
// their arguments; the callers decide when they run and what their answers do. UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/records/messages.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/chat_timeline/chat_timeline.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

using ScanClock = std::chrono::steady_clock;

// What the window knows of one red packet's status: its status text by packet id, and when its
// status was last asked for (by conversation and sequence).
struct RedPacketStatusBook {
    std::function<std::optional<std::string>(const std::string& packet_id)> label;
    std::function<std::optional<ScanClock::time_point>(const ChatMessage&)> last_request;
};

inline constexpr std::chrono::seconds kRedPacketAskInterval{30};

// Among positions [start, end) of `messages`: the numbered red packet (type 9) whose status is
// neither finished ("已领取", "已领完", "已过期") nor asked for within 30 s of `now`; never
// asked before asked, an earlier ask before a later one, the lower position on a tie.
const ChatMessage* find_open_red_packet(const session::MessageListView& messages,
                                        std::uint64_t start, std::uint64_t end,
                                        const RedPacketStatusBook& book, ScanClock::time_point now);

// The three questions the thumbnail steps ask the media cache about a video's key.
struct ThumbnailQuestions {
    std::function<bool(const std::string&)> recently_finished;
    std::function<bool(const std::string&)> failed;  // download failed or content invalid
    std::function<bool(const std::string&)> latest_video;
};

struct PendingThumbnail {
    const ChatMessage* message = nullptr;
    std::string media_key;
};

// A video message with a key that is not recently finished, and not failed unless its bytes
// are the latest kept video.
std::optional<PendingThumbnail> thumbnail_still_needed(const ChatMessage& message,
                                                       const ThumbnailQuestions& cache);

// The viewport's vertical extent in the bounds' coordinates.
struct ViewportExtent {
    float top = 0;
    float height = 0;
};

// The video at timeline list index `item` (message position item - 1) when its recorded row
// overlaps the viewport vertically (strictly) and still needs its thumbnail.
std::optional<PendingThumbnail> pending_thumbnail_at_seq(
    std::uint64_t item, const std::map<std::uint64_t, RowBounds>& row_bounds,
    ViewportExtent viewport, const session::MessageListView& messages,
    const ThumbnailQuestions& cache);

// One step of the fold over the visible items: a new candidate replaces `best` when its sender
// is not `own_uid`, or when both are the own account's.
std::optional<PendingThumbnail> fold_pending_thumbnail_at_seq(
    std::optional<PendingThumbnail> best, std::uint64_t item,
    const std::map<std::uint64_t, RowBounds>& row_bounds, ViewportExtent viewport,
    const session::MessageListView& messages, const ThumbnailQuestions& cache,
    std::string_view own_uid);

// The highest sequence over the lists; none when they hold no message.
std::optional<std::uint64_t> max_message_seq(
    std::initializer_list<std::span<const ChatMessage>> lists);

// The name a message's sender goes by, first found: the own name for the own messages; the
// non-empty name of the sender's member entry in the conversation's member list; of the sender's
// contact; the non-empty title of the one-to-one conversation with the sender; else the sender's
// user id. The context and forward views name senders so.
std::string sender_display_name(const session::SessionModel& session, const ChatMessage& message);
// A timeline row's sender: the own, member and contact names as above; someone unknown is the
// one-to-one conversation's `title`, or "群成员" in a group.
std::string row_sender_name(const session::SessionModel& session, const ChatMessage& message,
                            std::string_view title);

// A full copy of each chosen message, in the given order, with its sender's display name.
std::vector<core::ForwardSelection> collect_forward_selection(std::span<const ChatMessage> chosen,
                                                              const session::SessionModel& session);

}  // namespace mirvok::window
