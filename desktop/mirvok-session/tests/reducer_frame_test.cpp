/*
 * Checks what apply_event does around the individual event handlers: dropping a conversation's id
 * index, raising the revision when the open conversation is touched, ignoring some kinds,
 * resetting at sign-out and passing bot answers on to the notices. Default events name the empty
 * key, so filled_model stores its data under that key. Several tests compare whole models, which
 * catches a change in any field that takes part in the comparison.
 */
#include <gtest/gtest.h>

#include "event_factory.hpp"
#include "fixtures.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/reducer.hpp"

namespace mirvok::session {
namespace {

using namespace test;
using core::WorkerEvent;
using K = core::WorkerEventKind;

// A model with something in every table the frame could touch. Default events name the empty
// key, which this model holds open when `open` is set.
SessionModel filled_model(bool open) {
    SessionModel model;
    const ConversationKey key{};
    model.own_user_id = "me";
    model.status_text = "status";
    model.open_conversation = open ? key : person("elsewhere");
    model.conversation_rows = {row(key), row(person("b"))};
    model.stored_messages[key] = {message(key, "1", 1), message(key, "2", 2)};
    // Both messages are indexed, so the index agrees with the list and is not due for a rebuild;
    // if it is gone afterwards, the event dropped it.
    model.message_index[key].add(model.stored_messages[key][0]);
    model.message_index[key].add(model.stored_messages[key][1]);
    model.pending_messages[key]["p"] = {message(key, "p", 0), ""};
    model.notice_state.notice_queue = {"n"};
    // A start above zero tells an unchanged revision (4) from a raised one (5) and from a reset
    // model (0).
    model.revision = 4;
    model.connection_state = 3;
    return model;
}

TEST(ReducerFrame, PrePassDropsTheIndexAndCountsTheOpenConversation) {
    const struct {
        K kind;
        bool drops_index;
    } cases[] = {
        {K::ForwardQueued, true},
        {K::LocalMessageQueued, true},
        {K::MessageUpdated, true},
        {K::MessageQueued, true},
        {K::HistoryPageLoaded, true},
        {K::HistoryPageReloaded, true},
        {K::OlderHistoryLoadedLocally, true},
        {K::ConversationRemoved, true},
        {K::GroupLeft, true},
        {K::MessagesDeletedLocally, true},
        {K::MessagesDeleted, true},
        {K::HistoryCleared, true},
        {K::OlderHistoryLoaded, true},
        {K::CachedHistoryLoaded, true},
        {K::OutboxMessageCancelled, true},
        {K::StreamMessage, false},
        {K::PendingMessageConfirmed, false},
    };
    for (const auto& c : cases) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << core::kind_name(c.kind) << (open ? " open" : " closed"));
            SessionModel model = filled_model(open);
            model.apply_event(default_event(c.kind), true);
            // A confirmed pending message is applied again as a received one, which counts too.
            const std::uint64_t nested = c.kind == K::PendingMessageConfirmed ? 1 : 0;
            // Open, the revision goes from 4 to 5, or to 6 for a confirmed pending message.
            // Closed, it stays 4 for each kind, while the index is dropped whether or not the
            // conversation is open.
            EXPECT_EQ(model.revision, open ? 5u + nested : 4u);
            EXPECT_EQ(model.message_index.contains(ConversationKey{}), !c.drops_index);
        }
    }
}

TEST(ReducerFrame, HistoryClearsCountOnceHoweverOftenTheOpenConversationIsListed) {
    const auto open = person("o");
    // The braced list needs pairs of one type. The empty vector names its element type because
    // there is no element to deduce it from.
    for (const auto& [listed, step] :
         {std::pair{std::vector{open, open, open}, 1u}, std::pair{std::vector{person("x")}, 0u},
          std::pair{std::vector<ConversationKey>{}, 0u}}) {
        SessionModel model;
        model.open_conversation = open;
        // The subscript creates an empty index entry. It must survive, unlike with HistoryCleared,
        // which drops the index.
        model.message_index[open];
        std::vector<core::HistoryClear> clears;
        for (const auto& key : listed)
            clears.push_back({key, 9});
        model.apply_event(std::make_unique<WorkerEvent::HistoryClearsLoaded>(std::move(clears)),
                          true);
        // Three listings of the open conversation raise the revision once; another conversation or
        // an empty list leaves it at 0.
        EXPECT_EQ(model.revision, step);
        EXPECT_TRUE(model.message_index.contains(open));
    }
}

