// The message search through the window on a fake worker: the term's limits and where their texts
// go, the scope sent, the switches, the pause that restarts with each change and Enter that does
// not wait, answers matched to their own running search (stale ones dropped and asked again once),
// failures in their scopes, changes arriving before or after an answer, and opening a hit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <optional>
#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window::test::message_search {
namespace {

using core::OperationScope;

// Counts pieces, not bytes: `repeated("相", 200)` is 200 characters but 600 bytes in UTF-8, so the
// limit test can tell a character count from a byte count.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The values go in by position. The title and default text are fixed, so a test that opens a hit
// can expect the same title on the conversation row made from it.
SearchHit service_hit(const ConversationKey& conversation, std::string id, std::uint64_t seq,
                      std::string text = "相机包") {
    return SearchHit{conversation, std::move(id), "小王", "other-user", std::move(text), seq};
}

// Starts from the fixture's `message()` and replaces its id and text. No title is set here: the
// local answers have to find theirs through the conversation.
ChatMessage local_hit(const ConversationKey& conversation, std::string id, std::uint64_t seq) {
    ChatMessage m = message(conversation, kOther, seq);
    m.id = std::move(id);
    m.text = "新相机";
    return m;
}

// The references point into `chat`, which the base class owns. Bases are constructed before
// members, so these initialisers may use it. Tests with a case table build a new fixture per case,
// because the input, the pause, the results and the worker's log would otherwise carry over.
struct SearchFixture : ConversationFixture {
    MessageSearchFeature& search = chat.features().message_search;
    WorkspaceFeature& workspace = chat.features().workspace;
    QLineEdit& input = *workspace.message_search_input();

    // The term and page of every search sent, service and local alike, in order.
    struct Sent {
        std::string term;
        std::optional<ConversationKey> scope;
        std::uint32_t page;
        bool local;
        // Compares all four fields, so one comparison of two lists checks term, scope, page and
        // source as well as the number and order of the searches.
        bool operator==(const Sent&) const = default;
    };
    // Rebuilt from the worker's log on each call, skipping requests of other kinds. It counts from
    // the last `clear()`, so after `show()` the search that produced the page is no longer in it.
    std::vector<Sent> sent() {
        std::vector<Sent> out;
        for (const testing::SubmittedRequest& s : f.worker().submitted) {
            if (s.kind == K::SearchMessages) {
                // The kind checked just before is what makes this cast valid; a request of another
                // kind must not reach it.
                const auto& r = static_cast<const WorkerRequest::SearchMessages&>(*s.request);
                out.push_back({r.keyword, r.conversation, r.page, false});
            } else if (s.kind == K::SearchLocalMessages) {
                const auto& r = static_cast<const WorkerRequest::SearchLocalMessages&>(*s.request);
                out.push_back({r.keyword, r.conversation, r.page, true});
            }
        }
        return out;
    }
    // Written with the pane open and no pause pending.
    void open_with(const std::string& term, bool all = true) {
        // Comes before the text is set because a change made while the pane is closed schedules no
        // pause.
        search.update_message_search_term(all);
        input.setText(QString::fromStdString(term));
        // Setting the text has started a pause. Stopping it leaves `press_enter()` as the one
        // trigger, so a late timer can't add a second search to the count.
        search.search_debounce_task.stop();
    }
    // `sendEvent` delivers before it returns and does not take ownership, so the event can live on
    // the stack and tests can look at the result on the next line.
    void press_enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers);
        QApplication::sendEvent(&input, &press);
    }
    // The defaults fit a first search over all conversations: no scope, page 1, nothing more to
    // load. A test changes one argument to make an answer that does not belong to the running
    // search.
    void answer(const std::string& term, std::vector<SearchHit> hits,
                std::optional<ConversationKey> scope = std::nullopt, std::uint32_t page = 1,
                bool has_more = false) {
        f.apply(std::make_unique<WorkerEvent::MessageSearchResults>(term, std::move(hits), scope,
                                                                    page, has_more));
    }
    // The service answer's counterpart for the local cache, with the page fixed at 1 and no
    // further page.
    void answer_locally(const std::string& term, std::vector<ChatMessage> hits,
                        std::optional<ConversationKey> scope = std::nullopt) {
        f.apply(std::make_unique<WorkerEvent::LocalSearchResults>(term, std::move(hits), scope, 1,
                                                                  false));
    }
    // Gives an empty list both when no page is shown and when the shown page has no hits. Tests
    // that need the difference look at `search.results`.
    std::vector<std::string> shown_ids() {
        std::vector<std::string> out;
        // `shown_page()` can be null while `results` still holds a page: once the input differs
        // from the page's term, the page is kept but not shown.
        if (const MessageSearchResults* page = search.shown_page()) {
            for (const SearchHit& h : page->hits) {
                out.push_back(h.message_id);
            }
        }
        return out;
    }
    // A page of the term shown for all conversations.
    void show(const std::string& term, std::vector<SearchHit> hits) {
        // Goes the whole way through input, Enter and answer, so the page is stored by the code
        // under test and not planted by hand.
        open_with(term);
        press_enter();
        answer(term, std::move(hits));
        // A fatal assertion leaves just this helper, not the test that called it. The calling test
        // would run on without a page and with the worker's log uncleared.
        ASSERT_TRUE(search.shown_page());
        f.worker().clear();
    }
};

