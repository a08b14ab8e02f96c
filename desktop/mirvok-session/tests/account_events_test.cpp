/*
 * Feeds account-level worker events to a `SessionModel` and checks the status line, the pending
 * flags, the sign-in data and the device list that result. The tests set model fields directly,
 * pass events built by `ev` through `apply_event` and read the fields back. Since several kinds of
 * event write `status_text`, many cases start it at "before", so that a line left alone can be
 * told from one that was written or cleared.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mirvok-session/account_events.hpp"
#include "mirvok-session/reducer.hpp"

namespace mirvok::session {
namespace {

using namespace test;
using core::OperationScope;
using core::WorkerEvent;

// A failure's text reaches the status line except for the search and invite scopes at the end of
// the table, which leave "before" standing. A text starting with the network prefix, even the bare
// prefix, is replaced by the offline text when an account is signed in and the state is 1 or 2
// instead of 3 (`kConnected`). So "网络请求失败：超时" turns into the offline text at state 2, but stays as
// it is at state 3 or when signed out.
TEST(StatusLine, FailuresByScopeSignInConnectionAndText) {
    const std::string prefix = "网络请求失败：";
    const std::string network = prefix + "超时";
    const std::string offline(kOfflineStatusText);
    const struct {
        OperationScope scope;
        bool signed_in;
        std::uint32_t state;
        std::string text;
        std::string status;
        // Both flags start true, so a false here marks the operation the scope ends: Login ends
        // `login_pending`, Send ends `send_pending`, and the other scopes end neither.
        bool login_pending;
        bool send_pending;
    } cases[] = {
        {OperationScope::Sync, true, 2, network, offline, true, true},
        {OperationScope::Sync, true, 2, prefix, offline, true, true},
        {OperationScope::Sync, true, 3, network, network, true, true},
        {OperationScope::Sync, false, 2, network, network, true, true},
        {OperationScope::Sync, true, 2, "其他错误", "其他错误", true, true},
        {OperationScope::Send, true, 2, network, offline, true, false},
        {OperationScope::Send, true, 3, "发送失败", "发送失败", true, false},
        {OperationScope::Login, false, 0, network, network, false, true},
        {OperationScope::Login, true, 1, network, offline, false, true},
        {OperationScope::MessageSearch, true, 2, network, "before", true, true},
        {OperationScope::FriendInvites, true, 3, "x", "before", true, true},
        {OperationScope::GroupInviteSubmit, true, 3, "x", "before", true, true},
        {OperationScope::LocalMessageSearch, true, 3, "x", "before", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << core::label(c.scope) << " signed in " << c.signed_in
                                          << " state " << c.state << " " << c.text);
        SessionModel model;
        model.own_user_id = c.signed_in ? "me" : "";
        model.connection_state = c.state;
        model.status_text = "before";
        model.login_pending = model.send_pending = true;
        // The result is false even with the conversation in view, because a status text is no
        // change to the shown messages.
        EXPECT_FALSE(model.apply_event(ev<WorkerEvent::OperationFailed>(c.text, c.scope), true));
        EXPECT_EQ(model.status_text, c.status);
        EXPECT_EQ(model.login_pending, c.login_pending);
        EXPECT_EQ(model.send_pending, c.send_pending);
    }
}

TEST(StatusLine, LosingTheConnectionDropsPendingMessagesAndReconnectingClearsOnlyTheOfflineText) {
    SessionModel model;
    const auto key = person("a");
    model.pending_messages[key]["p"] = {message(key, "p", 0, "me"), ""};
    // The outbox copy lives in `stored_messages`, which a lost connection must not touch; only the
    // pending table is emptied.
    model.stored_messages[key] = {outbox_copy(key, 1)};
    model.status_text = kOfflineStatusText;
    model.apply_event(ev<WorkerEvent::ConnectionState>(1), true);
    EXPECT_EQ(model.connection_state, 1u);
    EXPECT_TRUE(model.pending_messages.empty());
    EXPECT_EQ(model.stored_messages[key].size(), 1u);
    EXPECT_EQ(model.status_text, kOfflineStatusText);
    model.apply_event(ev<WorkerEvent::ConnectionState>(3), true);
    EXPECT_EQ(model.status_text, "");

    // One character longer than the offline text. Reconnecting compares the whole text, so this
    // line has to survive; a prefix comparison would wipe it.
    model.status_text = std::string(kOfflineStatusText) + "。";
    model.pending_messages[key]["p"] = {message(key, "p", 0, "me"), ""};
    // State 3 leaves the pending table alone, in contrast to state 1 above.
    model.apply_event(ev<WorkerEvent::ConnectionState>(3), true);
    EXPECT_EQ(model.status_text, std::string(kOfflineStatusText) + "。");
    EXPECT_FALSE(model.pending_messages.empty());
}

TEST(StatusLine, ConversationTextsShowOnlyForTheOpenConversationWithoutMessages) {
    const auto open = group("g");
    // Both event kinds follow the same display rule, so each runs through the whole table.
    for (const bool status_text : {false, true}) {
        const struct {
            const char* name;
            ConversationKey conversation;
            bool has_messages;
            bool disbanded;
            bool shown;
        } cases[] = {
            {"open and empty", open, false, false, true},
            {"open with messages", open, true, false, false},
            {"not open", group("h"), false, false, false},
            {"disbanded", open, false, true, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << status_text);
            SessionModel model;
            model.open_conversation = open;
            model.status_text = "before";
            // The other branch inserts an empty list, so "open and empty" means a list that exists
            // with no messages in it.
            if (c.has_messages)
                model.stored_messages[open] = {message(open, "1", 1)};
            else
                model.stored_messages[open];
            if (c.disbanded)
                model.disbanded_groups.insert(open);
            auto event =
                status_text
                    ? ev<WorkerEvent::ConversationStatusText>(c.conversation, "无法加载", true)
                    : ev<WorkerEvent::HistoryLoadFailed>(c.conversation, "无法加载");
            EXPECT_FALSE(model.apply_event(std::move(event), true));
            EXPECT_EQ(model.status_text, c.shown ? "无法加载" : "before");
        }
    }
}

// The own conversation counts as a person key: the own id "me" under a group key does not match.
// An event without a text leaves the line as it was, even for the open conversation.
TEST(StatusLine, MissingAvatarTextsShowForTheOpenOrTheOwnConversation) {
    const struct {
        const char* name;
        ConversationKey subject;
        std::optional<std::string> text;
        bool shown;
    } cases[] = {
        {"open", group("g"), "头像缺失", true},
        {"own person", person("me"), "头像缺失", true},
        {"own id as a group", group("me"), "头像缺失", false},
        {"another", person("x"), "头像缺失", false},
        {"open without text", group("g"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        model.own_user_id = "me";
        model.open_conversation = group("g");
        model.status_text = "before";
        model.apply_event(ev<WorkerEvent::AvatarMissing>(c.subject, c.text), true);
        EXPECT_EQ(model.status_text, c.shown ? "头像缺失" : "before");
    }
}

TEST(Account, SignInProfileAndDevices) {
    SessionModel model;
    model.login_pending = true;
    model.apply_event(ev<WorkerEvent::LoggedIn>("u1", "小明"), true);
    EXPECT_EQ(model.own_user_id, "u1");
    EXPECT_EQ(model.own_name, "小明");
    EXPECT_FALSE(model.login_pending);

    // The profile's name replaces the one given at sign-in.
    model.apply_event(ev<WorkerEvent::OwnProfileLoaded>("明明", "1001", 2u), true);
    EXPECT_EQ(model.own_name, "明明");
    EXPECT_EQ(model.own_profile, (OwnProfile{"明明", "1001", 2}));

    // Before a list was loaded a revocation does nothing.
    model.apply_event(ev<WorkerEvent::LoginDeviceRevoked>("d1"), true);
    // An unset list means "not loaded yet", and a revocation must not turn it into an empty one.
    EXPECT_FALSE(model.login_devices);
    model.apply_event(ev<WorkerEvent::LoginDevicesLoaded>(
                          std::vector<LoginDevice>{{"d1", "this", "pc", "", true, false},
                                                   {"d2", "phone", "p", "", false, true},
                                                   {"d2", "phone again", "p", "", false, true},
                                                   {"d3", "tablet", "t", "", false, true}}),
                      true);
    // The row d1 carries the opposite flags to the others and stays in the list when revoked.
    // Revoking d2 removes both rows with that id, so four rows become two.
    model.apply_event(ev<WorkerEvent::LoginDeviceRevoked>("d1"), true);
    model.apply_event(ev<WorkerEvent::LoginDeviceRevoked>("d2"), true);
    ASSERT_TRUE(model.login_devices);
    ASSERT_EQ(model.login_devices->size(), 2u);
    EXPECT_EQ((*model.login_devices)[0].device_id, "d1");
    EXPECT_EQ((*model.login_devices)[1].device_id, "d3");
    // An empty answer still counts as loaded: the optional is set and holds no rows.
    model.apply_event(ev<WorkerEvent::LoginDevicesLoaded>(std::vector<LoginDevice>{}), true);
    EXPECT_TRUE(model.login_devices && model.login_devices->empty());
}

}  // namespace
}  // namespace mirvok::session
