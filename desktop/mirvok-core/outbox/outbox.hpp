// An account's outbox: messages from the moment the user sends them until the server has
// acknowledged them or the user gives them up.
//
// Every operation takes the calling thread's `LocalCache` and works on the store's outbox when
// the cache holds the store, on the cache's own `outbox_v1` otherwise. A store result of 6 (no
// entry in the required state) is no failure except for `fail_queued_channel` and
// `confirm_sent`; other codes fail with "SDK 待发操作失败 (<code>)", as a wrapped cache error
// where the operation returns the cache's error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::outbox {

inline constexpr std::size_t kMaxBodyBytes = 16384;
inline constexpr std::size_t kRecentEntries = 200;
inline constexpr std::string_view kInvalidBodyText = "消息包含无效字符或超出长度限制";

struct QueuedOutboxItem {
    std::uint32_t id = 0;
    ConversationKey conversation;
    std::string body;
    std::optional<std::string> wire;
    bool operator==(const QueuedOutboxItem&) const = default;
};

struct OutboxClaim {
    bool claimed = false;
    std::optional<std::string> client_msg_no;  // only from the store
    bool operator==(const OutboxClaim&) const = default;
};

// The copy shown while an entry waits; a wire that parses gives it attachment, type and detail.
ChatMessage unsent_copy(std::string account, std::uint32_t id, ConversationKey conversation,
                        std::string body, std::uint8_t state,
                        const std::optional<std::string>& wire);

// A body with a NUL or above 16384 bytes is refused; an empty one passes, a wire is unlimited.
// The copy returned carries the local time of the enqueue as its `sent_at`.
expected<ChatMessage, std::string> enqueue(LocalCache& local, ConversationKey conversation,
                                           std::string body, std::optional<std::string> wire);
// The first queued entry; a group entry only when `allowed_groups` is absent or holds it.
expected<std::optional<QueuedOutboxItem>, cache::Error> next_queued(
    LocalCache& local, const std::optional<std::vector<ConversationKey>>& allowed_groups);
expected<OutboxClaim, std::string> claim(LocalCache& local, std::uint32_t id);
expected<void, cache::Error> release(LocalCache& local, std::uint32_t id);
expected<void, cache::Error> mark_failed(LocalCache& local, std::uint32_t id);
expected<bool, cache::Error> retry(LocalCache& local, const ConversationKey& conversation,
                                   std::uint32_t id);
expected<bool, cache::Error> cancel(LocalCache& local, std::uint32_t id);
expected<void, cache::Error> fail_queued_channel(LocalCache& local,
                                                 const ConversationKey& conversation);
// Fails the conversation's queued entries and drops its cached avatar. The store's part is not
// undone when the cache's transaction rolls back.
expected<void, cache::Error> forget_channel(LocalCache& local, const ConversationKey& conversation);
expected<std::vector<std::string>, cache::Error> queued_group_channels(LocalCache& local);
// The ids of the entries in flight, lowest first.
expected<std::vector<std::uint32_t>, cache::Error> list_in_flight(LocalCache& local);
// The unsent copies of the newest 200 entries, oldest first.
expected<std::vector<ChatMessage>, cache::Error> list_recent(LocalCache& local);

// The stored (attachment, content type) of a message row that has an attachment and no detail.
expected<std::optional<std::pair<std::string, std::uint16_t>>, cache::Error>
attachment_awaiting_detail(cache::Connection& db, const std::string& server,
                           const std::string& account, const ConversationKey& conversation,
                           const std::string& message_id);

// The server acknowledged entry `id` as `confirmed`: the store confirms first (its failure
// touches nothing), then one cache transaction stores the message without replacing a row,
// moves the preview and fills a missing media detail, then the message goes into the store's
// history.
expected<void, cache::Error> confirm_sent(LocalCache& local, std::uint32_t id,
                                          ChatMessage confirmed);

}  // namespace mirvok::core::outbox
