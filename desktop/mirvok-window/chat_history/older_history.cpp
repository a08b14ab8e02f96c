#include "mirvok-window/chat_history/older_history.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "mirvok-window/chat_history/history_feature.hpp"

namespace mirvok::window {

namespace {

// The near-top test of the visible range: item 0 is the header, item n message n - 1.
constexpr std::uint64_t kNearTopItem = 3;

}  // namespace

OldestKnownSeq HistoryFeature::oldest_known_seq(const ConversationKey& conversation) const {
    const session::SessionModel& session = services_.session_model();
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

bool HistoryFeature::is_history_exhausted(const ConversationKey& conversation, bool known,
                                          std::uint64_t sequence) const {
    const session::SessionModel& session = services_.session_model();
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

HistoryHeader HistoryFeature::history_header(const ConversationKey& conversation) const {
    const OldestKnownSeq oldest = oldest_known_seq(conversation);
    if (is_history_exhausted(conversation, oldest.known, oldest.sequence)) {
        return HistoryHeader::Reached;
    }
    return services_.session_model().older_history_requests.contains(conversation)
               ? HistoryHeader::Loading
               : HistoryHeader::Empty;
}

bool HistoryFeature::load_older_history_if_near_top(std::uint64_t first_visible,
                                                    std::uint64_t last_visible) {
    const session::SessionModel& session = services_.session_model();
    if (first_visible > kNearTopItem || last_visible == 0 || !session.open_conversation) {
        return false;
    }
    const ConversationKey open = *session.open_conversation;
    if (session.older_history_requests.contains(open) || history_requested(open)) {
        return false;
    }
    const OldestKnownSeq oldest = oldest_known_seq(open);
    if (!oldest.known || is_history_exhausted(open, oldest.known, oldest.sequence)) {
        return false;
    }
    // A refusal leaves no mark and shows nothing: the next scroll near the top asks again.
    if (!services_.submit(std::make_unique<core::WorkerRequest::LoadOlderHistory>(
            open, oldest.sequence, oldest.loaded_oldest))) {
        return false;
    }
    services_.bookkeeping().record_older_history_request(open, oldest.sequence);
    return true;
}

}  // namespace mirvok::window
