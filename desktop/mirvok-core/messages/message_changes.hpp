// Requests that change messages which already reached the service: an edit of the text, a recall,
// the deletion of messages of one conversation and the clearing of a conversation's history, plus
// the lookup of the service's own copy of one message that recalls and forwards start from.
//
// Arguments are checked before anything is sent, and a refusal sends nothing. Every failure is
// one text for the user; request and reply errors pass through unchanged and nothing is retried.
// Everything runs on the thread that owns the `ApiClient`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kInvalidEditText = "请输入有效的消息正文";
inline constexpr std::string_view kNotDeliveredText = "消息尚未送达服务端";
inline constexpr std::string_view kOriginalGoneText = "原消息已删除或不可访问";
inline constexpr std::string_view kOriginalMissingText = "未找到原始消息";
inline constexpr std::string_view kNoClientMsgNoText = "未找到原始消息的客户端编号，无法撤回";
inline constexpr std::string_view kNothingToDeleteText = "请选择要删除的消息";
inline constexpr std::string_view kMixedDeleteText = "只能删除同一会话中已同步的消息";
inline constexpr std::string_view kInvalidConversationText = "会话无效";
inline constexpr std::string_view kNothingToClearText = "没有可确认清空的消息";

inline constexpr std::size_t kEditTextLimit = 16384;  // bytes of the untrimmed text
inline constexpr std::uint16_t kRecalledPayloadType = 1006;

// The message with the new (untrimmed) text and marked edited.
expected<ChatMessage, std::string> edit_message(ApiClient& client, const ChatMessage& message,
                                                std::string_view new_text);

// The service's own record of exactly this message (same id and seq).
expected<JsonValue, std::string> fetch_channel_messages(ApiClient& client,
                                                        const ChatMessage& message);

// The recalled copy of the message.
expected<ChatMessage, std::string> revoke_message(ApiClient& client, const ChatMessage& message);

// The first message's conversation and every id, in the given order.
expected<std::pair<ConversationKey, std::vector<std::string>>, std::string> delete_messages(
    ApiClient& client, const std::vector<ChatMessage>& messages);

// The seq through which the conversation's history is now cleared.
expected<std::uint64_t, std::string> clear_history_through(ApiClient& client,
                                                           const ConversationKey& key);

}  // namespace mirvok::core
