// The composer's attachment parts on a shown pane: the trigger's enabling by conversation kind,
// the panel drawn at the trigger only while the menu is open for the selected conversation, its
// entries' states and the pick the first one starts, the hovers over trigger and panel with the
// 180 ms close waited on by its condition, and the Ready row above the input with its remove
// button; a picture of the Ready row for a reader.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "attachments_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "testing/build_paths.hpp"
#include "testing/workspace_pane.hpp"

namespace mirvok::window::test {
namespace {

struct StripFixture : AttachmentsFixture {
    MessagePane* pane = nullptr;
    std::optional<QPointF> pointer;
    int pointer_reads = 0;
    std::vector<FilePromptReply> prompts;

    explicit StripFixture(const ConversationKey& open = kPeer) {
        chat.session.open_conversation = open;
        attachments.pointer_position = [this] {
            ++pointer_reads;
            return pointer;
        };
        attachments.file_prompt = [this](const QString&, FilePromptReply reply) {
            prompts.push_back(std::move(reply));
        };
        // The program's capture: the screenshot entry is disabled without one.
        attachments.capture_monitor = [](QWidget&) { return StartedScreenshot{}; };
        pane = &testing::show_message_pane(*f.window, {640, 480});
        render();
        f.worker().clear();
    }
    void render() {
        chat.request_render();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // The panel floats in the window, so widgets are looked up there.
    template <class W = QWidget>
    W* find(const char* id) const {
        return f.window->findChild<W*>(QString::fromUtf8(id));
    }
    bool shown(const char* id) const {
        const QWidget* w = find(id);
        return w != nullptr && w->isVisible();
    }
    QWidget& trigger() const { return *find("attachment-picker"); }
    bool menu_open() const { return attachments.attachment_menu.conversation.has_value(); }
    // The centre of a widget in window pixels, where the recorded bounds live.
    QPointF centre_of(const QWidget& w) const {
        return QPointF(w.mapTo(f.window.get(), w.rect().center()));
    }
    void hover(QWidget& w, bool entered) {
        if (entered) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(&w, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&w, &leave);
        }
    }
};

TEST(ComposerAttachmentTrigger, EnabledForPersonAndGroupChatsOnly) {
    struct KindCase {
        ConversationKey conversation;
        bool enabled;
    };
    const std::vector<KindCase> cases = {
        {kPeer, true},
        {kGroup, true},
        {{"system-notices", 3}, false},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.conversation.channel_id);
        StripFixture t(c.conversation);
        QWidget& trigger = t.trigger();
        EXPECT_TRUE(trigger.isVisible());
        EXPECT_EQ(trigger.isEnabled(), c.enabled);
        EXPECT_EQ(trigger.toolTip(), QStringLiteral("附件菜单"));
        // A disabled trigger's hover opens nothing.
        t.hover(trigger, true);
        EXPECT_EQ(t.menu_open(), c.enabled);
    }
}

TEST(ComposerAttachmentMenu, ClickDrawsThePanelAboveTheTriggerForTheSelectedConversation) {
    StripFixture t;
    EXPECT_FALSE(t.shown("attachment-options"));
    QTest::mouseClick(&t.trigger(), Qt::LeftButton);
    EXPECT_EQ(t.attachments.attachment_menu.conversation, kPeer);
    ASSERT_TRUE(run_until([&] { return t.shown("attachment-options"); }));

    QWidget& panel = *t.find("attachment-options");
    EXPECT_EQ(panel.width(), 138);
    const QRect trigger(t.trigger().mapTo(t.f.window.get(), QPoint(0, 0)), t.trigger().size());
    EXPECT_EQ(panel.geometry().left(), trigger.left());
    EXPECT_LT(panel.geometry().bottom(), trigger.top());
    // Both bounds are recorded in window pixels once painted.
    ASSERT_TRUE(run_until([&] { return t.attachments.attachment_menu.menu_bounds.has_value(); }));
    EXPECT_EQ(t.attachments.attachment_menu.menu_bounds->toRect(), panel.geometry());
    EXPECT_EQ(t.attachments.attachment_menu.trigger_bounds->toRect(), trigger);

    // The three entries, top to bottom, with their labels.
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<int> tops;
    for (const char* id : {"choose-attachment", "capture-screenshot", "send-red-packet"}) {
        const QWidget* entry = t.find(id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->parentWidget(), &panel) << id;
        EXPECT_EQ(entry->height(), 30) << id;
        entries.emplace_back(id, entry->accessibleName().toStdString());
        tops.push_back(entry->y());
    }
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, std::string>>{{"choose-attachment", "图片或文件"},
                                                                {"capture-screenshot", "屏幕截图"},
                                                                {"send-red-packet", "发送红包"}}));
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));

    // Open for another conversation than the selected one: not drawn, until it is selected again.
    t.chat.session.open_conversation = kGroup;
    t.render();
    EXPECT_FALSE(t.shown("attachment-options"));
    t.chat.session.open_conversation = kPeer;
    t.render();
    EXPECT_TRUE(t.shown("attachment-options"));
}