// A term that is too long is refused with a text in the pane, while a blank one is ignored
// silently. Trimming comes before counting: 200 letters with two spaces before and one after are
// 203 characters typed, yet the term is sent, without its spaces.
TEST(MessageSearch, TheTermsLengthAndBlanknessDecideWhatIsSent) {
    struct Case {
        const char* name;
        std::string term;
        bool sent;
        std::optional<std::string> message;
    } cases[] = {
        {"200 characters", repeated("相", 200), true, std::nullopt},
        {"201 characters", repeated("相", 201), false, "搜索词最多支持 200 个字符"},
        {"200 inside spaces", "  " + repeated("a", 200) + " ", true, std::nullopt},
        {"spaces only", "   ", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        x.open_with(c.term);
        x.press_enter();
        EXPECT_EQ(x.sent().size(), c.sent ? 1u : 0u) << c.name;
        EXPECT_EQ(x.search.search_panel_message, c.message) << c.name;
        // The limit's text belongs in the pane, so the window's general status line has to stay
        // empty in all four cases.
        EXPECT_EQ(x.chat.session.status_text, "") << c.name;
        if (c.sent) {
            EXPECT_EQ(x.sent()[0].term, std::string(utf8::trim(c.term))) << c.name;
        }
    }
}

TEST(MessageSearch, ABusyQueueShowsInThePaneAndRecordsNothing) {
    SearchFixture x;
    // Makes the worker turn down service searches, so the request fails at submission and no
    // answer will follow.
    x.refuse({K::SearchMessages});
    x.open_with("相机");
    x.press_enter();
    EXPECT_EQ(x.search.search_panel_message, "搜索队列繁忙，请重试");
    EXPECT_EQ(x.chat.session.status_text, "");
    // A refused search must not count as running: no answer would come to end it, and later
    // searches would wait for it. The retry is offered instead.
    EXPECT_FALSE(x.search.search_running());
    EXPECT_TRUE(x.search.retry_offered());
}

TEST(MessageSearch, TheScopeSentFollowsTheSwitchAndTheOpenConversation) {
    struct Case {
        const char* name;
        bool all;
        bool conversation_open;
        std::optional<ConversationKey> scope;
    } cases[] = {
        {"current, open", false, true, kPeer},
        {"current, none open", false, false, std::nullopt},
        {"all, open", true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        if (!c.conversation_open) {
            // The fixture starts with `kPeer` open, as the first case relies on. With nothing
            // open, the current-conversation setting has no key to send and the search goes out
            // without a scope, just as for all conversations.
            x.chat.session.open_conversation.reset();
        }
        x.open_with("相机", c.all);
        x.press_enter();
        ASSERT_EQ(x.sent().size(), 1u) << c.name;
        EXPECT_EQ(x.sent()[0].scope, c.scope) << c.name;
        EXPECT_EQ(x.sent()[0].page, 1u) << c.name;
    }
}

// The page comes from a service search over all conversations. Choosing that scope again sends
// nothing and keeps page and message. Choosing the other scope asks page 1 for `kPeer`, the open
// conversation, and flipping the source asks page 1 from the local cache; both drop the old page
// and message.
TEST(MessageSearch, SwitchingDropsThePageAndAsksPageOneUnlessNothingChanged) {
    struct Case {
        const char* name;
        bool to_all;  // the scope switch; false with `local` set flips the source instead
        bool local;
        std::vector<SearchFixture::Sent> sent;
        bool page_kept;
    } cases[] = {
        {"the same scope", true, false, {}, true},
        {"the other scope", false, false, {{"相机", kPeer, 1, false}}, false},
        {"the local cache", true, true, {{"相机", std::nullopt, 1, true}}, false},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        x.show("相机", {service_hit(kPeer, "m1", 1)});
        // Planted so that the check below can tell whether the old message goes together with the
        // old page.
        x.search.search_panel_message = "旧的消息";
        if (c.local) {
            x.search.message_search_local_only();
        } else {
            x.search.reset_message_search_scope(c.to_all);
        }
        EXPECT_EQ(x.sent(), c.sent) << c.name;
        EXPECT_EQ(x.search.results.has_value(), c.page_kept) << c.name;
        EXPECT_EQ(x.search.search_panel_message.has_value(), c.page_kept) << c.name;
    }
}

TEST(MessageSearch, EachChangeRestartsThePauseAndOneSearchFollowsIt) {
    SearchFixture x;
    x.search.update_message_search_term(true);
    // Started after the second change, so the time measured below counts from the last key and not
    // from the first.
    QElapsedTimer since_last;
    x.input.setText("相");
    x.input.setText("相机");
    since_last.start();
    EXPECT_TRUE(x.sent().empty());
    ASSERT_TRUE(run_until([&] { return !x.sent().empty(); }));
    EXPECT_GE(since_last.elapsed(), kSearchPauseMs);
    // Gives a surplus search time to show up. Without this wait the list could be compared before
    // a second timer had fired.
    run_briefly();
    EXPECT_EQ(x.sent(), (std::vector<SearchFixture::Sent>{{"相机", std::nullopt, 1, false}}));
}

TEST(MessageSearch, TypingHidesTheShownPageAndEmptyingDropsIt) {
    SearchFixture x;
    x.show("相机", {service_hit(kPeer, "m1", 1)});
    // The page for the old term is hidden at once but stays in `results`; it is dropped when the
    // input becomes blank.
    x.input.setText("相机包");
    EXPECT_FALSE(x.search.shown_page());
    EXPECT_TRUE(x.search.results);
    // Two spaces trim to an empty term, which counts as emptying the input: the page goes and the
    // pause started by the previous change is cancelled.
    x.input.setText("  ");
    EXPECT_FALSE(x.search.results);
    EXPECT_FALSE(x.search.search_debounce_task.isActive());
    run_briefly();
    EXPECT_TRUE(x.sent().empty());
}

// Qt reports `KeypadModifier` for keys on the numeric keypad, so it must not be taken for a held
// modifier key. Shift and Control do prevent the search.
TEST(MessageSearch, EnterSearchesAtOnceAndOnlyWithoutModifiers) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::size_t sent;
    } cases[] = {{Qt::NoModifier, 1},
                 {Qt::KeypadModifier, 1},
                 {Qt::ShiftModifier, 0},
                 {Qt::ControlModifier, 0}};
    for (const Case& c : cases) {
        SearchFixture x;
        x.search.update_message_search_term(true);
        x.input.setText("相机");
        ASSERT_TRUE(x.search.search_debounce_task.isActive());
        x.press_enter(c.modifiers);
        EXPECT_EQ(x.sent().size(), c.sent) << c.modifiers.toInt();
        // The Enter that searches also ends the pause, or the same term would be sent again when
        // it ran out. An Enter that is ignored leaves the pause running.
        EXPECT_EQ(x.search.search_debounce_task.isActive(), c.sent == 0) << c.modifiers.toInt();
    }
}

