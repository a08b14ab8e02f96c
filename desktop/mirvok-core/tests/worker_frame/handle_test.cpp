// The worker's start, the exit draft save against the real cache and store, and shutdown.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/database.hpp"
#include "testing/wait_until.hpp"
#include "worker_frame_test_support.hpp"

namespace mirvok::core::test {
namespace {

const AccountScope kScope{"https://api.example", "u1"};

using Clock = std::chrono::steady_clock;

bool drafts_saved_for_exit(RecordedWorker& w) {
    return w.dispatch->account_scope->with(
        [](AccountScopeState& state) { return state.drafts_saved_for_exit; });
}

void set_scope(RecordedWorker& w, std::optional<AccountScope> scope) {
    w.dispatch->account_scope->with([&](AccountScopeState& state) { state.scope = scope; });
}

// A temporary data home with the real cache database and libtazu-client.so beside the program.
class SaveDraftsTest : public cache::test::CacheTest {
  protected:
    // The account's pending drafts, by channel id.
    std::vector<StoreDraftRow> pending_drafts() {
        auto cache = cache::open_database(kScope.server, kScope.account);
        EXPECT_TRUE(cache) << cache.error();
        if (!cache) {
            return {};
        }
        auto store = open_account_sdk_store(*cache);
        EXPECT_TRUE(store) << store.error();
        if (!store) {
            return {};
        }
        auto drafts = store->list_pending_drafts();
        EXPECT_TRUE(drafts) << drafts.error();
        if (!drafts) {
            return {};
        }
        std::sort(drafts->begin(), drafts->end(),
                  [](const auto& a, const auto& b) { return a.channel_id < b.channel_id; });
        return *drafts;
    }
};

TEST_F(SaveDraftsTest, DraftsBecomePendingDraftsOfTheAccountsStore) {
    RecordedWorker w;
    set_scope(w, kScope);
    ASSERT_TRUE(w.handle->save_drafts({{kPerson, "你好"}, {kGroup, "draft two"}}));
    EXPECT_TRUE(drafts_saved_for_exit(w));

    EXPECT_EQ(pending_drafts(),
              (std::vector<StoreDraftRow>{{"g1", 2, "draft two"}, {"u2", 1, "你好"}}));
}

TEST_F(SaveDraftsTest, WithoutAScopeOnlyAnEmptyMapSucceeds) {
    RecordedWorker w;
    EXPECT_EQ(w.handle->save_drafts({{kPerson, "x"}}).error(), "无法定位草稿缓存");
    EXPECT_FALSE(drafts_saved_for_exit(w));
    EXPECT_TRUE(w.handle->save_drafts({}));
    EXPECT_TRUE(drafts_saved_for_exit(w));
    EXPECT_FALSE(std::filesystem::exists(data_dir()));  // no cache was opened
}

// Drafts the save wrote before the failing one stay written; nothing is rolled back.
TEST_F(SaveDraftsTest, TheFirstFailureIsTheAnswerAndLeavesTheFlag) {
    RecordedWorker w;
    set_scope(w, kScope);
    ConversationDrafts drafts;
    for (int i = 0; i < 8; ++i) {
        drafts.emplace(ConversationKey{"u" + std::to_string(i), 1}, "草稿 " + std::to_string(i));
    }
    // A channel id with a NUL that the save meets neither first nor last.
    const auto position = [&drafts](const ConversationKey& key) {
        return std::distance(drafts.begin(), drafts.find(key));
    };
    std::optional<ConversationKey> bad;
    for (char c = 'a'; c <= 'z' && !bad; ++c) {
        const ConversationKey candidate{std::string("g\0", 2) + c, 2};
        drafts.emplace(candidate, "x");
        const auto at = position(candidate);
        if (at > 0 && at + 1 < std::ptrdiff_t(drafts.size())) {
            bad = candidate;
        } else {
            drafts.erase(candidate);
        }
    }
    ASSERT_TRUE(bad);
    std::vector<StoreDraftRow> before;  // in the map's own order, as the save meets them
    for (const auto& [conversation, text] : drafts) {
        if (conversation == *bad) {
            break;
        }
        before.push_back({conversation.channel_id, conversation.kind, text});
    }
    std::sort(before.begin(), before.end(),
              [](const auto& a, const auto& b) { return a.channel_id < b.channel_id; });

    EXPECT_EQ(w.handle->save_drafts(drafts).error(), "输入包含无效字符");
    EXPECT_FALSE(drafts_saved_for_exit(w));
    EXPECT_EQ(pending_drafts(), before);

    EXPECT_TRUE(w.handle->save_drafts({}));
    EXPECT_TRUE(drafts_saved_for_exit(w));
    EXPECT_EQ(pending_drafts(), before);
    // The store was closed again: a later save opens it and succeeds.
    EXPECT_TRUE(w.handle->save_drafts({{kPerson, "y"}}));
}

TEST(WorkerShutdown, WaitsAtMostTwoSecondsForTheRealtimeLoopAndOnlyOnce) {
    RecordedWorker w;  // the test holds the real-time loop's completion sender: it never ends
    auto begin = Clock::now();
    w.handle->shutdown();
    const auto first = Clock::now() - begin;
    EXPECT_GE(first, 1900ms);
    EXPECT_LT(first, 4s);
    begin = Clock::now();
    w.handle->shutdown();
    EXPECT_LT(Clock::now() - begin, 500ms);

    RecordedWorker ended;
    ended.realtime.reset();  // the loop is already done
    begin = Clock::now();
    ended.handle->shutdown();
    EXPECT_LT(Clock::now() - begin, 1s);
}

TEST(WorkerShutdown, ClosesEveryQueueAndClearsTheAttachmentsInFlight) {
    RecordedWorker w;
    w.realtime.reset();
    w.sign_in(std::make_shared<const LoginSession>(LoginSession{"https://api.example/", "t", {}}));
    ASSERT_TRUE(w.handle->submit(
        std::make_unique<WorkerRequest::SendTrackedFile>(3, ContentDigest{}, kPerson, "/tmp/a")));
    w.handle->shutdown();
    EXPECT_TRUE(w.dispatch->in_flight->with([](auto& ids) { return ids.empty(); }));
    EXPECT_TRUE(w.dispatch->attachments.is_closed());
    for (int n = 0; n < int(kWorkerRequestKindCount); ++n) {
        EXPECT_FALSE(w.handle->submit(sample_request(kind_number(n)))) << n;
    }
    // What was queued before is still there to drain.
    EXPECT_TRUE(w.dispatch->main_requests.try_receive());
    EXPECT_EQ(w.dispatch->main_requests.try_receive().error(), ReceiveError::Ended);
}

// The default bodies serve their queue until it ends; releasing the handle ends them all, and
// with them the last event senders.
TEST(WorkerShutdown, ReleasingTheHandleEndsEveryStartTimeThread) {
    auto ended = std::make_shared<Inbox<std::string>>();
    auto until_end = [ended](auto body, std::string name) {
        return [body, name, ended](auto start) {
            body(std::move(start));
            ended->put(name);
        };
    };
    const WorkerBodies defaults;
    WorkerBodies bodies;
    bodies.dispatch = until_end(defaults.dispatch, "dispatch");
    bodies.realtime = until_end(defaults.realtime, "realtime");
    bodies.local_history = until_end(defaults.local_history, "local");
    bodies.media = until_end(defaults.media, "media");
    bodies.voice = until_end(defaults.voice, "voice");
    bodies.qr_poll = until_end(defaults.qr_poll, "qr");
    bodies.attachment = until_end(defaults.attachment, "attachment");
    auto started = spawn_worker(std::move(bodies), std::nullopt);
    EXPECT_TRUE(started.handle->submit(std::make_unique<WorkerRequest::Logout>()));
    EXPECT_TRUE(started.handle->submit(std::make_unique<WorkerRequest::SendText>(kPerson, "x")));

    const auto begin = Clock::now();
    started.handle.reset();
    EXPECT_LT(Clock::now() - begin, 1s);  // the real-time default ended at once
    auto names = ended->take(9);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"attachment", "dispatch", "local", "media", "media",
                                               "qr", "qr", "realtime", "voice"}));
    // The dispatch and real-time loops may have answered the sign-out and the send first; after
    // those answers no sender is left.
    std::vector<WorkerEventKind> answers;
    auto event = started.events.receive_until(Clock::now() + 5s);
    for (; event && answers.size() < 4; event = started.events.receive_until(Clock::now() + 5s)) {
        answers.push_back((*event)->kind());
    }
    EXPECT_LE(answers.size(), 3u);
    ASSERT_FALSE(event);
    EXPECT_EQ(event.error(), ReceiveError::Ended);
    EXPECT_TRUE(started.threads->wait_until_none(Clock::now() + 5s));
}

