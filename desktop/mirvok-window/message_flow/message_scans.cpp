/*
 * Picks the next message that needs background work, a red packet to ask about or a video
 * thumbnail to fetch, and resolves the sender names that rows and forwards show. The scans keep no
 * state: what was asked, finished or failed comes from the book or cache passed in, so repeated
 * calls advance only as the caller records its requests there. Results point at messages in the
 * caller's list and must be used before that list changes. Name lookups share one order, the
 * user's own name, then group members, then the directory, and differ only in their last resort.
 */
#include "mirvok-window/message_flow/message_scans.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/message_flow/sender_label.hpp"
#include "mirvok-window/playback/media_page.hpp"

namespace mirvok::window {

namespace {

constexpr std::uint16_t kRedPacketType = 9;
// Matched against the book's label character for character, so these must stay identical to the
// labels stored there; otherwise finished packets are asked about again.
constexpr std::array<std::string_view, 3> kFinishedRedPacket = {"已领取", "已领完", "已过期"};

// Null when the session holds no member list for this conversation; named_person accepts that as
// nothing found.
const std::vector<DirectoryEntry>* scan_members_of(const session::SessionModel& session,
                                                   const ConversationKey& key) {
    const auto found = session.group_members.find(key);
    return found == session.group_members.end() ? nullptr : &found->second;
}

std::string_view scan_listed_title(const session::SessionModel& session,
                                   const ConversationKey& key) {
    for (const core::ConversationSummary& row : session.conversation_rows) {
        if (row.key == key) {
            return row.title;
        }
    }
    return {};
}

}  // namespace

// Looks at positions from start up to but not including end. A packet never asked about beats any
// that was, and among the others the longest-unasked wins; on a tie the lower position stays. With
// A asked 90 seconds ago, B never and C 50 seconds ago, the result is B.
const ChatMessage* find_open_red_packet(const session::MessageListView& messages,
                                        std::uint64_t start, std::uint64_t end,
                                        const RedPacketStatusBook& book,
                                        ScanClock::time_point now) {
    const ChatMessage* best = nullptr;
    // Never asked orders before every time; an earlier ask before a later one.
    std::optional<ScanClock::time_point> best_asked;
    for (std::uint64_t position = start; position < end; ++position) {
        const ChatMessage* m = messages.get(position);
        if (!m || m->content_type != kRedPacketType || m->seq == 0) {
            continue;
        }
        // Only a known finished label rules a packet out. One without a detail, or without a label
        // in the book yet, remains a candidate.
        if (m->detail) {
            if (const auto* packet = std::get_if<MessageDetail::RedPacket>(&m->detail->value)) {
                const std::optional<std::string> label = book.label(packet->id);
                if (label &&
                    std::ranges::find(kFinishedRedPacket, *label) != kFinishedRedPacket.end()) {
                    continue;
                }
            }
        }
        const std::optional<ScanClock::time_point> asked = book.last_request(*m);
        // A packet becomes eligible again exactly when the interval has elapsed, as the comparison
        // is strict.
        if (asked && now - *asked < kRedPacketAskInterval) {
            continue;
        }
        // When best is set but best_asked is empty, best was never asked about and nothing can
        // replace it. That is why best_asked has to be updated together with best, even to none.
        const bool earlier = !best || (best_asked && (!asked || *asked < *best_asked));
        if (earlier) {
            best = m;
            best_asked = asked;
        }
    }
    return best;
}

std::optional<PendingThumbnail> thumbnail_still_needed(const ChatMessage& message,
                                                       const ThumbnailQuestions& cache) {
    if (!message.attachment) {
        return std::nullopt;
    }
    const std::string& key = *message.attachment;
    if (cache.recently_finished(key)) {
        return std::nullopt;
    }
    // A failed key is given up only when the cache has no latest video for it; with one, it is
    // still reported as needed.
    if (cache.failed(key) && !cache.latest_video(key)) {
        return std::nullopt;
    }
    return PendingThumbnail{&message, key};
}

std::optional<PendingThumbnail> pending_thumbnail_at_seq(
    std::uint64_t item, const std::map<std::uint64_t, RowBounds>& row_bounds,
    ViewportExtent viewport, const session::MessageListView& messages,
    const ThumbnailQuestions& cache) {
    const auto bounds = row_bounds.find(item);
    // Items count from 1: item n is the message at position n - 1. Refusing item 0 keeps the
    // subtraction below from wrapping around.
    if (item == 0 || bounds == row_bounds.end()) {
        return std::nullopt;
    }
    const RowBounds& row = bounds->second;
    // Rows that merely touch an edge do not count. With the viewport top at 100, a row at 60 with
    // height 40 ends at 100 and is out; with height 41 it is in.
    if (!(row.y + row.height > viewport.top && row.y < viewport.top + viewport.height)) {
        return std::nullopt;
    }
    const ChatMessage* m = messages.get(item - 1);
    if (!m || m->content_type != kVideoContentType) {
        return std::nullopt;
    }
    return thumbnail_still_needed(*m, cache);
}

// One step of a fold: the caller passes the previous result back in for each item. Visited in the
// order own A, other B, own C, the result is B; with only A and C it is C.
std::optional<PendingThumbnail> fold_pending_thumbnail_at_seq(
    std::optional<PendingThumbnail> best, std::uint64_t item,
    const std::map<std::uint64_t, RowBounds>& row_bounds, ViewportExtent viewport,
    const session::MessageListView& messages, const ThumbnailQuestions& cache,
    std::string_view own_uid) {
    std::optional<PendingThumbnail> next =
        pending_thumbnail_at_seq(item, row_bounds, viewport, messages, cache);
    if (!next) {
        return best;
    }
    if (!best) {
        return next;
    }
    const bool next_others = next->message->sender != own_uid;
    const bool both_own = !next_others && best->message->sender == own_uid;
    // The later candidate wins, except that an own message never displaces one from somebody else.
    return next_others || both_own ? next : best;
}

std::optional<std::uint64_t> max_message_seq(
    std::initializer_list<std::span<const ChatMessage>> lists) {
    std::optional<std::uint64_t> newest;
    for (std::span<const ChatMessage> list : lists) {
        for (const ChatMessage& m : list) {
            // Messages without a sequence count as 0, so a list of only those yields 0, while none
            // means that every list was empty.
            newest = std::max(newest.value_or(0), m.seq);
        }
    }
    return newest;
}

namespace {

// Entries with an empty name are passed over, so a nameless member record does not hide a named
// directory entry for the same person.
const DirectoryEntry* named_person(const std::vector<DirectoryEntry>* list, std::string_view uid) {
    if (!list) {
        return nullptr;
    }
    const auto found = std::ranges::find_if(*list, [uid](const DirectoryEntry& e) {
        return e.key.kind == kPersonConversation && e.key.channel_id == uid && !e.name.empty();
    });
    return found == list->end() ? nullptr : &*found;
}

// The own, member or contact name of the sender.
std::optional<std::string> known_sender_name(const session::SessionModel& session,
                                             const ChatMessage& message) {
    if (message.sender == session.own_user_id) {
        return session.own_name;
    }
    // Members come first, so a name in the group's list wins over the one in the directory.
    for (const auto* list :
         {scan_members_of(session, message.conversation), &session.directory_entries}) {
        if (const DirectoryEntry* entry = named_person(list, message.sender)) {
            return entry->name;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string sender_display_name(const session::SessionModel& session, const ChatMessage& message) {
    if (std::optional<std::string> known = known_sender_name(session, message)) {
        return std::move(*known);
    }
    // Falls back to the title of the listed one-to-one conversation with the sender, whose key
    // uses the sender's uid as channel id, and finally to the bare uid.
    const std::string_view title =
        scan_listed_title(session, ConversationKey{message.sender, kPersonConversation});
    return std::string(title.empty() ? std::string_view(message.sender) : title);
}

// Starts like sender_display_name but hands the last resort to fallback_sender_name with the given
// title, so an unknown sender can be named differently in a row than in a forward.
std::string row_sender_name(const session::SessionModel& session, const ChatMessage& message,
                            std::string_view title) {
    if (std::optional<std::string> known = known_sender_name(session, message)) {
        return std::move(*known);
    }
    return fallback_sender_name(message, title);
}

// Gives one entry per chosen message in the same order, duplicates included, with names as the
// session knows them at the time of the call.
std::vector<core::ForwardSelection> collect_forward_selection(
    std::span<const ChatMessage> chosen, const session::SessionModel& session) {
    std::vector<core::ForwardSelection> out;
    out.reserve(chosen.size());
    for (const ChatMessage& m : chosen) {
        out.push_back({m, sender_display_name(session, m)});
    }
    return out;
}

}  // namespace mirvok::window
