// The forward dialog over the signed-in window on the fake worker: its rows, the choice, the
// confirmation through the worker handle and the closing rules.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mirvok-components/button.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/chat/forward_dialog.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

using WR = core::WorkerRequest;
using components::Button;
using components::SelectableLabel;

// The kind is part of the key and shows in the row ids: a group has 2, as in "forward-to-2-team",
// and a person 1, as in "forward-to-1-friend-1".
const ConversationKey kTeam{"team", kGroupConversation};
const ConversationKey kFriend{"friend-1", kPersonConversation};

// The directory gets three entries, the first of which repeats the open conversation under another
// name, so a test can see which of the two names wins.
struct ForwardFixture : PaneFixture {
    ForwardFixture() : PaneFixture(kPeer) {
        core::DirectoryEntry team;
        team.key = kTeam;
        team.name = "周末小队";
        core::DirectoryEntry same_as_peer;
        same_as_peer.key = kPeer;
        same_as_peer.name = "王小 (通讯录)";
        core::DirectoryEntry person;
        person.key = kFriend;
        person.name = "陈默";
        chat().session.directory_entries = {same_as_peer, team, person};
        // Requests made while the window was set up are dropped, so a test counts only those it
        // causes.
        worker().clear();
    }
    ForwardFeature& forward() { return chat().features().forward; }
    void open_with(ForwardSource source) {
        forward().open_forward(std::move(source));
        settle();
    }
    // Searches begin at the top-level window and not at the pane, so a dialog laid over the pane
    // is found too.
    QWidget& top() { return *pane->window(); }
    template <class W = QWidget>
    W* find(const QString& id) {
        // Gives null when nothing has this id and also finds hidden widgets, so a test for
        // visibility has to ask for it separately.
        return top().findChild<W*>(id);
    }
    // The shown rows' ids in list order.
    std::vector<QString> row_ids() {
        // A missing or hidden list gives no ids. Rows for which the list has no widget are
        // skipped, so the result covers only rows that are really built.
        std::vector<QString> ids;
        auto* list = find<UniformList>(QStringLiteral("forward-destinations"));
        if (list == nullptr || !list->isVisible()) {
            return ids;
        }
        for (std::size_t i = 0; i < list->row_count(); ++i) {
            if (QWidget* row = list->row_widget(i)) {
                ids.push_back(row->objectName());
            }
        }
        return ids;
    }
    QString name_of(const QString& row_id) {
        QWidget* row = find(row_id);
        auto* name =
            row ? row->findChild<SelectableLabel*>(QStringLiteral("forward-recipient-name"))
                : nullptr;
        // A visible marker instead of a null access lets a comparison fail with a readable text.
        return name ? name->text() : QStringLiteral("<missing>");
    }
    bool checked(const QString& row_id) {
        QWidget* row = find(row_id);
        QWidget* check =
            row ? row->findChild<QWidget*>(QStringLiteral("forward-recipient-check")) : nullptr;
        // Visibility is asked relative to the row, so it does not depend on whether the windows
        // above are shown. A missing row also gives false, so false alone does not prove that the
        // row exists.
        return check && check->isVisibleTo(row);
    }
    void click_row(const QString& row_id) {
        QWidget* row = find(row_id);
        // A failed assertion here returns only from this helper; the calling test goes on.
        ASSERT_NE(row, nullptr) << row_id.toStdString();
        // A real mouse event at the centre takes the same way as a user's click, so a disabled row
        // or a live text selection has its effect.
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        settle();
    }
    void click_button(const char* id) {
        auto* button = find<Button>(QString::fromLatin1(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
        settle();
    }
    Button* confirm() { return find<Button>(QStringLiteral("confirm-forward")); }
    // Null while no dialog is open. Tests fetch it again after each step, because the slot goes
    // away when the dialog closes.
    const ForwardDialogSlot* slot() { return forward().dialog(); }
};

// The first line has 200 characters of three bytes each and a second line follows, so a summary
// that cut by bytes or ran into the next line would be noticed.
ChatMessage long_message() {
    ChatMessage m = message(kPeer, kOther, 3);
    m.text.clear();
    for (int i = 0; i < 200; ++i) {
        m.text += "长";
    }
    m.text += "\n第二行";
    return m;
}

TEST(ForwardDialog, ListsEachDestinationOnceWithTheConversationName) {
    ForwardFixture f;
    f.open_with(long_message());
    QWidget* dialog = f.find(QStringLiteral("forward-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<components::ElidedLabel*>(QStringLiteral("title"))->text(),
              "转发消息");
    auto* summary = f.find<SelectableLabel>(QStringLiteral("forward-summary"));
    ASSERT_NE(summary, nullptr);
    // The summary stops after 120 characters, not bytes.
    EXPECT_EQ(summary->text(), QString(120, QChar(u'长')));
    // Conversations come first, then the directory entries in their given order. The repeated peer
    // is dropped from the second part, so its row keeps the name of the conversation.
    EXPECT_EQ(f.row_ids(),
              (std::vector<QString>{"forward-to-1-peer-chat", "forward-to-2-group-chat",
                                    "forward-to-2-team", "forward-to-1-friend-1"}));
    EXPECT_EQ(f.name_of("forward-to-1-peer-chat"), "小王");
    EXPECT_EQ(f.name_of("forward-to-2-team"), "周末小队");
    EXPECT_EQ(f.worker().requests<WR::RefreshDirectory>().size(), 1u) << "the directory reloads";
}

// Only a running request shows the loading text. A failed one looks the same as a loaded list
// without entries.
TEST(ForwardDialog, AnEmptyListSaysLoadingOrNothingToForwardTo) {
    struct Case {
        const char* name;
        std::uint8_t load_state;
        const char* shown;
        const char* hidden;
    };
    const Case cases[] = {
        {"loading", directory_load::kRequested, "forward-destinations-loading",
         "forward-destinations-empty"},
        {"loaded", directory_load::kLoaded, "forward-destinations-empty",
         "forward-destinations-loading"},
        {"failed", directory_load::kFailed, "forward-destinations-empty",
         "forward-destinations-loading"},
    };
    for (const Case& c : cases) {
        ForwardFixture f;
        // Both sources of rows have to be emptied, since either would fill the list.
        f.chat().session.conversation_rows.clear();
        f.chat().session.directory_entries.clear();
        f.open_with(message(kPeer, kOther, 1));
        // Set after the dialog is open, because opening requests the directory again and a state
        // set earlier might not last.
        f.chat().features().directory.directory_load_state = c.load_state;
        // Writing the field directly tells the window nothing, so a new render has to be asked
        // for.
        f.chat().request_render();
        f.settle();
        QWidget* shown = f.find(QString::fromLatin1(c.shown));
        QWidget* hidden = f.find(QString::fromLatin1(c.hidden));
        // Both texts exist in each state and only their visibility changes.
        ASSERT_TRUE(shown && hidden) << c.name;
        EXPECT_TRUE(shown->isVisible()) << c.name;
        EXPECT_FALSE(hidden->isVisible()) << c.name;
        EXPECT_TRUE(f.row_ids().empty()) << c.name;
    }
}

TEST(ForwardDialog, ConfirmStaysDisabledUntilARowIsChosenAndTheCheckMoves) {
    ForwardFixture f;
    f.open_with(message(kPeer, kOther, 1));
    ASSERT_NE(f.confirm(), nullptr);
    EXPECT_FALSE(f.confirm()->isEnabled());
    EXPECT_EQ(f.confirm()->label(), "转发");
    for (const QString& id : f.row_ids()) {
        EXPECT_FALSE(f.checked(id)) << id.toStdString();
    }
    f.click_row(QStringLiteral("forward-to-2-team"));
    EXPECT_TRUE(f.confirm()->isEnabled());
    EXPECT_TRUE(f.checked(QStringLiteral("forward-to-2-team")));
    // There is one destination at a time: the second choice replaces the first, and the check
    // leaves the old row.
    f.click_row(QStringLiteral("forward-to-1-friend-1"));
    EXPECT_FALSE(f.checked(QStringLiteral("forward-to-2-team")));
    EXPECT_TRUE(f.checked(QStringLiteral("forward-to-1-friend-1")));
    ASSERT_TRUE(f.slot());
    EXPECT_EQ(f.slot()->destination, kFriend);
}

TEST(ForwardDialog, AClickThatEndsATextSelectionChoosesNothing) {
    ForwardFixture f;
    f.open_with(message(kPeer, kOther, 1));
    auto* summary = f.find<SelectableLabel>(QStringLiteral("forward-summary"));
    ASSERT_NE(summary, nullptr);
    // Puts a selection on the summary directly, "te" of "text 1", as if the user had just dragged
    // over it. The mouse release that ends such a drag may land on a row and must not choose it.
    components::text_selection::set(summary, summary, summary->objectName(), QStringLiteral("te"));
    f.click_row(QStringLiteral("forward-to-2-team"));
    EXPECT_FALSE(f.slot()->destination);
    // The same click works once the selection is released, so nothing else held it back.
    components::text_selection::release(summary);
    f.click_row(QStringLiteral("forward-to-2-team"));
    EXPECT_EQ(f.slot()->destination, kTeam);
}

// Each kind of source has its own request type, and all go to the chosen target. On acceptance the
// dialog closes and the old status text is cleared.
TEST(ForwardDialog, ConfirmPostsOneRequestPerSourceAndClosesOnAcceptance) {
    std::vector<core::ForwardSelection> merged(3);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        merged[i].message = message(kPeer, kOther, i + 1);
        merged[i].sender_name = "王芳";
    }
    struct Case {
        const char* name;
        ForwardSource source;
        QString summary;
        std::function<void(const testing::FakeWorkerRecord&)> posted;
        // Only merged forwarding uses up the timeline's selection; a single message or a card
        // leaves it as it was.
        bool selection_emptied;
    };
    const Case cases[] = {
        {"one message", message(kPeer, kOther, 4), "text 4",
         [](const testing::FakeWorkerRecord& w) {
             const auto sent = w.requests<WR::ForwardMessage>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0]->target, kTeam);
             EXPECT_EQ(sent[0]->source, message(kPeer, kOther, 4));
         },
         false},
        {"merged", merged, "合并转发 3 条消息",
         [&](const testing::FakeWorkerRecord& w) {
             const auto sent = w.requests<WR::ForwardMerged>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0]->target, kTeam);
             EXPECT_EQ(sent[0]->messages, merged);
         },
         true},
        {"contact card", SharedContactCard{kFriend, "陈默"}, "陈默",
         [](const testing::FakeWorkerRecord& w) {
             const auto sent = w.requests<WR::ShareContactCard>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0]->contact, kFriend);
             EXPECT_EQ(sent[0]->target, kTeam);
         },
         false},
    };
    for (const Case& c : cases) {
        ForwardFixture f;
        f.chat().features().timeline.selected_message_ids = {"m1", "m2", "m3"};
        f.chat().session.status_text = "旧的状态";
        f.open_with(c.source);
        EXPECT_EQ(f.find<SelectableLabel>(QStringLiteral("forward-summary"))->text(), c.summary)
            << c.name;
        f.click_row(QStringLiteral("forward-to-2-team"));
        // Opening has already posted a directory refresh, which would spoil the count below.
        f.worker().clear();
        f.click_button("confirm-forward");
        // The count covers requests of all types, so together with the row's own check it rules
        // out an extra request of another kind.
        EXPECT_EQ(f.worker().submitted.size(), 1u) << c.name;
        c.posted(f.worker());
        EXPECT_FALSE(f.slot()) << c.name;
        EXPECT_EQ(f.find(QStringLiteral("forward-dialog")), nullptr) << c.name;
        EXPECT_EQ(f.chat().session.status_text, "") << c.name;
        EXPECT_EQ(f.chat().features().timeline.selected_message_ids.empty(), c.selection_emptied)
            << c.name;
    }
}

