// The selection bar of the message pane on a window with the fake worker: what it counts, when
// merging is blocked and why, the deletion behind its question, the merged forward it opens and
// the emptying of the pick.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialog_probe.hpp"
#include "mirvok-window/chat/selection_bar.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kMe;
using test::kOther;
using test::kPeer;
using WR = core::WorkerRequest;

// A pane whose kPeer conversation holds the given messages. Tests change the chat state directly,
// then refresh() to bring the bar up to date.
struct BarFixture : test::PaneFixture {
    explicit BarFixture(std::vector<ChatMessage> list) {
        chat().session.stored_messages[kPeer] = std::move(list);
        refresh();
    }
    // State written by hand does not announce itself, so the session revision is raised before the
    // render is asked for; settle() then lets the render finish before a test looks at the
    // widgets.
    void refresh() {
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    // Ids go straight into the timeline's pick without a click on a message. That allows ids that
    // are not loaded, and the order given here must not matter to the results.
    void pick(std::initializer_list<const char*> ids) {
        for (const char* id : ids) {
            chat().features().timeline.selected_message_ids.insert(id);
        }
        refresh();
    }
    QWidget* bar() { return pane->findChild<QWidget*>(QStringLiteral("selection-bar")); }
    // findChild gives null for an unknown name and also finds hidden widgets, so a button can be
    // reached whether or not the bar is showing.
    QAbstractButton* button(const char* id) {
        return pane->findChild<QAbstractButton*>(QString::fromLatin1(id));
    }
    QString count() { return pane->findChild<QLabel*>(QStringLiteral("selection-count"))->text(); }
    void press(const char* id) {
        button(id)->click();
        settle();
    }
    // Looked up anew at each call, because a dialog comes and goes within a test; null while none
    // is shown.
    QDialog* dialog() { return test::shown_dialog(*window, QStringLiteral("confirm-dialog")); }
    QString dialog_text(const char* name) { return test::dialog_part_text(dialog(), name); }
};

// The message with seq 1 has the id "m1", and so on; the picks and expected ids below rely on
// that.
ChatMessage text(std::uint64_t seq, const std::string& sender = kOther) {
    return test::message(kPeer, sender, seq);
}

// Only the type number changes. The detail stays as text() left it, which is how a type 7 message
// without a card is made.
ChatMessage of_type(std::uint64_t seq, std::uint16_t type) {
    ChatMessage m = text(seq);
    m.content_type = type;
    return m;
}

TEST(SelectionBar, CountsMergeBlockAndTooltip) {
    // The same type 7 as the bare one below, but with card details, and that alone makes it
    // mergeable.
    ChatMessage card = of_type(2, 7);
    card.detail = MessageDetail{MessageDetail::ContactCard{"u9", "老李", ""}};
    struct Case {
        const char* name;
        std::vector<ChatMessage> loaded;
        std::vector<const char*> picked;
        int count;
        bool merge_enabled;
        bool tooltip;
    };
    // Two rules meet here. A recalled message (type 1006) is neither counted nor in the way: three
    // picked give a count of 2 and merging stays enabled. A counted message that cannot be
    // forwarded blocks merging for the whole pick and brings the tooltip. Ids that are not loaded
    // count as 0, which disables merging without a tooltip, as no type is to blame.
    const Case cases[] = {
        {"three texts", {text(1), text(2), text(3)}, {"m1", "m2", "m3"}, 3, true, false},
        {"a red packet among texts",
         {text(1), of_type(2, 9), text(3)},
         {"m1", "m2", "m3"},
         3,
         false,
         true},
        {"type 10 with a text", {text(1), of_type(2, 10)}, {"m1", "m2"}, 2, false, true},
        {"type 7 without a card", {text(1), of_type(2, 7)}, {"m1", "m2"}, 2, false, true},
        {"a contact card and a text", {text(1), card}, {"m1", "m2"}, 2, true, false},
        {"a recalled one among two texts",
         {text(1), of_type(2, 1006), text(3)},
         {"m1", "m2", "m3"},
         2,
         true,
         false},
        {"a file, a voice and a location",
         {of_type(1, 8), of_type(2, 4), of_type(3, 6)},
         {"m1", "m2", "m3"},
         3,
         true,
         false},
        {"nothing loaded", {text(1)}, {"m7", "m8"}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarFixture f(c.loaded);
        EXPECT_FALSE(f.bar()->isVisible()) << "no pick, no bar";
        // pick() takes a braced list and these ids are in a vector, so they are inserted one by
        // one and refresh() is called after.
        for (const char* id : c.picked) {
            f.chat().features().timeline.selected_message_ids.insert(id);
        }
        f.refresh();
        // Drops what the pane posted while it was set up, so the last check of the loop sees just
        // the requests made from here on.
        f.worker().clear();
        EXPECT_TRUE(f.bar()->isVisible());
        EXPECT_EQ(f.count(), QStringLiteral("已选 %1 条消息").arg(c.count));
        EXPECT_EQ(f.button("merge-forward-selection")->isEnabled(), c.merge_enabled);
        EXPECT_EQ(f.button("merge-forward-selection")->toolTip(),
                  c.tooltip ? QStringLiteral("所选消息包含无法转发的类型") : QString());
        // Deleting follows the count alone, so it stays enabled for messages that block a merge.
        // Clearing is enabled even at count 0, or a pick of unloaded ids could not be emptied.
        EXPECT_EQ(f.button("delete-selected-messages")->isEnabled(), c.count > 0);
        EXPECT_TRUE(f.button("clear-forward-selection")->isEnabled());
        EXPECT_EQ(f.button("clear-forward-selection")->text(), "取消选择");
        f.press("clear-forward-selection");
        EXPECT_TRUE(f.chat().features().timeline.selected_message_ids.empty());
        EXPECT_FALSE(f.bar()->isVisible());
        EXPECT_TRUE(f.worker().submitted.empty()) << "emptying the pick posts nothing";
    }
}

TEST(SelectionBar, DeleteAsksThenPostsOneDeletionOfTheCountedMessages) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        BarFixture f({text(1), of_type(2, 1006), text(3, kMe), text(4)});
        // Five ids out of order: m2 is recalled and one is not loaded, so three messages are left
        // to delete.
        f.pick({"m4", "m2", "m1", "m3", "not-loaded"});
        f.worker().clear();
        f.press("delete-selected-messages");
        ASSERT_NE(f.dialog(), nullptr);
        EXPECT_EQ(f.dialog_text("confirm-dialog-title"), "删除所选消息？");
        EXPECT_EQ(f.dialog_text("confirm-dialog-body"), "此操作仅影响当前账号。");
        EXPECT_EQ(f.dialog_text("confirm-dialog-confirm"), "删除");
        EXPECT_EQ(f.dialog_text("confirm-dialog-cancel"), "取消");
        EXPECT_TRUE(f.worker().submitted.empty()) << "nothing before the answer";
        f.dialog()
            ->findChild<QAbstractButton*>(confirm ? "confirm-dialog-confirm"
                                                  : "confirm-dialog-cancel")
            ->click();
        f.settle();
        const auto deletes = f.worker().requests<WR::DeleteMessages>();
        if (!confirm) {
            EXPECT_TRUE(f.worker().submitted.empty());
            // Cancelling keeps all five ids, the recalled and the unloaded one included. Rendering
            // leaves them out of the count but does not remove them from the pick.
            EXPECT_EQ(f.chat().features().timeline.selected_message_ids.size(), 5u)
                << "the pick stays";
            continue;
        }
        // Both sizes are checked: the first shows that nothing else was posted, the second that
        // the one request is a deletion and that deletes[0] exists.
        ASSERT_EQ(f.worker().submitted.size(), 1u);
        ASSERT_EQ(deletes.size(), 1u);
        std::vector<std::string> ids;
        for (const ChatMessage& m : deletes[0]->messages) {
            ids.push_back(m.id);
        }
        EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m3", "m4"})) << "timeline order";
        // The request carries the messages themselves, not just their ids; index 1 is m3, the one
        // sent by kMe.
        EXPECT_EQ(deletes[0]->messages[1], text(3, kMe)) << "whole copies";
    }
}

