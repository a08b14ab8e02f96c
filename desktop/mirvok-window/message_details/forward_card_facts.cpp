/*
 * Derives the plain values of a forwarded card from its item, without touching any widget, so that
 * the rendering code only has to test which of them are present.
 */
#include "mirvok-window/message_details/forward_card.hpp"

#include <array>
#include <ctime>
#include <string_view>

#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

constexpr std::array<std::string_view, 2> kCaptionPrefixes{"视频 · ", "语音 · "};

// The cut counts bytes, and a matched prefix ends on a character boundary: "视频 · 0:12" loses 10
// bytes and leaves "0:12". Text that is just the prefix gives an empty caption, not an absent one.
std::optional<std::string> caption_of(const std::string& text) {
    for (std::string_view prefix : kCaptionPrefixes) {
        if (text.size() >= prefix.size() && std::string_view(text).starts_with(prefix)) {
            return text.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> forward_item_time(std::int64_t seconds) {
    if (seconds <= 0) {
        return std::nullopt;
    }
    const std::optional<std::tm> local = local_time(seconds);
    if (!local) {
        return std::nullopt;
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &*local);
    return std::string(text);
}

ForwardCardFacts forward_card_facts(const ForwardItem& item) {
    ForwardCardFacts facts;
    facts.sender = item.sender;
    facts.time = forward_item_time(item.timestamp);
    // A contact takes precedence over the text line. A voice clip without a contact gets no text
    // line, since its text is shown as the caption; one with a contact gets both the button and
    // the voice row.
    const bool voice = item.attachment && item.attachment->kind == kVoiceAttachment;
    if (item.contact) {
        const std::string& shown =
            utf8::is_blank(item.contact->name) ? item.contact->uid : item.contact->name;
        facts.contact_label = "查看 " + shown + " 的名片";
        facts.contact = FriendCandidate{item.contact->uid, shown, item.contact->verification};
    } else if (!voice) {
        facts.text_line = item.text;
    }
    if (item.attachment) {
        facts.caption = caption_of(item.text);
        facts.voice_row = voice;
    }
    return facts;
}

}  // namespace mirvok::window
