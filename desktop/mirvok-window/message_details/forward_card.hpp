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

#include "mirvok/message_detail.hpp"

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

}  // namespace mirvok::window
