/*
 * Builds and maintains the list of messages shown around one target sequence. A page enters
 * through `apply_page`, which filters it, applies the recorded overrides and then looks for the
 * target; later clears, deletions and edits change the stored copies in place. When rows are
 * removed the target's index is computed again, and a page or deletion that leaves no target turns
 * the list into a failure text.
 */
#include "mirvok-window/located/located_context.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-window/window_lists.hpp"

namespace mirvok::window {

std::optional<ChatMessage> next_unflagged_message(std::span<const ChatMessage> page,
                                                  std::size_t& next,
                                                  const ConversationKey& conversation,
                                                  std::uint64_t cleared_seq,
                                                  const session::SessionModel& session) {
    // `next` advances before the test, so a rejected message is not looked at again. With a
    // cleared sequence of 40, 40 is dropped and 41 kept; a message with sequence 0 cannot be
    // placed against the bound and passes it.
    while (next < page.size()) {
        const ChatMessage& m = page[next++];
        if (m.conversation == conversation && (m.seq == 0 || m.seq > cleared_seq) &&
            !session.is_message_hidden(m.conversation, m.id)) {
            return m;
        }
    }
    return std::nullopt;
}

std::vector<ChatMessage> collect_unflagged_messages(std::span<const ChatMessage> page,
                                                    const ConversationKey& conversation,
                                                    std::uint64_t cleared_seq,
                                                    const session::SessionModel& session,
                                                    const LocatedOverrides& overrides) {
    std::vector<ChatMessage> kept;
    std::size_t next = 0;
    while (auto m = next_unflagged_message(page, next, conversation, cleared_seq, session)) {
        // The override changes the copy, so the caller's page stays as it was.
        if (const auto found = overrides.find(m->id); found != overrides.end()) {
            m->apply_edit_or_recall(found->second);
        }
        kept.push_back(std::move(*m));
    }
    return kept;
}

std::optional<std::vector<ChatMessage>> located_slice(std::span<const ChatMessage> confirmed,
                                                      std::uint64_t seq) {
    const auto found =
        std::ranges::find_if(confirmed, [&](const ChatMessage& m) { return m.seq == seq; });
    if (found == confirmed.end()) {
        return std::nullopt;
    }
    // The end is exclusive. A target at index 10 of 100 gives rows 5 to 34, with the target sixth;
    // at index 2 the start is held at 0 and rows 0 to 26 are taken. Testing `i < 5` first keeps
    // the unsigned subtraction from wrapping.
    const auto i = static_cast<std::size_t>(found - confirmed.begin());
    const std::size_t first = i < 5 ? 0 : i - 5;
    const std::size_t last = std::min(confirmed.size(), i + 25);
    return std::vector<ChatMessage>(confirmed.begin() + static_cast<std::ptrdiff_t>(first),
                                    confirmed.begin() + static_cast<std::ptrdiff_t>(last));
}

std::uint64_t cleared_through(const session::SessionModel& session,
                              const ConversationKey& conversation) {
    const auto found = session.clear_cursors.find(conversation);
    return found == session.clear_cursors.end() ? 0 : found->second;
}

const std::vector<ChatMessage>* LocatedContext::messages() const {
    return std::get_if<std::vector<ChatMessage>>(&state);
}

// Requires the list state, as `std::get` throws on the others. When the target is absent
// `reveal_index` equals the row count, so it may be used as an index only while `reveal` is true.
void LocatedContext::reveal_target() {
    const auto& rows = std::get<std::vector<ChatMessage>>(state);
    const auto found =
        std::ranges::find_if(rows, [&](const ChatMessage& m) { return m.seq == target; });
    reveal = found != rows.end();
    reveal_index = static_cast<std::size_t>(found - rows.begin());
}

bool LocatedContext::apply_page(std::span<const ChatMessage> page,
                                const session::SessionModel& session) {
    reveal = false;
    std::vector<ChatMessage> kept = collect_unflagged_messages(
        page, conversation, cleared_through(session, conversation), session, overrides);
    // The list is stored before the search because `reveal_target` reads it from `state`.
    state = std::move(kept);
    reveal_target();
    if (!reveal) {
        state = LocatedFailed{std::string(kLocatedGoneText)};
    }
    return reveal;
}

void LocatedContext::apply_failure(std::string text) {
    reveal = false;
    state = LocatedFailed{std::move(text)};
}

bool LocatedContext::apply_history_clear(std::uint64_t bound) {
    // With a target of 50, a bound of 50 returns false and leaves the state to the caller, which
    // closes the context. A bound of 40 removes only rows before the target, so it survives but
    // its index moves.
    if (bound >= target) {
        return false;
    }
    if (auto* rows = std::get_if<std::vector<ChatMessage>>(&state);
        rows && drop_messages_up_to_seq(*rows, bound)) {
        reveal_target();
    }
    return true;
}

void LocatedContext::apply_deleted(std::span<const std::string> ids) {
    auto* rows = std::get_if<std::vector<ChatMessage>>(&state);
    if (!rows || !drop_listed_messages(*rows, ids)) {
        return;
    }
    reveal_target();
    if (!reveal) {
        state = LocatedFailed{std::string(kLocatedGoneText)};
    }
}

// While loading, the change is only recorded, for `apply_page` to use. With a list it is applied
// to the row and recorded as well, so that a recall blocks later edits; an id not in the list is
// ignored. A failed context records nothing.
void LocatedContext::apply_edit(const std::string& id, const std::optional<std::string>& new_text) {
    if (const auto recorded = overrides.find(id);
        recorded != overrides.end() && !recorded->second) {
        return;
    }
    if (std::holds_alternative<LocatedFailed>(state)) {
        return;
    }
    if (auto* rows = std::get_if<std::vector<ChatMessage>>(&state)) {
        const auto found =
            std::ranges::find_if(*rows, [&](const ChatMessage& m) { return m.id == id; });
        if (found == rows->end()) {
            return;
        }
        found->apply_edit_or_recall(new_text);
    }
    overrides[id] = new_text;
}

}  // namespace mirvok::window
