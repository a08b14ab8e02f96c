// The "群二维码" page offscreen on the fake worker: who may ask for a code, one request at a time,
// the picture (a PNG of at least 240 px, shown at 200) with its expiry as received (pictured under
// the build tree's artifacts), a code held for another group, the failures and the reset when
// another conversation opens.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>

#include <filesystem>
#include <set>
#include <string>

#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/groups/group_qr.hpp"
#include "testing/build_paths.hpp"
#include "testing/qr_reader.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;

// The tests decode the picture and compare it with this text, so it has to fit into a small code
// that is still readable at 200 pixels.
constexpr const char* kInviteUrl = "https://127.0.0.1:8443/join/group/group-chat";
const ConversationKey kOtherGroup{"other-group", kGroupConversation};

// The tests drive either the feature alone or the page as well. Only `open_page` creates a window,
// and the state in `qr()` can be checked without one.
struct QrFixture : ConversationFixture {
    // The pointer turns null when the window is destroyed, and `find` then returns null instead of
    // reaching into a deleted widget.
    QPointer<QWidget> window;

    explicit QrFixture(std::uint8_t role = core::kGroupRoleMember) {
        chat.session.open_conversation = kGroup;
        chat.session.group_states[kGroup].role = role;
    }
    GroupQrState& qr() { return chat.features().group_invites.qr; }
    void open_page() {
        UtilityWindowsFeature& utility = chat.features().utility_windows;
        const UtilityWindowKind kind = utility_kind(UtilityKind::GroupPage, kGroupQrPage, kGroup);
        utility.open_utility_window(kind);
        // A failed wait leaves only this method, and `window` stays null, so the calling test has
        // to check it.
        ASSERT_TRUE(run_until([&] { return utility.utility_window(kind) != nullptr; }));
        window = utility.utility_window(kind);
        sync();
    }
    void sync() {
        // The render is only requested here, and the short run of the event loop afterwards
        // carries it out. Checks on the page's widgets belong after this call.
        chat.request_render();
        run_briefly();
    }
    template <class W = QWidget>
    W* find(const char* id) const {
        return window ? window->findChild<W*>(QString::fromLatin1(id)) : nullptr;
    }
    std::size_t code_requests() {
        // Nothing in these tests clears the worker, so this is the total since the fixture was
        // made, including the page's own first request.
        return f.worker().requests<WorkerRequest::LoadGroupQrCode>().size();
    }
    void answer(std::string code, std::string expiry, const ConversationKey& group = kGroup) {
        f.apply(std::make_unique<WorkerEvent::GroupQrCodeLoaded>(group, std::move(code),
                                                                 std::move(expiry)));
        sync();
    }
};

// Whether the picture holds both dark and light pixels.
bool two_toned(const QImage& image) {
    // Every third pixel in both directions is reduced to 0 for dark or 1 for light. A blank
    // picture leaves one value in the set and an empty one none, so only a real mix gives the size
    // 2.
    std::set<int> greys;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            greys.insert(qGray(image.pixel(x, y)) < 128 ? 0 : 1);
        }
    }
    return greys.size() == 2;
}

TEST(GroupQr, AnyKnownRoleAsksOnceAtATimeAndNoRoleAsksNothing) {
    struct Case {
        std::uint8_t role;
        std::size_t requests;
    };
    for (const Case& c :
         {Case{core::kGroupRoleMember, 1}, Case{core::kGroupRoleOwner, 1},
          Case{core::kGroupRoleAdministrator, 1}, Case{core::kGroupRoleUnknown, 0}}) {
        QrFixture x(c.role);
        GroupInvitesFeature& invites = x.chat.features().group_invites;
        invites.request_group_invite_qr(kGroup);
        // The second call finds the first still loading and must not be sent. With the unknown
        // role neither call is, and the state does not turn to loading either.
        invites.request_group_invite_qr(kGroup);
        EXPECT_EQ(x.code_requests(), c.requests) << "role " << int(c.role);
        EXPECT_EQ(x.qr().loading, c.requests == 1) << "role " << int(c.role);
        if (c.requests == 1) {
            EXPECT_EQ(x.f.worker().requests<WorkerRequest::LoadGroupQrCode>()[0]->group, kGroup);
        }
    }
}