TEST(MessageSearch, APauseEndingWithThePaneClosedSearchesNothing) {
    SearchFixture x;
    x.search.update_message_search_term(true);
    // The flag is cleared directly, so the pause is still active and the check has to happen when
    // it ends.
    x.input.setText("相机");
    // Escape closes the pane without touching the pause.
    x.workspace.message_search_open = false;
    ASSERT_TRUE(run_until([&] { return !x.search.search_debounce_task.isActive(); }));
    run_briefly();
    EXPECT_TRUE(x.sent().empty());
    // Closed, a change schedules nothing either.
    x.input.setText("相机包");
    EXPECT_FALSE(x.search.search_debounce_task.isActive());
}

// The answer for "ab" does match the running search, but the input has moved on to "abc". If it
// arrives during the pause, the new search follows when the pause ends. If the pause has already
// ended without sending, the answer's arrival has to start the new search. Both orders must give
// exactly two searches.
TEST(MessageSearch, AStaleAnswerIsDroppedAndTheNewTermAskedOnce) {
    for (const bool answer_after_pause : {false, true}) {
        SearchFixture x;
        x.open_with("ab");
        x.press_enter();
        x.input.setText("abc");
        if (answer_after_pause) {
            // The pause ends while "ab" runs: nothing is sent then.
            ASSERT_TRUE(run_until([&] { return !x.search.search_debounce_task.isActive(); }));
        }
        x.answer("ab", {service_hit(kPeer, "m1", 1)});
        EXPECT_FALSE(x.search.results) << answer_after_pause;
        ASSERT_TRUE(run_until([&] { return x.sent().size() == 2; })) << answer_after_pause;
        // Waits for a third search that must not come, such as one sent by the answer and another
        // by the pause.
        run_briefly();
        EXPECT_EQ(x.sent(), (std::vector<SearchFixture::Sent>{{"ab", std::nullopt, 1, false},
                                                              {"abc", std::nullopt, 1, false}}))
            << answer_after_pause;
        x.answer("abc", {service_hit(kPeer, "m2", 2)});
        EXPECT_EQ(x.shown_ids(), (std::vector<std::string>{"m2"})) << answer_after_pause;
    }
}

