/*
 * Finds which "@" names in a group message belong to its listed people and returns them as byte
 * ranges. `message_mention_spans` first tries `leading_pass`, which expects the listed names in
 * order at the start of the text; if one is out of place, it goes through the "@" signs one by one
 * instead. That scan asks `mention_highlight_span` for the longest fitting name of each listed uid
 * and keeps the uid with the longest match. Offsets count UTF-8 bytes, while the word boundary
 * tests work on decoded characters.
 */
#include "mirvok-window/message_flow/mention_spans.hpp"

#include <algorithm>
#include <variant>

#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

constexpr std::u32string_view kBoundaryPunctuation = U",.!?;:()[]{}，。！？；：（）【】、";

// `name` starts `text` and ends it or is followed by a word boundary.
bool leads_as_word(std::string_view text, std::string_view name) {
    // An empty name has to fail here, since every text starts with it. The name "Ann" fits "Ann,
    // hi" but not "Anna", because "a" is no boundary.
    if (name.empty() || !text.starts_with(name)) {
        return false;
    }
    std::size_t pos = name.size();
    if (pos == text.size()) {
        return true;
    }
    const std::optional<char32_t> next = utf8::decode(text, pos);
    return next && is_word_boundary_char(*next);
}

// A byte of the form 10xxxxxx continues a UTF-8 character, so a position on one lies inside a
// character. The end of the text counts as a boundary.
bool on_boundary(std::string_view text, std::size_t pos) {
    return pos <= text.size() &&
           (pos == text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80);
}

// The scalar value ending just before `pos`.
std::optional<char32_t> previous_char(std::string_view text, std::size_t pos) {
    std::size_t start = pos;
    // Steps back over continuation bytes to reach the byte that begins the character; when nothing
    // is left in front, there is no previous character.
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    if (start == 0) {
        return std::nullopt;
    }
    --start;
    return utf8::decode(text, start);
}

const DirectoryEntry* find_member(const std::vector<DirectoryEntry>* members,
                                  std::string_view uid) {
    if (!members) {
        return nullptr;
    }
    // The result points into `*members`, so it must not outlive that list or a change to it.
    const auto found = std::ranges::find(
        *members, uid, [](const DirectoryEntry& e) { return std::string_view(e.key.channel_id); });
    return found == members->end() ? nullptr : &*found;
}

// All or nothing: the first name that does not fit empties the result, which the caller notices by
// the count. It reads `uids[i]` for each name, so both lists must be equally long.
std::vector<MentionSpan> leading_pass(std::string_view text, const MessageDetail::Mentions& m) {
    std::vector<MentionSpan> spans;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < m.names.size(); ++i) {
        const std::string& name = m.names[i];
        if (pos >= text.size() || !on_boundary(text, pos) || text[pos] != '@' ||
            !leads_as_word(text.substr(pos + 1), name)) {
            return {};
        }
        const std::size_t end = pos + 1 + name.size();
        spans.push_back({pos, end, FriendCandidate{m.uids[i], name, {}}});
        // Steps over a one-byte separator. "@Ann @Bo" gives [0, 4) and [5, 8). After a wider
        // separator a following name fails the boundary test and the pass gives up.
        pos = end + 1;
    }
    return spans;
}

}  // namespace

bool is_word_boundary_char(char32_t c) {
    return utf8::is_white_space(c) || kBoundaryPunctuation.find(c) != std::u32string_view::npos;
}

std::optional<std::string> pick_fitting_piece(
    const std::array<std::optional<std::string_view>, 3>& candidates, std::string_view segment) {
    std::optional<std::string_view> best;
    for (const std::optional<std::string_view>& candidate : candidates) {
        // `>=` lets the later candidate win a tie, though equally long prefixes of one segment are
        // the same bytes anyway.
        if (candidate && leads_as_word(segment, *candidate) &&
            (!best || candidate->size() >= best->size())) {
            best = candidate;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return std::string(*best);
}

std::optional<std::string> mention_highlight_span(std::string_view uid, std::string_view after_at,
                                                  const std::vector<DirectoryEntry>* members) {
    std::array<std::optional<std::string_view>, 3> candidates{std::nullopt, std::nullopt, uid};
    if (const DirectoryEntry* member = find_member(members, uid)) {
        if (member->remark) {
            candidates[0] = *member->remark;
        }
        candidates[1] = member->name;
    }
    return pick_fitting_piece(candidates, after_at);
}

std::vector<MentionSpan> message_mention_spans(const ChatMessage& message,
                                               const std::vector<DirectoryEntry>* members) {
    const auto* mentions =
        message.detail ? std::get_if<MessageDetail::Mentions>(&message.detail->value) : nullptr;
    if (message.conversation.kind != kGroupConversation || !mentions || message.edited) {
        return {};
    }
    const std::string_view text = message.text;
    if (mentions->uids.size() == mentions->names.size()) {
        std::vector<MentionSpan> spans = leading_pass(text, *mentions);
        // With both lists empty the counts are 0 and 0, so the empty result is returned without a
        // scan.
        if (spans.size() == mentions->names.size()) {
            return spans;
        }
    }
    std::vector<MentionSpan> spans;
    for (std::size_t at = text.find('@'); at != std::string_view::npos;
         at = text.find('@', at + 1)) {
        // An "@" inside a word, as in "a@b", is no mention; one at the very start needs no
        // boundary before it.
        if (at != 0) {
            const std::optional<char32_t> before = previous_char(text, at);
            if (!before || !is_word_boundary_char(*before)) {
                continue;
            }
        }
        // The search resumes right after each "@", so a name that itself contains "@" would be met
        // again here.
        if (!spans.empty() && at < spans.back().end) {
            continue;
        }
        std::vector<std::pair<std::string, std::string>> candidates;  // (uid, matched)
        for (const std::string& uid : mentions->uids) {
            if (auto matched = mention_highlight_span(uid, text.substr(at + 1), members)) {
                candidates.emplace_back(uid, std::move(*matched));
            }
        }
        std::ranges::stable_sort(candidates, std::greater<>(),
                                 [](const auto& c) { return c.second.size(); });
        // Longest first: on "@Ann Lee", a member "Ann Lee" (7 bytes) beats a member "Ann" (3). If
        // the two longest are equal, the text cannot tell the people apart and nothing is
        // highlighted.
        if (candidates.empty() ||
            (candidates.size() > 1 && candidates[0].second.size() == candidates[1].second.size())) {
            continue;
        }
        auto& [uid, name] = candidates.front();
        // These words address the whole group, so the scan ties them to no single person.
        if (name == "All" || name == "所有人") {
            continue;
        }
        const std::size_t end = at + 1 + name.size();
        spans.push_back({at, end, FriendCandidate{uid, name, {}}});
    }
    return spans;
}

}  // namespace mirvok::window
