// The personal settings page offscreen on the fake worker: the 米沃号 row and its copy feedback,
// the gender choice posting only a change, sign-out saving the draft first, and the refusals.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>

#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/settings/account_page.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;

// Opens the personal settings page as a utility window and gives the tests one way to change the
// profile and redraw. The window is held by a QPointer, so it reads as null once the window is
// destroyed.
struct PageFixture : ConversationFixture {
    QPointer<QWidget> window;
    UtilityWindowsFeature& utility = chat.features().utility_windows;

    PageFixture() {
        chat.session.own_name = "老王";
        const UtilityWindowKind kind = utility_kind(UtilityKind::PersonalSettings);
        // The window need not exist when this call returns, hence the wait. The first sync comes
        // before the worker is cleared, so requests caused by opening the page are not counted in
        // a test.
        utility.open_utility_window(kind);
        run_until([&] { return utility.utility_window(kind) != nullptr; });
        window = utility.utility_window(kind);
        sync();
        f.worker().clear();
    }
    // Replaces the whole profile and redraws at once, so a button looked up afterwards reflects
    // the new values.
    void profile(std::string number, std::uint64_t sex) {
        chat.session.own_profile = session::OwnProfile{"老王", std::move(number), sex};
        sync();
    }
    void sync() {
        chat.request_render();
        run_briefly();
    }
    // Looks the button up by object name on each call. The tests ask again after a sync instead of
    // keeping a pointer, as a redraw may replace the button. Null means that the window is gone or
    // that the page has no such button.
    Button* button(const char* id) const {
        return window ? window->findChild<Button*>(QString::fromLatin1(id)) : nullptr;
    }
};

TEST(AccountPage, AccountNumberRowAndItsCopyFeedback) {
    PageFixture x;
    ASSERT_TRUE(x.window);
    EXPECT_EQ(x.button("copy-account-number"), nullptr) << "no profile yet";
    EXPECT_EQ(x.button("profile-sex-0"), nullptr);

    x.profile("   ", 0);
    EXPECT_EQ(x.button("copy-account-number"), nullptr) << "white space is no number";

    // The spaces around the number are trimmed for both the label and the clipboard, which each
    // hold m1001.
    x.profile("  m1001 ", 0);
    Button* copy = x.button("copy-account-number");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toolTip(), "复制米沃号");
    auto* number = x.window->findChild<QWidget*>(QStringLiteral("account-number"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(static_cast<components::TextBlock*>(number)->text(), "米沃号：m1001");

    // Shortens the time the copied text stays, so the wait at the end of the test is brief.
    x.utility.copy_feedback = std::chrono::milliseconds(300);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "m1001");
    // Kept for its address only. The next click may destroy this timer, so it is compared below
    // and never dereferenced.
    const QTimer* first = x.utility.account_number_copied.get();
    ASSERT_NE(first, nullptr);
    x.sync();
    EXPECT_EQ(x.button("copy-account-number")->toolTip(), "已复制米沃号");
    x.button("copy-account-number")->click();
    EXPECT_NE(x.utility.account_number_copied.get(), first) << "the second click's own task";
    x.sync();
    EXPECT_EQ(x.button("copy-account-number")->toolTip(), "已复制米沃号");
    EXPECT_TRUE(run_until([&] {
        Button* now = x.button("copy-account-number");
        return now != nullptr && now->toolTip() == QStringLiteral("复制米沃号");
    })) << "back without any user action";
    EXPECT_EQ(x.utility.account_number_copied, nullptr);
}

TEST(AccountPage, GenderPostsOnlyAChange) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        PageFixture x;
        x.profile("m1001", 1);
        EXPECT_EQ(x.button("profile-sex-1")->look(), components::ButtonLook::Emphasised);
        EXPECT_EQ(x.button("profile-sex-0")->look(), components::ButtonLook::Default);
        // Sex 1 is already the stored value, so this click must not post anything.
        x.button("profile-sex-1")->click();
        EXPECT_TRUE(x.f.worker().requests<WorkerRequest::SaveProfileName>().empty());
        if (refused) {
            x.refuse({K::SaveProfileName});
        }
        x.button("profile-sex-0")->click();
        EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::SaveProfileName),
                  refused ? 0 : 1);
        // This list also holds a refused request, so it has one entry in both runs, while the
        // accepted count above is 0 or 1.
        const auto saved = x.f.worker().requests<WorkerRequest::SaveProfileName>();
        ASSERT_EQ(saved.size(), 1U);
        EXPECT_EQ(std::get<core::ProfileSexChange>(saved[0]->change).sex, 0) << "the sex alone";
        EXPECT_EQ(x.chat.session.status_text, refused ? "后台任务繁忙，请稍后重试" : "");
    }
}

TEST(AccountPage, SignOutSavesTheDraftThenPosts) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        PageFixture x;
        x.type("还没发的话");
        if (refused) {
            x.refuse({K::Logout});
        }
        Button* logout = x.button("logout");
        ASSERT_NE(logout, nullptr);
        EXPECT_EQ(logout->label(), "退出登录");
        logout->click();
        // The draft is stored in both runs: a refused sign-out must not lose the text either.
        EXPECT_EQ(x.chat.features().composer.drafts.at(kPeer), "还没发的话");
        EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::Logout), refused ? 0 : 1);
        EXPECT_EQ(x.chat.session.status_text, refused ? "后台任务繁忙，请稍后重试" : "");
        if (refused) {
            x.sync();
            bool shown = false;
            for (QWidget* w : x.window->findChildren<QWidget*>()) {
                auto* text = dynamic_cast<components::TextBlock*>(w);
                // Visibility is asked relative to the page, so a text block that exists but is
                // hidden there does not count.
                shown = shown || (text != nullptr && text->isVisibleTo(x.window) &&
                                  text->text() == QStringLiteral("后台任务繁忙，请稍后重试"));
            }
            EXPECT_TRUE(shown) << "the status text shows on the page";
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test
