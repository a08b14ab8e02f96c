// The highlighted mentions of a group text: byte ranges from an "@" to the end of the name it
// names, in text order and not overlapping.
#pragma once

#include <array>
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

// The longest of `candidates` (missing and empty ones skipped) that `segment` starts with as a
// whole word; of equally long ones the later. None when none fits.
std::optional<std::string> pick_fitting_piece(
    const std::array<std::optional<std::string_view>, 3>& candidates, std::string_view segment);

// Of the member's alias, name and the uid itself, the one `pick_fitting_piece` takes; alias and
// name only when `uid` is a member.
std::optional<std::string> mention_highlight_span(std::string_view uid, std::string_view after_at,
                                                  const std::vector<DirectoryEntry>* members);

// Groups only, `Mentions` detail, not edited: the listed names leading the text, else a scan.
std::vector<MentionSpan> message_mention_spans(const ChatMessage& message,
                                               const std::vector<DirectoryEntry>* members);

}  // namespace mirvok::window
