// The contact card offscreen on the fake worker: what opening it asks for (the avatar first, the
// directory only while the relation is unknown), the request state kept for the same person, the
// page's texts and action per state, one friend request per press and its answers, the card a
// bot asked for (61), "发送消息" opening the chat, and the timeline's card and sender clicks.
#include <gtest/gtest.h>

#include <QApplication>

#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/contact_card/contact_card_feature.hpp"
#include "mirvok-window/contact_card/contact_card_page.hpp"
#include "mirvok-window/message_flow/contact_card_part.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

using Action = ContactCardFacts::Action;

// The third field is the credential a friend request needs. kStranger has one, kBare does not, and
// kFriend has the uid of the directory entry that CardFixture adds.
const FriendCandidate kStranger{"u-lin", "林", "vc-lin"};
const FriendCandidate kBare{"u-bare", "无凭据", ""};
// The name on the card differs from the directory's "安娜" on purpose, so a test can tell which of
// the two is shown.
const FriendCandidate kFriend{"u-ann", "名片上的名字", "vc-ann"};
const ConversationKey kFriendChat{"u-ann", kPersonConversation};

// The base class opens the window and its chat first, and the references below then bind to
// features of that chat. They hold only as long as the fixture's record is not replaced.
struct CardFixture : ConversationFixture {
    ContactCardFeature& card = chat.features().contact_card;
    DirectoryFeature& directory = chat.features().directory;
    UtilityWindowsFeature& utility = chat.features().utility_windows;

    CardFixture() {
        // One friend and a loaded directory are the starting point. In that state opening a card
        // asks for nothing but the avatar, so tests of later steps have little to filter out.
        chat.session.directory_entries = {{.key = kFriendChat, .name = "安娜"}};
        directory.directory_load_state = directory_load::kLoaded;
    }
    // Null until the card's window exists and again once it has closed, which the tests use as
    // their condition for waiting.
    QWidget* card_window() {
        return utility.utility_window(utility_kind(UtilityKind::CardDetails));
    }
    template <class T>
    T* in_card(const char* id) {
        QWidget* window = card_window();
        // The search starts at the top-level window and not at the content widget. Without a
        // window the result is null, so callers check the pointer before using it.
        return window ? window->window()->findChild<T*>(QString::fromLatin1(id)) : nullptr;
    }
    void answer(core::EventPtr event) { f.apply(std::move(event)); }
    void sync() {
        // Brings the open windows up to the current state and then handles the events this posted.
        // Widget texts read without this step may still show the earlier state.
        utility.sync_windows();
        QCoreApplication::processEvents();
    }
};

TEST(ContactCard, OpeningAsksForTheAvatarFirstAndTheDirectoryOnlyWhileUnknown) {
    struct Case {
        std::uint8_t state;
        std::vector<K> posted;
        std::uint8_t after;
    };
    // kNever and kFailed both mean that the relation is unknown and nobody is finding out, so the
    // three directory requests go out and the state becomes kRequested. With kRequested the answer
    // is already on its way and with kLoaded it is there, so only the avatar is asked for.
    const Case cases[] = {
        {directory_load::kNever,
         {K::LoadAvatar, K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist},
         directory_load::kRequested},
        {directory_load::kRequested, {K::LoadAvatar}, directory_load::kRequested},
        {directory_load::kLoaded, {K::LoadAvatar}, directory_load::kLoaded},
        {directory_load::kFailed,
         {K::LoadAvatar, K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist},
         directory_load::kRequested},
    };
    for (const Case& c : cases) {
        CardFixture x;
        // Overrides the kLoaded set by the fixture; it has to come before the card opens, since
        // opening is what looks at the state.
        x.directory.directory_load_state = c.state;
        x.card.open_contact_card(kStranger);
        // The vectors are compared in order, which is what holds the avatar in first place.
        EXPECT_EQ(x.kinds(), c.posted) << int(c.state);
        EXPECT_EQ(x.directory.directory_load_state, c.after) << int(c.state);
        const auto avatar = x.f.worker().requests<WorkerRequest::LoadAvatar>();
        ASSERT_EQ(avatar.size(), 1u);
        EXPECT_EQ(avatar[0]->subject, (ConversationKey{"u-lin", kPersonConversation}));
        EXPECT_EQ(x.chat.features().avatar_fetching.contact_card_user, "u-lin");
    }
    // A refused load is a failed one and asks for nothing more.
    CardFixture x;
    x.directory.directory_load_state = directory_load::kNever;
    x.refuse({K::RefreshDirectory});
    x.card.open_contact_card(kStranger);
    EXPECT_EQ(x.directory.directory_load_state, directory_load::kFailed);
    // Uses accepted_kinds() because a refused request is recorded in kinds() too. Neither the
    // friend requests nor the blacklist may follow once the directory was turned down.
    EXPECT_EQ(x.f.worker().accepted_kinds(), (std::vector<K>{K::LoadAvatar}));
}

