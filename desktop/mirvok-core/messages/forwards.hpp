// Forwarding copies of existing messages into another conversation. The payload is always built
// from the service's own copy of each message, never from the local one: a single message, or a
// merged bundle of up to 20 messages of one conversation. Both give the payload's preview and its
// compact JSON text (at most 65,536 bytes), ready to be sent over the real-time link.
//
// The choice is checked before any request; the first message that fails ends the operation.
// Everything runs on the thread that owns the `ApiClient`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kNothingToMergeText = "请选择要合并转发的消息";
inline constexpr std::string_view kMergeChoiceText = "请选择同一会话中最多 20 条消息";

inline constexpr std::size_t kMergedForwardMax = 20;
inline constexpr std::size_t kForwardSenderNameChars = 120;
inline constexpr std::uint16_t kMergedForwardType = 11;

// A message chosen for a merged forward with its sender's display name.
using ForwardPick = std::pair<ChatMessage, std::string>;

// The preview text and the payload JSON text.
using ForwardPayload = std::pair<std::string, std::string>;

expected<ForwardPayload, std::string> prepare_forward(ApiClient& client,
                                                      const ChatMessage& message);

expected<ForwardPayload, std::string> build_merged_forward(ApiClient& client,
                                                           std::vector<ForwardPick> picks);

// Drops every pick whose message has the seq of the pick right before it.
void dedup_messages_by_seq(std::vector<ForwardPick>& picks);

}  // namespace mirvok::core
