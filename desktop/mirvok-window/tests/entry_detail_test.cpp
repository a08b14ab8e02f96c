// A directory entry's details offscreen on the fake worker: the menu per kind, what opening the
// details loads (already open or not, person or group, a details or group page window open,
// the directory's state), nothing while a send is in flight, the remark edit's focus, the card
// share from the main window and from a utility window, and the remark input kept in step with
// a reloaded directory only while it shows the old remark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/switch.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/directory/entry_detail.hpp"
#include "mirvok-window/directory/user_detail_page.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

const ConversationKey kFriendKey{"friend-1", kPersonConversation};

// The remark is the part that varies. Without an argument the friend has none, which the reload
// test uses for a remark that was taken away.
core::DirectoryEntry detail_friend(std::optional<std::string> remark = std::nullopt) {
    return core::DirectoryEntry{.key = kFriendKey, .name = "阿明", .remark = std::move(remark)};
}

struct EntryDetailFixture : ConversationFixture {
    // The references lead into the features of chat, which belongs to the base class and is
    // therefore built before them.
    EntryDetailFeature& detail = chat.features().entry_detail;
    UtilityWindowsFeature& utility = chat.features().utility_windows;
    DirectoryFeature& directory = chat.features().directory;

    EntryDetailFixture() {
        chat.session.directory_entries = {detail_friend("老同学")};
        // In this state opening the details still asks for a reload of the directory. Tests that
        // want no such requests set kRequested.
        directory.directory_load_state = directory_load::kLoaded;
    }
    // Gives the widget inside the details window, or null while none is open. Use window() on it
    // for the top-level window, which has the title and is the one to close.
    QWidget* details_of(const ConversationKey& key) {
        return utility.utility_window(utility_kind(UtilityKind::Details, 0, key));
    }
    // The texts are copied out because the actions go away with the local menu on return.
    std::vector<QString> menu_items(const ConversationKey& key) {
        QMenu menu;
        detail.build_directory_entry_menu(menu, key, "阿明");
        std::vector<QString> texts;
        for (QAction* action : menu.actions()) {
            texts.push_back(action->text());
        }
        return texts;
    }
};

// A person gets three entries. A group gets the one for its settings, and so does the kind 7,
// which is neither of the two named kinds.
TEST(EntryDetail, TheMenuPerKind) {
    EntryDetailFixture x;
    EXPECT_EQ(x.menu_items(kFriendKey),
              (std::vector<QString>{QStringLiteral("用户详情"), QStringLiteral("编辑备注"),
                                    QStringLiteral("分享名片")}));
    EXPECT_EQ(x.menu_items(kGroup), (std::vector<QString>{QStringLiteral("群组设置")}));
    EXPECT_EQ(x.menu_items({"x", 7}), (std::vector<QString>{QStringLiteral("群组设置")}));
}

