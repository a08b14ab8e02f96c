// Older history of the open conversation, page by page as the user scrolls up: where the next
// older page starts, when the history is complete, and what the timeline's first item (the
// history header) shows. The session model keeps the bookkeeping (requests outstanding, the
// exhausted set, the two cursors, the clear cursors); the operations are `HistoryFeature` members
// (older_history.cpp). UI thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace mirvok::window {

// The sequence before which the next older page starts, when one is known, and the lowest
// non-zero sequence among the conversation's confirmed messages.
struct OldestKnownSeq {
    bool known = false;
    std::uint64_t sequence = 0;
    std::optional<std::uint64_t> loaded_oldest;
    bool operator==(const OldestKnownSeq&) const = default;
};

// What the history header shows; the earliest message reached wins over loading.
enum class HistoryHeader : std::uint8_t { Empty, Reached, Loading };

}  // namespace mirvok::window