TEST(ComposerAttachmentMenu, HoversKeepItOpenUntilThePointerLeftBoth) {
    StripFixture t;
    t.hover(t.trigger(), true);
    ASSERT_TRUE(run_until([&] { return t.shown("attachment-options"); }));
    QWidget& panel = *t.find("attachment-options");
    ASSERT_TRUE(run_until([&] { return t.attachments.attachment_menu.menu_bounds.has_value(); }));

    // From the trigger onto the panel: the first close is outdated by the panel's hover and
    // never looks at the pointer; the panel's own close finds the pointer back on the trigger.
    t.pointer = t.centre_of(panel);
    t.hover(t.trigger(), false);
    t.hover(panel, true);
    t.pointer = t.centre_of(t.trigger());
    t.hover(panel, false);
    ASSERT_TRUE(run_until([&] { return t.pointer_reads > 0; }));
    EXPECT_EQ(t.pointer_reads, 1);
    EXPECT_TRUE(t.menu_open());
    EXPECT_TRUE(t.shown("attachment-options"));

    // Left for good: closed 180 ms later, and the panel goes.
    t.pointer = QPointF(-50, -50);
    t.hover(t.trigger(), false);
    EXPECT_TRUE(t.menu_open());
    ASSERT_TRUE(run_until([&] { return !t.shown("attachment-options"); }));
    EXPECT_FALSE(t.menu_open());
}

TEST(ComposerAttachmentMenu, APressOutsideThePanelAndTheTriggerClosesIt) {
    StripFixture t;
    QTest::mouseClick(&t.trigger(), Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return t.shown("attachment-options"); }));
    // On the panel (beside its entries, which act and close it) and on the trigger: still open.
    // (A click on the trigger would open it again: its press alone is tested.)
    QTest::mouseClick(t.find("attachment-options"), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_TRUE(t.menu_open());
    QTest::mousePress(&t.trigger(), Qt::LeftButton);
    EXPECT_TRUE(t.menu_open());
    QTest::mouseRelease(&t.trigger(), Qt::LeftButton);
    // On the timeline: closed, and the panel goes.
    QTest::mousePress(t.pane->timeline().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(t.menu_open());
    EXPECT_TRUE(run_until([&] { return !t.shown("attachment-options"); }));
}

TEST(ComposerAttachmentMenu, APointerMoveOverTheWindowOutsideBothClosesIt) {
    StripFixture t;
    QTest::mouseClick(&t.trigger(), Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return t.attachments.attachment_menu.menu_bounds.has_value(); }));
    QWindow* window = t.f.window->windowHandle();
    ASSERT_NE(window, nullptr);
    const QRectF panel = *t.attachments.attachment_menu.menu_bounds;
    // Over the panel, and just beside the trigger within the 2 px margin: still open.
    QTest::mouseMove(window, panel.center().toPoint());
    const QRectF trigger = *t.attachments.attachment_menu.trigger_bounds;
    QTest::mouseMove(window, QPoint(static_cast<int>(trigger.left()) - 1,
                                    static_cast<int>(trigger.center().y())));
    EXPECT_TRUE(t.menu_open());
    // Over the timeline: closed, and the panel goes.
    QTest::mouseMove(window, t.centre_of(*t.pane->timeline().viewport()).toPoint());
    EXPECT_FALSE(t.menu_open());
    EXPECT_TRUE(run_until([&] { return !t.shown("attachment-options"); }));
}

TEST(ComposerAttachmentMenu, EntriesFollowTheSlotAndTheFirstOpensThePrompt) {
    struct SlotCase {
        const char* name;
        std::function<void(StripFixture&)> setup;
        bool free;
    };
    const std::vector<SlotCase> cases = {
        {"free", [](StripFixture&) {}, true},
        {"this conversation has a failed one",
         [](StripFixture& t) { t.failed(kPeer, "上传失败", "/tmp/a.txt"); }, false},
        {"another conversation uploads", [](StripFixture& t) { t.uploading(kGroup, 4); }, false},
        {"the clipboard-image dialog is open",
         [](StripFixture& t) { t.attachments.clipboard_image_dialog = kPeer; }, false},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture t;
        c.setup(t);
        QTest::mouseClick(&t.trigger(), Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return t.shown("attachment-options"); }));
        EXPECT_EQ(t.find("choose-attachment")->isEnabled(), c.free);
        EXPECT_EQ(t.find("capture-screenshot")->isEnabled(), c.free);
        EXPECT_TRUE(t.find("send-red-packet")->isEnabled());
        if (c.free) {
            QTest::mouseClick(t.find("choose-attachment"), Qt::LeftButton);
            EXPECT_EQ(t.prompts.size(), 1u);
            EXPECT_FALSE(t.menu_open());
            EXPECT_TRUE(run_until([&] { return !t.shown("attachment-options"); }));
        }
    }
}