// The directory, the friend requests and the blacklist are asked for together when the directory
// is loaded or has failed, and not while a request for it is under way. For the person already
// open the receipt setting is loaded again unless a change to it is pending, since an old answer
// could overwrite the new choice.
TEST(EntryDetail, OpeningLoadsByWhatIsAlreadyOpen) {
    struct Case {
        const char* name;
        ConversationKey key;
        std::uint8_t directory_state;
        bool receipt_change_pending;
        // The requests in the order they are expected; the comparison below is of whole lists, so
        // the order counts.
        std::vector<K> posted;
    };
    const Case cases[] = {
        {"the open person",
         kPeer,
         directory_load::kLoaded,
         false,
         {K::LoadReadReceiptSetting, K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist}},
        {"the open person, a change pending", kPeer, directory_load::kRequested, true, {}},
        // The switch loads another conversation's setting or group once; opening adds nothing.
        {"another person",
         kFriendKey,
         directory_load::kRequested,
         false,
         {K::LoadReadReceiptSetting}},
        {"another group",
         kGroup,
         directory_load::kFailed,
         false,
         {K::LoadGroupMembers, K::LoadGroupProfile, K::RefreshDirectory, K::LoadFriendRequests,
          K::LoadBlacklist}},
    };
    for (const Case& c : cases) {
        EntryDetailFixture x;
        x.directory.directory_load_state = c.directory_state;
        if (c.receipt_change_pending) {
            x.chat.features().receipt_setting.pending_receipt_setting = std::pair{kPeer, true};
        }
        // An error left from before. Opening a person must clear it, also when no load is posted;
        // for a group the test does not look.
        x.chat.features().receipt_setting.receipt_setting_error = "旧错误";
        x.detail.open_entry_detail(c.key);
        // Keeps the loads this test is about and leaves out the others.
        std::vector<K> loads;
        for (K kind : x.kinds()) {
            // A switch to another conversation also loads its history.
            if (kind == K::LoadReadReceiptSetting || kind == K::RefreshDirectory ||
                kind == K::LoadFriendRequests || kind == K::LoadBlacklist ||
                kind == K::LoadGroupProfile || kind == K::LoadGroupMembers) {
                loads.push_back(kind);
            }
        }
        EXPECT_EQ(loads, c.posted) << c.name;
        EXPECT_TRUE(x.chat.session.is_open(c.key)) << c.name;
        if (c.key.kind == kPersonConversation) {
            EXPECT_FALSE(x.chat.features().receipt_setting.receipt_setting_error) << c.name;
        }
        // The requests are posted within the call above, but the window comes in a later turn of
        // the event loop and has to be waited for.
        EXPECT_TRUE(run_until([&] { return x.details_of(c.key) != nullptr; })) << c.name;
        EXPECT_EQ(x.details_of(c.key)->window()->windowTitle(), c.key.kind == kGroupConversation
                                                                    ? QStringLiteral("群资料")
                                                                    : QStringLiteral("用户详情"))
            << c.name;
    }
}

TEST(EntryDetail, AnUnlistedEntryIsListedSoTheHeaderNamesIt) {
    EntryDetailFixture x;
    // Makes sure there is no row to begin with; otherwise the count of one at the end would say
    // nothing.
    ASSERT_EQ(std::ranges::count(x.chat.session.conversation_rows, kFriendKey,
                                 &core::ConversationSummary::key),
              0);
    x.detail.open_entry_detail(kFriendKey);
    ASSERT_TRUE(x.chat.session.is_open(kFriendKey));
    // The new row takes the directory's name, not the remark, although the listed friend has one.
    EXPECT_EQ(x.row(kFriendKey).title, "阿明");
    EXPECT_EQ(open_conversation_title(x.chat.session), "阿明");
    // Listed once, whatever opens it again.
    x.detail.open_entry_detail(kPeer);
    x.detail.open_entry_detail(kFriendKey);
    EXPECT_EQ(std::ranges::count(x.chat.session.conversation_rows, kFriendKey,
                                 &core::ConversationSummary::key),
              1);
}

TEST(EntryDetail, AnOpenGroupReloadsUnlessAGroupPageIsOpen) {
    EntryDetailFixture x;
    // Set directly and not through a switch, so that no request of the switch gets into the list
    // checked below.
    x.chat.session.open_conversation = kGroup;
    x.chat.session.group_states[kGroup].role = core::kGroupRoleOwner;
    // There is one filter input for members, and it belongs to the feature and not to a window.
    // That is why its text can outlive a closed window and has to be cleared when a group is
    // opened afresh.
    QLineEdit* search = x.utility.member_filter_input();
    search->setText(QStringLiteral("张"));
    x.detail.open_entry_detail(kGroup);
    // The group was already open, so its profile and members are asked for again here. The profile
    // comes first; a switch to a group asks for the members first.
    EXPECT_EQ(x.kinds(),
              (std::vector<K>{K::LoadGroupProfile, K::LoadGroupMembers, K::RefreshDirectory,
                              K::LoadFriendRequests, K::LoadBlacklist}));
    EXPECT_TRUE(search->text().isEmpty());
    ASSERT_TRUE(run_until([&] { return x.details_of(kGroup) != nullptr; }));

    // With the group's members window open the search is kept and nothing is reloaded.
    close_secondary_window(x.utility.slot(utility_kind(UtilityKind::Details, 0, kGroup)).take());
    // A group page is its own window kind, so it can be open while the details window of the same
    // group is closed.
    const UtilityWindowKind members =
        utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup);
    x.utility.open_utility_window(members);
    ASSERT_TRUE(run_until([&] { return x.utility.utility_window(members) != nullptr; }));
    search->setText(QStringLiteral("李"));
    // Forgets the requests so far, so that the list below holds those of the next opening alone.
    x.f.worker().clear();
    // Marks the directory as under way, which keeps its three requests out. An empty list then
    // speaks about the group's own loads.
    x.directory.directory_load_state = directory_load::kRequested;
    x.detail.open_entry_detail(kGroup);
    EXPECT_TRUE(x.kinds().empty());
    EXPECT_EQ(search->text(), QStringLiteral("李"));

    // A refused member load shows the busy text; the window still opens.
    close_secondary_window(x.utility.slot(members).take());
    // The members window is closed by now, so opening tries the load again and the fake worker
    // turns it down.
    x.f.worker().script.refused_kinds = {K::LoadGroupMembers};
    x.detail.open_entry_detail(kGroup);
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_TRUE(run_until([&] { return x.details_of(kGroup) != nullptr; }));
}