// The count of a worker's threads reaches zero only once each thread has let go of everything:
// then a test can remove the folder a thread worked in. Here the local history thread keeps the
// real cache database open until its queue ends and closes it slowly.
TEST_F(SaveDraftsTest, NoThreadIsCountedOnceItsFilesAndEndsAreReleased) {
    auto closed = std::make_shared<std::atomic<bool>>(false);
    WorkerBodies bodies;
    bodies.local_history = [closed](LocalHistoryStart start) {
        auto cache = cache::open_database(kScope.server, kScope.account);
        ASSERT_TRUE(cache) << cache.error();
        drain(start.jobs);
        // The slow close itself, what the count must wait for (not a wait for anything).
        std::this_thread::sleep_for(100ms);
        { auto closing = std::move(*cache); }
        closed->store(true);
    };
    auto started = spawn_worker(std::move(bodies), std::nullopt);
    EXPECT_TRUE(started.handle->submit(std::make_unique<WorkerRequest::LoadHistory>(kPerson)));
    started.handle.reset();
    ASSERT_TRUE(started.threads->wait_until_none(Clock::now() + 5s));
    EXPECT_EQ(started.threads->count(), 0u);
    EXPECT_TRUE(closed->load());
    EXPECT_EQ(started.events.try_receive().error(), ReceiveError::Ended);
    std::error_code error;
    std::filesystem::remove_all(data_dir(), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(std::filesystem::exists(data_dir()));
}

// Every thread a worker starts is counted, the sign-in and per-request threads too, and only in
// that worker's count.
TEST(WorkerThreads, EachWorkerCountsItsOwnThreads) {
    auto release = std::make_shared<Inbox<bool>>();
    WorkerBodies bodies;
    bodies.dispatch = [](DispatchContext context) {
        spawn_line_probe(*context.bodies, {}, context.events);
        drain(context.main_requests);
    };
    bodies.line_probe = [release](LineProbeStart) { (void)release->take(1); };
    auto first = spawn_worker(bodies, std::nullopt);
    auto second = spawn_worker(WorkerBodies{}, std::nullopt);
    first.handle.reset();
    second.handle.reset();
    EXPECT_TRUE(second.threads->wait_until_none(Clock::now() + 5s));
    // The line probe holds on until it is let go.
    EXPECT_FALSE(first.threads->wait_until_none(Clock::now() + 200ms));
    EXPECT_GE(first.threads->count(), 1u);
    release->put(true);
    EXPECT_TRUE(first.threads->wait_until_none(Clock::now() + 5s));
}

TEST(WorkerShutdown, SubmitsFromAnotherThreadMeetAClosedWorker) {
    auto started = spawn_worker(WorkerBodies{}, std::nullopt);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    constexpr int kKinds = static_cast<int>(kWorkerRequestKindCount);
    std::thread window([&] {
        for (int round = 0; !stop.load(); ++round) {
            (void)started.handle->submit(sample_request(kind_number(round % kKinds)));
            rounds.store(round + 1);
        }
    });
    // The shutdown meets submits under way: a full turn of the request kinds went first.
    EXPECT_TRUE(testing::wait_until([&] { return rounds.load() >= kKinds; }, 30s));
    started.handle->shutdown();
    stop = true;
    window.join();
    EXPECT_FALSE(started.handle->submit(std::make_unique<WorkerRequest::Logout>()));
    started.handle.reset();
}

TEST(WorkerStart, ASavedSignInIsRestoredFirstWhenThereIsADataDirectory) {
    testing::TempDir temp;
    testing::ScopedEnv home("XDG_DATA_HOME", temp.path().string());
    RecordedWorker w([](WorkerBodies bodies) { return start_worker(std::move(bodies)); });
    EXPECT_EQ(w.dispatch->session_record, temp.path() / "MIRVOK-DESKTOP" / "session.dpapi");
    auto first = w.dispatch->main_requests.try_receive();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)->kind(), WorkerRequestKind::RestoreSession);
    EXPECT_EQ(w.dispatch->main_requests.try_receive().error(), ReceiveError::Empty);
}

