// The service's message search, across every conversation or inside one, and the user's message
// reminders: reading the current set and marking reminders done.
//
// Arguments are checked before anything is sent; a failed sync or search returns nothing partial.
// Request and reply errors pass through unchanged; nothing is retried. Everything runs on the
// thread that owns the `ApiClient`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kInvalidKeywordText = "请输入 1 至 200 个字符的搜索词";
inline constexpr std::string_view kSearchFormatText = "消息搜索响应格式错误";
inline constexpr std::string_view kReminderFormatText = "消息提醒响应格式错误";
inline constexpr std::string_view kReminderVersionText = "消息提醒版本未递增";
inline constexpr std::string_view kReminderPagesText = "消息提醒分页超过限制";

inline constexpr std::size_t kKeywordMaxChars = 200;
inline constexpr std::uint32_t kSearchPageLimit = 20;
inline constexpr std::size_t kReminderPageLimit = 100;
inline constexpr std::size_t kReminderMaxPages = 100;
inline constexpr std::size_t kReminderDoneBatch = 100;

struct MessageSearchPage {
    std::vector<payload::MessageSearchHit> hits;  // in reply order
    bool has_more = false;
};

// `page` counts from 1; the keyword is trimmed and must hold 1 to 200 characters.
expected<MessageSearchPage, std::string> search_messages(
    ApiClient& client, const std::optional<ConversationKey>& conversation, std::string_view keyword,
    std::uint32_t page);

// The current reminders by id; group reminders only of `group_channel_ids`.
expected<std::vector<ServerReminder>, std::string> sync_reminders(
    ApiClient& client, const std::vector<std::string>& group_channel_ids);

// In batches of 100; the first failing batch ends the call, earlier ones stay done.
expected<void, std::string> complete_reminders(ApiClient& client,
                                               const std::vector<std::int64_t>& ids);

}  // namespace mirvok::core
