#include "mirvok-window/chat_history/older_history.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

namespace {

// The near-top test of the visible range: item 0 is the header, item n message n - 1.
constexpr std::uint64_t kNearTopItem = 3;

}  // namespace

OldestKnownSeq ChatWindow::oldest_known_seq(const ConversationKey& conversation) const {
    OldestKnownSeq oldest;
    // The stored list is in sequence order with the unnumbered last: the first numbered is the
    // lowest (the header asks on every paint, so no walk over the whole list).
    if (const auto stored = session.stored_messages.find(conversation);
        stored != session.stored_messages.end()) {
        const auto numbered =
            std::ranges::find_if(stored->second, [](const ChatMessage& m) { return m.seq != 0; });
        if (numbered != stored->second.end()) {
            oldest.loaded_oldest = numbered->seq;
        }
    }
    if (const auto cursor = session.older_history_cursor.find(conversation);
        cursor != session.older_history_cursor.end()) {
        oldest.known = true;
        oldest.sequence = cursor->second;
    } else if (const auto fallback = session.server_history_cursor.find(conversation);
               fallback != session.server_history_cursor.end()) {
        oldest.known = true;
        oldest.sequence = fallback->second;
    } else if (oldest.loaded_oldest) {
        oldest.known = true;
        oldest.sequence = *oldest.loaded_oldest;
    }
    return oldest;
}

bool ChatWindow::is_history_exhausted(const ConversationKey& conversation, bool known,
                                      std::uint64_t sequence) const {
    if (session.older_history_exhausted.contains(conversation)) {
        return true;
    }
    std::uint64_t earliest = 1;
    if (const auto cleared = session.clear_cursors.find(conversation);
        cleared != session.clear_cursors.end()) {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        earliest = cleared->second == kMax ? kMax : cleared->second + 1;
    }
    return known && earliest >= sequence;
}

HistoryHeader ChatWindow::history_header(const ConversationKey& conversation) const {
    const OldestKnownSeq oldest = oldest_known_seq(conversation);
    if (is_history_exhausted(conversation, oldest.known, oldest.sequence)) {
        return HistoryHeader::Reached;
    }
    return session.older_history_requests.contains(conversation) ? HistoryHeader::Loading
                                                                 : HistoryHeader::Empty;
}

void ChatWindow::load_older_history_if_near_top() {
    const ChatTimeline& timeline = features().timeline.timeline;
    if (timeline.first_visible_index() > kNearTopItem || timeline.last_visible_index() == 0 ||
        !session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
    if (session.older_history_requests.contains(open) || history_requested(open)) {
        return;
    }
    const OldestKnownSeq oldest = oldest_known_seq(open);
    if (!oldest.known || is_history_exhausted(open, oldest.known, oldest.sequence)) {
        return;
    }
    // A refusal leaves no mark and shows nothing: the next scroll near the top asks again.
    if (submit(std::make_unique<core::WorkerRequest::LoadOlderHistory>(open, oldest.sequence,
                                                                       oldest.loaded_oldest))) {
        // Only the flag: the page must not pull the timeline to its newest message.
        features().timeline.follow_newest = false;
        bookkeeping_.record_older_history_request(open, oldest.sequence);
    }
}

}  // namespace mirvok::window
