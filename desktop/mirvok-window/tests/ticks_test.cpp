// The periodic checks: what each tick submits and which flags it keeps, and the rhythm of the
// ticker (one interval before the first tick; a slow tick pushes the next one back).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <chrono>

#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_ticks.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

using namespace std::chrono_literals;

// Chooses, for one table row, which ChatWindow method the loop calls: run_maintenance_tick or
// run_status_tick.
enum class Tick { Maintenance, Status };

// One row of the table, played on a window of its own. The sign-in comes before setup, so setup
// can overwrite whatever signing in left in the session.
struct TickCase {
    const char* name;
    Tick tick;
    bool signed_in;
    std::function<void(ChatWindow&)> setup;
    // Kinds the fake worker turns down. A refused request still counts as submitted, so a kind
    // listed here appears in submitted as well.
    std::set<K> refused;
    std::vector<K> submitted;  // in order, accepted or not
    // May be null. The loop tests it before the call, and such a row is judged by its submitted
    // kinds and the unchanged status text.
    std::function<void(const ChatWindow&)> check;
};

void open_peer(ChatWindow& chat) {
    chat.session.open_conversation = kPeer;
}

// One reaction held for the conversation, synced up to `synced` (0: never synced).
void hold_reaction(ChatWindow& chat, const ConversationKey& key, std::uint64_t synced) {
    // operator[] creates the entry when the conversation has none, and the reference lets both
    // following writes land in the stored state rather than in a copy.
    session::ReactionState& state = chat.session.reaction_states[key];
    state.by_message["m1"]["anna"] = "👍";
    state.synced_seq = synced;
}

