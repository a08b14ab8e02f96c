// The account pages offscreen on the fake worker: the nickname form holding the window's own
// input with the focus and giving it back, its save button while a name is saved; the QR page's
// code, hint, failure and retry; the devices page's texts and rows (an empty name, this device,
// the removal labels, disabled while busy) and a removal confirmed for a changed account, a
// vanished device and a full queue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "conversation_fixture.hpp"
#include "dialog_probe.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-window/settings/account_tools.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;

// Model and login time are the same for every device. The tests vary only what decides a row's
// name, its mark and its button.
core::LoginDevice device(std::string id, std::string name, bool current, bool revoke) {
    core::LoginDevice d;
    d.device_id = std::move(id);
    d.device_name = std::move(name);
    d.device_model = "Linux";
    d.last_login = "2026-12-19 08:00";
    d.is_current = current;
    d.can_revoke = revoke;
    return d;
}

// Leaves opening to the test, because each one needs a different page of the account window.
// Requests made while opening are not cleared here, so tests that count requests clear the worker
// themselves.
struct ToolsFixture : ConversationFixture {
    QPointer<QWidget> window;

    ToolsFixture() { chat.session.own_name = "老王"; }
    AccountPanes& panes() { return chat.features().account.panes; }
    void open(std::uint8_t page) {
        UtilityWindowsFeature& utility = chat.features().utility_windows;
        const UtilityWindowKind kind = utility_kind(UtilityKind::Account, page);
        utility.open_utility_window(kind);
        // The window may be created after the call returns, so it is awaited before the pointer is
        // taken. Tests assert that pointer before using it, as the wait can end without a window.
        run_until([&] { return utility.utility_window(kind) != nullptr; });
        window = utility.utility_window(kind);
        sync();
    }
    void sync() {
        chat.request_render();
        run_briefly();
    }
    template <class W = QWidget>
    W* find(const QString& id) const {
        return window ? window->findChild<W*>(id) : nullptr;
    }
    Button* button(const char* id) const { return find<Button>(QString::fromLatin1(id)); }
    // Collects the text blocks a user could see on the page, leaving out hidden ones. The window
    // must be open, since it is used here without a null check.
    std::vector<std::string> texts() const {
        std::vector<std::string> shown;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            auto* block = dynamic_cast<components::TextBlock*>(widget);
            if (block != nullptr && block->isVisibleTo(window)) {
                shown.push_back(block->text().toStdString());
            }
        }
        return shown;
    }
    // Matches a whole text block, not a part of one.
    bool shows(const std::string& text) const {
        const std::vector<std::string> all = texts();
        return std::ranges::find(all, text) != all.end();
    }
};

TEST(AccountTools, NicknameFormHoldsTheWindowsInputWithTheFocus) {
    ToolsFixture x;
    QLineEdit* input = x.chat.features().directory.nickname_input();
    // Remembered before the page opens, because the form takes the input over from this parent and
    // has to hand it back.
    QWidget* home = input->parentWidget();
    x.open(kNicknamePage);
    ASSERT_TRUE(x.window);
    // QWidget::window() gives the top-level ancestor, so this proves that the input itself was
    // moved into the page and not copied.
    EXPECT_EQ(input->window(), x.window.data());
    EXPECT_TRUE(input->isVisibleTo(x.window));
    EXPECT_EQ(input->text(), "老王");
    EXPECT_EQ(x.window->focusWidget(), input) << "the window's focus lands in the input";

    Button* save = x.button("save-profile-name");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->label(), "保存");
    EXPECT_EQ(save->look(), components::ButtonLook::Emphasised);
    input->setText("新名字");
    save->click();
    x.sync();
    // While a name is held here the save button is disabled and shows its loading state, which
    // prevents a second save.
    EXPECT_EQ(x.panes().name_being_saved, "新名字");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(save->loading());

    // A refusal of the service: the text shows and the form is usable again.
    x.panes().name_being_saved.reset();
    x.panes().name_save_error = "昵称不可用";
    x.sync();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(x.shows("昵称不可用"));

    x.window->close();
    ASSERT_TRUE(run_until([&] { return x.window.isNull(); }));
    // Qt deletes children along with their parent, so the input survives only if the form gives it
    // back before the page is destroyed.
    ASSERT_EQ(x.chat.features().directory.nickname_input(), input) << "the input outlives it";
    EXPECT_EQ(input->parentWidget(), home);
    EXPECT_FALSE(input->isVisibleTo(home));
}

TEST(AccountTools, QrCodeHintFailureAndRetry) {
    ToolsFixture x;
    x.open(kOwnQrPage);
    ASSERT_TRUE(x.window);
    // Opening the page starts the load by itself, without a click.
    EXPECT_TRUE(x.panes().own_qr_loading);
    EXPECT_TRUE(x.shows("正在加载二维码…"));

    x.f.apply(std::make_unique<WorkerEvent::OwnQrCodeLoaded>("mirvok://user/1001"));
    x.sync();
    auto* image = x.find<QLabel>(QStringLiteral("profile-qr-image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(224, 224));
    Button* refresh = x.button("refresh-profile-qr");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->label(), "刷新二维码");
    x.f.worker().clear();
    refresh->click();
    // The second click comes before any redraw, when the button may still look enabled. The one
    // accepted request shows that the load already under way blocks it.
    refresh->click();
    x.sync();
    EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::LoadOwnQrCode), 1);
    EXPECT_FALSE(x.button("refresh-profile-qr")->isEnabled());

    // A failure without a code: its text and "重试", which asks again.
    x.panes().own_qr_loading = false;
    x.panes().own_qr_image = QImage();
    x.panes().own_qr_error = "二维码加载失败";
    x.sync();
    EXPECT_TRUE(x.shows("二维码加载失败"));
    Button* retry = x.button("retry-profile-qr");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), "重试");
    x.f.worker().clear();
    retry->click();
    EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::LoadOwnQrCode), 1);
}

