// What one card of a merged forward's detail shows, from its `ForwardItem` and position n: the
// sender ("forward-sender-{n}"), the local "%Y-%m-%d %H:%M" time when the stored time is positive
// and a date, then either the contact-card button "forward-contact-card-{n}" ("查看 {name} 的名片",
// the uid when the trimmed name is empty; it opens the card under the name shown) or the text line
// (none for a voice clip), then the attachment card "forward-preview-{n}" with the caption after a
// 10-byte "视频 · " or "语音 · " prefix. A voice clip's card stands in its own row. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-window/media/file_preview.hpp"
#include "mirvok/message_detail.hpp"

class QWidget;

namespace mirvok::window {

struct ForwardCardFacts {
    std::string sender;
    std::optional<std::string> time;
    std::optional<std::string> contact_label;
    std::optional<FriendCandidate> contact;  // what the button opens
    std::optional<std::string> text_line;
    std::optional<std::string> caption;
    bool voice_row = false;
    bool operator==(const ForwardCardFacts&) const = default;
};

inline constexpr std::uint8_t kVoiceAttachment = 4;

// The local "%Y-%m-%d %H:%M" of a positive stored time; none otherwise.
std::optional<std::string> forward_item_time(std::int64_t seconds);

ForwardCardFacts forward_card_facts(const ForwardItem& item);

class DetailsFeature;
class TimelineFeature;

// The card widget of `item` at position `n`, in the details of `message`. Its attachment card
// reads the media cache on every `refresh_forward_card` and opens the preview on a click; the
// item must outlive the card.
QWidget* render_forward_card(const ForwardItem& item, std::size_t n,
                             const PreviewedMessage& message, DetailsFeature& details,
                             TimelineFeature& timeline, QWidget* parent);
// Draws the card's attachment again when what it shows changed (a picture arrived).
void refresh_forward_card(QWidget& card);

}  // namespace mirvok::window
