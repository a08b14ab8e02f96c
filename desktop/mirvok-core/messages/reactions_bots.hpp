// Requests around single messages: an emoji reaction, the reaction changes of a conversation
// since a cursor, one page of a paged bot table and the press of a bot button.
//
// Arguments are checked before anything is sent; every failure is one text for the user and
// leaves no partial result. Request and reply errors pass through unchanged; nothing is retried.
// Everything runs on the thread that owns the `ApiClient`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kReactionRefusedText = "此消息或表情无法回应";
inline constexpr std::string_view kReactionFormatText = "消息回应响应格式错误";
inline constexpr std::string_view kTablePageMismatchText = "表格页码不匹配";
inline constexpr std::string_view kTablePageInvalidText = "表格分页数据无效";
inline constexpr std::string_view kNoBotCallbackText = "未收到 Bot 点击确认";

inline constexpr std::uint32_t kReactionPageLimit = 100;
inline constexpr std::uint32_t kReactionPagesPerSync = 20;
inline constexpr std::size_t kBotTableMaxRows = 51;

expected<void, std::string> toggle_reaction(ApiClient& client, const ChatMessage& message,
                                            std::string_view emoji);

struct ReactionSync {
    std::uint64_t cursor = 0;
    std::vector<payload::MessageReaction> reactions;  // by seq, ties in reply order
};

// At most 20 pages of changes newer than `cursor`; a later call continues from the result.
expected<ReactionSync, std::string> sync_reactions(ApiClient& client, const ConversationKey& key,
                                                   std::uint64_t cursor);

expected<TableRows, std::string> fetch_bot_table_page(ApiClient& client, const ConversationKey& key,
                                                      std::string_view message_id,
                                                      std::uint64_t message_seq,
                                                      std::uint64_t page);

// The id the service gave the press; the bot answers later over the real-time link.
expected<std::string, std::string> press_bot_button(ApiClient& client, const ConversationKey& key,
                                                    std::string_view message_id,
                                                    std::uint64_t message_seq,
                                                    std::string_view button_id);

}  // namespace mirvok::core
