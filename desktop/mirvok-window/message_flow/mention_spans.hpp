// The highlighted mentions of a group text: byte ranges from an "@" to the end of the name it
// names, in text order and not overlapping.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/records/directory.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

using core::DirectoryEntry;

struct MentionSpan {
    std::size_t start = 0;  // the "@"
    std::size_t end = 0;    // just after the name
    FriendCandidate person;
    bool operator==(const MentionSpan&) const = default;
};

// White space and ",.!?;:()[]{}，。！？；：（）【】、".
bool is_word_boundary_char(char32_t c);

// The first of the member's alias, name and the uid itself that `after_at` starts with as a
// whole word; none when `uid` is no member (the uid alone may still match without a list).
std::optional<std::string> mention_highlight_span(std::string_view uid, std::string_view after_at,
                                                  const std::vector<DirectoryEntry>* members);

// Groups only, `Mentions` detail, not edited: the listed names leading the text, else a scan.
std::vector<MentionSpan> message_mention_spans(const ChatMessage& message,
                                               const std::vector<DirectoryEntry>* members);

}  // namespace mirvok::window
