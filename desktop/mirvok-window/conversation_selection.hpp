// What the window keeps of a conversation the user leaves, and what it reports as read.
//
// A `ComposerStash` entry holds the composer of a conversation that is not open: its text (during
// an edit the text from before the edit), reply quote, mentions and mention-everyone flag, and an
// unfinished edit with the text the composer showed for it. An entry is kept only when it holds
// something: non-blank text, a quote, mentions, the flag or an edit.
//
// A `ReadReport` is the one queued read report of a conversation (the 100 newest ids of others'
// messages and the highest sequence read); it leaves the queue only when the worker accepted it.
// The stash is the composer feature's (chat/composer_drafts.cpp); the read reports are the
// timeline feature's (chat_timeline/timeline_reading.cpp). UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::window {

inline constexpr std::size_t kReadReportMaxIds = 100;

struct ComposerEdit {
    ChatMessage target;
    std::string edited_text;
    std::optional<std::string> notice;
    bool operator==(const ComposerEdit&) const = default;
};

struct ComposerStash {
    std::string text;
    std::optional<ReplyQuote> reply_quote;
    std::vector<std::pair<std::string, std::string>> mentions;  // (user id, display name)
    bool mention_everyone = false;
    std::optional<ComposerEdit> edit;

    // Anything besides the text: a server draft must not replace such an entry.
    bool holds_more_than_draft() const {
        return edit || reply_quote || !mentions.empty() || mention_everyone;
    }
    bool operator==(const ComposerStash&) const = default;
};

struct ReadReport {
    std::vector<std::string> message_ids;
    std::uint32_t read_seq = 0;
    bool operator==(const ReadReport&) const = default;
};

}  // namespace mirvok::window