TEST(ForwardDialog, ARefusalShowsTheBusyTextAndKeepsDialogAndDestination) {
    ForwardFixture f;
    f.chat().features().timeline.selected_message_ids = {"m1"};
    // One default entry is enough. The merged source is used because its acceptance would empty
    // the selection, which gives the check after the refusal its meaning.
    f.open_with(std::vector<core::ForwardSelection>(1));
    f.click_row(QStringLiteral("forward-to-1-friend-1"));
    f.worker().script.refuse_all = true;
    f.click_button("confirm-forward");
    // The fake records a request even when it refuses it, so this shows that the confirmation did
    // reach the worker.
    EXPECT_EQ(f.worker().requests<WR::ForwardMerged>().size(), 1u);
    EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
    ASSERT_TRUE(f.slot());
    EXPECT_EQ(f.slot()->destination, kFriend);
    EXPECT_TRUE(f.checked(QStringLiteral("forward-to-1-friend-1")));
    EXPECT_EQ(f.chat().features().timeline.selected_message_ids.size(), 1u);
    // Destination and source were kept, so a second press is enough and no row has to be chosen
    // again.
    f.worker().script.refuse_all = false;
    f.click_button("confirm-forward");
    EXPECT_FALSE(f.slot()) << "pressed again, it goes";
}