// Runs the table first, then two cases it cannot express: which conversation and cursor a reaction
// sync carries, and two status ticks in a row on the same window.
TEST(Ticks, BodiesSubmitAndKeepTheirRetryFlags) {
    const std::vector<K> refresh_peer{K::SyncMessageExtras, K::SyncPinnedMessages,
                                      K::SyncReactions};
    const TickCase cases[] = {
        {"online: accepted sync clears the flag",
         Tick::Maintenance,
         true,
         [](ChatWindow& c) {
             // The rows named online set this value. The offline rows leave the state as the
             // fixture made it, and then no SyncConversations is expected.
             c.session.connection_state = 3;
             c.features().account.connection.sync_needed = true;
         },
         {},
         {K::SyncConversations},
         [](const ChatWindow& c) { EXPECT_FALSE(c.features().account.connection.sync_needed); }},
        {"online: refused sync keeps the flag",
         Tick::Maintenance,
         true,
         [](ChatWindow& c) {
             // The same setup as the row before, with the refusal as the sole difference. Together
             // the two rows show that the flag is cleared by an accepted request and not by the
             // attempt, so the next tick can try again.
             c.session.connection_state = 3;
             c.features().account.connection.sync_needed = true;
         },
         {K::SyncConversations},
         {K::SyncConversations},
         [](const ChatWindow& c) { EXPECT_TRUE(c.features().account.connection.sync_needed); }},
        {"offline: idle history entries are fetched, refused ones stay idle",
         Tick::Maintenance,
         true,
         [](ChatWindow& c) {
             // Two entries but one expected load: the idle one moves to kLoading, while the failed
             // one stays kFailed because the tick does not restart a failed load.
             c.features().history.server_history_sync[kPeer] = history_sync::kIdle;
             c.features().history.server_history_sync[kGroup] = history_sync::kFailed;
         },
         {},
         {K::LoadHistoryFromServer},
         [](const ChatWindow& c) {
             EXPECT_EQ(c.features().history.server_history_sync.at(kPeer), history_sync::kLoading);
             EXPECT_EQ(c.features().history.server_history_sync.at(kGroup), history_sync::kFailed);
         }},
        {"offline and suspended: only a reconnect",
         Tick::Maintenance,
         true,
         [](ChatWindow& c) {
             // Everything set here could lead to a request in some other row: the idle history,
             // the held reactions, the acknowledgement and the open conversation's refresh.
             // Offline and suspended, all of it has to wait behind the single Connect.
             c.features().account.connection.server_sync_suspended = true;
             c.features().account.connection.conversation_sync_ok = true;
             c.features().history.server_history_sync[kPeer] = history_sync::kIdle;
             hold_reaction(c, kGroup, 4);
             open_peer(c);
         },
         {},
         {K::Connect},
         [](const ChatWindow& c) {
             EXPECT_EQ(c.features().history.server_history_sync.at(kPeer), history_sync::kIdle);
         }},
        {"online and suspended: acknowledgement, other reactions, refresh",
         Tick::Maintenance,
         true,
         [](ChatWindow& c) {
             // The expected kinds are compared in order: the acknowledgement, the sync of the
             // other conversation's reactions, then the refresh of the open one, which ends with a
             // SyncReactions of its own.
             c.session.connection_state = 3;
             c.features().account.connection.server_sync_suspended = true;
             c.features().account.connection.conversation_sync_ok = true;
             hold_reaction(c, kGroup, 4);
             // If the open conversation were also handled with the others, a third SyncReactions
             // would appear in the list.
             hold_reaction(c, kPeer, 9);  // the open one: refreshed instead
             // The subscript alone creates an entry without reactions and without a cursor, which
             // must not lead to a request.
             c.session.reaction_states[ConversationKey{"never", kGroupConversation}];
             open_peer(c);
         },
         {},
         {K::AcknowledgeConversationSync, K::SyncReactions, K::LoadAvatar, K::SyncMessageExtras,
          K::SyncPinnedMessages, K::SyncReactions},
         nullptr},
        {"online: held reactions are synced before their first sync",
         Tick::Maintenance,
         true,
         [](ChatWindow& c) {
             c.session.connection_state = 3;
             // A cursor of 0 does not hold the sync back: one held reaction is enough to ask for
             // it.
             hold_reaction(c, kGroup, 0);
         },
         {},
         {K::SyncReactions},
         nullptr},
        {"online: a synced entry whose reactions all went is not",
         Tick::Maintenance,
         true,
         [](ChatWindow& c) {
             c.session.connection_state = 3;
             // The reverse of the row above: a cursor of 9 with no reaction held. The choice
             // depends on held reactions and not on the cursor, so nothing is submitted.
             c.session.reaction_states[kGroup].synced_seq = 9;
         },
         {},
         {},
         nullptr},
        {"signed out: only the open conversation's refresh",
         Tick::Maintenance,
         false,
         [](ChatWindow& c) {
             // These flags and the idle history would give the tick work when signed in. Signed
             // out they are left alone, and sync_needed survives for a later tick.
             c.features().account.connection.sync_needed = true;
             c.features().account.connection.conversation_sync_ok = true;
             c.features().history.server_history_sync[kPeer] = history_sync::kIdle;
             open_peer(c);
         },
         {},
         {K::LoadAvatar, K::SyncMessageExtras, K::SyncPinnedMessages, K::SyncReactions},
         [](const ChatWindow& c) { EXPECT_TRUE(c.features().account.connection.sync_needed); }},
        {"status signed in: one connectivity check while it is in flight",
         Tick::Status,
         true,
         [](ChatWindow&) {},
         {},
         {K::CheckConnectivity},
         [](const ChatWindow& c) {
             // The accepted check raises this flag, which is what holds back the following status
             // ticks.
             EXPECT_TRUE(c.features().account.connection.connectivity_check_in_flight);
         }},
        {"status: a refused check is tried again next time",
         Tick::Status,
         true,
         [](ChatWindow&) {},
         {K::CheckConnectivity},
         {K::CheckConnectivity},
         [](const ChatWindow& c) {
             // A refused check must leave the flag down. Raised without a request under way, it
             // would block later checks.
             EXPECT_FALSE(c.features().account.connection.connectivity_check_in_flight);
         }},
        {"status signed out: no check, the friend-request retry still goes",
         Tick::Status,
         false,
         [](ChatWindow& c) { c.features().account.connection.friend_requests_load_failed = true; },
         {},
         {K::LoadFriendRequests},
         [](const ChatWindow& c) {
             // This retry does not depend on being signed in, and its flag goes down once the
             // worker accepts the request.
             EXPECT_FALSE(c.features().account.connection.friend_requests_load_failed);
         }},
        {"status: a refused friend-request retry keeps its flag",
         Tick::Status,
         false,
         [](ChatWindow& c) { c.features().account.connection.friend_requests_load_failed = true; },
         {K::LoadFriendRequests},
         {K::LoadFriendRequests},
         [](const ChatWindow& c) {
             EXPECT_TRUE(c.features().account.connection.friend_requests_load_failed);
         }},
    };
    for (const TickCase& row : cases) {
        SCOPED_TRACE(row.name);
        WindowFixture f;
        ChatWindow& chat = f.open();
        // Drops what opening the window submitted, so that kinds() below starts from an empty
        // record.
        f.worker().clear();
        f.worker().script.refused_kinds = row.refused;
        if (row.signed_in) {
            f.sign_in({kPeer, kGroup});
        }
        row.setup(chat);
        // Read after setup and before the tick, so a difference afterwards can come from the tick
        // alone.
        const std::string status_before = chat.session.status_text;
        if (row.tick == Tick::Maintenance) {
            chat.run_maintenance_tick();
        } else {
            chat.run_status_tick();
        }
        EXPECT_EQ(f.worker().kinds(), row.submitted);
        EXPECT_EQ(chat.session.status_text, status_before);  // refusals show nothing
        if (row.check) {
            row.check(chat);
        }
    }
    {
        // Each other conversation holding reactions is synced from its own cursor.
        WindowFixture f;
        ChatWindow& chat = f.open();
        f.sign_in({kPeer, kGroup});
        f.worker().clear();
        chat.session.connection_state = 3;
        hold_reaction(chat, kGroup, 4);
        chat.run_maintenance_tick();
        // The table compares kinds only. The typed requests show the contents: kGroup with cursor
        // 4, the synced_seq it was given above.
        const auto synced = f.worker().requests<WorkerRequest::SyncReactions>();
        ASSERT_EQ(synced.size(), 1u);
        EXPECT_EQ(synced[0]->conversation, kGroup);
        EXPECT_EQ(synced[0]->cursor, 4u);
    }
    // The status tick's check is not repeated while one is in flight.
    WindowFixture f;
    ChatWindow& chat = f.open();
    f.sign_in();
    f.worker().clear();
    // Nothing answers the first check between the two calls, so the second tick finds it in flight
    // and submits nothing.
    chat.run_status_tick();
    chat.run_status_tick();
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::CheckConnectivity});
}