TEST(AccountTools, DevicesTextsAndRows) {
    ToolsFixture x;
    x.open(kLoginDevicesPage);
    ASSERT_TRUE(x.window);
    EXPECT_TRUE(x.shows("正在加载设备…"));
    // An empty list may only be reported once the service has answered, so that a list still
    // loading is not taken for one without devices.
    EXPECT_FALSE(x.shows("暂无登录设备")) << "nothing loaded yet";

    x.f.apply(std::make_unique<WorkerEvent::LoginDevicesLoaded>(std::vector<core::LoginDevice>{}));
    x.sync();
    EXPECT_TRUE(x.shows("暂无登录设备"));

    // One device for each kind of row. d1 is marked revocable but is the current device, so it
    // gets no button; d2 can be signed out; d3 cannot, so only its record can be deleted.
    x.f.apply(std::make_unique<WorkerEvent::LoginDevicesLoaded>(std::vector<core::LoginDevice>{
        device("d1", "这台电脑", true, true), device("d2", "", false, true),
        device("d3", "旧手机", false, false)}));
    x.sync();
    EXPECT_FALSE(x.shows("暂无登录设备"));
    // Returns a marker text when the row or its label is absent, so the comparison fails with a
    // readable message instead of following a null pointer.
    const auto name_of = [&](const char* row) {
        QWidget* r = x.find(QString::fromLatin1(row));
        auto* name = r ? dynamic_cast<components::ElidedLabel*>(
                             r->findChild<QWidget*>(QStringLiteral("device-name")))
                       : nullptr;
        return name ? name->text().toStdString() : std::string("<missing>");
    };
    EXPECT_EQ(name_of("login-device-d1"), "这台电脑");
    EXPECT_EQ(name_of("login-device-d2"), "d2") << "an empty name shows the id";
    EXPECT_NE(x.find(QStringLiteral("login-device-d1"))->findChild<QWidget*>("current-device"),
              nullptr);
    EXPECT_EQ(x.button("remove-device-d1"), nullptr) << "this device has no button";
    ASSERT_NE(x.button("remove-device-d2"), nullptr);
    EXPECT_EQ(x.button("remove-device-d2")->label(), "移除并下线");
    EXPECT_EQ(x.button("remove-device-d3")->label(), "删除记录");

    x.panes().device_list = DeviceListPhase::Revoking;
    x.sync();
    EXPECT_TRUE(x.shows("正在删除设备记录…"));
    EXPECT_FALSE(x.button("remove-device-d2")->isEnabled()) << "disabled while busy";
}

// Account and device are checked again when the dialog is confirmed, because both can change while
// it is open.
TEST(AccountTools, DeviceRemovalConfirmed) {
    struct Case {
        const char* name;
        // Runs between the dialog appearing and the click on its confirm button.
        std::function<void(ToolsFixture&)> meanwhile;
        bool refuse;
        bool posted;
        DeviceListPhase phase;
    };
    // d2, the device being removed, is last in the list, so pop_back() takes away exactly that
    // one. In the two cases where the removal no longer applies, nothing is posted and the phase
    // stays None; a refused request is shown as Failed instead.
    const Case cases[] = {
        {"confirmed", [](ToolsFixture&) {}, false, true, DeviceListPhase::Revoking},
        {"another account signed in meanwhile",
         [](ToolsFixture& x) { x.chat.session.own_user_id = "someone-else"; }, false, false,
         DeviceListPhase::None},
        {"the device gone from the list",
         [](ToolsFixture& x) { x.chat.session.login_devices->pop_back(); }, false, false,
         DeviceListPhase::None},
        {"queue full", [](ToolsFixture&) {}, true, false, DeviceListPhase::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolsFixture x;
        x.open(kLoginDevicesPage);
        ASSERT_TRUE(x.window);
        x.f.apply(std::make_unique<WorkerEvent::LoginDevicesLoaded>(std::vector<core::LoginDevice>{
            device("d1", "这台电脑", true, true), device("d2", "平板", false, true)}));
        x.sync();
        Button* remove = x.button("remove-device-d2");
        ASSERT_NE(remove, nullptr);
        remove->click();
        QDialog* dialog = nullptr;
        ASSERT_TRUE(run_until([&] {
            // The dialog is looked for under the main window, although the click came from the
            // account page.
            dialog = shown_dialog(*x.f.window, QStringLiteral("confirm-dialog"));
            return dialog != nullptr;
        }));
        EXPECT_EQ(dialog_part_text(dialog, "confirm-dialog-confirm"), "移除并下线");
        c.meanwhile(x);
        if (c.refuse) {
            x.refuse({K::RevokeLoginDevice});
        }
        // Emptied right before the confirmation, so the count below covers only what the
        // confirmation posts.
        x.f.worker().clear();
        dialog->findChild<QAbstractButton*>(QStringLiteral("confirm-dialog-confirm"))->click();
        x.sync();
        // A refused request is not counted as accepted, so the full queue gives 0 here although
        // the removal was attempted.
        EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::RevokeLoginDevice),
                  c.posted ? 1 : 0);
        EXPECT_EQ(x.panes().device_list, c.phase);
        if (c.refuse) {
            EXPECT_EQ(x.panes().device_list_error, "后台任务繁忙，请重试");
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test