TEST(ForwardDialog, ASpeakBlockDisablesTheRowAndStopsTheConfirmation) {
    ForwardFixture f;
    f.chat().session.disbanded_groups.insert(kTeam);
    f.open_with(message(kPeer, kOther, 1));
    QWidget* team = f.find(QStringLiteral("forward-to-2-team"));
    ASSERT_NE(team, nullptr);
    EXPECT_FALSE(team->isEnabled());
    // Called directly, since a disabled row takes no click: the feature has to refuse the target
    // on its own, not only through the widget.
    EXPECT_FALSE(f.forward().choose_destination(kTeam));
    EXPECT_FALSE(f.slot()->destination);

    // A block that comes after the choice is asked again at confirm time.
    f.chat().session.disbanded_groups.clear();
    f.chat().request_render();
    f.settle();
    f.click_row(QStringLiteral("forward-to-2-team"));
    ASSERT_EQ(f.slot()->destination, kTeam);
    // No render is asked for after this change, so the confirmation has to look at the session
    // itself and cannot rely on a disabled row.
    f.chat().session.disbanded_groups.insert(kTeam);
    // A known text, so a message written or cleared by the stopped confirmation would show.
    f.chat().session.status_text = "之前";
    f.worker().clear();
    EXPECT_FALSE(f.forward().confirm_forward());
    f.settle();
    EXPECT_TRUE(f.worker().submitted.empty());
    EXPECT_EQ(f.chat().session.status_text, "之前") << "no text of its own";
    // Unlike an accepted request, a blocked one keeps the dialog open with its choice.
    ASSERT_TRUE(f.slot());
    EXPECT_EQ(f.slot()->destination, kTeam);
}