TEST(ContactCard, TheSamePersonKeepsItsRequestAnotherStartsIdleAndTheWindowShowsTheNewOne) {
    CardFixture x;
    x.card.open_contact_card(kStranger);
    // The window appears from the event loop and not inside open_contact_card, so the test has to
    // wait before touching it.
    ASSERT_TRUE(run_until([&] { return x.card_window() != nullptr; }));
    EXPECT_EQ(x.card_window()->window()->windowTitle(), QStringLiteral("名片详情"));
    // A request followed by its answer brings the card to Sent, a state that can be told from the
    // Idle of a freshly opened card.
    x.card.send_friend_request_from_card("u-lin");
    x.answer(std::make_unique<WorkerEvent::FriendRequestSent>("u-lin"));
    ASSERT_EQ(x.card.card()->friend_request, FriendRequestState(card_request::Sent{}));

    // Same uid, other name: the person is replaced while the request state stays. Without that,
    // reopening the card would offer a request that has already been sent.
    x.card.open_contact_card(FriendCandidate{"u-lin", "林（新）", "vc-lin"});
    EXPECT_EQ(x.card.card()->friend_request, FriendRequestState(card_request::Sent{}));
    EXPECT_EQ(x.card.card()->person.name, "林（新）");
    QWidget* first = x.card_window();

    // A different uid starts at Idle; otherwise the Sent of the previous person would appear on
    // this card.
    x.card.open_contact_card(kBare);
    EXPECT_EQ(x.card.card()->friend_request, FriendRequestState(card_request::Idle{}));
    run_briefly();
    // The widget pointer is the same as before, so the existing window was reused for the new
    // person.
    EXPECT_EQ(x.card_window(), first) << "one card window";
    x.sync();
    auto* name = x.in_card<components::SelectableLabel>("contact-card-name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("无凭据"));

    // Its window going away drops the card.
    close_secondary_window(first->window());
    // Closing reaches the card through the event loop, hence the wait. The avatar's user has to be
    // cleared along with it.
    EXPECT_TRUE(run_until([&] { return !x.card.card(); }));
    EXPECT_FALSE(x.chat.features().avatar_fetching.contact_card_user);
}

TEST(ContactCard, ThePageFollowsTheRelationAndTheRequest) {
    struct Case {
        const char* name;
        FriendCandidate person;
        std::uint8_t state;
        bool from_group;
        bool fetched;
        FriendRequestState request;
        // The expected facts are, in order: the name shown, the relation line, the action, whether
        // the action is enabled, and the status line.
        ContactCardFacts facts;
    };
    const auto idle = FriendRequestState(card_request::Idle{});
    // The rows show what takes precedence. One's own card offers nothing even after a failed load,
    // and a friend is recognised from the directory before the credential matters. For a stranger
    // the load state decides first. After that a missing credential removes the action, and its
    // explanation is left out for group members and fetched cards. Only then does the request
    // state matter: Sending and Sent disable the button, Failed enables it again.
    const Case cases[] = {
        {"self, whatever the directory",
         {kMe, "我", "vc"},
         directory_load::kFailed,
         false,
         false,
         idle,
         {"我", "自己的名片", Action::None, false, ""}},
        {"a friend under the directory's name",
         kFriend,
         directory_load::kLoaded,
         false,
         false,
         idle,
         {"安娜", "已是好友", Action::SendMessage, true, ""}},
        {"a stranger while loading",
         kStranger,
         directory_load::kRequested,
         false,
         false,
         idle,
         {"林", "个人名片", Action::Confirming, false, ""}},
        {"a stranger after a failed load",
         kStranger,
         directory_load::kFailed,
         false,
         false,
         idle,
         {"林", "个人名片", Action::ConfirmFailed, false, ""}},
        {"a stranger, loaded",
         kStranger,
         directory_load::kLoaded,
         false,
         false,
         idle,
         {"林", "个人名片", Action::AddFriend, true, ""}},
        {"no verification",
         kBare,
         directory_load::kLoaded,
         false,
         false,
         idle,
         {"无凭据", "个人名片", Action::None, false, "此名片缺少好友申请凭据"}},
        {"a group member without verification",
         kBare,
         directory_load::kLoaded,
         true,
         false,
         idle,
         {"无凭据", "群成员", Action::None, false, ""}},
        {"fetched without verification",
         kBare,
         directory_load::kLoaded,
         false,
         true,
         idle,
         {"无凭据", "个人名片", Action::None, false, ""}},
        {"sending",
         kStranger,
         directory_load::kLoaded,
         false,
         false,
         card_request::Sending{},
         {"林", "个人名片", Action::AddFriend, false, "正在发送好友申请…"}},
        {"sent",
         kStranger,
         directory_load::kLoaded,
         false,
         false,
         card_request::Sent{},
         {"林", "个人名片", Action::AddFriend, false, "好友申请已发送"}},
        {"failed",
         kStranger,
         directory_load::kLoaded,
         false,
         false,
         card_request::Failed{"对方拒绝添加"},
         {"林", "个人名片", Action::AddFriend, true, "对方拒绝添加"}},
    };
    CardFixture x;
    for (const Case& c : cases) {
        // ContactCard takes `fetched` before `from_group`, the reverse of their order in Case.
        // Both are bool, so a swap here would compile without a word and exchange the two rows
        // that differ only in them.
        const ContactCard card{c.person, c.request, c.fetched, c.from_group};
        EXPECT_EQ(contact_card_facts(card, x.chat.session, c.state), c.facts) << c.name;
    }
    // Set after the loop, because it would disable the friend row's action in the table as well.
    x.chat.bookkeeping().set_send_pending();
    EXPECT_FALSE(
        contact_card_facts(ContactCard{kFriend, idle}, x.chat.session, directory_load::kLoaded)
            .action_enabled)
        << "no chat while a send is in flight";
}

TEST(ContactCard, TheWindowShowsTheStrangersCardAndItsPressesPostOneRequest) {
    CardFixture x;
    x.card.open_contact_card(kStranger);
    ASSERT_TRUE(run_until([&] { return x.card_window() != nullptr; }));
    x.sync();
    auto* add = x.in_card<components::Button>("contact-card-add-friend");
    auto* send = x.in_card<components::Button>("contact-card-send-message");
    auto* relation = x.in_card<components::TextBlock>("contact-card-relation");
    // All three pointers are checked at once, since the following lines dereference them.
    ASSERT_TRUE(add && send && relation);
    // isVisibleTo asks whether the button would show if the window were shown, so the result does
    // not depend on the offscreen window really being visible.
    EXPECT_TRUE(add->isVisibleTo(x.card_window()->window()));
    EXPECT_FALSE(send->isVisibleTo(x.card_window()->window()));
    EXPECT_EQ(relation->text(), QStringLiteral("个人名片"));
    // Drops the avatar request made by opening the card, leaving only what the presses cause.
    x.f.worker().clear();
    // The first press puts the card into Sending at once, and the second finds it there and posts
    // nothing. No answer is applied in between, so this is the quick double click of a user.
    add->click();
    add->click();
    const auto applied = x.f.worker().requests<WorkerRequest::ApplyFriend>();
    ASSERT_EQ(applied.size(), 1u);
    // The whole candidate goes into the request, credential included, and the remark stays empty
    // when sent from a card.
    EXPECT_EQ(applied[0]->candidate, kStranger);
    EXPECT_EQ(applied[0]->remark, "");
    // The state has already changed, but the button and the status line follow only with a sync.
    x.sync();
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(x.in_card<components::TextBlock>("contact-card-status")->text(),
              QStringLiteral("正在发送好友申请…"));

    // Answers for someone else change nothing; the card's own set its state.
    x.answer(std::make_unique<WorkerEvent::FriendRequestFailed>("u-other", "别人的错误"));
    EXPECT_EQ(x.card.card()->friend_request, FriendRequestState(card_request::Sending{}));
    x.answer(std::make_unique<WorkerEvent::FriendRequestFailed>("u-lin", "对方拒绝添加"));
    EXPECT_EQ(x.card.card()->friend_request,
              FriendRequestState(card_request::Failed{"对方拒绝添加"}));
    x.sync();
    EXPECT_TRUE(add->isEnabled()) << "a failed request may go again";

    // Refused: the busy status and the card's queue line.
    x.refuse({K::ApplyFriend});
    // The card is in Failed at this point, so the press is allowed and gets as far as the worker,
    // which now refuses it. The request must not stay in Sending, because no answer would ever
    // come to end it.
    add->click();
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_EQ(x.card.card()->friend_request,
              FriendRequestState(card_request::Failed{"请求队列繁忙，请重试"}));
}

TEST(ContactCard, NoRequestWhereItCannotGo) {
    struct Case {
        const char* name;
        FriendCandidate person;
        std::uint8_t state;
        std::string asked_for;
    };
    // Each row breaks one condition for sending. The uid passed in has to be the card's own, which
    // guards against a press that belongs to a person the card no longer shows.
    const Case cases[] = {
        {"another uid than the card's", kStranger, directory_load::kLoaded, "u-zzz"},
        {"a friend", kFriend, directory_load::kLoaded, "u-ann"},
        {"oneself", {kMe, "我", "vc"}, directory_load::kLoaded, kMe},
        {"no verification", kBare, directory_load::kLoaded, "u-bare"},
        {"directory not loaded", kStranger, directory_load::kRequested, "u-lin"},
    };
    for (const Case& c : cases) {
        CardFixture x;
        // The card opens while the directory is still loaded, and the row's state is set only
        // afterwards. Opening then asks for the avatar alone, and clear() removes that before the
        // attempt.
        x.card.open_contact_card(c.person);
        x.directory.directory_load_state = c.state;
        x.f.worker().clear();
        x.card.send_friend_request_from_card(c.asked_for);
        EXPECT_TRUE(x.kinds().empty()) << c.name;
    }
}

TEST(ContactCard, ABotsCardOpensOnlyForThePendingAskWhileItsConversationIsOpen) {
    CardFixture x;
    // The second ask for the same person finds the first one pending and adds no request.
    x.card.load_contact_card(kPeer, "u-lin");
    x.card.load_contact_card(kPeer, "u-lin");
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::LoadContactCard})) << "asked once";

    // The answer is matched by the uid in the event. Although kBare is a valid card, it is not
    // shown, and the ask goes on waiting for "u-lin".
    x.answer(std::make_unique<WorkerEvent::ContactCardLoaded>("u-other", kBare));
    EXPECT_FALSE(x.card.card());
    EXPECT_TRUE(x.card.pending()) << "another person's answer leaves the ask";

    x.answer(std::make_unique<WorkerEvent::ContactCardLoaded>("u-lin", kBare));
    ASSERT_TRUE(x.card.card());
    // `fetched` is what keeps the status empty below: kBare has no credential, and the same card
    // opened from a message would explain that.
    EXPECT_TRUE(x.card.card()->fetched);
    EXPECT_FALSE(x.card.pending());
    x.sync();
    EXPECT_EQ(contact_card_facts(*x.card.card(), x.chat.session, directory_load::kLoaded).status,
              "")
        << "a fetched card misses no credential";

    // A failure becomes the status text; a closed conversation drops the answer.
    CardFixture y;
    y.card.load_contact_card(kPeer, "u-lin");
    y.answer(std::make_unique<WorkerEvent::ContactCardLoaded>(
        "u-lin", expected<FriendCandidate, std::string>(unexpected<std::string>("用户不存在"))));
    EXPECT_EQ(y.chat.session.status_text, "用户不存在");
    EXPECT_FALSE(y.card.card());
    // The open conversation is kPeer, so this ask belongs to one that is not in front. Its answer
    // is dropped, and the ask is forgotten too, which leaves room for the next one.
    y.card.load_contact_card(kGroup, "u-lin");
    y.answer(std::make_unique<WorkerEvent::ContactCardLoaded>("u-lin", kStranger));
    EXPECT_FALSE(y.card.card());
    EXPECT_FALSE(y.card.pending());

    // A refused ask says so and is not remembered.
    CardFixture z;
    z.refuse({K::LoadContactCard});
    z.card.load_contact_card(kPeer, "u-lin");
    EXPECT_EQ(z.chat.session.status_text, "暂时无法加载用户资料，请重试");
    EXPECT_FALSE(z.card.pending());
}

