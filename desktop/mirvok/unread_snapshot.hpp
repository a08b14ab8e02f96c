// `UnreadSnapshot`: the unread state of one conversation, as the service sends it and the store
// answers it.
#pragma once

#include <cstdint>

namespace mirvok {

struct UnreadSnapshot {
    std::uint64_t unread = 0;
    std::uint64_t last_seq = 0;  // sequence of the newest counted message
    std::uint64_t read_to = 0;   // sequence read up to
    bool operator==(const UnreadSnapshot&) const = default;
};

// The one comparison value of a snapshot: the larger of its two sequence numbers.
inline std::uint64_t max_of_seq_pair(const UnreadSnapshot& snapshot) {
    return snapshot.last_seq >= snapshot.read_to ? snapshot.last_seq : snapshot.read_to;
}

}  // namespace mirvok
