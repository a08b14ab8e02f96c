// The changes that reach messages after delivery: how many have read them, recalls and edits.
// The service numbers them per conversation with a version; `sync_message_extras` pulls one page
// of the extras newer than the version the caller holds and reads them leniently (an entry without
// an id is skipped, a member of the wrong type reads as 0 or absent). Both lists keep the reply's
// order. Runs on the thread that owns the `ApiClient`; nothing is retried.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kExtraVersionInvalidText = "消息扩展版本无效";
inline constexpr std::string_view kExtrasFormatText = "消息扩展响应格式错误";
// The service tells this installation's pulls apart by it; the Windows name is what it knows.
inline constexpr std::string_view kExtrasSourcePrefix = "qv-desktop-win:";
inline constexpr std::uint32_t kExtrasPageLimit = 200;

struct MessageExtrasPage {
    std::vector<ReadCount> read_counts;       // every entry with an id, also with 0
    std::vector<MessageExtraChange> changes;  // a recall has no text and wins over an edit
    std::int64_t version = 0;                 // never below the requested one
    bool has_more = false;                    // a full page whose version advanced
    bool operator==(const MessageExtrasPage&) const = default;
};

// The device id is read first (its failure wins), then a negative version is refused; a refusal
// sends nothing.
expected<MessageExtrasPage, std::string> sync_message_extras(ApiClient& client,
                                                             const ConversationKey& key,
                                                             std::int64_t extra_version);

}  // namespace mirvok::core