TEST(WorkerStart, WithoutADataDirectoryNothingIsRestored) {
    testing::ScopedEnv no_data_home("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv no_home("HOME", std::nullopt);
    RecordedWorker w([](WorkerBodies bodies) { return start_worker(std::move(bodies)); });
    EXPECT_EQ(w.dispatch->session_record, std::nullopt);
    EXPECT_EQ(w.dispatch->main_requests.try_receive().error(), ReceiveError::Empty);
}

// The shell asks before any window or worker exists.
TEST(SavedSession, OnlyARegularFileInAKnownDataDirectoryCounts) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool data_home;
        std::function<void(const fs::path&)> arrange;
        bool exists;
    };
    const auto write_record = [](const fs::path& data) {
        std::ofstream(data / "session.dpapi") << "record";
    };
    const std::vector<Case> cases = {
        {"a file", true, write_record, true},
        {"no file", true, [](const fs::path&) {}, false},
        {"a directory of that name", true,
         [](const fs::path& data) { fs::create_directories(data / "session.dpapi"); }, false},
        {"no data directory", false, write_record, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        const fs::path data = temp.path() / "MIRVOK-DESKTOP";
        fs::create_directories(data);
        c.arrange(data);
        testing::ScopedEnv data_home(
            "XDG_DATA_HOME", c.data_home ? std::optional(temp.path().string()) : std::nullopt);
        testing::ScopedEnv home("HOME",
                                c.data_home ? std::optional(temp.path().string()) : std::nullopt);
        EXPECT_EQ(saved_session_exists(), c.exists);
    }
}

