// The timeline feature's reading of the open conversation: the follow flag, the read reports
// and the follow-up of a scroll.
#include "mirvok-window/chat_timeline/timeline_feature.hpp"

#include <algorithm>
#include <limits>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/payload/message_id.hpp"

namespace mirvok::window {

namespace {

// Counted by a read report: a message the service numbered, with a sequence that fits the report.
bool counts_as_read(const ChatMessage& message) {
    // The upper bound lets send_read_receipts narrow the highest sequence to 32 bits without
    // losing bits.
    return core::payload::positive_message_id(message.id) && message.seq >= 1 &&
           message.seq <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

void TimelineFeature::set_follow_bottom(bool at_bottom) {
    follow_newest = at_bottom;
    if (!at_bottom) {
        return;
    }
    unseen_new_messages.clear();
    if (read_receipts_pending && services_.in_foreground()) {
        send_read_receipts();
    }
}

void TimelineFeature::after_timeline_scroll(bool near_top) {
    // The follow flag is set before the older page is asked for. In a short list the newest
    // message can be in view while the top is near; the other order would turn following back on
    // after the load had cleared it.
    set_follow_bottom(timeline_at_bottom());
    if (near_top) {
        load_older_history_if_near_top();
    }
    if (visible_media_follow_up) {
        visible_media_follow_up();
    }
    if (visible_profiles_follow_up) {
        visible_profiles_follow_up();
    }
    if (visible_red_packets_follow_up) {
        visible_red_packets_follow_up();
    }
    services_.request_render();
}

void TimelineFeature::load_older_history_if_near_top() {
    if (timeline_replaced && timeline_replaced()) {
        return;
    }
    if (history_.load_older_history_if_near_top(timeline.first_visible_index(),
                                                timeline.last_visible_index())) {
        // Only the flag: the page must not pull the timeline to its newest message.
        follow_newest = false;
    }
}

void TimelineFeature::send_read_receipts() {
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
    std::uint64_t highest = 0;
    std::vector<std::string> ids;
    if (const auto stored = session.stored_messages.find(open);
        stored != session.stored_messages.end()) {
        // Newest first, so the id limit drops the oldest ids. Own messages raise the sequence but
        // add no id: with 5 from someone else and 6 my own, the report says 6 and lists only the
        // id of 5.
        for (const ChatMessage& message : std::views::reverse(stored->second)) {
            if (!counts_as_read(message)) {
                continue;
            }
            highest = std::max(highest, message.seq);
            if (message.sender != session.own_user_id && ids.size() < kReadReportMaxIds) {
                ids.push_back(message.id);
            }
        }
    }
    if (highest == 0) {
        read_receipts_pending = history_.conversation_has_unread(open);
        return;
    }
    services_.bookkeeping().mark_read(open, highest);
    const auto seq = static_cast<std::uint32_t>(highest);
    // One report per conversation waits at a time. A higher sequence replaces it; an equal or
    // lower one leaves the queued report as it is.
    if (const auto queued = read_reports.find(open); queued == read_reports.end()) {
        read_reports.emplace(open, ReadReport{std::move(ids), seq});
    } else if (queued->second.read_seq < seq) {
        queued->second = ReadReport{std::move(ids), seq};
    }
    flush_read_reports();
    // Read after the flush: a report still in the queue was refused, so the receipts stay pending
    // and a later return to the newest message tries again.
    read_receipts_pending = read_reports.contains(open);
}

}  // namespace mirvok::window
