// Quitting, hiding to the tray, the close decision and bringing the window back.
#include <gtest/gtest.h>

#include <optional>

#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_lifecycle.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Checks how the window leaves the screen and comes back, with a fake worker behind it: quitting,
// hiding to the tray, closing and raising. Each Lifecycle test starts from one opened, shown
// window, and the quit action is replaced by a counter so that quitting doesn't end the test
// process. The order of members matters: chat refers to what f.open() returns, so f has to be
// declared, and therefore constructed, before it.
class Lifecycle : public ::testing::Test {
  protected:
    Lifecycle() : chat(f.open()) {
        chat.set_quit_action([this] { ++quits; });
        f.window->show();
    }
    // Signing in has to come first, because the counts are then written by index into rows 0 and
    // 1, which belong to the two keys passed here.
    void unread(std::uint64_t peer, std::uint64_t group) {
        f.sign_in({kPeer, kGroup});
        chat.session.conversation_rows[0].unread = peer;
        chat.session.conversation_rows[1].unread = group;
    }
    WindowFixture f;
    ChatWindow& chat;
    int quits = 0;
};

TEST_F(Lifecycle, QuitSavesTheDraftsFirst) {
    chat.features().composer.drafts[kPeer] = "half a sentence";
    f.worker().script.save_drafts_error = "disk full";
    // A failed save ends the quit before the worker is shut down, so the user can still read the
    // reason and try again.
    EXPECT_FALSE(chat.quit_app());
    EXPECT_EQ(chat.session.status_text, "未能保存草稿，应用仍在运行：disk full");
    EXPECT_EQ(f.worker().shutdowns, 0u);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(f.window->isVisible());

    f.worker().script.save_drafts_error.reset();
    EXPECT_TRUE(chat.quit_app());
    // The refused attempt was recorded too, so two saves are expected and the successful one is at
    // the back.
    ASSERT_EQ(f.worker().saved_drafts.size(), 2u);
    EXPECT_EQ(f.worker().saved_drafts.back().at(kPeer), "half a sentence");
    EXPECT_EQ(f.worker().shutdowns, 1u);
    EXPECT_EQ(quits, 1);
}

TEST_F(Lifecycle, HideToTrayHidesOnlyWhenTheHookAnswersTrue) {
    struct Row {
        const char* name;
        std::optional<bool> hook;  // none: no hook installed
        bool hidden;
    };
    for (const Row& row : {Row{"no hook", std::nullopt, false}, Row{"hook failed", false, false},
                           Row{"hook worked", true, true}}) {
        SCOPED_TRACE(row.name);
        f.window->showNormal();
        std::optional<std::uint64_t> told;
        chat.tray_hook = nullptr;
        if (row.hook) {
            chat.tray_hook = [&told, answer = *row.hook](std::uint64_t total) {
                told = total;
                return answer;
            };
        }
        unread(2, 3);
        chat.hide_to_tray();
        EXPECT_EQ(f.window->isVisible(), !row.hidden);
        EXPECT_EQ(f.window->isMinimized(), !row.hidden);
        // A hook that answers false was still told the total, 2 + 3 = 5; without a hook nobody is
        // told and the window is minimised just the same.
        EXPECT_EQ(told, row.hook ? std::optional<std::uint64_t>(5) : std::nullopt);
        EXPECT_EQ(f.worker().shutdowns, 0u);
    }
}

TEST_F(Lifecycle, CloseWhileSignedInHides) {
    std::uint64_t told = 0;
    chat.tray_hook = [&](std::uint64_t total) {
        told = total;
        return true;
    };
    unread(1, 0);
    EXPECT_FALSE(f.window->close());
    EXPECT_FALSE(f.window->isVisible());
    // close() returning false isn't enough on its own: the window must be hidden yet still open,
    // or it could not be brought back from the tray.
    EXPECT_FALSE(f.window->is_closed());
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(f.worker().shutdowns, 0u);
    EXPECT_EQ(quits, 0);
}

TEST_F(Lifecycle, CloseWhileSignedOutStopsTheWorkerAndQuits) {
    EXPECT_TRUE(f.window->close());
    EXPECT_TRUE(f.window->is_closed());
    EXPECT_EQ(f.worker().shutdowns, 1u);
    EXPECT_EQ(quits, 1);
}

TEST(BringToFront, RestoresMinimisedAndHiddenWindows) {
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    bring_window_to_front(window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    window.hide();
    bring_window_to_front(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

}  // namespace
}  // namespace mirvok::window::test
