// The message-storage thread fed through its channel, writing into a real cache file with the
// real libtazu-client.so store: batches, account switches, duplicates, failures and a full
// queue. Also the unread-snapshot step on the same kind of cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/realtime/message_storage.hpp"
#include "mirvok-core/synced_cache/unread.hpp"

namespace mirvok::core {
namespace {

using namespace std::chrono_literals;
using cache::test::CacheTest;

// The seq also sets the time, so message order and time order agree: incoming("7", 7) is sent at
// 1700000007 with the text "text 7". The text is built from m.id because id has already been moved
// from by then.
ChatMessage incoming(std::string id, std::uint64_t seq, std::string channel = "p1") {
    ChatMessage m;
    m.sent_at = 1700000000 + static_cast<std::int64_t>(seq);
    m.conversation = {std::move(channel), 1};
    m.id = std::move(id);
    m.sender = "peer";
    m.text = "text " + m.id;
    m.seq = seq;
    m.content_type = 1;
    return m;
}

// One result as "generation: event event ...", events as "120 <id>" or "135 <scope> <text>".
std::string describe(const StorageResult& result) {
    std::string out = std::to_string(result.generation) + ":";
    for (const EventPtr& event : result.events) {
        if (const auto* e = as<WorkerEvent::MessageReceived>(*event)) {
            out += " 120 " + e->message.id;
        } else if (const auto* e = as<WorkerEvent::OperationFailed>(*event)) {
            out += " 135 " + std::string(label(e->scope)) + " " + e->message;
        } else {
            // An event of another kind is written as "?" and its number, so a comparison fails
            // with a readable text instead of passing over it.
            out += " ?" + std::to_string(static_cast<int>(event->kind()));
        }
    }
    return out;
}

// One storage thread with both ends of its channels.
struct StorageThread {
    // Both far ends stay in the struct until start() hands them to the thread. A test can
    // therefore fill or even close the queue before anything is taken from it.
    StorageThread() {
        auto [sender, receiver] = bounded<StorageItem>(kStorageQueueCapacity);
        items = std::move(sender);
        queue_end = std::move(receiver);
        auto [result_sender, result_receiver] = unbounded<StorageResult>();
        results_end = std::move(result_sender);
        results = std::move(result_receiver);
    }
    ~StorageThread() { stop(); }

    // The thread starts on what is queued by then, so batches are known in advance.
    void start() {
        // Both ends are moved away, so start() works once per object. A second run needs a new
        // StorageThread.
        thread =
            std::jthread(store_incoming_messages, std::move(queue_end), std::move(results_end));
    }
    void stop() {
        // The close must come before the join: the thread ends when its queue is closed and
        // drained, so a join on an open queue would wait without end. Tests call stop() themselves
        // and the destructor calls it again; the joinable() check keeps the second call from
        // joining twice.
        items.close();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // try_send does not wait, so a full queue is a test failure here and not a hang. The assertion
    // leaves put() alone; the calling test goes on.
    void put(StorageItem item) { ASSERT_TRUE(items.try_send(std::move(item))); }
    // The id doubles as the seq, so ids must be decimal numbers; std::stoull throws on anything
    // else.
    void put_messages(const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            put(incoming(id, std::stoull(id)));
        }
    }

    // The next `count` results.
    std::vector<std::string> take(std::size_t count) {
        std::vector<std::string> out;
        while (out.size() < count) {
            // The deadline is set anew for each result. When one stays away, the results so far
            // are returned, so the caller's comparison also shows what did arrive.
            auto result = results.receive_until(std::chrono::steady_clock::now() + 20s);
            if (!result) {
                ADD_FAILURE() << "only " << out.size() << " results";
                break;
            }
            out.push_back(describe(*result));
        }
        return out;
    }