TEST(EntryDetail, NothingWhileSendingAndTheRemarkEditFocusesTheInput) {
    EntryDetailFixture x;
    x.chat.bookkeeping().set_send_pending();
    x.detail.open_entry_detail(kFriendKey);
    x.detail.edit_friend_remark(kFriendKey);
    // There is no event to wait for when nothing is to happen, so the loop runs for a short while
    // in which a wrongly opened window would show up.
    run_briefly();
    EXPECT_TRUE(x.kinds().empty());
    EXPECT_TRUE(x.chat.session.is_open(kPeer));
    EXPECT_EQ(x.details_of(kFriendKey), nullptr);
    // Lifts the block by hand; otherwise the pending send would stop the calls below, and the
    // stranger case would pass for the wrong reason.
    x.chat.session.send_pending = false;

    // Not a friend: no remark to edit.
    x.detail.edit_friend_remark({"stranger", kPersonConversation});
    run_briefly();
    // The key is of a person but not in the directory. The call then does nothing, not even switch
    // the conversation.
    EXPECT_TRUE(x.chat.session.is_open(kPeer));

    x.detail.edit_friend_remark(kFriendKey);
    ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) != nullptr; }));
    // The remark input belongs to the directory feature, and the open page takes it in. Its text
    // is the listed remark from the start.
    QLineEdit* remark = x.directory.friend_remark_input();
    EXPECT_EQ(remark->text(), QStringLiteral("老同学"));
    // The page holds the input, which has the window's focus.
    EXPECT_EQ(remark->window(), x.details_of(kFriendKey)->window());
    // Asks the window for its focus widget and not the application, as an offscreen window need
    // not be the active one.
    EXPECT_TRUE(run_until([&] { return remark->window()->focusWidget() == remark; }));
}

TEST(EntryDetail, SharingACardOpensTheShareDialogAndClosesTheAskingWindow) {
    EntryDetailFixture x;
    x.detail.open_entry_detail(kFriendKey);
    ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) != nullptr; }));
    // Taken before the card is shared, because that call closes the window and details_of then
    // gives null.
    QWidget* asking = x.details_of(kFriendKey)->window();
    x.detail.share_contact_card(kFriendKey, "阿明", asking);
    const auto& dialog = x.chat.features().workspace.overlays.forward_dialog;
    ASSERT_TRUE(dialog);
    // The dialog's source carries the key and the name passed in, so the name on the card is the
    // caller's and not the remark.
    EXPECT_EQ(dialog->source, ForwardSource(SharedContactCard{kFriendKey, "阿明"}));
    EXPECT_EQ(x.details_of(kFriendKey), nullptr);

    // From the main window's menu the dialog opens and no window closes.
    x.chat.features().workspace.overlays.forward_dialog.reset();
    QMenu menu;
    x.detail.build_directory_entry_menu(menu, kFriendKey, "阿明");
    // Index 2 is the entry for sharing the card, in the order that the menu test pins. This line
    // has to follow if entries are added or moved.
    menu.actions().at(2)->trigger();
    ASSERT_TRUE(x.chat.features().workspace.overlays.forward_dialog);
}

