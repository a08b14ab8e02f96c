// A child process that ingests and sends in a loop is killed at random moments; each reopening
// must find the cache and the store consistent, with nothing lost and nothing doubled.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"

namespace mirvok::core::outbox {
namespace {

using cache::test::CacheTest;

// Sends carry "send <n>" and are confirmed as message id 1000000 + n; incoming messages of the
// peer use ids below that. Each round continues the numbering where the store left it.
// Writes a byte to `ready` once the cache is open, so that the kill lands in the loop.
[[noreturn]] void work_until_killed(int round, int ready) {
    auto local = open_local_cache("s", "me");
    if (!local) {
        _exit(2);
    }
    if (::write(ready, "r", 1) != 1) {
        _exit(7);
    }
    const ConversationKey peer{"p1", 1};
    for (std::uint64_t step = 0;; ++step) {
        const std::uint64_t n = static_cast<std::uint64_t>(round) * 100000 + step;
        std::vector<ChatMessage> batch;
        for (int i = 0; i < 4; ++i) {
            ChatMessage m;
            m.sent_at = 1700000000;
            m.conversation = peer;
            m.id = std::to_string(n * 4 + static_cast<std::uint64_t>(i) + 1);
            m.sender = "peer";
            m.text = "in " + m.id;
            m.seq = n * 8 + static_cast<std::uint64_t>(i) + 1;
            m.content_type = 1;
            batch.push_back(std::move(m));
        }
        if (!cache::ingest_message_batch(*local, batch)) {
            _exit(3);
        }
        auto copy = enqueue(*local, peer, "send " + std::to_string(n), std::nullopt);
        if (!copy) {
            _exit(4);
        }
        auto queued = next_queued(*local, std::nullopt);
        if (!queued || !*queued || !claim(*local, (*queued)->id)->claimed) {
            _exit(5);
        }
        ChatMessage confirmed;
        confirmed.sent_at = 1700000000;
        confirmed.conversation = peer;
        confirmed.id = std::to_string(1000000000 + (*queued)->id);
        confirmed.sender = "me";
        confirmed.text = (*queued)->body;
        confirmed.seq = n * 8 + 6;
        confirmed.content_type = 1;
        if (!confirm_sent(*local, (*queued)->id, confirmed)) {
            _exit(6);
        }
    }
}

TEST_F(CacheTest, NothingIsLostWhenTheProcessIsKilled) {
    // Messages of the account itself and of the peer in the cache file.
    const auto sent_and_received = [this] {
        auto db = open("s", "me");
        const auto count = [&](const std::string& sender) {
            const std::string sql =
                "SELECT count(*) FROM message_v1 WHERE sender = '" + sender + "'";
            return std::stoi(rows(db.connection, sql).at(0));
        };
        return std::pair{count("me"), count("peer")};
    };
    const auto did_real_work = [&] {
        const auto [sent, received] = sent_and_received();
        return sent > 20 && received > 80;
    };
    std::mt19937 random(20);
    // At least 20 rounds, and more while a loaded machine let the worker do too little.
    for (int round = 0; round < 20 || (round < 200 && !did_real_work()); ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            work_until_killed(round, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool opened = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (opened) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80 + random() % 220));
        }
        // A child that ended before its cache was open is reported below as stopped by itself.
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the worker stopped by itself: " << status;

        auto local = open_local_cache("s", "me");
        ASSERT_TRUE(local) << local.error();
        auto& db = local->cache.connection;
        auto& store = *local->sdk_store;
        auto entries = store.list_outbox(OutboxSelector::all);
        ASSERT_TRUE(entries) << entries.error();
        std::set<std::string> waiting;
        for (const SdkOutboxEntry& entry : *entries) {
            EXPECT_LE(entry.state, 1) << "round " << round;
            EXPECT_TRUE(waiting.insert(entry.text).second) << "doubled " << entry.text;
        }
        // Every cached message is in the store or still marked as pending.
        const auto cached = rows(db,
                                 "SELECT id FROM message_v1 WHERE id NOT IN (SELECT id FROM "
                                 "sdk_history_dirty) ORDER BY id");
        std::set<std::string> in_store;
        std::uint32_t before = 0;
        while (true) {
            auto page = store.visible_history(store.api().tazu_store_visible_history, {"p1", 1},
                                              before, 200, std::nullopt);
            ASSERT_TRUE(page) << page.error();
            if (page->messages.empty()) {
                break;
            }
            for (const ChatMessage& m : page->messages) {
                in_store.insert(m.id);
                // A confirmed send is no longer waiting.
                EXPECT_EQ(waiting.count(m.text), 0u) << m.text;
            }
            before = static_cast<std::uint32_t>(page->messages.back().seq);
        }
        for (const std::string& id : cached) {
            EXPECT_EQ(in_store.count(id), 1u) << "round " << round << " lost " << id;
        }
        const auto doubled = rows(db, "SELECT id FROM message_v1 GROUP BY id HAVING count(*) > 1");
        EXPECT_TRUE(doubled.empty());
        // The next round's sender takes over what this one left in flight.
        for (const SdkOutboxEntry& entry : *entries) {
            if (entry.state == 1) {
                ASSERT_TRUE(release(*local, entry.id));
            }
        }
    }
    // The rounds did real work: sends were confirmed and messages came in.
    const auto [sent, received] = sent_and_received();
    EXPECT_GT(sent, 20);
    EXPECT_GT(received, 80);
}

}  // namespace
}  // namespace mirvok::core::outbox