// A card changes three things in the same dialog: the button's label, the title and the summary
// box, which gains an avatar.
TEST(ForwardDialog, TheCardVariantSharesUnderItsOwnTitle) {
    ForwardFixture f;
    f.open_with(SharedContactCard{kFriend, "陈默"});
    EXPECT_EQ(f.confirm()->label(), "分享");
    QWidget* dialog = f.find(QStringLiteral("forward-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* title = dialog->findChild<components::ElidedLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "分享名片");
    // The summary box holds the summary text and, for a card, the card user's avatar.
    QWidget* box = f.find<SelectableLabel>(QStringLiteral("forward-summary"))->parentWidget();
    bool card_avatar = false;
    for (QWidget* child : box->findChildren<QWidget*>()) {
        const auto* avatar = dynamic_cast<const AvatarView*>(child);
        // The avatar is matched by its key and only inside the box, so those of the rows do not
        // count. An earlier hit is kept while the remaining children are looked at.
        card_avatar = card_avatar || (avatar && avatar->key() == kFriend);
    }
    EXPECT_TRUE(card_avatar) << "the summary shows the card user's avatar";
}

TEST(ForwardDialog, ClosesOnCancelCloseEscapeAndAnotherConversation) {
    struct Case {
        const char* name;
        std::function<void(ForwardFixture&)> close;
        bool selection_emptied;
    };
    const Case cases[] = {
        {"cancel", [](ForwardFixture& f) { f.click_button("cancel-forward"); }, false},
        {"close", [](ForwardFixture& f) { f.click_button("close-forward"); }, false},
        {"escape",
         [](ForwardFixture& f) {
             // Calls the workspace's rule for the escape key directly, without sending a key
             // event.
             f.chat().features().workspace.close_overlay_on_escape();
             f.settle();
         },
         false},
        {"another conversation",
         [](ForwardFixture& f) {
             f.chat().select_conversation(kGroup, false, true);
             f.settle();
         },
         true},
    };
    for (const Case& c : cases) {
        ForwardFixture f;
        f.chat().features().timeline.selected_message_ids = {"m1"};
        f.open_with(message(kPeer, kOther, 1));
        // A destination is chosen first, so each way of closing also has to discard a choice
        // already made.
        f.click_row(QStringLiteral("forward-to-2-team"));
        c.close(f);
        EXPECT_FALSE(f.slot()) << c.name;
        EXPECT_EQ(f.find(QStringLiteral("forward-dialog")), nullptr) << c.name;
        EXPECT_EQ(f.chat().features().timeline.selected_message_ids.empty(), c.selection_emptied)
            << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test
