// The history requests of the open conversation as a table of calls and events (page requests,
// server syncs, member requests and read reports, and what the periodic tick resubmits).
#include <gtest/gtest.h>

#include "conversation_fixture.hpp"

namespace mirvok::window::test {
namespace {

const ConversationKey kThird{"third", kPersonConversation};

// The requests of the kinds these Parts post, with " (refused)" for a refusal.
std::vector<std::string> history_requests(const testing::FakeWorkerRecord& worker) {
    std::vector<std::string> lines;
    for (const testing::SubmittedRequest& s : worker.submitted) {
        if (s.kind == K::LoadHistory || s.kind == K::LoadHistoryFromServer ||
            s.kind == K::LoadGroupMembers || s.kind == K::MarkConversationRead) {
            lines.push_back(std::to_string(static_cast<int>(s.kind)) +
                            (s.accepted ? "" : " (refused)"));
        }
    }
    return lines;
}

core::EventPtr reloaded_page() {
    return std::make_unique<WorkerEvent::HistoryPageReloaded>(
        std::nullopt, kPeer, std::vector<ChatMessage>{numbered(kPeer, kOther, 6)});
}

TEST(HistoryRequests, CallsAndEvents) {
    using namespace history_sync;
    struct Case {
        const char* name;
        std::function<void(ConversationFixture&)> steps;
        std::vector<std::string> requests;
        std::function<void(ConversationFixture&)> check = [](ConversationFixture&) {};
    };
    const std::vector<Case> cases = {
        {"three notices during a sync give one more",
         [](ConversationFixture& x) {
             for (int i = 0; i < 4; ++i) {
                 x.chat.request_history_sync(kPeer);
             }
             x.f.apply(reloaded_page());
             x.f.apply(reloaded_page());
         },
         {"95", "95"},
         [](ConversationFixture& x) { EXPECT_FALSE(x.chat.server_history_sync.contains(kPeer)); }},
        {"paused, a sync waits idle until posted",
         [](ConversationFixture& x) {
             x.chat.server_sync_suspended = true;
             x.chat.request_history_sync(kGroup);
             x.chat.post_sync_entries();
             EXPECT_EQ(x.chat.server_history_sync.at(kGroup), kIdle);
             x.chat.server_sync_suspended = false;
             x.chat.post_sync_entries();
         },
         {"95"},
         [](ConversationFixture& x) {
             EXPECT_EQ(x.chat.server_history_sync.at(kGroup), kLoading);
         }},
        {"a refused sync stays idle for the next pass",
         [](ConversationFixture& x) {
             x.refuse({K::LoadHistoryFromServer});
             x.chat.request_history_sync(kGroup);
             EXPECT_EQ(x.chat.server_history_sync.at(kGroup), kIdle);
             x.refuse({});
             x.chat.post_sync_entries();
         },
         {"95 (refused)", "95"}},
        {"a failed sync goes again on the next unforced load, not a page",
         [](ConversationFixture& x) {
             x.chat.server_history_sync[kPeer] = kFailed;
             x.chat.load_history(kPeer, false);
         },
         {"95"}},
        {"a refused page of a conversation no longer open is dropped by the tick",
         [](ConversationFixture& x) {
             x.refuse({K::LoadHistory});
             x.chat.load_history(kThird, true);
             x.refuse({});
             x.chat.run_status_tick();
         },
         {"94 (refused)"},
         [](ConversationFixture& x) {
             EXPECT_FALSE(x.chat.history.deferred_history);
             EXPECT_FALSE(x.chat.history_requested(kThird));
         }},
        {"the tick resubmits the open conversation's refused page",
         [](ConversationFixture& x) {
             x.chat.session.open_conversation = kGroup;
             x.refuse({K::LoadHistory});
             x.chat.load_history(kGroup, true);
             EXPECT_TRUE(x.chat.history_requested(kGroup)) << "deferred counts as requested";
             x.refuse({});
             EXPECT_TRUE(x.chat.retry_deferred_requests());
         },
         {"94 (refused)", "94"},
         [](ConversationFixture& x) {
             EXPECT_FALSE(x.chat.history.deferred_history);
             EXPECT_TRUE(x.chat.history.in_flight.contains(kGroup));
         }},
        {"a page refused again stays deferred",
         [](ConversationFixture& x) {
             x.chat.session.open_conversation = kGroup;
             x.refuse({K::LoadHistory});
             x.chat.load_history(kGroup, true);
             EXPECT_FALSE(x.chat.retry_deferred_requests());
         },
         {"94 (refused)", "94 (refused)"},
         [](ConversationFixture& x) { EXPECT_EQ(x.chat.history.deferred_history, kGroup); }},
        {"the open group's refused member request goes again",
         [](ConversationFixture& x) {
             x.chat.session.open_conversation = kGroup;
             x.refuse({K::LoadGroupMembers});
             x.chat.load_group_members(kGroup);
             x.refuse({});
             EXPECT_FALSE(x.chat.retry_deferred_requests()) << "no page was resubmitted";
         },
         {"49 (refused)", "49"},
         [](ConversationFixture& x) { EXPECT_FALSE(x.chat.history.deferred_members); }},
        {"a refused member request of a group no longer open is dropped",
         [](ConversationFixture& x) {
             x.refuse({K::LoadGroupMembers});
             x.chat.load_group_members(kGroup);
             x.refuse({});
             x.chat.retry_deferred_requests();
         },
         {"49 (refused)"},
         [](ConversationFixture& x) { EXPECT_FALSE(x.chat.history.deferred_members); }},
        {"reselecting the open conversation does not reload it",
         [](ConversationFixture& x) { x.chat.select_conversation(kPeer, false, false); },
         {}},
        {"selecting another conversation loads it and its members",
         [](ConversationFixture& x) { x.chat.select_conversation(kGroup, false, false); },
         {"94", "49"}},
        {"a refused read report goes again with the tick",
         [](ConversationFixture& x) {
             x.refuse({K::MarkConversationRead});
             x.chat.send_read_receipts();
             EXPECT_TRUE(x.chat.read_receipts_pending);
             x.refuse({});
             x.chat.run_status_tick();
         },
         {"68 (refused)", "68"},
         [](ConversationFixture& x) { EXPECT_TRUE(x.chat.read_reports.empty()); }},
        {"a read report refused again keeps the open conversation pending",
         [](ConversationFixture& x) {
             x.refuse({K::MarkConversationRead});
             x.chat.send_read_receipts();
             x.chat.read_receipts_pending = false;
             x.chat.retry_deferred_requests();
         },
         {"68 (refused)", "68 (refused)"},
         [](ConversationFixture& x) {
             EXPECT_TRUE(x.chat.read_reports.contains(kPeer));
             EXPECT_TRUE(x.chat.read_receipts_pending);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationFixture x;
        x.foreground = false;  // pages raise no read reports of their own
        c.steps(x);
        EXPECT_EQ(history_requests(x.f.worker()), c.requests);
        EXPECT_EQ(x.chat.session.status_text, "") << "no refusal here shows a text";
        c.check(x);
    }
}

}  // namespace
}  // namespace mirvok::window::test