// A typist slower than the pause: each pause searches what was typed by then, yet whenever the
// answer for the first key comes, the whole term is asked once more and only its page shows.
TEST(MessageSearch, ASlowTypistGetsThePageOfTheWholeTerm) {
    enum class Answer { BeforeTheNextKey, DuringTheNextPause, AfterTheNextPause };
    for (const Answer when :
         {Answer::BeforeTheNextKey, Answer::DuringTheNextPause, Answer::AfterTheNextPause}) {
        // The position in the enum, 0 to 2, printed with a failure to show which timing it belongs
        // to.
        const int c = static_cast<int>(when);
        SearchFixture x;
        x.search.update_message_search_term(true);
        x.input.setText("相");
        ASSERT_TRUE(run_until([&] { return x.sent().size() == 1; })) << c;
        // The input still reads "相" here, so this answer is current and its page shows until the
        // next key hides it.
        if (when == Answer::BeforeTheNextKey) {
            x.answer("相", {service_hit(kPeer, "m1", 1, "相片")});
            EXPECT_EQ(x.shown_ids(), (std::vector<std::string>{"m1"})) << c;
        }
        x.input.setText("相机");
        EXPECT_TRUE(x.shown_ids().empty()) << c;
        // The answer frees the search while the new pause is still active. Asking at once would
        // send a term that is still being typed, and the pause would then send again.
        if (when == Answer::DuringTheNextPause) {
            ASSERT_TRUE(x.search.search_debounce_task.isActive()) << c;
            x.answer("相", {service_hit(kPeer, "m1", 1, "相片")});
            EXPECT_EQ(x.sent().size(), 1u) << "asked again before the pause ended: " << c;
        }
        // The pause ends while the first search is unanswered and sends nothing, since one search
        // runs at a time. The whole term is then sent because of the late answer.
        if (when == Answer::AfterTheNextPause) {
            ASSERT_TRUE(run_until([&] { return !x.search.search_debounce_task.isActive(); })) << c;
            EXPECT_EQ(x.sent().size(), 1u) << "two searches at once: " << c;
            x.answer("相", {service_hit(kPeer, "m1", 1, "相片")});
        }
        ASSERT_TRUE(run_until([&] { return x.sent().size() == 2; })) << c;
        run_briefly();
        EXPECT_EQ(x.sent(), (std::vector<SearchFixture::Sent>{{"相", std::nullopt, 1, false},
                                                              {"相机", std::nullopt, 1, false}}))
            << c;
        x.answer("相机", {service_hit(kPeer, "m2", 2)});
        EXPECT_EQ(x.shown_ids(), (std::vector<std::string>{"m2"})) << c;
    }
}

