// The composer's screenshot through a capture the test drives: the entry's enabling, the result
// staged, shown or ignored, and a capture the window let go of delivering nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "intake_fixture.hpp"
#include "mirvok-core/channel.hpp"

namespace mirvok::window::test {
namespace {

namespace results = screenshot_results;

// A capture monitor whose selection window is a plain widget and whose result the test sends.
struct FakeCapture {
    // Counts calls to the monitor, so a test can prove that a refused start never reached it: the
    // number stays where it was.
    int started = 0;
    // Whether the attachment menu was still on the window when the screen was read.
    std::optional<bool> menu_on_screen;
    // The sending half of the latest capture's channel. It is empty until a capture starts and
    // again after `deliver`, which is how `deliver` notices that there is nothing to answer.
    std::optional<core::Sender<ScreenshotResult>> sender;
    // The fake owns the widget and gives the capture only its pointer, so a test can still ask
    // whether the window is visible after the capture itself is gone.
    std::unique_ptr<QWidget> selection;

    // The returned function keeps `this`, so the fake must stay at its address while the monitor
    // is in use. Each call replaces `sender` and `selection`; a test that needs the earlier pair
    // has to move them out before starting again.
    CaptureMonitor monitor() {
        return [this](QWidget& window) {
            ++started;
            const auto* menu = window.findChild<QWidget*>("attachment-options");
            // A menu that is missing and one that is merely hidden both count as false; the
            // optional is empty only while no capture has started.
            menu_on_screen = menu != nullptr && menu->isVisible();
            auto [tx, rx] = core::make_channel<ScreenshotResult>(1);
            sender = std::move(tx);
            selection = std::make_unique<QWidget>();
            selection->show();
            auto capture = std::make_shared<ScreenshotCapture>();
            capture->selection_window = selection.get();
            // Moving `capture` out leaves the fake without a strong reference, which the
            // `expired()` checks below depend on.
            return StartedScreenshot{std::move(capture), std::move(rx)};
        };
    }
    void deliver(ScreenshotResult result) {
        // A failed assertion here returns from this helper only, and the calling test goes on with
        // the failure recorded.
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->send(std::move(result)));
        sender.reset();
    }
};

// Installs the fake's monitor once the base and `fake` are both built, so a test can start a
// capture at once.
struct ScreenshotFixture : IntakeFixture {
    FakeCapture fake;
    ScreenshotFixture() { attachments.capture_monitor = fake.monitor(); }
    // Reads the entry as a user would meet it: hover, render, then look it up. The menu stays open
    // afterwards, so a caller can click the entry straight away. A missing entry reads as
    // disabled.
    bool capture_enabled() {
        attachments.hover_attachment_menu(true);
        render();
        auto* entry = find<QWidget>("capture-screenshot");
        return entry != nullptr && entry->isEnabled();
    }
};

// The same colour and size are encoded again in the staging check, which compares the preview byte
// for byte.
EncodedImageRef screenshot_png() {
    return std::make_shared<const EncodedImage>(ImageFormat::Png, png_bytes(Qt::darkCyan, 30, 20));
}

TEST(ScreenshotIntake, TheEntryNeedsAMonitorAndNoCaptureHeld) {
    IntakeFixture plain;
    plain.attachments.capture_monitor = nullptr;
    plain.attachments.hover_attachment_menu(true);
    plain.render();
    ASSERT_TRUE(plain.find("capture-screenshot"));
    EXPECT_FALSE(plain.find("capture-screenshot")->isEnabled()) << "no monitor installed";
    // Calling the method directly goes round the disabled entry, so the refusal has to come from
    // the method too.
    plain.attachments.start_screenshot_capture();
    EXPECT_FALSE(plain.attachments.active_screenshot);

    ScreenshotFixture t;
    EXPECT_TRUE(t.capture_enabled());
    t.find<components::Button>("capture-screenshot")->click();
    EXPECT_EQ(t.fake.started, 1);
    EXPECT_TRUE(t.attachments.active_screenshot);
    EXPECT_FALSE(t.attachments.attachment_menu.conversation) << "the entry closes the menu";
    EXPECT_EQ(t.fake.menu_on_screen, false) << "the screen is read with the menu gone";
    EXPECT_FALSE(t.capture_enabled()) << "one capture at a time";
    // The second direct start must leave the count at 1 while the first capture is still held.
    t.attachments.start_screenshot_capture();
    EXPECT_EQ(t.fake.started, 1);
    t.fake.deliver(results::Cancelled{});
    // The result is picked up by a task, so the loop has to turn before the capture is released.
    ASSERT_TRUE(run_until([&] { return !t.attachments.active_screenshot; }));
}

// One row of the table. `result` is a function, so each run builds its own value; `meanwhile` runs
// between the start and the delivery and may be empty; `status` is the exact text expected, empty
// when nothing may be shown.
struct ResultCase {
    const char* name;
    std::function<ScreenshotResult()> result;
    std::function<void(ScreenshotFixture&)> meanwhile;
    bool staged;
    std::string status;
};

TEST(ScreenshotIntake, ResultsByKindAndByWhatChangedMeanwhile) {
    const std::vector<ResultCase> cases = {
        {"captured: a Ready screenshot",
         [] { return ScreenshotResult(results::Captured{screenshot_png()}); },
         {},
         true,
         ""},
        {"failed: its text",
         [] { return ScreenshotResult(results::Failed{"截图失败了"}); },
         {},
         false,
         "截图失败了"},
        {"cancelled: nothing",
         [] { return ScreenshotResult(results::Cancelled{}); },
         {},
         false,
         ""},
        {"a result after a switch is dropped",
         [] { return ScreenshotResult(results::Captured{screenshot_png()}); },
         [](ScreenshotFixture& t) { t.chat.select_conversation(kGroup, false, true); }, false, ""},
        {"a result after the window hid to the tray is dropped",
         [] { return ScreenshotResult(results::Captured{screenshot_png()}); },
         [](ScreenshotFixture& t) { t.chat.hide_to_tray(); }, false, ""},
        {"a result after the account changed is dropped",
         [] { return ScreenshotResult(results::Failed{"截图失败了"}); },
         [](ScreenshotFixture& t) { t.chat.session.own_user_id = "someone-else"; }, false, ""},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotFixture t;
        t.attachments.start_screenshot_capture();
        ASSERT_TRUE(t.attachments.active_screenshot);
        // Held weakly, so that watching the capture does not keep it alive.
        const std::weak_ptr<ScreenshotCapture> capture = t.attachments.active_screenshot;
        if (c.meanwhile) {
            c.meanwhile(t);
        }
        // The focus the result gives back to the composer.
        t.input().clearFocus();
        t.fake.deliver(c.result());
        // The task ends once the result is applied or dropped.
        ASSERT_TRUE(run_until([&] { return !t.attachments.tasks_running(); }));
        t.render();
        EXPECT_FALSE(t.attachments.active_screenshot);
        EXPECT_TRUE(capture.expired()) << "the window held the only strong reference";
        EXPECT_FALSE(t.fake.selection->isVisible()) << "the selection window closes";
        EXPECT_EQ(t.status(), c.status);
        // Looked up under the peer in each case, so the switched-conversation row proves that the
        // late picture did not land in the conversation where the capture began.
        const PendingAttachment* entry = t.entry(kPeer);
        // Fatal, because the checks below read through `entry`.
        ASSERT_EQ(entry != nullptr, c.staged);
        if (c.staged) {
            EXPECT_TRUE(std::holds_alternative<sources::Screenshot>(entry->source));
            EXPECT_TRUE(std::holds_alternative<states::Ready>(entry->state));
            EXPECT_EQ(entry->preview->bytes(), png_bytes(Qt::darkCyan, 30, 20));
            EXPECT_EQ(pending_attachment_label(entry->source), "屏幕截图");
            // The selection window is still the active one here: the window's own focus counts.
            EXPECT_EQ(t.f.window->focusWidget(), &t.input());
        }
    }
}

// Two captures overlap here, and their results differ in kind: the old one would show up as a
// staged entry, the new one as a status text. Either leaking into the other's place is therefore
// visible.
TEST(ScreenshotIntake, ACaptureLetGoCannotDeliver) {
    ScreenshotFixture t;
    t.attachments.start_screenshot_capture();
    t.attachments.close_screenshot_window();
    EXPECT_FALSE(t.fake.selection->isVisible());
    // A newer capture is held when the old one's result comes: the old one changes nothing.
    core::Sender<ScreenshotResult> old = std::move(*t.fake.sender);
    // Kept alive by hand, since the next start assigns a new widget to `selection` and would
    // destroy this one.
    std::unique_ptr<QWidget> old_selection = std::move(t.fake.selection);
    t.attachments.start_screenshot_capture();
    // The send itself has to succeed, so it is an accepted result that must go without effect.
    ASSERT_TRUE(old.send(ScreenshotResult(results::Captured{screenshot_png()})));
    t.fake.deliver(results::Failed{"新的截图失败"});
    ASSERT_TRUE(run_until([&] { return !t.attachments.tasks_running(); }));
    EXPECT_EQ(t.entry(kPeer), nullptr);
    EXPECT_EQ(t.status(), "新的截图失败");
}

TEST(ScreenshotIntake, SigningOutLetsTheCaptureGo) {
    ScreenshotFixture t;
    t.attachments.start_screenshot_capture();
    const std::weak_ptr<ScreenshotCapture> capture = t.attachments.active_screenshot;
    ASSERT_TRUE(t.fake.selection->isVisible());
    // The record is rebuilt for the sign-in screen; the old one's capture goes with it.
    t.f.apply(std::make_unique<WorkerEvent::LoggedOut>());
    EXPECT_TRUE(capture.expired());
    EXPECT_FALSE(t.fake.selection->isVisible());
    // The sender stays open until here, so the release checked above cannot have come from the
    // channel closing.
    t.fake.sender.reset();
}

}  // namespace
}  // namespace mirvok::window::test
