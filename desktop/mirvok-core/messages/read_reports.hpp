// Read marks of the user, reported to the service in batches. The marks wait in a queue per
// conversation: in the account store once one is attached to the client, else in the client's
// own `pending_read_reports` (first in, first out, one entry per conversation). A flush sends one
// batch; a failed flush keeps every unsent mark queued, and `retryable` tells the caller whether
// trying later may help. Everything runs on the thread that owns the `ApiClient`; nothing is
// retried here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/read_report_queue.hpp"
#include "mirvok-core/http/retryable_error.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kReadReportHttpText = "已读上报失败：HTTP {}";
inline constexpr std::string_view kInvalidConversationKeyText = "无效的会话标识";
inline constexpr std::size_t kReadReportBatchLimit = 100;  // ids per request from memory

// POST message/readed with the ids as JSON strings in the given order. Any 2xx succeeds without
// reading the body; another status is retryable for 408, 429 and 500 to 599.
expected<void, RetryableError> report_read(ApiClient& client, const ConversationKey& key,
                                           std::span<const std::int64_t> ids);

// Whether the queue changed. Every text must be a positive decimal id ("消息 ID 无效" refuses
// the whole list). `fallback_seq` is the seq the store records for an id whose message it
// does not hold; the in-memory queue has no use for it.
expected<bool, std::string> queue_read_reports(ApiClient& client, const ConversationKey& key,
                                               const std::vector<std::string>& ids,
                                               std::uint32_t fallback_seq);

// One batch: from the store its next batch, from memory at most the 100 smallest ids of the
// front entry, which then moves to the back (on failure unchanged), so the next call serves the
// next conversation.
expected<void, RetryableError> flush_read_reports(ApiClient& client);

// Forgets queued marks: the given ids (texts that are no ids are skipped, and when none remains
// nothing happens), or without ids the conversation's whole queue.
expected<void, std::string> drop_read_reports(ApiClient& client, const ConversationKey& key,
                                              const std::optional<std::vector<std::string>>& ids);

// Whether the user sends read receipts: the "receipt" of GET users/{uid} is the integer 1.
expected<bool, std::string> fetch_read_receipt_setting(ApiClient& client, std::string_view uid);

}  // namespace mirvok::core