// Each delivery differs in one respect from the running search for "相机", page 1, all
// conversations: its source, page, scope or term. It is ignored altogether: no page is stored, the
// search keeps running for its own answer, and nothing is asked again. That differs from a
// matching answer whose input has changed.
TEST(MessageSearch, AnAnswerIsTakenOnlyByTheRunningSearchOfItsKind) {
    struct Case {
        const char* name;
        bool local_search;
        std::function<void(SearchFixture&)> deliver;
    } cases[] = {
        {"87 for a local search", true,
         [](SearchFixture& x) { x.answer("相机", {service_hit(kPeer, "m1", 1)}); }},
        {"88 for a service search", false,
         [](SearchFixture& x) { x.answer_locally("相机", {local_hit(kPeer, "m1", 1)}); }},
        {"another page", false,
         [](SearchFixture& x) { x.answer("相机", {service_hit(kPeer, "m1", 1)}, {}, 2); }},
        {"another scope", false,
         [](SearchFixture& x) { x.answer("相机", {service_hit(kPeer, "m1", 1)}, kPeer); }},
        {"another term", false,
         [](SearchFixture& x) { x.answer("相", {service_hit(kPeer, "m1", 1)}); }},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        if (c.local_search) {
            // Set before Enter, because the source is chosen when the search is sent.
            x.search.search_local_cache = true;
        }
        x.open_with("相机");
        x.press_enter();
        c.deliver(x);
        EXPECT_FALSE(x.search.results) << c.name;
        EXPECT_TRUE(x.search.search_running()) << c.name;
        EXPECT_EQ(x.sent().size(), 1u) << c.name;
    }
}

TEST(MessageSearch, LocalAnswersShowWithTheirTitles) {
    SearchFixture x;
    // The first row is the one for `kPeer`, so the first hit takes its title from there. The
    // second hit's conversation has no row, and its id "gone" stands in as the title.
    x.chat.session.conversation_rows[0].title = "小王";
    x.search.search_local_cache = true;
    x.open_with("相机");
    x.press_enter();
    x.answer_locally("相机", {local_hit(kPeer, "m1", 3), local_hit({"gone", 1}, "m2", 4)});
    const MessageSearchResults* page = x.search.shown_page();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->hits.size(), 2u);
    EXPECT_EQ(page->hits[0].title, "小王");
    EXPECT_EQ(page->hits[1].title, "gone");
    EXPECT_EQ(page->hits[0].message_seq, 3u);
    EXPECT_FALSE(x.search.search_running());
}

