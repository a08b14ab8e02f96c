#include "mirvok-window/reminders/reminder_rows.hpp"

namespace mirvok::window {

std::vector<ReminderRow> reminder_rows(std::span<const core::ServerReminder> reminders,
                                       const ConversationKey& conversation,
                                       const std::unordered_set<std::uint64_t>& completing) {
    std::vector<ReminderRow> rows;
    for (const core::ServerReminder& r : reminders) {
        if (r.type_one || r.conversation != conversation) {
            continue;
        }
        rows.push_back({&r, r.text.empty() ? std::string("消息提醒") : r.text,
                        r.message_seq != 0 && r.is_locate,
                        completing.contains(static_cast<std::uint64_t>(r.id))});
    }
    return rows;
}

}  // namespace mirvok::window