// A reloaded remark goes into the input if the window is open, no save is running and the input
// still shows the old remark. If one of these does not hold, the text stays. With 老同学 shown and
// 新备注 arriving, the untouched input changes, while 我在改 typed over it is kept.
TEST(EntryDetail, AReloadedRemarkReplacesOnlyTheUntouchedInput) {
    struct Case {
        const char* name;
        const char* typed;  // none: the input keeps the shown remark
        bool saving;
        bool window_open;
        // Null stands for a friend whose remark is gone; the untouched input then becomes empty.
        const char* arriving;
        const char* shown;
    };
    const Case cases[] = {
        {"untouched", nullptr, false, true, "新备注", "新备注"},
        {"typed in", "我在改", false, true, "新备注", "我在改"},
        {"saving", nullptr, true, true, "新备注", "老同学"},
        {"window closed", nullptr, false, false, "新备注", "老同学"},
        {"removed remark", nullptr, false, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        EntryDetailFixture x;
        x.detail.open_entry_detail(kFriendKey);
        ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) != nullptr; })) << c.name;
        QLineEdit* remark = x.directory.friend_remark_input();
        if (c.typed) {
            remark->setText(QString::fromUtf8(c.typed));
        }
        // The flag is set directly, with no request sent, so no answer can come and end the saving
        // in the middle of the case.
        x.directory.remark_saving = c.saving;
        if (!c.window_open) {
            close_secondary_window(x.details_of(kFriendKey)->window());
            ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) == nullptr; }));
            // Puts the old remark back after closing. The text then matches, and the closed window
            // is the one thing left that can keep the new remark out.
            remark->setText(QStringLiteral("老同学"));
        }
        // The pointer may be null, and a std::string must not be built from a null pointer, so the
        // optional is filled in a separate step.
        std::optional<std::string> arriving;
        if (c.arriving) {
            arriving = c.arriving;
        }
        x.f.apply(std::make_unique<WorkerEvent::DirectoryLoaded>(
            std::vector<core::DirectoryEntry>{detail_friend(arriving)}));
        EXPECT_EQ(remark->text(), QString::fromUtf8(c.shown)) << c.name;
        // The directory takes the new entry in each case, also where the input keeps its text.
        EXPECT_EQ(x.chat.session.directory_entries, std::vector{detail_friend(arriving)}) << c.name;
    }
}

const ConversationKey kPageFriend{"friend-1", kPersonConversation};

// Serves as the listed friend and later as the worker's answer to a saved remark.
core::DirectoryEntry page_friend() {
    return core::DirectoryEntry{.key = kPageFriend, .name = "阿明", .remark = "老同学"};
}

// The user detail page of an open details window.
struct UserDetailPageFixture : ConversationFixture {
    EntryDetailFeature& detail = chat.features().entry_detail;
    UtilityWindowsFeature& utility = chat.features().utility_windows;
    DirectoryFeature& directory = chat.features().directory;
    // The top-level details window. Null until open_page has run, and shown() and label() go
    // through it, so they need open_page first.
    QWidget* page = nullptr;

    UserDetailPageFixture() {
        chat.session.directory_entries = {page_friend()};
        directory.directory_load_state = directory_load::kLoaded;
    }
    QWidget* details_of(const ConversationKey& key) {
        return utility.utility_window(utility_kind(UtilityKind::Details, 0, key));
    }

    // Opens the details and waits for the window. A failed wait returns from here and leaves page
    // null, while the calling test goes on.
    void open_page(const ConversationKey& person) {
        detail.open_entry_detail(person);
        ASSERT_TRUE(run_until([&] { return details_of(person) != nullptr; }));
        page = details_of(person)->window();
        sync();
    }
    // Tests change the session and the features directly, which does not redraw a page. This
    // brings the windows up to date and then handles the events that follow. Call it after a
    // change and before looking at the page.
    void sync() {
        utility.sync_windows();
        QCoreApplication::processEvents();
    }
    template <class W = QWidget>
    W* shown(const char* id) {
        for (W* w : page->findChildren<W*>(QString::fromLatin1(id))) {
            // A page may keep hidden widgets under the same name, so findChild alone could return
            // one the user does not see. isVisibleTo asks whether the widget would show if the
            // page did, which does not depend on the page being on screen.
            if (w->isVisibleTo(page)) {
                return w;
            }
        }
        return nullptr;
    }
    QString label(const char* id) {
        auto* button = shown<components::Button>(id);
        // A button that is not shown gives a marker text, so a wrong label ends in a readable
        // mismatch and not in a null pointer.
        return button ? button->label() : QStringLiteral("<hidden>");
    }
};