// A failure is matched by scope like an answer. A service failure during a local search leaves no
// text and starts nothing. A matching failure shows its text, unless the input has changed: then
// the text is dropped and the new term is asked, making two searches.
TEST(MessageSearch, FailuresOfTheSearchScopesReachThePane) {
    struct Case {
        const char* name;
        bool local;
        OperationScope scope;
        bool input_changed;
        std::optional<std::string> message;
        std::size_t sent;
    } cases[] = {
        {"service, matching", false, OperationScope::MessageSearch, false, "搜索失败", 1},
        {"local, matching", true, OperationScope::LocalMessageSearch, false, "搜索失败", 1},
        {"service failure for a local search", true, OperationScope::MessageSearch, false,
         std::nullopt, 1},
        {"service, input changed", false, OperationScope::MessageSearch, true, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        x.search.search_local_cache = c.local;
        x.open_with("相机");
        x.press_enter();
        if (c.input_changed) {
            x.input.setText("相机包");
            // With the pause stopped, the second request counted below can come from the failure
            // alone.
            x.search.search_debounce_task.stop();
        }
        x.f.apply(std::make_unique<WorkerEvent::OperationFailed>("搜索失败", c.scope));
        EXPECT_EQ(x.search.search_panel_message, c.message) << c.name;
        EXPECT_EQ(x.sent().size(), c.sent) << c.name;
    }
}

// The answer still lists both hits in their old form, so the change that came first has to be
// remembered and applied to it. An extra without a text is a recall and removes "m2". An edit to
// "镜头", which no longer contains the term, rewrites a service hit but removes a local one.
TEST(MessageSearch, ChangesDuringARunningSearchReachItsAnswer) {
    struct Case {
        const char* name;
        bool local;
        std::function<core::EventPtr()> change;
        std::vector<std::string> shown;
        std::string text_of_m2;
    } cases[] = {
        {"a recall",
         false,
         [] {
             return std::make_unique<WorkerEvent::MessageExtrasSynced>(
                 kPeer, std::vector<core::MessageExtraChange>{{"m2", std::nullopt}});
         },
         {"m1"},
         ""},
        {"an edit, service",
         false,
         [] {
             return std::make_unique<WorkerEvent::MessageExtrasSynced>(
                 kPeer, std::vector<core::MessageExtraChange>{{"m2", "镜头"}});
         },
         {"m1", "m2"},
         "镜头"},
        {"an edit, local cache",
         true,
         [] {
             return std::make_unique<WorkerEvent::MessageExtrasSynced>(
                 kPeer, std::vector<core::MessageExtraChange>{{"m2", "镜头"}});
         },
         {"m1"},
         ""},
        {"a deletion elsewhere",
         false,
         [] {
             return std::make_unique<WorkerEvent::MessagesDeleted>(kPeer,
                                                                   std::vector<std::string>{"m2"});
         },
         {"m1"},
         ""},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        x.search.search_local_cache = c.local;
        x.open_with("相机");
        x.press_enter();
        // The change must come before the answer: at this point there is no page it could be
        // applied to.
        x.f.apply(c.change());
        if (c.local) {
            x.answer_locally("相机", {local_hit(kPeer, "m1", 1), local_hit(kPeer, "m2", 2)});
        } else {
            x.answer("相机", {service_hit(kPeer, "m1", 1), service_hit(kPeer, "m2", 2)});
        }
        EXPECT_EQ(x.shown_ids(), c.shown) << c.name;
        // An empty text means the case does not expect "m2" on the page, so there is no second hit
        // to read.
        if (!c.text_of_m2.empty()) {
            EXPECT_EQ(x.search.shown_page()->hits[1].text, c.text_of_m2) << c.name;
        }
    }
}

// Four hits separate the rules. Clearing through 10 removes "s10" but keeps "s11" above it, "g10"
// in another conversation, and "s0", whose sequence 0 is not treated as cleared. Repeating a clear
// at the recorded cursor of 10 removes nothing, while a cursor of 5 lets the clear through 10 take
// effect.
TEST(MessageSearch, LaterChangesKeepTheShownHitsCurrent) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> recorded_clear;
        std::function<core::EventPtr()> change;
        std::vector<std::string> shown;
    } cases[] = {
        {"deleted here (107)",
         std::nullopt,
         [] {
             return std::make_unique<WorkerEvent::MessagesDeletedLocally>(
                 kPeer, std::vector<std::string>{"s10"});
         },
         {"s0", "s11", "g10"}},
        {"deleted elsewhere (108)",
         std::nullopt,
         [] {
             return std::make_unique<WorkerEvent::MessagesDeleted>(kPeer,
                                                                   std::vector<std::string>{"s11"});
         },
         {"s0", "s10", "g10"}},
        {"recalled (103)",
         std::nullopt,
         [] {
             // The recall arrives as an ordinary update under the hit's id, with empty text and
             // content type 0, and takes the hit away where an edit would rewrite it.
             ChatMessage recalled = message(kPeer, kOther, 10);
             recalled.id = "s10";
             recalled.content_type = 0;
             recalled.text = "";
             return std::make_unique<WorkerEvent::MessageUpdated>(recalled);
         },
         {"s0", "s11", "g10"}},
        {"cleared through 10",
         std::nullopt,
         [] { return std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 10); },
         {"s0", "s11", "g10"}},
        {"cleared again at the recorded clear",
         10,
         [] { return std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 10); },
         {"s0", "s10", "s11", "g10"}},
        {"cleared above the recorded clear",
         5,
         [] { return std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 10); },
         {"s0", "s11", "g10"}},
        {"the group left",
         std::nullopt,
         [] {
             return std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, std::uint8_t{0},
                                                             std::uint8_t{0});
         },
         {"s0", "s10", "s11"}},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        x.show("相机", {service_hit(kPeer, "s0", 0), service_hit(kPeer, "s10", 10),
                        service_hit(kPeer, "s11", 11), service_hit(kGroup, "g10", 10)});
        if (c.recorded_clear) {
            // Must be set before the event is applied, since the clear is compared with the cursor
            // recorded by then.
            x.chat.session.clear_cursors[kPeer] = *c.recorded_clear;
        }
        x.f.apply(c.change());
        EXPECT_EQ(x.shown_ids(), c.shown) << c.name;
    }
}

