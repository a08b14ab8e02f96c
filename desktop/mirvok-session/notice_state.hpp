// `NoticeState`: bot button presses waiting for their answer, answer keys waiting for their text,
// texts that came before their answer, and the notices the window pops and shows.
//
// Each container holds at most 64 entries: a 65th press is refused, a full waiting queue or notice
// queue drops its oldest entry, and an early text is kept only while a press is pending and fewer
// than 64 are kept; the early texts go when no press is pending any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace mirvok::session {

inline constexpr std::size_t kNoticeLimit = 64;
inline constexpr std::string_view kBotAnsweredText = "Bot 已应答";

struct WaitingBotAnswer {
    std::string answer_key;
    std::string callback_id;
    bool operator==(const WaitingBotAnswer&) const = default;
};

struct NoticeState {
    std::unordered_set<std::string> pending_bot_callbacks;
    std::deque<WaitingBotAnswer> waiting_bot_answers;
    std::unordered_map<std::string, std::string> early_bot_answer_texts;
    std::deque<std::string> notice_queue;

    // Records a press; false when 64 are pending or this one already is. Answers of an earlier
    // press of the same id that still wait for their text are forgotten.
    bool begin_bot_callback(std::string_view callback_id);
    bool is_bot_callback_pending(std::string_view callback_id) const;
    std::optional<std::string> pop_notice();
    // A blank text is shown as "Bot 已应答".
    void push_notice(std::string text);
    // The answer to a press: its own text when `show_flag` is set, else an answer key.
    void apply_bot_button_answer(std::string_view callback_id, std::uint8_t show_flag,
                                 std::string text);
    void apply_bot_answer_text(std::string answer_key, std::string text);

    bool operator==(const NoticeState&) const = default;
};

}  // namespace mirvok::session
