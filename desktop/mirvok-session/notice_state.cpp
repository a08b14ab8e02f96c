/*
 * Pairs bot button presses with their answers and turns the outcome into queued notices. An answer
 * either carries its text or names a key whose text arrives separately, before or after it, so
 * whichever half comes first is kept until the other one claims it.
 */
#include "mirvok-session/notice_state.hpp"

#include <algorithm>
#include <utility>

#include "mirvok/utf8.hpp"

namespace mirvok::session {

bool NoticeState::begin_bot_callback(std::string_view callback_id) {
    if (pending_bot_callbacks.size() >= kNoticeLimit) {
        return false;
    }
    if (!pending_bot_callbacks.emplace(callback_id).second) {
        return false;
    }
    // Without this, a late text for the earlier press would show up as the answer to the new one.
    std::erase_if(waiting_bot_answers,
                  [&](const WaitingBotAnswer& w) { return w.callback_id == callback_id; });
    return true;
}

bool NoticeState::is_bot_callback_pending(std::string_view callback_id) const {
    return pending_bot_callbacks.contains(std::string(callback_id));
}

std::optional<std::string> NoticeState::pop_notice() {
    if (notice_queue.empty()) {
        return std::nullopt;
    }
    std::string text = std::move(notice_queue.front());
    notice_queue.pop_front();
    return text;
}

void NoticeState::push_notice(std::string text) {
    if (notice_queue.size() >= kNoticeLimit) {
        notice_queue.pop_front();
    }
    if (utf8::is_blank(text)) {
        notice_queue.emplace_back(kBotAnsweredText);
    } else {
        notice_queue.push_back(std::move(text));
    }
}

void NoticeState::apply_bot_button_answer(std::string_view callback_id, std::uint8_t show_flag,
                                          std::string text) {
    // Erasing first makes a repeated answer to the same press do nothing.
    if (pending_bot_callbacks.erase(std::string(callback_id)) == 0) {
        return;
    }
    if (show_flag != 0) {
        // With the flag at 0, `text` is a key: if a text for "k1" came early, an answer naming
        // "k1" shows it at once; otherwise the key waits.
        push_notice(std::move(text));
    } else if (auto early = early_bot_answer_texts.find(text);
               early != early_bot_answer_texts.end()) {
        std::string found = std::move(early->second);
        early_bot_answer_texts.erase(early);
        push_notice(std::move(found));
    } else {
        if (waiting_bot_answers.size() >= kNoticeLimit) {
            waiting_bot_answers.pop_front();
        }
        waiting_bot_answers.push_back({std::move(text), std::string(callback_id)});
    }
    // Early texts can only be claimed through a pending press.
    if (pending_bot_callbacks.empty()) {
        early_bot_answer_texts.clear();
    }
}

void NoticeState::apply_bot_answer_text(std::string answer_key, std::string text) {
    // Only the first waiting entry with this key is used up by the text.
    const auto waiting =
        std::ranges::find(waiting_bot_answers, answer_key, &WaitingBotAnswer::answer_key);
    if (waiting != waiting_bot_answers.end()) {
        waiting_bot_answers.erase(waiting);
        push_notice(std::move(text));
        return;
    }
    if (pending_bot_callbacks.empty()) {
        return;
    }
    if (early_bot_answer_texts.size() < kNoticeLimit) {
        early_bot_answer_texts.insert_or_assign(std::move(answer_key), std::move(text));
    }
}

}  // namespace mirvok::session
