// Identifiers placed into a REST path, each encoded as exactly one segment: "", "." and ".."
// are refused before anything is sent, since URL resolution would turn them into a different
// path on the same server.
#pragma once

#include <string>
#include <string_view>

#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kChooseGroupText = "请选择群聊";

// The id as one encoded segment, or `refusal` for "", "." and "..".
expected<std::string, std::string> id_path_segment(std::string_view id, std::string_view refusal);

// A group conversation's id as one segment; "请选择群聊" for another kind or a refused id.
expected<std::string, std::string> group_path_segment(const ConversationKey& key);

}  // namespace mirvok::core
