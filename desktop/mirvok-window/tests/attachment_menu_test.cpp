// The attachment menu and the file pick on a signed-in window: the widened hit test of both
// recorded bounds, the hover generation that keeps a re-entered menu open, the 180 ms close
// waited on by its condition, the entry's disabled states, and the prompt's answers (failed,
// cancelled, several paths, a folder, a conversation switched while the check ran).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "attachments_fixture.hpp"
#include "mirvok-window/attachments/attachment_file_check.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

// Widening by two pixels turns the trigger's 10 to 30 into 8 to 32 on both axes, and the panel's
// 100 to 150 into 98 to 152. The near edges count as inside and the far edges do not, so neither
// bound can be tested with a plain QRectF::contains on the widened rectangle, which accepts its
// far edge too.
TEST(AttachmentMenu, HitTestWidensBothBoundsByTwoPixels) {
    AttachmentMenuState menu;
    menu.trigger_bounds = QRectF(10, 10, 20, 20);
    struct HitCase {
        QPointF point;
        bool inside;
    };
    // The panel has no bounds yet, so only the trigger can match: 8 is in and 7.9 is out, 31.9 is
    // in and 32 is out. Each far edge is tried alone, with the other coordinate at 15, so a
    // mistake on one axis shows up by itself.
    const std::vector<HitCase> trigger_only = {
        {{8, 8}, true},    {{7.9, 8}, false}, {{31.9, 31.9}, true},
        {{32, 15}, false}, {{15, 32}, false}, {{120, 120}, false},
    };
    for (const HitCase& c : trigger_only) {
        SCOPED_TRACE(::testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(point_in_attachment_menu(menu, c.point), c.inside);
    }
    menu.menu_bounds = QRectF(100, 100, 50, 50);
    // With both bounds recorded a point in either one is enough; (60, 60) lies in the gap between
    // them and stays outside.
    const std::vector<HitCase> both = {
        {{98, 98}, true}, {{151.5, 151.5}, true}, {{152, 120}, false},
        {{15, 15}, true}, {{60, 60}, false},
    };
    for (const HitCase& c : both) {
        SCOPED_TRACE(::testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(point_in_attachment_menu(menu, c.point), c.inside);
    }
    // Bounds that were never recorded match nothing. An empty rectangle at the origin, widened by
    // two pixels, would wrongly take in (0, 0).
    EXPECT_FALSE(point_in_attachment_menu(AttachmentMenuState{}, {0, 0}));
}

struct MenuFixture : AttachmentsFixture {
    // What the feature is told when it asks for the pointer. It is read at the time of the
    // question, so a test must set it before the close it wants to influence.
    std::optional<QPointF> pointer;
    MenuFixture() {
        // The hook captures this fixture by address, so the fixture must stay where it was built.
        attachments.pointer_position = [this] { return pointer; };
    }
    bool open() const { return attachments.attachment_menu.conversation.has_value(); }
    bool attachments_tasks_idle() const { return !attachments.tasks_running(); }
};

TEST(AttachmentMenu, HoverOpensAndTheCloseWaitsForTheLastHoverToEndOutside) {
    MenuFixture t;
    t.attachments.hover_attachment_menu(true);
    EXPECT_EQ(t.attachments.attachment_menu.conversation, kPeer);
    t.attachments.attachment_menu.trigger_bounds = QRectF(10, 400, 24, 24);
    // The panel's lower edge at y 400 is the trigger's upper edge, so the pointer can cross from
    // one to the other without leaving both.
    t.attachments.attachment_menu.menu_bounds = QRectF(10, 300, 120, 100);

    // Hovering again while open changes nothing but the generation; bounds stay.
    const std::uint64_t before = t.attachments.attachment_menu.generation;
    t.attachments.hover_attachment_menu(true);
    EXPECT_EQ(t.attachments.attachment_menu.generation, before + 1);
    EXPECT_TRUE(t.attachments.attachment_menu.menu_bounds);

    // A hover that ended before a newer one cannot close the menu.
    t.pointer = QPointF(500, 500);
    t.attachments.hover_attachment_menu(false);
    // This is the generation belonging to the leave just made. Handing it to the close directly,
    // after the next hover has raised the number, replays a late timer without waiting for one;
    // the pointer is far outside, so only the stale number keeps the menu open.
    const std::uint64_t left = t.attachments.attachment_menu.generation;
    t.attachments.hover_attachment_menu(true);
    t.attachments.close_attachment_menu_if_left(left);
    EXPECT_TRUE(t.open());

    // The pointer went from the trigger onto the panel: it stays open.
    t.pointer = QPointF(50, 350);
    t.attachments.hover_attachment_menu(false);
    // The generation is current here, so the pointer's position alone decides: (50, 350) is right
    // of the trigger, which ends at x 34, but within the panel.
    t.attachments.close_attachment_menu_if_left(t.attachments.attachment_menu.generation);
    EXPECT_TRUE(t.open());

    // Left for good: the timer closes it.
    t.pointer = QPointF(500, 500);
    t.attachments.hover_attachment_menu(false);
    // Leaving never closes at once; the delay gives the pointer time to reach the panel.
    EXPECT_TRUE(t.open());
    EXPECT_TRUE(run_until([&] { return !t.open(); }));
}

// Unlike a hover that ended, a pointer move closes the menu immediately, without delay or
// generation. Until the panel's bounds are recorded even a far point such as (500, 500) must not
// close it, or a freshly opened menu could vanish before its first paint. The point (9, 401) lies
// outside both plain rectangles and counts only because of the widening.
TEST(AttachmentMenu, APointerMoveClosesItOnlyOutsideBothOnceThePanelIsRecorded) {
    struct MoveCase {
        const char* name;
        bool panel_recorded;
        QPointF point;
        bool open_after;
    };
    const std::vector<MoveCase> cases = {
        {"panel not yet recorded", false, {500, 500}, true},
        {"over the trigger's margin", true, {9, 401}, true},
        {"over the panel", true, {50, 350}, true},
        {"outside both", true, {500, 500}, false},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture t;
        t.attachments.hover_attachment_menu(true);
        t.attachments.attachment_menu.trigger_bounds = QRectF(10, 400, 24, 24);
        if (c.panel_recorded) {
            t.attachments.attachment_menu.menu_bounds = QRectF(10, 300, 120, 100);
        }
        t.attachments.close_attachment_menu_outside(c.point);
        EXPECT_EQ(t.open(), c.open_after);
    }
}

// The menu belongs to one conversation. Hovering after a switch moves it to the new one and drops
// the old panel's bounds, which would otherwise be hit-tested for a panel not yet painted there.
TEST(AttachmentMenu, OpeningForAnotherConversationOrForNone) {
    MenuFixture t;
    t.attachments.hover_attachment_menu(true);
    t.attachments.attachment_menu.menu_bounds = QRectF(0, 0, 10, 10);
    t.chat.session.open_conversation = kGroup;
    t.attachments.hover_attachment_menu(true);
    EXPECT_EQ(t.attachments.attachment_menu.conversation, kGroup);
    EXPECT_FALSE(t.attachments.attachment_menu.menu_bounds);  // recorded again by the next paint

    t.chat.session.open_conversation.reset();
    // With no conversation selected a hover closes the menu left open for the group, and the
    // repeated call shows that it does not reopen on the next hover either.
    t.attachments.hover_attachment_menu(true);
    EXPECT_FALSE(t.open());
    t.attachments.hover_attachment_menu(true);
    EXPECT_FALSE(t.open());
}

// Two things block every conversation at once, a running upload and the clipboard-image dialog,
// while a waiting entry blocks only its own. A failed entry still occupies its conversation's slot
// until it is removed or retried.
TEST(AttachmentMenu, ChooseEntryIsDisabledWhileTheSlotIsBusy) {
    struct BusyCase {
        const char* name;
        std::function<void(AttachmentsFixture&)> setup;
        bool enabled;
    };
    const std::vector<BusyCase> cases = {
        {"free", [](AttachmentsFixture&) {}, true},
        {"no conversation selected",
         [](AttachmentsFixture& t) { t.chat.session.open_conversation.reset(); }, false},
        {"the clipboard-image dialog is open",
         [](AttachmentsFixture& t) { t.attachments.clipboard_image_dialog = kPeer; }, false},
        {"another conversation uploads", [](AttachmentsFixture& t) { t.uploading(kGroup, 1); },
         false},
        {"this conversation has one",
         [](AttachmentsFixture& t) { t.failed(kPeer, "上传失败", "/tmp/a.txt"); }, false},
        {"another conversation has a ready one",
         [](AttachmentsFixture& t) {
             // Written straight into the map, because staging accepts only the selected
             // conversation, which is the peer here.
             t.attachments.pending_attachments.insert_or_assign(kGroup, picked_file("/tmp/b.txt"));
         },
         true},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentsFixture t;
        c.setup(t);
        EXPECT_EQ(t.attachments.can_choose_attachment(), c.enabled);
    }
}

struct PickFixture : MenuFixture {
    std::vector<FilePromptReply> replies;
    mirvok::testing::TempDir scratch;
    PickFixture() {
        // The reply is kept instead of called, so a test decides when the prompt answers and what
        // happens in between.
        attachments.file_prompt = [this](const QString&, FilePromptReply reply) {
            replies.push_back(std::move(reply));
        };
    }
    // Creates a real file, since the check of a picked path looks at the disk. The stream is a
    // temporary that closes at the end of its statement, so the content is written before the path
    // is returned.
    std::filesystem::path file(const char* name, const char* content) {
        const std::filesystem::path path = scratch.path() / name;
        std::ofstream(path) << content;
        return path;
    }
};

TEST(AttachmentPick, ThePromptsAnswers) {
    struct PickCase {
        const char* name;
        // Built by a function because the paths lie in the scratch directory of a fixture that
        // exists only once the case runs.
        std::function<FilePromptAnswer(PickFixture&)> answer;
        // Runs after the answer was given and before the test waits for the check; nullptr makes
        // an empty function, which is skipped.
        std::function<void(PickFixture&)> meanwhile;
        std::optional<std::string> staged_name;
        std::string status;
    };
    const std::vector<PickCase> cases = {
        {"a failed prompt", [](PickFixture&) { return FilePromptAnswer{FilePromptFailed{}}; },
         nullptr, std::nullopt, "before"},
        {"cancelled",
         [](PickFixture&) { return FilePromptAnswer{std::vector<std::filesystem::path>{}}; },
         nullptr, std::nullopt, "before"},
        {"one file",
         [](PickFixture& t) { return FilePromptAnswer{std::vector{t.file("a.txt", "alpha")}}; },
         nullptr, "a.txt", "before"},
        {"several paths: the first",
         [](PickFixture& t) {
             return FilePromptAnswer{std::vector{t.file("b.txt", "beta"), t.file("c.txt", "c")}};
         },
         nullptr, "b.txt", "before"},
        {"a folder", [](PickFixture& t) { return FilePromptAnswer{std::vector{t.scratch.path()}}; },
         nullptr, std::nullopt, std::string(kAttachmentNotSingleFileText)},
        {"another conversation selected meanwhile",
         [](PickFixture& t) { return FilePromptAnswer{std::vector{t.file("d.txt", "delta")}}; },
         [](PickFixture& t) { t.chat.session.open_conversation = kGroup; }, std::nullopt, "before"},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        PickFixture t;
        t.attachments.hover_attachment_menu(true);
        t.attachments.choose_attachment_from_menu();
        EXPECT_FALSE(t.open());
        ASSERT_EQ(t.replies.size(), 1u);
        // A marker set after the menu was used, so that an outcome which must stay silent can be
        // told from one that writes or clears the status text.
        t.chat.session.status_text = "before";
        FilePromptAnswer answer = c.answer(t);
        // Only a non-empty list of paths starts a background check. This has to be worked out
        // before the answer is moved into the reply below.
        const bool checks = std::holds_alternative<std::vector<std::filesystem::path>>(answer) &&
                            !std::get<1>(answer).empty();
        t.replies[0](std::move(answer));
        if (c.meanwhile) {
            c.meanwhile(t);
        }
        if (checks) {
            // The check's completion has landed once the window's task owner holds no watcher.
            ASSERT_TRUE(run_until([&] {
                // A staged entry or a new status text ends the wait early. A pick dropped because
                // the conversation changed leaves neither, so for that case the idle tasks are the
                // only sign that the check is over.
                return t.entry(kPeer) != nullptr || t.chat.session.status_text != "before" ||
                       t.attachments_tasks_idle();
            }));
        }
        const PendingAttachment* staged = t.entry(kPeer);
        if (c.staged_name) {
            ASSERT_NE(staged, nullptr);
            EXPECT_EQ(pending_attachment_label(staged->source), *c.staged_name);
        } else {
            EXPECT_EQ(staged, nullptr);
        }
        EXPECT_EQ(t.chat.session.status_text, c.status);
    }
}

}  // namespace
}  // namespace mirvok::window::test
