/*
 * Picks the next media download by scanning candidates in a fixed order and returning the first
 * fetch found. The scan only reads the cache and the message list, so the same state gives the
 * same answer, and it moves on to another key once the cache stops reporting the earlier one as
 * needing a download. Timeline messages go through `message_media_fetch` in each pass, while
 * merged forward items have a rule of their own, as their attachment carries its kind and
 * thumbnail path itself.
 */
#include "mirvok-window/media/media_scan.hpp"

#include <algorithm>

#include "mirvok-window/media/card_sizing.hpp"

namespace mirvok::window {
namespace {

constexpr std::size_t kPanelItems = 24;
constexpr std::uint64_t kVisibleRows = 24;
constexpr std::uint64_t kNewestRows = 24;
constexpr std::size_t kNewestMediaBudget = 8;

bool is_fetched_type(std::uint16_t content_type) {
    return content_type == 2 || content_type == 3 || content_type == 5;
}

bool is_media_message(const ChatMessage& m) {
    return is_fetched_type(m.content_type) && m.attachment.has_value();
}

bool video_has_picture(const ChatMessage& m) {
    const std::optional<std::string> picture =
        m.detail ? detail_preview_reference(*m.detail) : std::nullopt;
    return picture && !picture->empty();
}

// Positions are unsigned, so a plain 1 - 2 would wrap to a huge number; here it gives 0, the start
// of the list.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

std::optional<MediaFetch> forward_item_fetch(const MediaCache& cache,
                                             const MessageAttachment& attachment) {
    if (!is_fetched_type(attachment.kind)) {
        return std::nullopt;
    }
    const std::string& key = attachment.path;
    // A full-size image already in the cache makes its thumbnail unnecessary, so neither is
    // requested.
    if (attachment.kind == 2 && cache.full_image(key)) {
        return std::nullopt;
    }
    const std::optional<std::string>& thumbnail = attachment.thumbnail_path;
    // An image with thumbnail "t" and path "p" gives {t, p}; once "t" is known unavailable, or if
    // there is none, it gives {p, p}, the whole file request. A video never gets a second key.
    const bool whole = !thumbnail || cache.is_unavailable(*thumbnail) ||
                       (attachment.kind == 5 && *thumbnail == key);
    MediaFetch fetch{whole ? key : *thumbnail, std::nullopt};
    if (attachment.kind != 5) {
        fetch.second = key;
    }
    if (!cache.needs_download(fetch.first)) {
        return std::nullopt;
    }
    return fetch;
}

}  // namespace

std::optional<MediaFetch> find_last_media_message(const session::MessageListView& messages,
                                                  std::uint64_t start, std::uint64_t end,
                                                  std::size_t budget, const MediaStep& step) {
    // Clamping keeps the walk inside the list when the caller's end lies beyond it; a start at or
    // past the end walks nothing.
    end = std::min(end, messages.len());
    for (std::uint64_t position = end; position > start && budget > 0; --position) {
        const ChatMessage& m = messages.index(position - 1);
        if (!is_media_message(m) || (m.content_type == 5 && !video_has_picture(m))) {
            continue;
        }
        // Spent before `step` runs, so a message that needs nothing still counts: with a budget of
        // 8 and the newest eight media messages cached, a ninth isn't looked at. Text messages and
        // videos without a picture cost nothing.
        --budget;
        if (auto fetch = step(m)) {
            return fetch;
        }
    }
    return std::nullopt;
}

std::optional<MediaFetch> message_media_fetch(const MediaCache& cache, const ChatMessage& message) {
    if (!is_media_message(message)) {
        return std::nullopt;
    }
    const std::string& key = *message.attachment;
    if (message.content_type == 2 && cache.full_image(key)) {
        return std::nullopt;
    }
    const std::optional<std::string> preview = message_preview_key(message);
    std::optional<std::string> second;
    if (message.content_type != 5) {
        second = key;
    }
    // The preview goes first, with the original as second key for images and animated images.
    if (preview && cache.needs_download(*preview)) {
        return MediaFetch{*preview, second};
    }
    // The original is a fallback for a missing or unavailable preview only. A preview that is
    // merely not needed now, because it is held or being fetched, must not start the larger
    // download. Image "a" without a preview gives {a, a}; video "a" gives {a, none}.
    if ((!preview || cache.is_unavailable(*preview)) && cache.needs_download(key)) {
        return MediaFetch{key, second};
    }
    return std::nullopt;
}

std::optional<MediaFetch> next_visible_media(const MediaCache& cache,
                                             std::span<const ForwardItem> merged_forward,
                                             const session::MessageListView* messages,
                                             VisibleItems visible) {
    const std::size_t panel = std::min(merged_forward.size(), kPanelItems);
    for (std::size_t i = 0; i < panel; ++i) {
        if (const auto& attachment = merged_forward[i].attachment) {
            if (auto fetch = forward_item_fetch(cache, *attachment)) {
                return fetch;
            }
        }
    }
    if (messages == nullptr) {
        return std::nullopt;
    }
    const std::uint64_t n = messages->len();
    const std::uint64_t end = std::min(n, visible.last);
    // Item k shows position k - 1, so `last` serves as the exclusive end. With 100 messages and
    // visible items 11 to 20, end is 20 and start is 10: positions 19 down to 10. With items 1 to
    // 60, the row limit raises start to 36. The outer min keeps start from passing end.
    const std::uint64_t start = std::min(
        end,
        std::max(std::min(n, saturating_sub(visible.first, 1)), saturating_sub(end, kVisibleRows)));
    const auto at = [&](std::uint64_t position) -> std::optional<MediaFetch> {
        return message_media_fetch(cache, messages->index(position));
    };
    for (std::uint64_t position = end; position > start; --position) {
        if (auto fetch = at(position - 1)) {
            return fetch;
        }
    }
    // Near the top both values can saturate to 0 and repeat a lookup, which costs little. The
    // bound check matters for an empty list, where position 0 doesn't exist.
    for (const std::uint64_t position : {saturating_sub(start, 1), saturating_sub(start, 2)}) {
        if (position < n) {
            if (auto fetch = at(position)) {
                return fetch;
            }
        }
    }
    for (std::uint64_t position = end; position < std::min(n, end + 3); ++position) {
        if (auto fetch = at(position)) {
            return fetch;
        }
    }
    const std::uint64_t newest_start = saturating_sub(n, kNewestRows);
    if (auto fetch = find_last_media_message(
            *messages, newest_start, n, kNewestMediaBudget,
            [&](const ChatMessage& m) { return message_media_fetch(cache, m); })) {
        return fetch;
    }
    // Picks up the videos the budgeted walk skipped. The newest of them decides: if it needs no
    // fetch, the scan ends without trying older ones.
    for (std::uint64_t position = n; position > newest_start; --position) {
        const ChatMessage& m = messages->index(position - 1);
        if (m.content_type == 5 && m.attachment && !video_has_picture(m)) {
            return message_media_fetch(cache, m);
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::window