TEST(Ticker, FirstTickAfterOneIntervalAndSlowTicksDelayTheNext) {
    MainWindow window;
    window.show();
    QElapsedTimer clock;
    std::vector<qint64> starts;
    clock.start();
    WindowTicker ticker(nullptr, &window, 60ms, [&] {
        // The start is noted before the sleep, so the gap between the first two entries contains
        // the whole slow tick.
        starts.push_back(clock.elapsed());
        if (starts.size() == 1) {
            QThread::msleep(150);  // a slow tick
        }
    });
    ASSERT_TRUE(run_until([&] { return starts.size() >= 3; }));
    // The time checks are lower bounds, so a loaded machine that runs the ticks late does not fail
    // them.
    EXPECT_GE(starts[0], 60);                    // nothing before the first interval
    // At least 210 ms. A ticker that counted from the start of the slow tick could fire again
    // right after its 150 ms.
    EXPECT_GE(starts[1] - starts[0], 150 + 60);  // the wait starts after the slow tick
    EXPECT_GE(starts[2] - starts[1], 60);
    EXPECT_TRUE(ticker.running());

    // A closed window ends the ticker at its next due tick, without running the tick.
    const std::size_t seen = starts.size();
    ASSERT_TRUE(window.close());
    // Closing does not stop the ticker at once. It notices at its next due time, so the test has
    // to wait for running() to turn false.
    ASSERT_TRUE(run_until([&] { return !ticker.running(); }));
    EXPECT_EQ(starts.size(), seen);
}

TEST(Ticker, TheRecordsTicksRunOnTheirIntervals) {
    WindowFixture f;
    f.window->show();
    QElapsedTimer clock;
    // Started before the window record exists, so its tickers cannot have begun earlier than the
    // clock and the lower bounds below hold.
    clock.start();
    f.window->install_chat(
        std::make_unique<ChatWindow>(*f.window, f.factory, false, TickIntervals{120ms, 30ms}));
    ChatWindow& chat = f.chat();
    f.sign_in();
    f.worker().clear();
    ASSERT_TRUE(run_until([&] { return chat.status_ticker().ticks() >= 1; }));
    EXPECT_GE(clock.elapsed(), 30);
    ASSERT_TRUE(run_until([&] { return chat.maintenance_ticker().ticks() >= 1; }));
    EXPECT_GE(clock.elapsed(), 120);
    // Waiting for a second status tick gives a repeated check the chance to show up in the list
    // compared next.
    ASSERT_TRUE(run_until([&] { return chat.status_ticker().ticks() >= 2; }));
    // The check stays in flight: later status ticks do not repeat it.
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::CheckConnectivity});
    EXPECT_EQ(chat.tick_intervals().status, 30ms);
}

}  // namespace
}  // namespace mirvok::window::test
