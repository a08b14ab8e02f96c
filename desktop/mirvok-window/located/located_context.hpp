// The located-message context: a message of the open conversation shown with its neighbours
// while the timeline does not hold it. Its state is loading, failed with a text, or a list of
// copies; edits and recalls that arrive meanwhile are kept as overrides for a list still to
// come, and a recall once recorded is final. Every list it takes passes the same filter: the
// context's conversation, a sequence of 0 or above the conversation's cleared sequence, not
// hidden. The changes below keep the target's row in step (`reveal`, `reveal_index`).
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "mirvok-session/session_model.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

inline constexpr std::string_view kLocatedGoneText = "原消息已删除或不可访问";
inline constexpr std::string_view kLocatedClearedText = "原消息已清空";
inline constexpr std::string_view kLocatedBusyText = "暂时无法读取原消息，请重试";

struct LocatedLoading {
    bool operator==(const LocatedLoading&) const = default;
};
struct LocatedFailed {
    std::string text;
    bool operator==(const LocatedFailed&) const = default;
};
using LocatedState = std::variant<LocatedLoading, LocatedFailed, std::vector<ChatMessage>>;
// By message id: an edit's new text, or none for a recall.
using LocatedOverrides = std::unordered_map<std::string, std::optional<std::string>>;

// The next message from `next` on that passes the context's filter, copied; `next` moves past
// it. None at the end of the page.
std::optional<ChatMessage> next_unflagged_message(std::span<const ChatMessage> page,
                                                  std::size_t& next,
                                                  const ConversationKey& conversation,
                                                  std::uint64_t cleared_seq,
                                                  const session::SessionModel& session);
// Every message that passes, with its override applied.
std::vector<ChatMessage> collect_unflagged_messages(std::span<const ChatMessage> page,
                                                    const ConversationKey& conversation,
                                                    std::uint64_t cleared_seq,
                                                    const session::SessionModel& session,
                                                    const LocatedOverrides& overrides);

// The slice of a conversation's confirmed messages shown around the one with `seq`: up to 5
// before it and 24 after it. None when no message has that sequence.
std::optional<std::vector<ChatMessage>> located_slice(std::span<const ChatMessage> confirmed,
                                                      std::uint64_t seq);

// The sequence through which the conversation's history was cleared (0 when never).
std::uint64_t cleared_through(const session::SessionModel& session,
                              const ConversationKey& conversation);

struct LocatedContext {
    LocatedState state = LocatedLoading{};
    ConversationKey conversation;
    LocatedOverrides overrides;
    std::uint64_t target = 0;
    bool reveal = false;
    std::size_t reveal_index = 0;
    bool shown_inline = false;
    bool local = false;

    // The list, when the state is one.
    const std::vector<ChatMessage>* messages() const;

    // A page of the worker (or of the session) for this context: kept through the filter with
    // the overrides applied; without the target the context fails. True when the target is
    // there.
    bool apply_page(std::span<const ChatMessage> page, const session::SessionModel& session);
    void apply_failure(std::string text);

    // A clear through `bound`: false when it reaches the target and the context must close;
    // otherwise a list drops its rows from 1 to the bound and finds its target again.
    [[nodiscard]] bool apply_history_clear(std::uint64_t bound);
    // Deleted ids: a list drops them; losing the target fails the context.
    void apply_deleted(std::span<const std::string> ids);
    // An edit (a new text) or a recall (none) of one message.
    void apply_edit(const std::string& id, const std::optional<std::string>& new_text);

  private:
    void reveal_target();
};

}  // namespace mirvok::window