// The name comes from the directory if it has one, then from the title of the conversation row,
// and at last from the id itself: u-9 has neither and is shown as u-9. The first part checks this
// on a bare session model, without a window.
TEST(UserDetailPage, NamesAndRelationPerPerson) {
    struct Case {
        const char* name;
        ConversationKey person;
        std::string directory_name;  // as listed; "" keeps the person out of the directory
        const char* title;           // of its conversation row; none: no row
        const char* shown;
        const char* relation;
    };
    const Case cases[] = {
        {"friend", kPageFriend, "阿明", nullptr, "阿明", "好友"},
        {"friend without a name", kPageFriend, "", "会话里的阿明", "会话里的阿明", "用户"},
        {"stranger without anything", {"u-9", kPersonConversation}, "", nullptr, "u-9", "用户"},
    };
    for (const Case& c : cases) {
        session::SessionModel session;
        // A case with an empty name adds no entry, so it stands for a person who is not listed.
        if (!c.directory_name.empty()) {
            session.directory_entries = {{.key = c.person, .name = c.directory_name}};
        }
        if (c.title) {
            core::ConversationSummary row;
            row.key = c.person;
            row.title = c.title;
            session.conversation_rows.push_back(row);
        }
        EXPECT_EQ(user_detail_name(session, c.person), c.shown) << c.name;
    }
    // An empty directory name falls through to the title.
    session::SessionModel listed;
    listed.directory_entries = {{.key = kPageFriend, .name = ""}};
    core::ConversationSummary row;
    row.key = kPageFriend;
    row.title = "标题";
    listed.conversation_rows.push_back(row);
    EXPECT_EQ(user_detail_name(listed, kPageFriend), "标题");

    UserDetailPageFixture x;
    x.open_page(kPageFriend);
    auto* name = x.shown<components::SelectableLabel>("user-detail-name");
    ASSERT_TRUE(name);
    // The page shows the directory's name as its heading although this friend has a remark.
    EXPECT_EQ(name->text(), QStringLiteral("阿明"));
    EXPECT_EQ(x.shown<components::TextBlock>("user-detail-relation")->text(),
              QStringLiteral("好友"));
    EXPECT_TRUE(x.shown("friend-remark-card"));
    EXPECT_EQ(x.label("remove-friend"), QStringLiteral("删除好友"));
    EXPECT_EQ(x.label("block-contact"), QStringLiteral("加入黑名单"));
    EXPECT_EQ(x.label("share-contact-card"), QStringLiteral("分享名片"));
}

TEST(UserDetailPage, AStrangerSeesTheDirectoryStateAndABlockedOneNoBlockButton) {
    UserDetailPageFixture x;
    const ConversationKey stranger{"u-9", kPersonConversation};
    // Set before the page is opened, so the first drawing already knows that this person is
    // blocked and leaves out the block button.
    x.chat.session.blocked_entries = {{.key = stranger, .name = "某人"}};
    x.open_page(stranger);
    // The remark card and the button for removal belong to friends, and this person is not in the
    // directory.
    EXPECT_FALSE(x.shown("friend-remark-card"));
    EXPECT_FALSE(x.shown("remove-friend"));
    EXPECT_FALSE(x.shown("block-contact"));
    struct Case {
        std::uint8_t state;
        bool loading;
        bool failed;
    };
    // The three states are stepped through on one open page, so each pass also shows that the
    // notice of the state before has gone.
    for (const Case c :
         {Case{directory_load::kRequested, true, false}, Case{directory_load::kFailed, false, true},
          Case{directory_load::kLoaded, false, false}}) {
        x.directory.directory_load_state = c.state;
        x.sync();
        EXPECT_EQ(x.shown("user-detail-loading") != nullptr, c.loading) << int(c.state);
        EXPECT_EQ(x.shown("user-detail-failed") != nullptr, c.failed) << int(c.state);
    }
    // "重试" reloads the directory.
    x.directory.directory_load_state = directory_load::kFailed;
    x.sync();
    // Opening the page has posted requests of its own; they are cleared so that the list below
    // comes from the click.
    x.f.worker().clear();
    x.shown<components::Button>("retry-contact-directory")->click();
    EXPECT_EQ(x.kinds(),
              (std::vector<K>{K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist}));
}

