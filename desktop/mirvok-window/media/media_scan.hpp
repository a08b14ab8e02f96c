// Which one piece of media the window asks for next: the merged forward of the open detail panel
// first (its first 24 items), then the open conversation's timeline around what is visible — the
// visible rows bottom first (at most 24), two rows above, three below, up to 8 media messages of
// the newest 24 (a video only with a picture in its detail), and last the newest video of those
// 24 without one. Only images (2), animated images (3) and videos (5) with a key are fetched; a
// key the cache holds, fetches, or knows unavailable is not asked again. UI thread, no effects.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/media/media_cache.hpp"

namespace mirvok::window {

// The keys of one media request: no second key fetches the first (105), the same key the whole
// file (109), another key the preview first, the original from the image cache (108).
struct MediaFetch {
    std::string first;
    std::optional<std::string> second;
    bool operator==(const MediaFetch&) const = default;
};

using MediaStep = std::function<std::optional<MediaFetch>(const ChatMessage&)>;

// Walks positions [start, end) from the end; each image, animated image, or video with a picture
// in its detail that carries a key uses one of `budget` and is given to `step`; the first answer
// ends the walk, and so does the budget running out.
std::optional<MediaFetch> find_last_media_message(const session::MessageListView& messages,
                                                  std::uint64_t start, std::uint64_t end,
                                                  std::size_t budget, const MediaStep& step);

// The request one timeline message needs, when any.
std::optional<MediaFetch> message_media_fetch(const MediaCache& cache, const ChatMessage& message);

// The timeline's visible list items (0 is the history header, item k shows position k - 1).
struct VisibleItems {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

std::optional<MediaFetch> next_visible_media(const MediaCache& cache,
                                             std::span<const ForwardItem> merged_forward,
                                             const session::MessageListView* messages,
                                             VisibleItems visible);

}  // namespace mirvok::window
