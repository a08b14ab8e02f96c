// The clipboard-image dialog: its title and layout, its send with the refusals that keep it open,
// and its Escape.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "intake_fixture.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/groups/speak_rule.hpp"

namespace mirvok::window::test {
namespace {

using K = core::WorkerRequestKind;

// Pastes a picture into the open conversation and waits for its dialog.
bool open_dialog(IntakeFixture& t, const QByteArray& png) {
    t.clipboard({{"image/png", png}});
    t.focus_input();
    t.press_paste();
    const bool opened = run_until([&] { return t.find("clipboard-image-dialog") != nullptr; });
    t.render();
    return opened;
}

void click(IntakeFixture& t, const char* id) {
    auto* button = t.find<components::Button>(id);
    ASSERT_TRUE(button) << id;
    button->click();
    t.render();
}

QString dialog_title(const IntakeFixture& t) {
    auto* panel = t.find("clipboard-image-dialog");
    auto* title =
        panel ? panel->findChild<components::ElidedLabel*>(QStringLiteral("title")) : nullptr;
    return title ? title->text() : QString();
}

TEST(ClipboardImageDialog, TitleAndSizeFollowTheWindow) {
    struct Case {
        const char* name;
        std::optional<ConversationKey> open;
        QSize pane;
        QString title;
    };
    const ConversationKey unlisted{"c-unlisted-42", kPersonConversation};
    const std::vector<Case> cases = {
        {"a listed conversation by its name", std::nullopt, {640, 480}, "发送图片到 小王"},
        {"an unlisted one by its channel id", unlisted, {640, 480}, "发送图片到 c-unlisted-42"},
        {"a low window: 78 % of its height", std::nullopt, {640, 300}, "发送图片到 小王"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeFixture t;
        if (c.open) {
            t.chat.session.open_conversation = *c.open;
        }
        t.pane = &mirvok::testing::show_message_pane(*t.f.window, c.pane);
        ASSERT_TRUE(open_dialog(t, png_bytes(Qt::red)));
        EXPECT_EQ(dialog_title(t), c.title);
        QWidget* panel = t.find("clipboard-image-dialog");
        const QSize window = t.f.window->size();
        EXPECT_EQ(panel->height(), std::min(440, static_cast<int>(window.height() * 0.78)));
        EXPECT_EQ(panel->width(), std::min(440, static_cast<int>(window.width() * 0.92)));
        EXPECT_TRUE(t.find("clipboard-image-preview"));
        EXPECT_TRUE(t.find("close-clipboard-image"));
        EXPECT_EQ(t.find<components::Button>("cancel-clipboard-image")->label(), "取消");
        EXPECT_EQ(t.find<components::Button>("send-clipboard-image")->label(), "发送");
        EXPECT_TRUE(t.chat.features().workspace.overlays.clipboard_image_dialog);
    }
}

struct SendCase {
    const char* name;
    std::function<void(IntakeFixture&)> before_send;
    // Kept open with this error, or closed.
    std::optional<std::string> error;
    bool sent;
    std::optional<std::string> failure;  // the entry's, after a send
};

TEST(ClipboardImageDialog, SendPostsAtOnceOrKeepsTheReason) {
    const std::vector<SendCase> cases = {
        {"sent under the next id", {}, std::nullopt, true, std::nullopt},
        {"the worker's refusal fails the entry, no busy text",
         [](IntakeFixture& t) { t.refuse({K::SendTrackedImage}); }, std::nullopt, false,
         "发送队列繁忙，请重试"},
        {"the conversation meanwhile holds a file",
         [](IntakeFixture& t) {
             t.attachments.pending_attachments.insert_or_assign(kPeer, picked_file("/tmp/x.txt"));
         },
         "请先处理待发送的附件", false, std::nullopt},
        {"another conversation uploads", [](IntakeFixture& t) { t.uploading(kGroup, 7); },
         "请先处理待发送的附件", false, std::nullopt},
        {"a muted group's reason",
         [](IntakeFixture& t) {
             t.chat.session.own_mute_until[kGroup] =
                 unix_seconds(std::chrono::system_clock::now()) + 3600;
         },
         "", false, std::nullopt},
        {"a switch drops the image",
         [](IntakeFixture& t) { t.chat.session.open_conversation = kGroup; }, std::nullopt, false,
         std::nullopt},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeFixture t;
        const bool group = std::string(c.name).find("muted") != std::string::npos;
        if (group) {
            t.chat.session.open_conversation = kGroup;
        }
        const ConversationKey target = group ? kGroup : kPeer;
        const QByteArray png = png_bytes(Qt::red);
        ASSERT_TRUE(open_dialog(t, png));
        t.attachments.next_attachment_request_id = 4;
        t.chat.session.status_text = "之前的状态";
        if (c.before_send) {
            c.before_send(t);
        }
        t.f.worker().clear();
        click(t, "send-clipboard-image");
        const auto images = t.f.worker().requests<WorkerRequest::SendTrackedImage>();
        if (c.error) {
            const std::string reason =
                group ? std::string(*group_speak_block(t.chat.session, kGroup)) : *c.error;
            EXPECT_TRUE(t.dialog_open());
            ASSERT_TRUE(t.attachments.clipboard_image);
            EXPECT_EQ(t.attachments.clipboard_image->error, reason);
            auto* error = t.find<components::TextBlock>("clipboard-image-error");
            ASSERT_TRUE(error);
            EXPECT_EQ(error->text().toStdString(), reason);
            EXPECT_TRUE(images.empty());
            EXPECT_TRUE(t.find("clipboard-image-dialog")->hasFocus());
            continue;
        }
        EXPECT_FALSE(t.dialog_open());
        EXPECT_FALSE(t.find("clipboard-image-dialog"));
        EXPECT_TRUE(t.input().hasFocus());
        if (!c.sent && !c.failure) {
            EXPECT_EQ(t.entry(target), nullptr);
            EXPECT_EQ(t.entry(kGroup), nullptr);
            EXPECT_TRUE(images.empty());
            continue;
        }
        EXPECT_EQ(t.status(), "");
        EXPECT_EQ(t.attachments.next_attachment_request_id, 5u);
        ASSERT_TRUE(t.entry(target));
        EXPECT_TRUE(std::holds_alternative<sources::ClipboardImage>(t.entry(target)->source));
        EXPECT_EQ(t.failure(target), c.failure);
        if (c.sent) {
            EXPECT_EQ(t.uploading_id(target), 5u);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0]->attachment_id, 5u);
            EXPECT_EQ(images[0]->format_extension, "png");
            EXPECT_EQ(images[0]->image, Bytes(png.begin(), png.end()));
        }
    }
}

TEST(ClipboardImageDialog, ARefusedSendCanSendOnceTheUploadEnds) {
    IntakeFixture t;
    ASSERT_TRUE(open_dialog(t, png_bytes(Qt::red)));
    t.uploading(kGroup, 7);
    click(t, "send-clipboard-image");
    ASSERT_TRUE(t.dialog_open());
    t.attachments.pending_attachments.erase(kGroup);
    click(t, "send-clipboard-image");
    EXPECT_FALSE(t.dialog_open());
    EXPECT_EQ(t.uploading_id(kPeer), 1u);
}

TEST(ClipboardImageDialog, CloseCancelAndEscapeKeepTheComposer) {
    struct Case {
        const char* name;
        std::function<void(IntakeFixture&)> close;
    };
    const std::vector<Case> cases = {
        {"the close button", [](IntakeFixture& t) { click(t, "close-clipboard-image"); }},
        {"取消", [](IntakeFixture& t) { click(t, "cancel-clipboard-image"); }},
        {"Escape in the dialog",
         [](IntakeFixture& t) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(t.find("clipboard-image-dialog"), &key);
             t.render();
         }},
        {"Escape where the focus went",
         [](IntakeFixture& t) {
             t.input().setFocus();
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&t.input(), &key);
             t.render();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeFixture t;
        t.type("写了一半");
        // A panel under the dialog that Escape would close next.
        t.chat.features().workspace.overlays.message_detail = MessageDetailPanel{};
        ASSERT_TRUE(open_dialog(t, png_bytes(Qt::red)));
        EXPECT_TRUE(t.find("clipboard-image-dialog")->hasFocus());
        c.close(t);
        EXPECT_FALSE(t.dialog_open());
        EXPECT_FALSE(t.find("clipboard-image-dialog"));
        EXPECT_FALSE(t.chat.features().workspace.overlays.clipboard_image_dialog);
        EXPECT_TRUE(t.chat.features().workspace.overlays.message_detail) << "the key went on";
        EXPECT_EQ(t.composer(), "写了一半");
        EXPECT_TRUE(t.input().hasFocus());
        EXPECT_EQ(t.entry(kPeer), nullptr);
    }
}

}  // namespace
}  // namespace mirvok::window::test