TEST(GroupQr, PageLoadsFirstThenShowsTheCodeWithItsExpiryAndRefreshes) {
    QrFixture x;
    x.open_page();
    ASSERT_TRUE(x.window);
    EXPECT_EQ(x.window->windowTitle(), "群二维码");
    EXPECT_EQ(x.code_requests(), 1u) << "the page's first load asks for a code";
    Button* button = x.find<Button>("group-qr");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), "正在加载…");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->loading());
    button->click();
    EXPECT_EQ(x.code_requests(), 1u) << "a click while loading asks nothing";

    // The expiry contains markup on purpose: if the label interpreted it as rich text, the tags
    // would vanish on screen.
    x.answer(kInviteUrl, "2026-12-27 <b>23:59</b>");
    ASSERT_TRUE(x.qr().code);
    const QImage decoded = QImage::fromData(x.qr().code->image->bytes(), "PNG");
    ASSERT_FALSE(decoded.isNull()) << "the code is kept as a PNG";
    EXPECT_GE(decoded.width(), 240);
    // Modules are drawn at a whole number of pixels, so the width overshoots 240 by less than one
    // pixel per module. With 33 modules a side, 7 pixels give 231, which is too small, and 8 give
    // 264, which is below the limit of 273.
    EXPECT_LT(decoded.width(), 240 + 33) << "the smallest whole-module size";
    EXPECT_TRUE(two_toned(decoded));
    EXPECT_EQ(mirvok::testing::read_qr_text(decoded), kInviteUrl) << "the code reads back";
    auto* image = x.find<QLabel>("group-qr-image");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isVisibleTo(x.window));
    EXPECT_EQ(image->size(), QSize(200, 200));
    // The kept picture is wider than the label, so it is decoded a second time as displayed, to
    // show that scaling down to 200 has not spoiled it.
    EXPECT_EQ(mirvok::testing::read_qr_text(image->pixmap().toImage()), kInviteUrl)
        << "as shown too";
    auto* expiry = x.find<components::TextBlock>("group-qr-expiry");
    ASSERT_NE(expiry, nullptr);
    EXPECT_TRUE(expiry->isVisibleTo(x.window));
    EXPECT_EQ(expiry->text(), "有效期至 2026-12-27 <b>23:59</b>") << "as received, plain";
    EXPECT_EQ(button->label(), "刷新");
    EXPECT_TRUE(button->isEnabled());
    const std::filesystem::path shots = mirvok::testing::artifacts_dir() / "group-qr";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(x.window->grab().save(QString::fromStdString((shots / "page.png").string())));

    // A refresh keeps the old code in sight while it loads.
    button->click();
    x.sync();
    EXPECT_EQ(x.code_requests(), 2u);
    EXPECT_EQ(button->label(), "正在加载…");
    EXPECT_TRUE(image->isVisibleTo(x.window));
}

TEST(GroupQr, ACodeOfOneGroupIsNotShownForAnotherAndAnEmptyExpiryShowsNoLine) {
    QrFixture x;
    x.chat.features().group_invites.request_group_invite_qr(kGroup);
    x.answer(kInviteUrl, "");
    // The look is computed from the state and a group key, so the rules can be checked here
    // without opening a window.
    const GroupQrPanelLook here = group_qr_panel_look(x.qr(), kGroup);
    EXPECT_TRUE(here.image);
    EXPECT_FALSE(here.expiry) << "no expiry line without an expiry";
    EXPECT_EQ(here.button_label, "刷新");

    const GroupQrPanelLook there = group_qr_panel_look(x.qr(), kOtherGroup);
    EXPECT_FALSE(there.image);
    EXPECT_EQ(there.button_label, "生成二维码");
    // The error is set by hand while a code for `kGroup` is held. For the other group, which has
    // no code, it turns the button into "重试"; for `kGroup` the picture must remain.
    x.qr().error = "群二维码加载失败";
    EXPECT_EQ(group_qr_panel_look(x.qr(), kOtherGroup).button_label, "重试");
    EXPECT_TRUE(group_qr_panel_look(x.qr(), kGroup).image) << "the code stays stored";
}