TEST(SelectionBar, MergeFillsTheForwardSlotInTimelineOrderAndLoadsTheDirectory) {
    BarFixture f({text(1), text(2, kMe), text(3)});
    // The user's own messages take their sender name from here, which gives the "我" expected for
    // the second one.
    f.chat().session.own_name = "我";
    f.pick({"m3", "m1", "m2"});
    f.worker().clear();
    f.press("merge-forward-selection");
    const auto& slot = f.chat().features().workspace.overlays.forward_dialog;
    ASSERT_TRUE(slot);
    // The slot opens with no destination; merging settles only what is forwarded.
    EXPECT_FALSE(slot->destination);
    const auto* merged = std::get_if<std::vector<core::ForwardSelection>>(&slot->source);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->size(), 3u);
    // A sender the window knows by no name is named by the user id.
    const char* names[] = {kOther, "我", kOther};
    for (std::size_t i = 0; i < 3; ++i) {
        // Picked as m3, m1, m2, but the slot must hold seq 1, 2, 3: the order comes from the
        // timeline, not from the pick.
        EXPECT_EQ((*merged)[i].message.seq, i + 1);
        EXPECT_EQ((*merged)[i].sender_name, names[i]);
    }
    // The dialog needs a directory to choose from, so opening it posts these three loads, each
    // once.
    EXPECT_EQ(f.worker().requests<WR::RefreshDirectory>().size(), 1u);
    EXPECT_EQ(f.worker().requests<WR::LoadFriendRequests>().size(), 1u);
    EXPECT_EQ(f.worker().requests<WR::LoadBlacklist>().size(), 1u);

    // A second merge while the directory still loads asks for nothing more.
    f.worker().clear();
    // The slot is filled already, and a second press must leave three entries in it, not six.
    f.press("merge-forward-selection");
    EXPECT_TRUE(f.worker().submitted.empty());
    EXPECT_EQ(std::get<std::vector<core::ForwardSelection>>(
                  f.chat().features().workspace.overlays.forward_dialog->source)
                  .size(),
              3u);
}

