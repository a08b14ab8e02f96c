// The history requests of the open conversation as a table of calls and events (page requests,
// server syncs, member requests and read reports, and what the periodic tick resubmits), and the
// older pages: where the next one starts, when none is left, what the history header shows, and
// the request near the top of the painted timeline, by scrolling and by the wheel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include "conversation_fixture.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/workspace_pane.hpp"

namespace mirvok::window::test {
namespace {

// A conversation that no case here opens, so a page requested for it belongs to one that is not on
// screen.
const ConversationKey kThird{"third", kPersonConversation};

// The history, sync and member requests posted, with " (refused)" for a refusal.
std::vector<std::string> history_requests(const testing::FakeWorkerRecord& worker) {
    // Lines keep the order of submission and are compared whole, so a missing or surplus request
    // of these five kinds fails a case, while other kinds pass unseen. The numbers are the enum
    // values: 94 is LoadHistory, 95 LoadHistoryFromServer, 49 LoadGroupMembers, 68
    // MarkConversationRead and 97 LoadOlderHistory. Renumbering the enum means changing the
    // expected strings.
    std::vector<std::string> lines;
    for (const testing::SubmittedRequest& s : worker.submitted) {
        if (s.kind == K::LoadHistory || s.kind == K::LoadHistoryFromServer ||
            s.kind == K::LoadGroupMembers || s.kind == K::MarkConversationRead ||
            s.kind == K::LoadOlderHistory) {
            lines.push_back(std::to_string(static_cast<int>(s.kind)) +
                            (s.accepted ? "" : " (refused)"));
        }
    }
    return lines;
}

// Stands for the answer to a sync of kPeer. Each call builds a new event, because applying one
// hands over its ownership.
core::EventPtr reloaded_page() {
    return std::make_unique<WorkerEvent::HistoryPageReloaded>(
        std::nullopt, kPeer, std::vector<ChatMessage>{numbered(kPeer, kOther, 6)});
}

// Each case gets its own fixture, runs its steps, then has the posted requests compared before its
// check looks at the state left behind. The fixture starts with kPeer open, which is why the cases
// about kGroup either open it first or rely on it not being open.
TEST(HistoryRequests, CallsAndEvents) {
    using namespace history_sync;
    struct Case {
        const char* name;
        std::function<void(ConversationFixture&)> steps;
        std::vector<std::string> requests;
        // The default does nothing, so the loop can call check for every case; calling an empty
        // std::function would throw.
        std::function<void(ConversationFixture&)> check = [](ConversationFixture&) {};
    };
    const std::vector<Case> cases = {
        {"three notices during a sync give one more",
         [](ConversationFixture& x) {
             // The first call posts at once. The other three find the sync under way and together
             // leave one follow-up, which the first reloaded page sets off; the second page finds
             // nothing more to do and removes the entry. Four calls thus give two requests.
             for (int i = 0; i < 4; ++i) {
                 x.chat.features().history.request_history_sync(kPeer);
             }
             x.f.apply(reloaded_page());
             x.f.apply(reloaded_page());
         },
         {"95", "95"},
         [](ConversationFixture& x) {
             EXPECT_FALSE(x.chat.features().history.server_history_sync.contains(kPeer));
         }},
        {"paused, a sync waits idle until posted",
         [](ConversationFixture& x) {
             x.chat.features().account.connection.server_sync_suspended = true;
             x.chat.features().history.request_history_sync(kGroup);
             // Posting while suspended must leave the entry in place as idle. If it were marked
             // loading or removed here, the pass after the suspension ends would have nothing to
             // send.
             x.chat.features().history.post_sync_entries();
             EXPECT_EQ(x.chat.features().history.server_history_sync.at(kGroup), kIdle);
             x.chat.features().account.connection.server_sync_suspended = false;
             x.chat.features().history.post_sync_entries();
         },
         {"95"},
         [](ConversationFixture& x) {
             EXPECT_EQ(x.chat.features().history.server_history_sync.at(kGroup), kLoading);
         }},
        {"a refused sync stays idle for the next pass",
         [](ConversationFixture& x) {
             x.refuse({K::LoadHistoryFromServer});
             x.chat.features().history.request_history_sync(kGroup);
             // A refusal must not leave the entry at loading, since no answer will come to move it
             // on; idle is what lets the next pass pick it up.
             EXPECT_EQ(x.chat.features().history.server_history_sync.at(kGroup), kIdle);
             x.refuse({});
             x.chat.features().history.post_sync_entries();
         },
         {"95 (refused)", "95"}},
        {"a failed sync goes again on the next unforced load, not a page",
         [](ConversationFixture& x) {
             // The failed state is set by hand, so the list holds nothing but the retry. The
             // unforced load then posts 95 and no 94: the page itself is not asked for again.
             x.chat.features().history.server_history_sync[kPeer] = kFailed;
             x.chat.features().history.load_history(kPeer, false);
         },
         {"95"}},
        {"a refused page of a conversation no longer open is dropped by the tick",
         [](ConversationFixture& x) {
             x.refuse({K::LoadHistory});
             // The refused page is remembered as deferred. By the time of the tick kThird is still
             // not the open conversation, so the tick forgets the page instead of posting it, and
             // the conversation no longer counts as requested.
             x.chat.features().history.load_history(kThird, true);
             x.refuse({});
             x.chat.run_status_tick();
         },
         {"94 (refused)"},
         [](ConversationFixture& x) {
             EXPECT_FALSE(x.chat.features().history.requests.deferred_history);
             EXPECT_FALSE(x.chat.features().history.history_requested(kThird));
         }},
        {"the tick resubmits the open conversation's refused page",
         [](ConversationFixture& x) {
             // Assigned directly because select_conversation would post a page and a member
             // request of its own, as the case for selecting another conversation shows.
             x.chat.session.open_conversation = kGroup;
             x.refuse({K::LoadHistory});
             x.chat.features().history.load_history(kGroup, true);
             EXPECT_TRUE(x.chat.features().history.history_requested(kGroup))
                 << "deferred counts as requested";
             x.refuse({});
             // The result tells whether a deferred page was accepted: true here, false when the
             // page is refused again or when just a member request went out. An accepted page
             // moves from deferred to in flight.
             EXPECT_TRUE(x.chat.retry_deferred_requests());
         },
         {"94 (refused)", "94"},
         [](ConversationFixture& x) {
             EXPECT_FALSE(x.chat.features().history.requests.deferred_history);
             EXPECT_TRUE(x.chat.features().history.requests.in_flight.contains(kGroup));
         }},
        {"a page refused again stays deferred",
         [](ConversationFixture& x) {
             x.chat.session.open_conversation = kGroup;
             // The refusal stays in force through the retry, so both attempts are refused and the
             // deferred slot still holds kGroup for a later tick.
             x.refuse({K::LoadHistory});
             x.chat.features().history.load_history(kGroup, true);
             EXPECT_FALSE(x.chat.retry_deferred_requests());
         },
         {"94 (refused)", "94 (refused)"},
         [](ConversationFixture& x) {
             EXPECT_EQ(x.chat.features().history.requests.deferred_history, kGroup);
         }},
        {"the open group's refused member request goes again",
         [](ConversationFixture& x) {
             x.chat.session.open_conversation = kGroup;
             x.refuse({K::LoadGroupMembers});
             // Members have a deferred slot separate from the page's. The retry empties it once
             // the request is accepted, without changing the result, which speaks for pages alone.
             x.chat.features().history.load_group_members(kGroup);
             x.refuse({});
             EXPECT_FALSE(x.chat.retry_deferred_requests()) << "no page was resubmitted";
         },
         {"49 (refused)", "49"},
         [](ConversationFixture& x) {
             EXPECT_FALSE(x.chat.features().history.requests.deferred_members);
         }},
        {"a refused member request of a group no longer open is dropped",
         [](ConversationFixture& x) {
             x.refuse({K::LoadGroupMembers});
             // kGroup was never opened here, so the retry clears the deferred slot without
             // posting, although the worker would now accept the request.
             x.chat.features().history.load_group_members(kGroup);
             x.refuse({});
             x.chat.retry_deferred_requests();
         },
         {"49 (refused)"},
         [](ConversationFixture& x) {
             EXPECT_FALSE(x.chat.features().history.requests.deferred_members);
         }},
        {"reselecting the open conversation does not reload it",
         [](ConversationFixture& x) { x.chat.select_conversation(kPeer, false, false); },
         {}},
        {"selecting another conversation loads it and its members",
         [](ConversationFixture& x) { x.chat.select_conversation(kGroup, false, false); },
         {"94", "49"}},
        {"a refused read report goes again with the tick",
         [](ConversationFixture& x) {
             x.refuse({K::MarkConversationRead});
             // The refused report stays in read_reports and raises the pending flag. When the
             // tick's second attempt is accepted, the entry goes, so later ticks do not send it
             // again.
             x.chat.features().timeline.send_read_receipts();
             EXPECT_TRUE(x.chat.features().timeline.read_receipts_pending);
             x.refuse({});
             x.chat.run_status_tick();
         },
         {"68 (refused)", "68"},
         [](ConversationFixture& x) {
             EXPECT_TRUE(x.chat.features().timeline.read_reports.empty());
         }},
        {"a read report refused again keeps the open conversation pending",
         [](ConversationFixture& x) {
             x.refuse({K::MarkConversationRead});
             x.chat.features().timeline.send_read_receipts();
             // Lowered by hand to show two things: the retry still sends the report, because the
             // entry in read_reports is enough for it, and a second refusal raises the flag again.
             x.chat.features().timeline.read_receipts_pending = false;
             x.chat.retry_deferred_requests();
         },
         {"68 (refused)", "68 (refused)"},
         [](ConversationFixture& x) {
             EXPECT_TRUE(x.chat.features().timeline.read_reports.contains(kPeer));
             EXPECT_TRUE(x.chat.features().timeline.read_receipts_pending);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationFixture x;
        x.foreground = false;  // pages raise no read reports of their own
        c.steps(x);
        // Compared before the check runs, so nothing the check calls can add to the list.
        EXPECT_EQ(history_requests(x.f.worker()), c.requests);
        EXPECT_EQ(x.chat.session.status_text, "") << "no refusal here shows a text";
        c.check(x);
    }
}

// Each case writes the session state directly and reads back two answers: the sequence an older
// page would start from, and what the header shows.
TEST(OlderHistory, OldestKnownSequenceExhaustionAndHeader) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::vector<std::uint64_t> seqs;
        // Left empty, these keep the map without an entry for the conversation, which is a
        // different state from an entry of zero. Designated initialisers have to follow the order
        // of declaration, so moving a field means reordering the cases.
        std::optional<std::uint64_t> older = {}, fallback = {}, cleared = {};
        bool exhausted = false;
        bool loading = false;
        // Whether anything is known, then the sequence the next older page starts from, then the
        // lowest one loaded. The last two differ when a cursor decides: with 7 loaded and a cursor
        // of 30 the result is {true, 30, 7}.
        OldestKnownSeq oldest;
        // Reached is expected when the oldest sequence is at most one above the clear cursor:
        // cleared through 40, 41 is reached and 42 is not. Without a clear the limit is 1. At the
        // largest value adding one would wrap to 0 and the header would never be reached, so the
        // limit has to stay at the maximum.
        HistoryHeader header;
    };
    const std::vector<Case> cases = {
        {.name = "no sequence and no cursor: nothing known",
         .seqs = {0},
         .oldest = {},
         .header = HistoryHeader::Empty},
        {.name = "the lowest loaded non-zero sequence",
         .seqs = {7, 9, 0},
         .oldest = {true, 7, 7},
         .header = HistoryHeader::Empty},
        {.name = "the older cursor comes first",
         .seqs = {7},
         .older = 30,
         .fallback = 40,
         .oldest = {true, 30, 7},
         .header = HistoryHeader::Empty},
        {.name = "then the server cursor",
         .seqs = {7},
         .fallback = 40,
         .oldest = {true, 40, 7},
         .header = HistoryHeader::Empty},
        {.name = "cleared through 40, oldest 41: reached",
         .seqs = {41, 42},
         .cleared = 40,
         .oldest = {true, 41, 41},
         .header = HistoryHeader::Reached},
        {.name = "cleared through 40, oldest 42: more to load",
         .seqs = {42},
         .cleared = 40,
         .oldest = {true, 42, 42},
         .header = HistoryHeader::Empty},
        {.name = "never cleared, oldest 1: reached",
         .seqs = {1, 2},
         .oldest = {true, 1, 1},
         .header = HistoryHeader::Reached},
        {.name = "a clear at the largest sequence saturates",
         .seqs = {kMax},
         .cleared = kMax,
         .oldest = {true, kMax, kMax},
         .header = HistoryHeader::Reached},
        {.name = "loading",
         .seqs = {7},
         .loading = true,
         .oldest = {true, 7, 7},
         .header = HistoryHeader::Loading},
        {.name = "exhausted wins over loading",
         .seqs = {7},
         .exhausted = true,
         .loading = true,
         .oldest = {true, 7, 7},
         .header = HistoryHeader::Reached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationFixture x;
        session::SessionModel& s = x.chat.session;
        // Drops what the fixture stored, which could otherwise supply a lower sequence than the
        // case lists.
        s.stored_messages[kPeer].clear();
        for (const std::uint64_t seq : c.seqs) {
            s.stored_messages[kPeer].push_back(numbered(kPeer, kOther, seq));
        }
        if (c.older) {
            s.older_history_cursor[kPeer] = *c.older;
        }
        if (c.fallback) {
            s.server_history_cursor[kPeer] = *c.fallback;
        }
        if (c.cleared) {
            s.clear_cursors[kPeer] = *c.cleared;
        }
        if (c.exhausted) {
            s.older_history_exhausted.insert(kPeer);
        }
        if (c.loading) {
            // The entry's presence is what makes the header show loading; its value is the
            // sequence the page was asked to end before.
            s.older_history_requests[kPeer] = 7;
        }
        EXPECT_EQ(x.chat.features().history.oldest_known_seq(kPeer), c.oldest);
        EXPECT_EQ(x.chat.features().history.history_header(kPeer), c.header);
    }
}

// The peer conversation open in a painted pane, with messages of the given sequences.
struct PaneHistory : ConversationFixture {
    MessagePane* pane = nullptr;

    // Stores sequences first to first + count - 1 before the pane is shown, and raises the
    // revision so that the timeline takes the change in. Showing the pane may post requests of its
    // own; they are let through and then cleared, so a test counts from zero.
    explicit PaneHistory(std::uint64_t first, std::uint64_t count) {
        std::vector<ChatMessage>& stored = chat.session.stored_messages[kPeer];
        stored.clear();
        for (std::uint64_t seq = first; seq < first + count; ++seq) {
            stored.push_back(numbered(kPeer, kOther, seq));
        }
        ++chat.session.revision;
        pane = &testing::show_message_pane(*f.window, QSize(480, 320));
        paint();
        run_briefly();
        f.worker().clear();
    }
    TimelineView& view() { return pane->timeline(); }
    // Handling one event can queue another, hence several rounds before rendering. The rendering
    // is needed too: the visible indexes come from the bounds recorded while painting, so they are
    // stale until this has run.
    void paint() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        QImage frame(view().viewport()->size(), QImage::Format_ARGB32);
        view().render_into(frame);
    }
    // Puts the top edge of the item at the top of the view. Item 0 is the history header, so item
    // 1 is the first message.
    void scroll_to_item(std::size_t item) {
        chat.features().timeline.timeline.set_scroll_top({item, 0});
        paint();
    }
    // Refused requests are included, so a refusal followed by an accepted request gives two. The
    // pointers are not owned; the tests fetch them anew after each step.
    std::vector<const WorkerRequest::LoadOlderHistory*> older() const {
        return f.fake->last().requests<WorkerRequest::LoadOlderHistory>();
    }
    // An angle delta of 120 is one notch of a usual wheel, positive for up. sendEvent delivers at
    // once and does not take ownership, so the event can live on the stack.
    void wheel_up() {
        const QPointF at(100, 100);
        QWheelEvent up(at, view().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &up);
    }
};

TEST(OlderHistory, NearTheTopAsksOnceUntilAnswered) {
    // Sequences 50 to 89, enough to overflow the view so that items 3 and 4 can really be scrolled
    // to its top. The limit lies between them: a first visible index of 3 asks, 4 does not.
    PaneHistory x(50, 40);
    x.scroll_to_item(4);
    ASSERT_EQ(x.chat.features().timeline.timeline.first_visible_index(), 4u);
    x.chat.features().timeline.load_older_history_if_near_top();
    EXPECT_TRUE(x.older().empty()) << "index 4 is not near the top";

    x.scroll_to_item(3);
    ASSERT_EQ(x.chat.features().timeline.timeline.first_visible_index(), 3u);
    // Raised by hand to show that asking for an older page lowers it; while following, the view
    // would be drawn to the newest message.
    x.chat.features().timeline.follow_newest = true;
    x.chat.features().timeline.load_older_history_if_near_top();
    ASSERT_EQ(x.older().size(), 1u);
    EXPECT_EQ(x.older()[0]->conversation, kPeer);
    EXPECT_EQ(x.older()[0]->before_seq, 50u);
    EXPECT_EQ(x.older()[0]->local_bound, std::optional<std::uint64_t>(50));
    EXPECT_FALSE(x.chat.features().timeline.follow_newest);
    // The sequence asked for is kept until the answer. This entry is what shows the header as
    // loading and holds back the second call, although the scroll position has not changed.
    EXPECT_EQ(x.chat.session.older_history_requests.at(kPeer), 50u);
    EXPECT_EQ(x.chat.features().history.history_header(kPeer), HistoryHeader::Loading);
    x.chat.features().timeline.load_older_history_if_near_top();
    EXPECT_EQ(x.older().size(), 1u) << "not again until answered";

    // Carries the same 50 as the request. A failure ends the wait but does not count as
    // exhaustion, so the header is empty again and the next call may ask.
    x.f.apply(std::make_unique<WorkerEvent::OlderHistoryLoadFailed>(kPeer, "加载失败", 50));
    EXPECT_EQ(x.chat.features().history.history_header(kPeer), HistoryHeader::Empty);
    // While the newest page is requested no older one is.
    x.chat.features().history.requests.in_flight.insert(kPeer);
    x.chat.features().timeline.load_older_history_if_near_top();
    EXPECT_EQ(x.older().size(), 1u);
    x.chat.features().history.requests.in_flight.clear();
    x.chat.features().timeline.load_older_history_if_near_top();
    EXPECT_EQ(x.older().size(), 2u) << "answered: asked again";
}

TEST(OlderHistory, AWheelTurnedUpAtTheTopAsksEvenWhenNothingMoves) {
    PaneHistory x(41, 3);  // all of it fits: the wheel moves nothing
    ASSERT_EQ(x.chat.features().timeline.timeline.first_visible_index(), 0u);
    x.refuse({K::LoadOlderHistory});
    x.wheel_up();
    // The request may be posted after the event has been handled, so the test waits for it instead
    // of reading the record straight away.
    ASSERT_TRUE(run_until([&] { return !x.f.worker().submitted.empty(); }));
    EXPECT_EQ(history_requests(x.f.worker()), std::vector<std::string>{"97 (refused)"});
    // A refused request must leave no entry, or the header would load for ever and the next notch
    // would be ignored.
    EXPECT_FALSE(x.chat.session.older_history_requests.contains(kPeer));
    EXPECT_EQ(x.chat.session.status_text, "") << "a refusal shows nothing";

    x.refuse({});
    x.wheel_up();
    // Two, because the refused request from the first notch is still in the record; index 1 is the
    // accepted one.
    ASSERT_TRUE(run_until([&] { return x.older().size() == 2; }));
    EXPECT_EQ(x.older()[1]->before_seq, 41u);
    EXPECT_TRUE(run_until([&] { return x.view().spinner_running(); })) << "the header's spinner";

    x.f.apply(std::make_unique<WorkerEvent::OlderHistoryLoadFailed>(kPeer, "加载失败", 41));
    x.paint();
    EXPECT_TRUE(run_until([&] { return !x.view().spinner_running(); }));
    // Cleared through 40 with 41 the oldest: the earliest message is reached.
    x.chat.session.clear_cursors[kPeer] = 40;
    x.wheel_up();
    // The absence of a request cannot be waited for, so this gives an unwanted one time to appear
    // before the count is checked.
    run_briefly();
    EXPECT_EQ(x.older().size(), 2u);
    EXPECT_EQ(x.chat.features().history.history_header(kPeer), HistoryHeader::Reached);
}

}  // namespace
}  // namespace mirvok::window::test