TEST(ContactCard, SendMessageOpensTheFriendsChatAndNothingForAGoneFriend) {
    CardFixture x;
    // Starts on another view, so the 0 expected below proves that sending a message also switches
    // the navigation.
    x.chat.features().workspace.nav_view = 1;
    x.card.open_contact_card(kFriend);
    ASSERT_TRUE(run_until([&] { return x.card_window() != nullptr; }));
    x.sync();
    auto* send = x.in_card<components::Button>("contact-card-send-message");
    ASSERT_NE(send, nullptr);
    send->click();
    // The card is gone as soon as click() returns, whereas the chat and the closing of the window
    // come later through the event loop and are waited for.
    EXPECT_FALSE(x.card.card());
    ASSERT_TRUE(run_until([&] { return x.chat.session.is_open(kFriendChat); }));
    EXPECT_EQ(x.chat.features().workspace.nav_view, 0);
    // The fixture's directory calls this friend "安娜", so the new row takes its title from there
    // and not from the card.
    EXPECT_EQ(x.row(kFriendChat).title, "安娜") << "listed under the friend's name";
    EXPECT_TRUE(run_until([&] { return x.card_window() == nullptr; }));

    // A friend gone from the directory: nothing, and the card stays.
    CardFixture y;
    y.card.open_contact_card(kFriend);
    ASSERT_TRUE(run_until([&] { return y.card_window() != nullptr; }));
    // The friend disappears after the card was opened. The call below therefore has to look the
    // person up again instead of relying on what the page showed.
    y.chat.session.directory_entries.clear();
    y.card.open_chat_from_card(kFriendChat, y.card_window()->window());
    // Gives a wrongly posted opening or closing the chance to happen before the three checks that
    // nothing changed.
    run_briefly();
    EXPECT_TRUE(y.card.card());
    EXPECT_TRUE(y.chat.session.is_open(kPeer));
    EXPECT_NE(y.card_window(), nullptr);
}