    StorageSender items;
    StorageReceiver queue_end;
    StorageResultSender results_end;
    StorageResultReceiver results;
    // Declared last and so destroyed first, while the channel ends above it still exist.
    std::jthread thread;
};

class StorageTest : public CacheTest {
  protected:
    // The ids stored for the account, in seq order, read on a connection of the test's own.
    std::vector<std::string> stored(const std::string& account, const std::string& server = "s") {
        // With no account opened there may be no cache file at all, which counts as nothing
        // stored.
        if (!std::filesystem::exists(cache_path())) {
            return {};
        }
        auto db = raw(cache_path());
        return rows(db, "SELECT id FROM message_v1 WHERE server = '" + server +
                            "' AND account = '" + account + "' ORDER BY seq");
    }

    // Opens the account once, so that its store exists, then takes its store file away: the
    // next open of the account fails.
    void break_store_of(const std::string& server, const std::string& account) {
        {
            // The scope closes this cache again before its store file is looked up and removed.
            auto opened = outbox::open_local_cache(server, account);
            ASSERT_TRUE(opened) << opened.error();
        }
        auto db = cache::open_database(server, account);
        ASSERT_TRUE(db) << db.error();
        auto path = sdk_store_path(*db, cache_path());
        ASSERT_TRUE(path) << path.error();
        // remove() returns true only if the file was there, so a wrong path fails here and not
        // later as an open that unexpectedly succeeds.
        ASSERT_TRUE(std::filesystem::remove(*path));
    }