TEST(ReducerFrame, IgnoredKindsAnswerFalseAndChangeNothing) {
    const K ignored[] = {
        K::LoginCaptcha,
        K::RealtimeUnavailable,
        K::SignInRequired,
        K::LineProbed,
        K::LineCatalogDownloaded,
        K::ConnectivityChecked,
        K::OwnQrCodeLoaded,
        K::UpdateCheckResult,
        K::RedPacketLoaded,
        K::WalletsLoaded,
        K::RedPacketSent,
        K::ClaimedRedPacketsLoaded,
        K::RedPacketStatus,
        K::RedPacketClaimsLoaded,
        K::RedPacketClaimed,
        K::QrLoginStatus,
        K::LineConfirmed,
        K::ConversationSyncState,
        K::AttachmentFailed,
        K::ChannelUpdated,
        K::ConversationDraftsSynced,
        K::PendingDraftsLoaded,
        K::ConversationSyncRequested,
        K::ConversationDraftsUpdated,
        K::AvatarChanged,
        K::AvatarVersionChanged,
        K::AvatarUpdated,
        K::AvatarLoaded,
        K::GroupInviteSubmitted,
        K::GroupQrCodeLoaded,
        K::GroupQrCodeFailed,
        K::GroupInviteLoaded,
        K::GroupProfileLoadFailed,
        K::MediaReady,
        K::MediaFailed,
        K::VoiceReady,
        K::MediaCacheCleared,
        K::ContactCardLoaded,
        K::FriendRequestReceived,
        K::DirectoryChanged,
        K::GroupMemberActionFailed,
        K::GroupNameChanged,
        K::GroupProfileChanged,
        K::GroupMemberStateChanged,
        K::MessageSearchResults,
        K::LocalSearchResults,
        K::MessageLocated,
        K::MessageLocatedLocally,
        K::PinnedMessagesSyncRequested,
        K::ReactionsSyncRequested,
        K::ConversationRefreshHint,
        K::HistoryStateChanged,
        K::RemindersChanged,
        K::MessageEdited,
        K::UnreadClearFailed,
        K::StreamEnded,
        K::SendAck,
    };
    // Fixes the size of the list, so a kind added or removed here has to be matched by a
    // deliberate change of this number.
    ASSERT_EQ(std::size(ignored), 57u);
    for (const K kind : ignored) {
        SCOPED_TRACE(core::kind_name(kind));
        // The conversation is open and in view, the setting in which a handled event would raise
        // the revision.
        SessionModel model = filled_model(true);
        const SessionModel before = model;
        EXPECT_FALSE(model.apply_event(default_event(kind), true));
        EXPECT_TRUE(model == before);
    }
}

TEST(ReducerFrame, SignOutAndExpiryReplaceTheWholeModel) {
    for (const K kind : {K::LoggedOut, K::SessionExpired}) {
        SCOPED_TRACE(core::kind_name(kind));
        SessionModel model = filled_model(true);
        model.begin_bot_callback("pressed");
        // Fields that filled_model leaves at their defaults are set too; otherwise the comparison
        // with a fresh model could not show that they are reset.
        model.login_pending = model.send_pending = true;
        model.history_anchor = HistoryAnchor{{}, 1, 4};
        // False even though the whole model was replaced, so the result is no general sign that
        // something changed.
        EXPECT_FALSE(model.apply_event(default_event(kind), true));
        EXPECT_TRUE(model == SessionModel{});
    }
}

TEST(ReducerFrame, LoggedOutThenReceivedLeavesOnlyTheNewRowAndMessage) {
    SessionModel model = filled_model(true);
    model.apply_event(default_event(K::LoggedOut), true);
    const auto key = person("friend");
    EXPECT_FALSE(model.apply_event(received(message(key, "42", 42, "friend", 1000)), false));

    // Built by hand from an empty model, so anything left over from before the sign-out breaks the
    // equality. The revision stays 0 because no conversation is open any more.
    SessionModel expected;
    ConversationSummary r = row(key);
    r.preview = "text of 42";
    r.last_activity_at = 1000;
    r.unread = 1;
    expected.conversation_rows = {r};
    expected.stored_messages[key] = {message(key, "42", 42, "friend", 1000)};
    // The index is expected to be kept up to date with the new message, not left for a later
    // rebuild.
    expected.message_index[key].add(expected.stored_messages[key][0]);
    EXPECT_TRUE(model == expected);
}

TEST(ReducerFrame, BotAnswersReachTheNotices) {
    SessionModel model;
    ASSERT_TRUE(model.begin_bot_callback("bot-message"));
    ASSERT_TRUE(model.begin_bot_callback("other"));
    // The answer key is the text of an answer whose flag is clear.
    EXPECT_FALSE(model.apply_event(
        std::make_unique<WorkerEvent::BotButtonAnswered>(0, "answer-key", "bot-message"), true));
    // The press is freed as soon as the keyed answer arrives, before there is a text to show.
    EXPECT_FALSE(model.is_bot_callback_pending("bot-message"));
    EXPECT_FALSE(model.pop_notice());
    EXPECT_FALSE(model.apply_event(
        std::make_unique<WorkerEvent::BotAnswerText>("answer-key", "答复"), true));
    EXPECT_EQ(model.pop_notice(), "答复");
    // A refused press fed back by the window frees the callback with its own text.
    EXPECT_FALSE(model.apply_local_event(std::make_unique<WorkerEvent::BotButtonAnswered>(
        1, "暂时无法提交 Bot 按钮，请重试", "other")));
    EXPECT_EQ(model.pop_notice(), "暂时无法提交 Bot 按钮，请重试");
    EXPECT_TRUE(model.notice_state.pending_bot_callbacks.empty());
}

TEST(ReducerFrame, NoEventIsNothing) {
    SessionModel model = filled_model(true);
    // A null event is a valid argument: it returns false before anything is touched.
    EXPECT_FALSE(model.apply_event(nullptr, true));
    // filled_model builds the same model each time, so a second call serves as the expected value.
    EXPECT_TRUE(model == filled_model(true));
}

}  // namespace
}  // namespace mirvok::session
