/*
 * Follows bot button presses from start to answer and checks which notices come out. A press is
 * pending until its answer arrives; the answer either carries the text to show or names a key, and
 * a keyed answer and its text are paired whichever comes first. Finished texts wait in a queue
 * that pop_notice empties oldest first. The collections are capped at 64 entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "mirvok-session/notice_state.hpp"

namespace mirvok::session {
namespace {

// Leaves the queue empty, so later checks in the same test see just the notices added since.
std::vector<std::string> drain(NoticeState& state) {
    std::vector<std::string> out;
    while (auto notice = state.pop_notice()) {
        out.push_back(*notice);
    }
    return out;
}

TEST(NoticeState, PressesAreCappedAndNotRepeated) {
    NoticeState state;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(state.begin_bot_callback("m" + std::to_string(i)));
    }
    EXPECT_FALSE(state.begin_bot_callback("m64"));
    EXPECT_FALSE(state.is_bot_callback_pending("m64"));
    // Answering m3 brings the pending presses from 64 down to 63, which makes room for the m64
    // refused above.
    state.apply_bot_button_answer("m3", 1, "ok");
    EXPECT_FALSE(state.is_bot_callback_pending("m3"));
    EXPECT_TRUE(state.begin_bot_callback("m64"));
    EXPECT_FALSE(state.begin_bot_callback("m64"));
}

TEST(NoticeState, AnswerWithItsOwnTextQueuesItAndBlankBecomesTheFixedText) {
    NoticeState state;
    ASSERT_TRUE(state.begin_bot_callback("a"));
    ASSERT_TRUE(state.begin_bot_callback("b"));
    // With flag 1 the last argument is the text itself. Blankness is judged on the trimmed text,
    // but the text is queued as it came: " done " keeps its spaces.
    state.apply_bot_button_answer("a", 1, "   ");
    state.apply_bot_button_answer("b", 1, " done ");
    EXPECT_EQ(drain(state), (std::vector<std::string>{"Bot 已应答", " done "}));
    // Answered presses and presses never begun change nothing.
    state.apply_bot_button_answer("a", 1, "again");
    state.apply_bot_button_answer("never", 1, "x");
    EXPECT_FALSE(state.pop_notice());
}

TEST(NoticeState, KeyedAnswerPairsWithItsTextInEitherOrder) {
    NoticeState state;
    // Text first: kept while the press is pending, queued when the answer names its key.
    ASSERT_TRUE(state.begin_bot_callback("a"));
    ASSERT_TRUE(state.begin_bot_callback("b"));
    state.apply_bot_answer_text("key-a", "early");
    EXPECT_EQ(state.early_bot_answer_texts.size(), 1u);
    // With flag 0 the last argument is a key, which here matches the text already held.
    state.apply_bot_button_answer("a", 0, "key-a");
    EXPECT_EQ(drain(state), std::vector<std::string>{"early"});
    // Answer first: waits for its text.
    state.apply_bot_button_answer("b", 0, "key-b");
    ASSERT_EQ(state.waiting_bot_answers.size(), 1u);
    EXPECT_EQ(state.waiting_bot_answers.front(), (WaitingBotAnswer{"key-b", "b"}));
    // No press is pending any more, yet the text is accepted because an answer is waiting for its
    // key.
    state.apply_bot_answer_text("key-b", "late");
    EXPECT_EQ(drain(state), std::vector<std::string>{"late"});
    EXPECT_TRUE(state.waiting_bot_answers.empty());
}

TEST(NoticeState, EarlyTextsLiveOnlyWhileAPressIsPending) {
    NoticeState state;
    state.apply_bot_answer_text("k", "nobody waits");
    EXPECT_TRUE(state.early_bot_answer_texts.empty());

    ASSERT_TRUE(state.begin_bot_callback("a"));
    state.apply_bot_answer_text("k", "first");
    state.apply_bot_answer_text("k", "second");
    EXPECT_EQ(state.early_bot_answer_texts.at("k"), "second");
    // With "k" this makes 71 different keys. The check fixes how many are kept, not which ones.
    for (int i = 0; i < 70; ++i) {
        state.apply_bot_answer_text("k" + std::to_string(i), "t");
    }
    EXPECT_EQ(state.early_bot_answer_texts.size(), 64u);
    // The last pending press answered: the early texts go.
    state.apply_bot_button_answer("a", 1, "shown");
    EXPECT_TRUE(state.early_bot_answer_texts.empty());
}

TEST(NoticeState, QueuesDropTheirOldestWhenFull) {
    NoticeState state;
    for (int i = 0; i < 65; ++i) {
        state.push_notice("n" + std::to_string(i));
    }
    ASSERT_EQ(state.notice_queue.size(), 64u);
    EXPECT_EQ(state.pop_notice(), "n1");

    for (int i = 0; i < 65; ++i) {
        const std::string id = "c" + std::to_string(i);
        // Each press is answered at once, so at most one is pending and the cap on presses is
        // never met. The 65 keyed answers overflow the waiting list instead, and key0 goes.
        ASSERT_TRUE(state.begin_bot_callback(id));
        state.apply_bot_button_answer(id, 0, "key" + std::to_string(i));
    }
    ASSERT_EQ(state.waiting_bot_answers.size(), 64u);
    EXPECT_EQ(state.waiting_bot_answers.front().answer_key, "key1");
}

TEST(NoticeState, BeginningAPressAgainForgetsItsStaleWaitingAnswers) {
    NoticeState state;
    ASSERT_TRUE(state.begin_bot_callback("a"));
    state.apply_bot_button_answer("a", 0, "old-key");
    ASSERT_TRUE(state.begin_bot_callback("b"));
    state.apply_bot_button_answer("b", 0, "other-key");
    // Pressing a again removes the waiting entry old-key and keeps the one of b, so a late text
    // for the earlier press can no longer be shown as an answer.
    ASSERT_TRUE(state.begin_bot_callback("a"));
    ASSERT_EQ(state.waiting_bot_answers.size(), 1u);
    EXPECT_EQ(state.waiting_bot_answers.front().callback_id, "b");
    state.apply_bot_answer_text("old-key", "stale");
    EXPECT_FALSE(state.pop_notice());
}

}  // namespace
}  // namespace mirvok::session