TEST(MessageSearch, AnEditOfAShownHitFollowsTheSource) {
    for (const bool local : {false, true}) {
        SearchFixture x;
        x.show("相机", {service_hit(kPeer, "m1", 1)});
        // Set directly because `message_search_local_only()` would drop the page and ask again,
        // leaving no shown hit to edit.
        x.search.search_local_cache = local;
        x.search.results->scope = std::nullopt;
        ChatMessage edited = message(kPeer, kOther, 1);
        edited.id = "m1";
        edited.text = "镜头";
        x.f.apply(std::make_unique<WorkerEvent::MessageUpdated>(edited));
        ASSERT_TRUE(x.search.results);
        if (local) {
            // The edited text no longer contains the term, so the local hit goes. The page itself
            // stays, now with no hits.
            EXPECT_TRUE(x.search.results->hits.empty());
        } else {
            ASSERT_EQ(x.search.results->hits.size(), 1u);
            EXPECT_EQ(x.search.results->hits[0].text, "镜头");
        }
    }
}

// Below 540 px the pane closes when a hit opens; from 540 px it stays beside the conversation. An
// edit that is being saved, or a click that ends a text selection, opens nothing and leaves pane
// and rows as they were.
TEST(MessageSearch, OpeningAHitListsSelectsAndLocatesIt) {
    const ConversationKey unlisted{"new-chat", kPersonConversation};
    struct Case {
        const char* name;
        int width;
        bool saving_edit;
        bool ends_selection;
        bool opens;
        bool pane_open_after;
    } cases[] = {
        {"539 px", 539, false, false, true, false},
        {"540 px", 540, false, false, true, true},
        {"an edit being saved", 800, true, false, false, true},
        {"the end of a selection", 800, false, true, false, true},
    };
    for (const Case& c : cases) {
        SearchFixture x;
        x.show("相机", {service_hit(unlisted, "m9", 9, "看这台相机")});
        if (c.saving_edit) {
            ComposerFeature& composer = x.chat.features().composer;
            composer.edit_target = numbered(kPeer, kMe, 5);
            // Saving is tracked by conversation and message id, so both have to match the edit
            // target for the opening to be held back.
            composer.edits_saving[kPeer].insert(composer.edit_target->id);
        }
        const std::size_t rows = x.chat.session.conversation_rows.size();
        x.search.open_hit(0, c.width, c.ends_selection);
        // Opens the same hit a second time. The conversation is listed by now, so the row count
        // below must still have grown by just one, and the wider width must not bring a closed
        // pane back.
        x.search.open_hit(0, 800, c.ends_selection);
        EXPECT_EQ(x.workspace.message_search_open, c.pane_open_after) << c.name;
        if (!c.opens) {
            EXPECT_EQ(x.chat.session.conversation_rows.size(), rows) << c.name;
            EXPECT_FALSE(x.chat.session.is_open(unlisted)) << c.name;
            continue;
        }
        ASSERT_EQ(x.chat.session.conversation_rows.size(), rows + 1) << c.name;
        // The new row is appended last and filled from the hit: its title, its text as the
        // preview, and no unread messages.
        const core::ConversationSummary& added = x.chat.session.conversation_rows.back();
        EXPECT_EQ(added.key, unlisted) << c.name;
        EXPECT_EQ(added.title, "小王") << c.name;
        EXPECT_EQ(added.preview, "看这台相机") << c.name;
        EXPECT_EQ(added.unread, 0u) << c.name;
        EXPECT_TRUE(x.chat.session.is_open(unlisted)) << c.name;
        const auto& located = x.chat.features().located.context;
        ASSERT_TRUE(located) << c.name;
        EXPECT_EQ(located->conversation, unlisted) << c.name;
        // The target is the hit's sequence number, 9, not its id "m9".
        EXPECT_EQ(located->target, 9u) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test::message_search