TEST(UserDetailPage, TheSwitchTheRemarkAndTheRemoval) {
    UserDetailPageFixture x;
    x.open_page(kPageFriend);
    auto* receipts = x.shown<components::Switch>("private-read-receipts");
    ASSERT_TRUE(receipts);
    // Until the session has an entry for this person the switch cannot tell on from off, so it
    // does not accept a click.
    EXPECT_FALSE(receipts->isEnabled()) << "not loaded yet";
    x.chat.session.read_receipt_enabled[kPageFriend] = 1;
    x.sync();
    EXPECT_TRUE(receipts->isEnabled());
    EXPECT_TRUE(receipts->on());
    // A change pending for anyone disables it.
    x.chat.features().receipt_setting.pending_receipt_setting = std::pair{kPeer, true};
    x.sync();
    EXPECT_FALSE(receipts->isEnabled());
    x.chat.features().receipt_setting.pending_receipt_setting.reset();
    x.sync();

    // A refused change shows its text and "重新加载", which reloads the setting.
    x.f.worker().clear();
    // The worker turns the change down when it is posted, so the error appears without an answer
    // to wait for.
    x.f.worker().script.refused_kinds = {K::SetReadReceiptSetting};
    receipts->click();
    x.sync();
    auto* error = x.shown<components::TextBlock>("private-read-receipts-error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("后台任务繁忙，请稍后重试"));
    // The refusal is lifted and the list emptied before the reload, so the request counted below
    // is the reload alone.
    x.f.worker().script.refused_kinds.clear();
    x.f.worker().clear();
    x.shown<components::Button>("reload-private-read-receipts")->click();
    x.sync();
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::LoadReadReceiptSetting}));
    // The error goes as soon as the reload has been posted; no answer has come yet.
    EXPECT_FALSE(x.shown("private-read-receipts-error"));

    // A remark of spaces is sent empty; the button is busy until the answer.
    x.f.worker().clear();
    x.directory.friend_remark_input()->setText(QStringLiteral("   "));
    x.shown<components::Button>("save-friend-remark")->click();
    x.sync();
    // Asks for the requests with their contents, since the kind alone would not show which remark
    // was sent.
    const auto remarks = x.f.worker().requests<WorkerRequest::SetFriendRemark>();
    ASSERT_EQ(remarks.size(), 1u);
    EXPECT_EQ(remarks[0]->remark, "");
    EXPECT_FALSE(x.shown<components::Button>("save-friend-remark")->isEnabled());
    // The saved event is what frees the button. Until then it stays disabled, so a second click
    // cannot send the remark twice.
    x.f.apply(std::make_unique<WorkerEvent::FriendRemarkSaved>(page_friend()));
    x.sync();
    EXPECT_TRUE(x.shown<components::Button>("save-friend-remark")->isEnabled());

    // Two presses remove the friend once.
    x.f.worker().clear();
    x.shown<components::Button>("remove-friend")->click();
    x.sync();
    // The first press sends nothing. It changes the label to the question, and the second press
    // acts on it.
    EXPECT_TRUE(x.kinds().empty());
    EXPECT_EQ(x.label("remove-friend"), QStringLiteral("确认删除好友"));
    x.shown<components::Button>("remove-friend")->click();
    x.sync();
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::DeleteFriend}));
    // Once the request is out the button is disabled, so a third press cannot ask for the removal
    // again.
    EXPECT_FALSE(x.shown<components::Button>("remove-friend")->isEnabled());
}

}  // namespace
}  // namespace mirvok::window::test