// Takes an ordinary message and turns it into a contact card for "u-lin". The uid and credential
// match kStranger; the caller chooses the name, the conversation and the sender.
ChatMessage card_message(const ConversationKey& key, std::string sender, std::uint64_t seq,
                         std::string name) {
    ChatMessage m = message(key, std::move(sender), seq);
    m.content_type = 7;
    m.text = "[个人名片]";
    m.detail = MessageDetail{MessageDetail::ContactCard{"u-lin", std::move(name), "vc-lin"}};
    return m;
}

TEST(ContactCardInTimeline, TheCardsSizeColoursAndPerson) {
    struct Case {
        bool own, dark;
        QRgb background;
    };
    // The four combinations of own or other and light or dark. The colours have no alpha part,
    // which does not matter, as QColor::fromRgb makes an opaque colour from them.
    for (const Case& c : {Case{true, false, 0xDFF1CC}, Case{false, false, 0xFFFFFF},
                          Case{true, true, 0x2B493D}, Case{false, true, 0x233242}}) {
        const ContactCardPart part(FriendCandidate{"u", "n", ""}, 3, c.own, c.dark);
        EXPECT_EQ(part.background(), QColor::fromRgb(c.background)) << c.own << c.dark;
        // 240 by 56 is the natural size. With less room only the width gives way: 100 available
        // gives 100 by 56.
        EXPECT_EQ(part.measure(1000), QSize(240, 56));
        EXPECT_EQ(part.measure(100), QSize(100, 56)) << "never wider than its place";
    }
    // A name made only of spaces falls back to the uid. A name with something in it is kept
    // exactly, including the spaces around it, as the next check shows.
    EXPECT_EQ(contact_card_person({"u-lin", "  ", "vc"}),
              (FriendCandidate{"u-lin", "u-lin", "vc"}));
    EXPECT_EQ(contact_card_person({"u-lin", " 林 ", "vc"}),
              (FriendCandidate{"u-lin", " 林 ", "vc"}));
}