// A picked message recalled here or on another device leaves the pick and the bar's count; an
// edit of it keeps both.
TEST(SelectionBar, ARecalledMessageLeavesTheCount) {
    // The update carries the same id, m2, now with the recalled type and no text.
    ChatMessage recalled = text(2);
    recalled.content_type = 1006;
    recalled.text.clear();
    // No text stands for a recall and a text for an edit. The result is a function that builds the
    // event when its case runs: events are held by unique_ptr and cannot be copied, while the
    // cases in the vector must be.
    const auto extras = [](std::optional<std::string> new_text) {
        return [new_text]() -> core::EventPtr {
            return std::make_unique<core::WorkerEvent::MessageExtrasSynced>(
                kPeer, std::vector<core::MessageExtraChange>{{"m2", new_text}});
        };
    };
    struct Case {
        const char* name;
        std::function<core::EventPtr()> event;
        int count;
    };
    const std::vector<Case> cases = {
        {"recalled by an extras sync", extras(std::nullopt), 1},
        {"recalled by an update",
         [recalled] { return std::make_unique<core::WorkerEvent::MessageUpdated>(recalled); }, 1},
        {"edited by an extras sync", extras("改过"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarFixture f({text(1), text(2)});
        f.pick({"m1", "m2"});
        ASSERT_EQ(f.count(), QStringLiteral("已选 2 条消息"));
        f.send(c.event());
        f.refresh();
        EXPECT_EQ(f.count(), QStringLiteral("已选 %1 条消息").arg(c.count));
        // The pick itself must shrink, not just the number shown. Leaving recalled messages out of
        // the count would satisfy the check above with the id still in the pick.
        EXPECT_EQ(f.chat().features().timeline.selected_message_ids.size(),
                  static_cast<std::size_t>(c.count));
    }
}

TEST(SelectionBar, AnotherConversationEmptiesThePick) {
    BarFixture f({text(1), text(2)});
    f.pick({"m1", "m2"});
    ASSERT_TRUE(f.bar()->isVisible());
    // The pick belongs to one conversation, so switching to another must empty it and hide the
    // bar.
    f.chat().select_conversation(test::kGroup, false, true);
    f.refresh();
    EXPECT_TRUE(f.chat().features().timeline.selected_message_ids.empty());
    EXPECT_FALSE(f.bar()->isVisible());
    // Opening the same conversation again keeps it.
    f.pick({"m1"});
    f.chat().select_conversation(test::kGroup, false, true);
    // This checks the ids alone and not the bar's count, since the test stores its messages under
    // kPeer and not under the group.
    EXPECT_EQ(f.chat().features().timeline.selected_message_ids.size(), 1u);
}

}  // namespace
}  // namespace mirvok::window