TEST(GroupQr, FailuresKeepTheCodeAndShowTheirTexts) {
    QrFixture x;
    GroupInvitesFeature& invites = x.chat.features().group_invites;
    invites.request_group_invite_qr(kGroup);
    x.answer(kInviteUrl, "7天内有效");
    // The reference is kept to show later that the very same picture is still held, not one drawn
    // anew from the same text.
    const EncodedImageRef first = x.qr().code->image;

    // An address too long for any version of the code.
    invites.request_group_invite_qr(kGroup);
    // The largest QR code holds 2953 bytes, so 3000 letters plus the prefix cannot be encoded. The
    // answer itself arrives normally, and the failure happens while drawing.
    x.answer("https://example.com/" + std::string(3000, 'a'), "later");
    EXPECT_FALSE(x.qr().loading);
    EXPECT_EQ(x.qr().error, "无法生成群二维码");
    ASSERT_TRUE(x.qr().code);
    EXPECT_EQ(x.qr().code->image, first) << "the previous code stays";
    EXPECT_EQ(x.qr().code->expiry, "7天内有效");

    // The worker's failure text, for the open group only.
    invites.request_group_invite_qr(kGroup);
    // The foreign failure must not end the loading state, because the request for the open group
    // is still unanswered.
    x.f.apply(std::make_unique<WorkerEvent::GroupQrCodeFailed>(kOtherGroup, "别的群"));
    EXPECT_TRUE(x.qr().loading) << "another group's answer is dropped";
    x.f.apply(std::make_unique<WorkerEvent::GroupQrCodeFailed>(kGroup, "群不存在"));
    EXPECT_FALSE(x.qr().loading);
    EXPECT_EQ(x.qr().error, "群不存在");

    // A full queue: the busy status and the panel's own text; not loading.
    x.refuse({K::LoadGroupQrCode});
    invites.request_group_invite_qr(kGroup);
    EXPECT_FALSE(x.qr().loading);
    EXPECT_EQ(x.qr().error, "请求队列繁忙，请重试");
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    // An empty set lifts the refusal. The next accepted request then clears both the panel's error
    // and the busy status.
    x.refuse({});
    invites.request_group_invite_qr(kGroup);
    EXPECT_TRUE(x.qr().loading);
    EXPECT_FALSE(x.qr().error);
    EXPECT_EQ(x.chat.session.status_text, "");
}

TEST(GroupQr, AnAnswerForAGroupNotOpenIsDroppedAndASwitchResetsTheState) {
    QrFixture x;
    GroupInvitesFeature& invites = x.chat.features().group_invites;
    invites.request_group_invite_qr(kGroup);
    // The answer names a group that is not open. It is ignored entirely, so the right answer that
    // follows still finds the request waiting.
    x.answer(kInviteUrl, "x", kOtherGroup);
    EXPECT_FALSE(x.qr().code);
    EXPECT_TRUE(x.qr().loading);
    x.answer(kInviteUrl, "x");
    ASSERT_TRUE(x.qr().code);

    // Opening another conversation clears the code, the loading flag and the error together, so
    // nothing of the old group can show up in the next one.
    x.chat.select_conversation(kPeer, false, true);
    EXPECT_FALSE(x.qr().code);
    EXPECT_FALSE(x.qr().loading);
    EXPECT_FALSE(x.qr().error);
    x.f.apply(std::make_unique<WorkerEvent::GroupQrCodeLoaded>(kGroup, kInviteUrl, "late"));
    EXPECT_FALSE(x.qr().code) << "a late answer for the group left behind is dropped";
}

}  // namespace
}  // namespace mirvok::window::test