    // As a member of the derived fixture it is destroyed before the CacheTest part, so a thread
    // left running by a failed assertion is joined by then.
    StorageThread storage;
    void put(StorageItem item) { storage.put(std::move(item)); }
    void put_messages(const std::vector<std::string>& ids) { storage.put_messages(ids); }
    void start() { storage.start(); }
    void stop() { storage.stop(); }
    std::vector<std::string> take(std::size_t count) { return storage.take(count); }
};

// Both bounds are included: numbered(33, 40) gives eight ids. With from above to the list is
// empty.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> ids;
    for (int i = from; i <= to; ++i) {
        ids.push_back(std::to_string(i));
    }
    return ids;
}

// Builds the expected text in the format of describe(): events_of(2, {"4", "5"}) is "2: 120 4 120
// 5".
std::string events_of(std::uint64_t generation, const std::vector<std::string>& ids) {
    std::string out = std::to_string(generation) + ":";
    for (const std::string& id : ids) {
        out += " 120 " + id;
    }
    return out;
}

TEST_F(StorageTest, FortyWaitingMessagesAreTwoBatches) {
    put(OpenCache{"s", "a", 7});
    put_messages(numbered(1, 40));
    start();
    // A batch takes at most 32 messages, so 40 waiting ones split into 32 and 8. Both results
    // carry generation 7, the number given with the OpenCache before them.
    EXPECT_EQ(take(2), (std::vector<std::string>{events_of(7, numbered(1, 32)),
                                                 events_of(7, numbered(33, 40))}));
    stop();
    EXPECT_EQ(stored("a"), numbered(1, 40));
}

TEST_F(StorageTest, AnAccountSwitchClosesTheBatchAndTheRestLandInTheNewAccount) {
    put(OpenCache{"s", "a", 1});
    put_messages({"1", "2", "3"});
    put(OpenCache{"s", "b", 2});
    put_messages({"4", "5"});
    start();
    // All five messages would fit into one batch, so the split into three and two comes from the
    // switch alone. Were the batch not closed there, messages 1 to 3 could be written to account b
    // or reported under generation 2.
    EXPECT_EQ(take(2),
              (std::vector<std::string>{events_of(1, {"1", "2", "3"}), events_of(2, {"4", "5"})}));
    stop();
    EXPECT_EQ(stored("a"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(stored("b"), (std::vector<std::string>{"4", "5"}));
}

// The drain is answered only once what came before it is written, and closes the batch it meets.
TEST_F(StorageTest, ADrainIsAnsweredOnceEverythingBeforeItIsWritten) {
    auto [written, answered] = unbounded<std::monostate>();
    put(OpenCache{"s", "a", 1});
    put_messages(numbered(1, 40));
    // The test's only sending end goes into the queue with the drain. From here on the channel can
    // end only when the storage side lets go of it.
    put(StorageDrain{std::move(written)});
    put_messages(numbered(41, 45));
    start();
    const auto answer = answered.receive_until(std::chrono::steady_clock::now() + 20s);
    ASSERT_FALSE(answer);
    // No value is ever sent: the answer is the end of the channel. Checking for Ended tells it
    // apart from a wait that merely ran out.
    ASSERT_EQ(answer.error(), ReceiveError::Ended);
    const std::vector<std::string> then = stored("a");
    // The thread keeps running after the answer, so some of 41 to 45 may be stored already. Just
    // the first 40 are certain at this point.
    ASSERT_GE(then.size(), 40u);
    EXPECT_EQ(std::vector(then.begin(), then.begin() + 40), numbered(1, 40));
    // The drain cuts the second batch at 8 messages. Without it, 33 to 45 would make one batch of
    // 13.
    EXPECT_EQ(take(3), (std::vector<std::string>{events_of(1, numbered(1, 32)),
                                                 events_of(1, numbered(33, 40)),
                                                 events_of(1, numbered(41, 45))}));
}

TEST_F(StorageTest, DuplicatesGiveNoEvent) {
    put(OpenCache{"s", "a", 1});
    put_messages({"1", "1", "2"});
    start();
    // Here the repeated id stands in the same batch; below, 2 and 1 repeat ids stored by an
    // earlier one.
    EXPECT_EQ(take(1), (std::vector<std::string>{events_of(1, {"1", "2"})}));
    // The thread is running now, so these three may be taken together or in several batches.
    // Expecting the single result for 3 relies on a batch of nothing but duplicates posting no
    // result at all.
    put_messages({"2", "1", "3"});
    EXPECT_EQ(take(1), (std::vector<std::string>{events_of(1, {"3"})}));
    stop();
    EXPECT_EQ(stored("a"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(StorageTest, WithoutAnAccountEverythingComesBackUnwritten) {
    put_messages(numbered(1, 3));
    start();
    // No OpenCache came first, so the generation is still 0. The messages are shown all the same,
    // though nothing is stored.
    EXPECT_EQ(take(1), (std::vector<std::string>{events_of(0, numbered(1, 3))}));
    stop();
    EXPECT_TRUE(stored("a").empty());
}

// Closing the queue ends the thread only after what it still held was written.
TEST_F(StorageTest, WhatIsQueuedBeforeTheCloseIsStillWritten) {
    put(OpenCache{"s", "a", 4});
    put_messages(numbered(1, 5));
    // Closed before the thread even starts, so everything it writes is what was left in the queue.
    storage.items.close();
    start();
    stop();
    // Results can still be read after the join, since they wait in their own channel.
    EXPECT_EQ(take(1), (std::vector<std::string>{events_of(4, numbered(1, 5))}));
    EXPECT_EQ(stored("a"), numbered(1, 5));
}

// A sender with a NUL cannot go into the store's history: the batch fails after its cache rows
// were written, and the messages are written one by one.
TEST_F(StorageTest, AMessageThatCannotBeStoredIsReportedAndStillShown) {
    put(OpenCache{"s", "a", 1});
    ChatMessage bad = incoming("2", 2);
    // The explicit length of 5 keeps the NUL and what follows it; built from the bare literal, the
    // sender would end at "pe".
    bad.sender = std::string("pe\0er", 5);
    put(incoming("1", 1));
    put(std::move(bad));
    put(incoming("3", 3));
    start();
    // All of it is one result. The failure stands right before the event of the message it
    // concerns, and 1 and 3 keep their places around it.
    EXPECT_EQ(take(1),
              (std::vector<std::string>{"1: 120 1 135 cache 输入包含无效字符 120 2 120 3"}));
    stop();
    EXPECT_EQ(stored("a"), (std::vector<std::string>{"1", "2", "3"}));
    // The two good ones reached the store's history; the bad one waits for a later push.
    auto db = raw(cache_path());
    EXPECT_EQ(rows(db, "SELECT id FROM sdk_history_dirty ORDER BY id"),
              (std::vector<std::string>{"2"}));
}

TEST_F(StorageTest, AFailedOpenKeepsOnlyTheSameAccountsCache) {
    // Each case has its own server name, so rows left by one do not show up in the other. In both,
    // message 2 is reported under generation 2; the difference is whether it is also written to
    // account a.
    struct Case {
        const char* what;
        std::string server;
        std::string failing_account;
        std::vector<std::string> in_a;
    };
    const std::vector<Case> cases = {
        {"the same account stays open", "s1", "a", {"1", "2"}},
        {"another account writes nothing anywhere", "s2", "b", {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Account b can be broken in advance. Account a has to open once for message 1 first, so
        // its store is taken away below, while the thread has it open.
        if (c.failing_account != "a") {
            break_store_of(c.server, c.failing_account);
        }
        StorageThread thread;
        thread.put(OpenCache{c.server, "a", 1});
        thread.put_messages({"1"});
        thread.start();
        EXPECT_EQ(thread.take(1), (std::vector<std::string>{events_of(1, {"1"})}));
        if (c.failing_account == "a") {
            break_store_of(c.server, "a");
        }
        thread.put(OpenCache{c.server, c.failing_account, 2});
        thread.put_messages({"2"});
        // The failed open is a result of its own, ahead of the batch with message 2. The new
        // generation counts even though the open failed.
        EXPECT_EQ(thread.take(2), (std::vector<std::string>{"2: 135 cache 已交接的 SDK 待发库缺失",
                                                            events_of(2, {"2"})}));
        thread.stop();
        EXPECT_EQ(stored("a", c.server), c.in_a);
        EXPECT_TRUE(stored("b", c.server).empty());
    }
}

// The loop waits while the queue is full; nothing it hands over is lost.
TEST_F(StorageTest, AFullQueueHoldsTheSenderBackAndLosesNothing) {
    constexpr int kCount = 1000;
    put(OpenCache{"s", "a", 3});
    auto [done, finished] = bounded<int>(1);
    auto [progress, sent_so_far] = unbounded<int>();
    // The lambda owns a copy of the sender, so the test can still try the queue itself. Progress
    // goes through an unbounded channel, so reporting it cannot hold the loop back; the storage
    // queue alone can.
    std::jthread loop(
        [items = storage.items, done = std::move(done), progress = std::move(progress)]() mutable {
            int sent = 0;
            for (int i = 1; i <= kCount; ++i) {
                if (!items.send(incoming(std::to_string(i), static_cast<std::uint64_t>(i)))) {
                    break;
                }
                ++sent;
                (void)progress.try_send(sent);
            }
            (void)done.try_send(sent);
        });
    // The storage thread is not taking anything yet: the sender stops at a full queue, which
    // the account switch shares with 255 messages.
    const std::size_t room = kStorageQueueCapacity - 1;
    for (std::size_t i = 1; i <= room; ++i) {
        auto sent = sent_so_far.receive_until(std::chrono::steady_clock::now() + 20s);
        ASSERT_TRUE(sent);
    }
    // Gives the sender time for one more message. A report arriving in this pause would mean that
    // the queue took more than its capacity.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(sent_so_far.try_receive());
    EXPECT_FALSE(finished.try_receive());
    // The same full queue seen through try_send, which refuses at once where send waits. The
    // refused "x" must not turn up among the ids below.
    auto extra = storage.items.try_send(incoming("x", 5000));
    ASSERT_FALSE(extra);
    EXPECT_EQ(extra.error().error, SendError::Full);

    start();
    std::vector<std::string> ids;
    // How the messages fall into batches depends on timing, so the ids are collected until all
    // 1000 are there. Order, generation and the batch limit are what has to hold.
    while (ids.size() < kCount) {
        auto result = storage.results.receive_until(std::chrono::steady_clock::now() + 30s);
        ASSERT_TRUE(result) << ids.size() << " of " << kCount;
        EXPECT_EQ(result->generation, 3u);
        EXPECT_LE(result->events.size(), kStorageBatchLimit);
        for (const EventPtr& event : result->events) {
            const auto* message = as<WorkerEvent::MessageReceived>(*event);
            ASSERT_NE(message, nullptr);
            ids.push_back(message->message.id);
        }
    }
    EXPECT_EQ(ids, numbered(1, kCount));
    auto sent = finished.receive_until(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, kCount);
    stop();
    EXPECT_EQ(stored("a").size(), static_cast<std::size_t>(kCount));
}

class UnreadSnapshotJobTest : public CacheTest {
  protected:
    // The job runs on the calling thread, so its events are already waiting when it returns and
    // try_receive is enough. A snapshot is written as "116 unread/last_seq/read_to"; an empty list
    // means that neither a snapshot nor a failure was posted.
    std::vector<std::string> apply(outbox::LocalCache* local, const UnreadSnapshot& snapshot) {
        apply_unread_snapshot_job(local, sender, kConversation, snapshot);
        std::vector<std::string> out;
        while (auto event = receiver.try_receive()) {
            if (const auto* e = as<WorkerEvent::UnreadSnapshotApplied>(**event)) {
                EXPECT_EQ(e->conversation, kConversation);
                out.push_back("116 " + std::to_string(e->snapshot.unread) + "/" +
                              std::to_string(e->snapshot.last_seq) + "/" +
                              std::to_string(e->snapshot.read_to));
            } else if (const auto* e = as<WorkerEvent::OperationFailed>(**event)) {
                out.push_back("135 " + std::string(label(e->scope)) + " " + e->message);
            }
        }
        return out;
    }

    const ConversationKey kConversation{"p1", 1};
    // Must stay declared before receiver, whose initializer assigns to it: members are initialized
    // in the order of their declaration.
    EventSender sender;
    EventReceiver receiver = [this] {
        auto [s, r] = unbounded<EventPtr>();
        sender = std::move(s);
        return std::move(r);
    }();
};

TEST_F(UnreadSnapshotJobTest, PostsTheStoredValuesOrNothingWhenTheCacheKeepsItsOwn) {
    auto opened = outbox::open_local_cache("s", "me");
    ASSERT_TRUE(opened) << opened.error();
    struct Case {
        UnreadSnapshot snapshot;
        std::vector<std::string> posted;
    };
    // The cases share one cache and build on each other, so their order matters. After 5/10/5, the
    // snapshot 9/12/4 moves last_seq to 12 but leaves read_to at 5, and the unread count becomes
    // 12 - 5 = 7 rather than the 9 received.
    const std::vector<Case> cases = {
        {{5, 10, 5}, {"116 5/10/5"}},
        {{1, 8, 3}, {}},               // older on both cursors
        {{9, 12, 4}, {"116 7/12/5"}},  // the read cursor never moves back
        {{0, 12, 12}, {"116 0/12/12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshot.last_seq);
        EXPECT_EQ(apply(&*opened, c.snapshot), c.posted);
    }
}

TEST_F(UnreadSnapshotJobTest, WithoutACacheTheValuesGoOutAsReceived) {
    // last_seq 3 lies below read_to 9 on purpose: without a cache nothing is merged or corrected.
    EXPECT_EQ(apply(nullptr, {7, 3, 9}), (std::vector<std::string>{"116 7/3/9"}));
}

TEST_F(UnreadSnapshotJobTest, ACacheFailureIsReported) {
    auto opened = outbox::open_local_cache("s", "me");
    ASSERT_TRUE(opened) << opened.error();
    // Dropping the table under the open connection makes the job's own statement fail, while the
    // cache itself stays open.
    run(opened->cache.connection, "DROP TABLE unread_snapshot_v1");
    const auto posted = apply(&*opened, {5, 10, 5});
    ASSERT_EQ(posted.size(), 1u);
    // rfind with position 0 tests for a prefix. What follows the scope is the database's error
    // text, which is not pinned down here.
    EXPECT_EQ(posted[0].rfind("135 cache ", 0), 0u) << posted[0];
}

}  // namespace
}  // namespace mirvok::core