// The starters the main dispatch loop calls hand each thread its own start values.
TEST(WorkerSpawners, SignInThreadsGetTheirQueuesAndSharedState) {
    auto recorder = std::make_shared<Recorder>();
    const WorkerBodies bodies = recording_bodies(recorder);
    auto sign_in = std::make_shared<SharedSignInSlot>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto [events, events_rx] = unbounded<EventPtr>();
    auto [main_tx, main_rx] = bounded<RequestPtr>(64);
    auto [realtime_tx, realtime_rx] = bounded<RealtimeCommand>(64);

    auto [avatar_tx, avatar_rx] = bounded<RequestPtr>(16);
    spawn_avatar_workers(bodies, sign_in, kScope, std::move(avatar_rx), main_tx, events, stop);
    auto cache = recorder->avatar_cache.take(1);
    auto download = recorder->avatar_download.take(1);
    ASSERT_EQ(cache.size(), 1u);
    ASSERT_EQ(download.size(), 1u);
    EXPECT_EQ(cache[0].scope, kScope);
    EXPECT_EQ(download[0].sign_in, sign_in);
    EXPECT_EQ(download[0].session_stop, stop);
    // The avatar job queue joins the two threads and holds 16 jobs.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(cache[0].jobs.try_send(AvatarJob{kPerson, std::nullopt, std::nullopt}));
    }
    EXPECT_FALSE(cache[0].jobs.try_send(AvatarJob{kPerson, std::nullopt, std::nullopt}));
    EXPECT_EQ(download[0].jobs.try_receive()->subject, kPerson);
    // Both read the one avatar request queue; the handle's sender is all that keeps it open.
    EXPECT_EQ(avatar_tx.receiver_count(), 2u);
    avatar_tx = {};
    EXPECT_EQ(download[0].requests.try_receive().error(), ReceiveError::Ended);

    auto [read_tx, read_rx] = bounded<RequestPtr>(64);
    auto settings = std::make_shared<ReadReceiptSettings>();
    spawn_read_worker(bodies, sign_in, kScope, std::move(read_rx), settings, realtime_tx, events,
                      main_tx, stop);
    auto read = recorder->read_state.take(1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].receipt_settings, settings);
    ASSERT_TRUE(read_tx.try_send(std::make_unique<WorkerRequest::FlushReadReports>()));
    EXPECT_TRUE(read[0].requests.try_receive());

    auto [group_tx, group_rx] = bounded<RequestPtr>(1);
    spawn_group_status_worker(bodies, sign_in, kScope, std::move(group_rx), realtime_tx, main_tx,
                              events, stop);
    auto group = recorder->group_status.take(1);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].sign_in, sign_in);
    ASSERT_TRUE(
        group[0].realtime.try_send(RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}}));
    EXPECT_TRUE(realtime_rx.try_receive());

    spawn_history_import(bodies, kScope, "/tmp/cache.sqlite3", events);
    auto import = recorder->history_import.take(1);
    ASSERT_EQ(import.size(), 1u);
    EXPECT_EQ(import[0].db_path, "/tmp/cache.sqlite3");
}

TEST(WorkerSpawners, PerRequestThreadsAndMediaWorkersStartWithTheirValues) {
    auto recorder = std::make_shared<Recorder>();
    const WorkerBodies bodies = recording_bodies(recorder);
    auto [events, events_rx] = unbounded<EventPtr>();
    spawn_line_probe(bodies, {"https://a", "https://b"}, events);
    spawn_catalog_download(bodies, "https://lines.example/c.json", events);
    spawn_connectivity_check(bodies, "https://a", events);
    auto probe = recorder->line_probe.take(1);
    auto catalog = recorder->catalog_download.take(1);
    auto check = recorder->connectivity_check.take(1);
    ASSERT_TRUE(probe.size() == 1 && catalog.size() == 1 && check.size() == 1);
    EXPECT_EQ(probe[0].lines, (std::vector<std::string>{"https://a", "https://b"}));
    EXPECT_EQ(catalog[0].catalog_url, "https://lines.example/c.json");
    EXPECT_EQ(check[0].base_url, "https://a");

    auto login = std::make_shared<LoginSlot>();
    MediaJobSender media = spawn_media_worker(bodies, login, events);
    auto started = recorder->media.take(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].login, login);
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(media.try_send(MediaJob{MediaJob::ClearCache{}}));
    }
    EXPECT_FALSE(media.try_send(MediaJob{MediaJob::ClearCache{}}));
}

}  // namespace
}  // namespace mirvok::core::test
