// The notification activation records: for each toast the program raised, its tag and the
// conversation it belongs to, so that a click (possibly after a restart) opens that conversation.
//
// They live in "desktop-notices.dpapi" beside the saved sign-in record, protected for the current
// user: compact JSON {"scope": [32 bytes], "notices": [{"tag","id","kind"}, ...]}, oldest first,
// at most 8. The scope is the SHA-256 of the signed-in session (server, uid, token), so a new
// sign-in hides every earlier record. The file is replaced whole; every failure is silent (an
// unreadable, oversized, foreign or damaged file reads as no records).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core {

namespace desktop_activation {

inline constexpr std::size_t kMaxNotices = 8;
inline constexpr std::size_t kMaxNoticesFileBytes = 32768;
inline constexpr std::size_t kMaxNoticeIdBytes = 256;

using NoticeScope = std::array<std::uint8_t, 32>;

// Remembers the toast `tag` for `conversation`, replacing an earlier record of the tag, when a
// saved sign-in exists and `uid` is its account.
void record_notice(std::string_view tag, std::string_view uid, const ConversationKey& conversation);

// The saved sign-in's uid and the conversation of the first record with `tag`.
std::optional<std::pair<std::string, ConversationKey>> find_notice(std::string_view tag);

// Deletes "desktop-notices.dpapi" beside the given "session.dpapi"; errors are ignored.
void remove_notices_file(const std::filesystem::path& session_file);

// The stored records as they are, or none.
std::vector<JsonValue> load_notices(const std::filesystem::path& path,
                                    const SavedCredentials& record);

// The notices path and the saved sign-in record, when one can be read.
std::optional<std::pair<std::filesystem::path, SavedCredentials>> locate_notice_store();

NoticeScope notice_scope(const SavedCredentials& record);

void remove_notices_with_tag(std::vector<JsonValue>& notices, std::string_view tag);

}  // namespace desktop_activation

// What the shell calls when it raises and when it activates a toast.
void record_toast_notice(std::string_view tag, std::string_view uid,
                         const ConversationKey& conversation);
std::optional<std::pair<std::string, ConversationKey>> find_toast_notice(std::string_view tag);

}  // namespace mirvok::core
