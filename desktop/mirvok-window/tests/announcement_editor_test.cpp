// The announcement editor of the group sidebar, on a shown window with the fake worker: who may
// open it, the 400-character limit, trimming, the unchanged notice, a refused save, the answer
// both ways, and Escape, closing and switching while it saves; a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "group_sidebar_fixture.hpp"
#include "mirvok-window/groups/announcement_editor.hpp"
#include "testing/build_paths.hpp"

namespace mirvok::window::test {
namespace {

// The character is one UTF-16 unit but three bytes in UTF-8, so 400 of them are 1200 bytes. A
// limit that counted bytes would refuse a text that the character limit lets through.
QString chinese(int count) {
    return QString(count, QChar(0x516C));  // 公
}

// A sidebar whose editor is already open when the constructor returns. The default notice is the
// text that the unchanged cases type again. `save` reads the slot without a check, so it needs an
// open editor.
struct Editor : Sidebar {
    explicit Editor(std::uint8_t role = core::kGroupRoleOwner, const char* notice = "旧公告") {
        profile(notice, role);
        // The edit button is looked up by name and clicked, so the profile that brings it has to
        // be on screen first.
        settle();
        open_editor();
    }
    void open_editor() {
        find<Button>(QStringLiteral("edit-group-announcement"))->click();
        settle();
    }
    // Returns the window's own optional, not a copy, so each call sees the current state: empty
    // means that the editor is closed.
    std::optional<AnnouncementEditorSlot>& slot() {
        return chat.features().workspace.overlays.announcement_editor;
    }
    void save(const QString& text) {
        slot()->input->setPlainText(text);
        find<Button>(QStringLiteral("save-group-announcement"))->click();
        settle();
    }
    std::vector<const WorkerRequest::UpdateGroupNotice*> posted() {
        return f.worker().requests<WorkerRequest::UpdateGroupNotice>();
    }
    // Sends Escape straight to the editor's input while it is open and to the workspace otherwise,
    // so the result does not hang on which window has the focus. `sendEvent` handles the key
    // before it returns, which lets the event live on the stack. The result says whether the key
    // was taken.
    bool escape() {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(
            slot() ? static_cast<QWidget*>(slot()->input.get()) : &chat.shell()->workspace(), &key);
        settle();
        return key.isAccepted();
    }
};

TEST(AnnouncementEditor, WhoMayOpenIt) {
    struct Case {
        const char* name;
        std::uint8_t role;
        // When false, no profile is loaded and the role of the case goes unused: even an owner
        // cannot open the editor then.
        bool with_profile;
        bool opens;
    };
    const Case cases[] = {
        {"owner", core::kGroupRoleOwner, true, true},
        {"admin", core::kGroupRoleAdministrator, true, true},
        {"member", core::kGroupRoleMember, true, false},
        {"no role", core::kGroupRoleUnknown, true, false},
        {"no profile yet", core::kGroupRoleOwner, false, false},
    };
    for (const Case& c : cases) {
        Sidebar s;
        if (c.with_profile) {
            s.profile("  旧公告 ", c.role);
        }
        s.settle();
        // Calls the feature directly instead of clicking the button, so the refusal is checked in
        // the feature and not only in what the sidebar offers.
        s.feature().open_group_announcement_editor();
        s.settle();
        auto& slot = s.chat.features().workspace.overlays.announcement_editor;
        EXPECT_EQ(slot.has_value(), c.opens) << c.name;
        EXPECT_EQ(s.shown("group-announcement-editor"), c.opens) << c.name;
        if (c.opens) {
            // The notice is put into the input with its spaces; trimming belongs to saving.
            EXPECT_EQ(slot->input->toPlainText(), QStringLiteral("  旧公告 ")) << c.name;
            EXPECT_EQ(slot->input->placeholderText(), QStringLiteral("输入群公告"));
            EXPECT_TRUE(slot->input->hasFocus()) << c.name;
        }
    }
}

TEST(AnnouncementEditor, SavingTrimsCountsCharactersAndSkipsTheUnchanged) {
    struct Case {
        const char* name;
        QString typed;
        // An empty string differs from none: it means that an empty notice was posted, which is
        // how a notice is removed.
        std::optional<std::string> posted;  // none: nothing posted
        bool stays_open;
        QString error;
    };
    // The limit and the comparison with the old notice both apply to the trimmed text. 400
    // characters with spaces, line breaks and a U+3000 around them pass, and " 旧公告\n" counts as
    // unchanged. Three spaces trim to nothing, which differs from the old notice and is posted.
    const Case cases[] = {
        {"400 Chinese characters (1200 bytes)", chinese(400), chinese(400).toStdString(), true, {}},
        {"401 are refused", chinese(401), std::nullopt, true, "群公告最多 400 个字符"},
        {"400 with spaces and line breaks around",
         "  \n" + chinese(400) + "\u3000\n",
         chinese(400).toStdString(),
         true,
         {}},
        {"the unchanged notice closes", "旧公告", std::nullopt, false, {}},
        {"the unchanged notice with spaces around closes", " 旧公告\n", std::nullopt, false, {}},
        {"emptied", "   ", std::string(), true, {}},
    };
    for (const Case& c : cases) {
        Editor e;
        ASSERT_TRUE(e.slot()) << c.name;
        // Drops what opening the window and the editor recorded, so the list read below holds this
        // save alone.
        e.f.worker().clear();
        e.save(c.typed);
        const auto posted = e.posted();
        // Has to come before `posted[0]` is read, and it stops the test if the count is wrong.
        ASSERT_EQ(posted.size(), c.posted ? 1U : 0U) << c.name;
        if (c.posted) {
            EXPECT_EQ(posted[0]->notice, *c.posted) << c.name;
            EXPECT_EQ(posted[0]->group, kGroup);
            // No answer is applied in this test, so an accepted save stays in the saving state and
            // its editor stays open.
            EXPECT_TRUE(e.slot()->saving) << c.name;
            EXPECT_EQ(e.find<Button>(QStringLiteral("save-group-announcement"))->text(),
                      QStringLiteral("正在保存…"));
            EXPECT_FALSE(e.find<Button>(QStringLiteral("close-group-announcement"))->isEnabled());
        }
        EXPECT_EQ(e.slot().has_value(), c.stays_open) << c.name;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(e.slot()->error, c.error.toStdString()) << c.name;
            EXPECT_TRUE(e.shown("group-announcement-error")) << c.name;
            EXPECT_EQ(e.find<TextBlock>(QStringLiteral("group-announcement-error"))->text(),
                      c.error);
        }
    }
}

TEST(AnnouncementEditor, ARefusedSaveAndTheAnswerBothWays) {
    Editor e;
    // Makes the fake worker turn down one request, the one that the next line posts.
    e.f.worker().script.refuse_next = 1;
    e.save(QStringLiteral("新公告"));
    // A refused request gets no answer later, so saving must end right here or the editor could
    // not be closed any more.
    EXPECT_FALSE(e.slot()->saving);
    EXPECT_EQ(e.slot()->error, "请求队列繁忙，请重试");
    EXPECT_EQ(e.chat.session.status_text, "后台任务繁忙，请稍后重试");

    // Accepted: a second save while saving posts nothing more.
    e.f.worker().clear();
    // The same text is posted again: the refused attempt did not make it the known notice, which
    // would have counted as unchanged.
    e.save(QStringLiteral("新公告"));
    EXPECT_TRUE(e.slot()->saving);
    EXPECT_FALSE(e.slot()->error);
    e.find<Button>(QStringLiteral("save-group-announcement"))->click();
    // The direct call goes past the button, so the guard against a second post has to hold in the
    // feature as well.
    e.feature().save_group_announcement();
    EXPECT_EQ(e.posted().size(), 1U);

    // An answer for another group changes nothing; a failure shows its text, kept as plain text.
    e.f.apply(std::make_unique<WorkerEvent::GroupNoticeUpdated>(
        expected<std::string, std::string>(unexpected(std::string("别的群"))), kPeer));
    EXPECT_TRUE(e.slot()->saving);
    e.f.apply(std::make_unique<WorkerEvent::GroupNoticeUpdated>(
        expected<std::string, std::string>(unexpected(std::string("<b>无权限</b>"))), kGroup));
    e.settle();
    EXPECT_FALSE(e.slot()->saving);
    EXPECT_EQ(e.slot()->error, "<b>无权限</b>");
    // The typed text survives the failure, so the user can save again without retyping it.
    EXPECT_EQ(e.slot()->input->toPlainText(), QStringLiteral("新公告"));
    EXPECT_TRUE(e.find<Button>(QStringLiteral("close-group-announcement"))->isEnabled());

    // Saved: the editor closes and the sidebar shows the new notice.
    e.save(QStringLiteral("新公告"));
    e.f.apply(std::make_unique<WorkerEvent::GroupNoticeUpdated>(std::string("新公告"), kGroup));
    e.settle();
    EXPECT_FALSE(e.slot());
    EXPECT_FALSE(e.shown("group-announcement-editor"));
    EXPECT_EQ(e.find<QLabel>(QStringLiteral("group-sidebar-notice"))->text(),
              QStringLiteral("新公告"));
}

TEST(AnnouncementEditor, EscapeCloseAndSwitchingWhileSaving) {
    Editor e;
    e.save(QStringLiteral("新公告"));
    ASSERT_TRUE(e.slot()->saving);
    // Escape and the close button leave a saving editor and its sidebar.
    EXPECT_TRUE(e.escape());
    EXPECT_TRUE(e.slot());
    // Returns false and leaves the slot alone while a save is under way.
    EXPECT_FALSE(e.feature().close_group_announcement_editor());
    EXPECT_TRUE(e.slot());
    EXPECT_TRUE(e.chat.features().workspace.group_sidebar_target);
    // Switching conversations closes the sidebar and the editor with it; the late answer finds
    // nothing.
    e.chat.select_conversation(kPeer, false, true);
    e.settle();
    EXPECT_FALSE(e.slot());
    EXPECT_FALSE(e.shown("group-announcement-editor"));
    // The slot is already empty when this answer for the old group comes; it must neither open the
    // editor again nor touch a missing one.
    e.f.apply(std::make_unique<WorkerEvent::GroupNoticeUpdated>(std::string("新公告"), kGroup));
    EXPECT_FALSE(e.slot());

    // Not saving: Escape closes the editor, the next one the sidebar.
    Editor idle;
    ASSERT_TRUE(idle.slot());
    // One Escape closes one layer. With the slot empty, the second call goes to the workspace and
    // closes the sidebar.
    EXPECT_TRUE(idle.escape());
    EXPECT_FALSE(idle.slot());
    EXPECT_TRUE(idle.chat.features().workspace.group_sidebar_target);
    EXPECT_TRUE(idle.escape());
    EXPECT_FALSE(idle.chat.features().workspace.group_sidebar_target);

    // The close button of an idle editor.
    Editor closing;
    closing.find<Button>(QStringLiteral("close-group-announcement"))->click();
    closing.settle();
    EXPECT_FALSE(closing.slot());
}

TEST(AnnouncementEditor, Screenshot) {
    Editor e;
    e.slot()->input->setPlainText(QStringLiteral("本周五 18:00 团建，地点见群文件。"));
    // Set by hand, so that the picture shows the error line without a refused save; `settle` then
    // brings it on screen.
    e.slot()->error = "群公告最多 400 个字符";
    e.settle();
    const QString dir = QString::fromStdString(mirvok::testing::artifacts_dir().string());
    // Saving a pixmap does not create missing directories.
    QDir().mkpath(dir);
    EXPECT_TRUE(e.f.window->grab().save(dir + "/group-announcement-editor.png"));
}

}  // namespace
}  // namespace mirvok::window::test
