// The bot keyboard in the real timeline on the fake worker: the buttons' names and their equal
// share of a row; a callback press posted once while pending, its spinner and colours, and the
// bot's answer in the "Bot 回复" dialog; a refused press that leaves nothing pending; an
// open-user button asking for its user's card once, pending meanwhile.
#include <gtest/gtest.h>

#include "mirvok-window/message_flow/bot_keyboard.hpp"
#include "mirvok-window/message_flow/bot_keyboard_feature.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

constexpr const char* kKeyboardBot = "bot_0123456789abcdef0123";

struct KeyboardFixture : PaneFixture {
    KeyboardFixture() : PaneFixture(kGroup) {
        ChatMessage m = message(kGroup, kKeyboardBot, 9);
        m.detail = MessageDetail{MessageDetail::BotKeyboard{{
            {BotButton{"ok", "确定", {}}, BotButton{"long", std::string(60, 'x'), {}}},
            {BotButton{"who", "查看用户", std::string("u9")}},
        }}};
        chat().session.stored_messages[kGroup].push_back(m);
        ++chat().session.revision;
        chat().request_render();
        settle();
        worker().clear();
    }
    std::vector<core::WorkerRequest::PressBotButton*> presses() {
        std::vector<core::WorkerRequest::PressBotButton*> out;
        for (testing::SubmittedRequest& s : worker().submitted) {
            if (s.kind == core::WorkerRequestKind::PressBotButton && s.accepted) {
                out.push_back(static_cast<core::WorkerRequest::PressBotButton*>(s.request.get()));
            }
        }
        return out;
    }
    bool pending() { return chat().session.is_bot_callback_pending("m9"); }
};

TEST(BotKeyboard, ButtonsShareTheirRowAndAreNamedByMessageRowAndIndex) {
    KeyboardFixture f;
    const auto ok = f.view().element_rect(QStringLiteral("bot-button-m9-0-0"));
    const auto long_text = f.view().element_rect(QStringLiteral("bot-button-m9-0-1"));
    const auto who = f.view().element_rect(QStringLiteral("bot-button-m9-1-0"));
    ASSERT_TRUE(ok && long_text && who);
    EXPECT_EQ(ok->width(), long_text->width()) << "whatever their texts";
    EXPECT_EQ(ok->height(), 36);
    EXPECT_EQ(who->top(), ok->bottom() + 1 + 4);
    EXPECT_EQ(who->width(), ok->width() * 2 + 4) << "a row of one takes the whole width";
    EXPECT_FALSE(f.view().element_rect(QStringLiteral("bot-button-m9-0-2")));
    // The idle light colours.
    EXPECT_TRUE(
        f.painted_in(ok->adjusted(3, 3, -3, -3), bot_button_palette(false, false).background));
}

TEST(BotKeyboard, ACallbackPressIsPostedOnceAndItsAnswerShowsInTheBotReplyDialog) {
    KeyboardFixture f;
    f.chat().session.status_text = "旧的状态";
    f.click(QStringLiteral("bot-button-m9-0-0"));
    ASSERT_EQ(f.presses().size(), 1u);
    const auto* press = f.presses()[0];
    EXPECT_EQ(press->message_seq, 9u);
    EXPECT_EQ(press->conversation, kGroup);
    EXPECT_EQ(press->message_id, "m9");
    EXPECT_EQ(press->button_id, "ok");
    EXPECT_EQ(f.chat().session.status_text, "");
    EXPECT_TRUE(f.pending());
    f.settle();
    EXPECT_TRUE(f.view().spinner_running()) << "the pending buttons turn their spinners";
    const QRect ok = *f.view().element_rect(QStringLiteral("bot-button-m9-0-0"));
    EXPECT_TRUE(
        f.painted_in(ok.adjusted(3, 3, -3, -3), bot_button_palette(true, false).background));
    // The message's other callback button waits too; the open-user button is not pending.
    f.click(QStringLiteral("bot-button-m9-0-1"));
    EXPECT_EQ(f.presses().size(), 1u);

    f.apply(std::make_unique<core::WorkerEvent::BotButtonAnswered>(1, "已收到", "m9"));
    EXPECT_FALSE(f.pending());
    EXPECT_EQ(bot_reply_texts(*f.window), QStringList{"已收到"});
    f.settle();
    EXPECT_FALSE(f.view().spinner_running());
}

TEST(BotKeyboard, ARefusedPressLeavesNothingPendingAndShowsItsNotice) {
    KeyboardFixture f;
    f.worker().script.refuse_next = 1;
    f.click(QStringLiteral("bot-button-m9-0-0"));
    EXPECT_TRUE(f.presses().empty());
    EXPECT_FALSE(f.pending());
    EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_EQ(bot_reply_texts(*f.window), QStringList{"暂时无法提交 Bot 按钮，请重试"});
    f.click(QStringLiteral("bot-button-m9-0-0"));
    EXPECT_EQ(f.presses().size(), 1u) << "the next press goes through";
}

TEST(BotKeyboard, AnOpenUserButtonAsksForTheCardOnceAndIsPendingMeanwhile) {
    KeyboardFixture f;
    const auto card_asks = [&] {
        std::vector<std::string> users;
        for (testing::SubmittedRequest& s : f.worker().submitted) {
            if (s.kind == core::WorkerRequestKind::LoadContactCard && s.accepted) {
                users.push_back(
                    static_cast<core::WorkerRequest::LoadContactCard*>(s.request.get())->user_id);
            }
        }
        return users;
    };
    const auto who_pending = [&] {
        for (const MessageRow* row : f.view().painted_rows()) {
            if (const BotButton* who = row->bot_button(QStringLiteral("bot-button-m9-1-0"))) {
                return row->bot_keyboard()->pending(*who);
            }
        }
        return false;
    };
    f.worker().script.refuse_next = 1;
    f.click(QStringLiteral("bot-button-m9-1-0"));
    EXPECT_TRUE(card_asks().empty());
    EXPECT_EQ(f.chat().session.status_text, "暂时无法加载用户资料，请重试");
    f.settle();
    EXPECT_FALSE(who_pending());

    f.click(QStringLiteral("bot-button-m9-1-0"));
    EXPECT_EQ(card_asks(), std::vector<std::string>{"u9"});
    EXPECT_EQ(f.chat().session.status_text, "");
    f.settle();
    EXPECT_TRUE(who_pending());
    EXPECT_FALSE(f.pending()) << "the callback buttons are not pending";
    f.click(QStringLiteral("bot-button-m9-1-0"));
    EXPECT_EQ(card_asks().size(), 1u) << "asked once while it is being opened";
}

}  // namespace
}  // namespace mirvok::window::test
