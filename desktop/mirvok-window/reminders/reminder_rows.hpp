// The open conversation's reminder list: its plain reminders (mention reminders are the
// conversation's "@" badge instead), in list order. A row shows the text or "消息提醒", offers
// "查看" only for a reminder that points at a message it can locate, and holds "标为已处理"
// disabled while the reminder's completion is on its way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "mirvok-core/records/messages.hpp"

namespace mirvok::window {

struct ReminderRow {
    const core::ServerReminder* reminder = nullptr;
    std::string text;
    bool can_locate = false;
    bool completing = false;
};

std::vector<ReminderRow> reminder_rows(std::span<const core::ServerReminder> reminders,
                                       const ConversationKey& conversation,
                                       const std::unordered_set<std::uint64_t>& completing);

}  // namespace mirvok::window