TEST(ComposerReadyAttachment, ShownForTheSelectedReadyEntryOnly) {
    struct ReadyCase {
        const char* name;
        ConversationKey open = kPeer;
        std::function<void(StripFixture&)> setup;
        bool shown = false;
        bool picture = false;
    };
    const std::vector<ReadyCase> cases = {
        {.name = "nothing pending", .setup = [](StripFixture&) {}},
        {.name = "a ready file",
         .setup = [](StripFixture& t) { t.stage(kPeer, picked_file("/tmp/notes/a.txt")); },
         .shown = true},
        {.name = "a ready picture",
         .setup =
             [](StripFixture& t) {
                 PendingAttachment e = picked_file("/tmp/notes/a.txt");
                 e.preview = encoded_png(80, 40);
                 t.stage(kPeer, std::move(e));
             },
         .shown = true,
         .picture = true},
        {.name = "uploading", .setup = [](StripFixture& t) { t.uploading(kPeer, 3); }},
        {.name = "failed",
         .setup = [](StripFixture& t) { t.failed(kPeer, "上传失败", "/tmp/notes/a.txt"); }},
        {.name = "ready in another conversation",
         .setup =
             [](StripFixture& t) {
                 t.attachments.pending_attachments.insert_or_assign(
                     kGroup, picked_file("/tmp/notes/a.txt"));
             }},
        {.name = "ready while a message is edited",
         .setup =
             [](StripFixture& t) {
                 t.stage(kPeer, picked_file("/tmp/notes/a.txt"));
                 t.chat.features().composer.edit_target = numbered(kPeer, kMe, 5);
             }},
        {.name = "ready in a group that refuses sending",
         .open = kGroup,
         .setup =
             [](StripFixture& t) {
                 t.attachments.pending_attachments.insert_or_assign(
                     kGroup, picked_file("/tmp/notes/a.txt"));
                 t.chat.session.disbanded_groups.insert(kGroup);
             }},
    };
    for (const ReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture t(c.open);
        c.setup(t);
        t.render();
        EXPECT_EQ(t.shown("ready-attachment"), c.shown);
        if (!c.shown) {
            continue;
        }
        const auto* name =
            dynamic_cast<const components::TextBlock*>(t.find("ready-attachment-name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("a.txt"));
        const auto* picture = t.find<QLabel>("ready-attachment-preview");
        EXPECT_EQ(picture->isVisible(), c.picture);
        if (c.picture) {
            EXPECT_EQ(picture->size(), QSize(56, 56));
            EXPECT_FALSE(picture->pixmap().isNull());
        }
        // Above the input row.
        EXPECT_LT(t.find("ready-attachment")->mapTo(t.f.window.get(), QPoint(0, 0)).y(),
                  t.trigger().mapTo(t.f.window.get(), QPoint(0, 0)).y());
    }
}

TEST(ComposerReadyAttachment, RemoveDropsTheEntryAndItsStatusWithoutARequest) {
    struct StatusCase {
        std::string before;
        std::string after;
    };
    const std::vector<StatusCase> cases = {
        {std::string(kHandlePendingAttachmentText), ""},
        {"别的状态", "别的状态"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.before);
        StripFixture t;
        ASSERT_TRUE(t.stage(kPeer, picked_file("/tmp/notes/a.txt")));
        t.chat.session.status_text = c.before;
        t.render();
        ASSERT_TRUE(t.shown("remove-selected-attachment"));
        EXPECT_EQ(t.find("remove-selected-attachment")->toolTip(), QStringLiteral("移除附件"));
        t.f.worker().clear();
        QTest::mouseClick(t.find("remove-selected-attachment"), Qt::LeftButton);
        EXPECT_EQ(t.entry(kPeer), nullptr);
        EXPECT_EQ(t.chat.session.status_text, c.after);
        EXPECT_TRUE(t.f.fake->last().submitted.empty());
        EXPECT_TRUE(run_until([&] { return !t.shown("ready-attachment"); }));
    }
}

TEST(ComposerReadyAttachment, PictureOfTheRow) {
    StripFixture t;
    PendingAttachment e = picked_file("/tmp/notes/holiday.png");
    e.preview = encoded_png(80, 40);
    ASSERT_TRUE(t.stage(kPeer, std::move(e)));
    t.render();
    ASSERT_TRUE(t.shown("ready-attachment"));
    const std::filesystem::path dir = mirvok::testing::artifacts_dir();
    std::filesystem::create_directories(dir);
    const QString file = QString::fromStdString((dir / "composer-ready-attachment.png").string());
    EXPECT_TRUE(t.find("chat-composer")->grab().save(file));
}

}  // namespace
}  // namespace mirvok::window::test