TEST(ContactCardInTimeline, AClickOnTheCardOrAGroupSenderOpensTheCard) {
    PaneFixture f(kGroup);
    f.chat().features().directory.directory_load_state = directory_load::kLoaded;
    // The user's own message comes first and takes index 0, so the card is at index 1. That is the
    // 1 at the end of the element ids used below.
    const ChatMessage said = message(kGroup, kMe, 4);
    f.send(std::make_unique<WorkerEvent::MessageReceived>(said));
    f.send(std::make_unique<WorkerEvent::MessageReceived>(card_message(kGroup, kOther, 5, "林")));
    f.settle();
    // Fatal, because the rectangle is dereferenced a few lines further down.
    ASSERT_TRUE(f.view().element_rect("open-contact-card-1"));
    EXPECT_EQ(f.tooltip("open-contact-card-1"), QStringLiteral("查看林的名片"));
    EXPECT_TRUE(f.view().element_rect("card-sender-1"));
    const QRect card = *f.view().element_rect("open-contact-card-1");
    const bool dark = components::current_theme().dark();
    // Samples the right half of the card, pulled in by 2 at the top and bottom and 30 at the
    // right. The colour expected is the one of a bubble that is not the user's own.
    EXPECT_TRUE(f.painted_in(card.adjusted(card.width() / 2, 2, -30, -2),
                             components::message_bubble_color(dark, false).background));
    ContactCardFeature& feature = f.chat().features().contact_card;
    // While the window holds a text selection a click on the card is no click.
    f.view().select_text(text_element_id(said, 0), 0, 2);
    f.click("open-contact-card-1");
    EXPECT_FALSE(feature.card());
    // An empty id with an empty range clears the selection. The same click then opens the card, so
    // the selection alone was what held it back.
    f.view().select_text({}, 0, 0);
    f.click("open-contact-card-1");
    ASSERT_TRUE(feature.card());
    EXPECT_EQ(feature.card()->person, (FriendCandidate{"u-lin", "林", "vc-lin"}));
    EXPECT_FALSE(feature.card()->from_group);

    // The sender's label opens the sender's card as a group member's.
    f.click("group-message-sender-1");
    ASSERT_TRUE(feature.card());
    EXPECT_EQ(feature.card()->person.uid, kOther);
    EXPECT_TRUE(feature.card()->from_group);
}

}  // namespace
}  // namespace mirvok::window::test
