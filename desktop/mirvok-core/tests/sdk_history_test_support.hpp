// The history-mirror tests' set-up: an account's real cache file with its real store beside it
// (libtazu-client.so loaded by name from beside the test program), and plain-SQL helpers that
// change the cache the way its writers do and read both sides back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/outbox/local_cache.hpp"

namespace mirvok::core::sdk_migration::test {

inline const ConversationKey kP1{"p1", 1};

inline ChatMessage text_message(std::string id, std::uint64_t seq,
                                const ConversationKey& conversation = kP1) {
    ChatMessage m;
    m.sent_at = 1700000000 + static_cast<std::int64_t>(seq);
    m.conversation = conversation;
    m.id = std::move(id);
    m.sender = "peer";
    m.text = "text " + m.id;
    m.seq = seq;
    m.content_type = 1;
    return m;
}

class HistoryStoreTest : public cache::test::CacheTest {
  protected:
    // Opening the account hands its outbox to the store, which creates the store file.
    outbox::LocalCache local = [] {
        auto opened = outbox::open_local_cache("s", "me");
        if (!opened) {
            ADD_FAILURE() << opened.error();
            std::abort();
        }
        return std::move(*opened);
    }();
    cache::CacheDb& db() { return local.cache; }

    std::string store_path() { return *sdk_store_path(local.cache, cache_path()); }
    std::filesystem::path beside_store(std::string_view extension) {
        return std::filesystem::path(store_path()).replace_extension(extension);
    }
    void write_marker(const std::string& content) {
        std::ofstream(beside_store("imported-v4"), std::ios::binary) << content;
    }

    void sql(const std::string& text) { run(local.cache.connection, text); }
    void store(const std::vector<ChatMessage>& messages) {
        auto done = cache::store_messages(local.cache, messages);
        ASSERT_TRUE(done) << done.error().text();
    }
    void clear_through(std::uint64_t seq, const ConversationKey& c = kP1) {
        sql("INSERT OR REPLACE INTO history_clear_v1 VALUES ('s','me','" + c.channel_id + "'," +
            std::to_string(c.kind) + "," + std::to_string(seq) + ")");
    }
    void mark_deleted(const std::string& id, const ConversationKey& c = kP1) {
        sql("INSERT INTO message_delete_v1 VALUES ('s','me','" + c.channel_id + "'," +
            std::to_string(c.kind) + ",'" + id + "')");
    }
    std::vector<std::string> dirty(const ConversationKey& c = kP1) {
        return rows(local.cache.connection,
                    "SELECT id FROM sdk_history_dirty WHERE channel='" + c.channel_id +
                        "' ORDER BY id");
    }
    // The store's newest visible page as ids, read through the account's own handle.
    std::vector<std::string> store_ids(const ConversationKey& c = kP1, std::uint32_t before = 0) {
        auto& s = *local.sdk_store;
        auto page = s.visible_history(s.api().tazu_store_visible_history, c, before, 30,
                                      std::nullopt);
        EXPECT_TRUE(page) << page.error();
        std::vector<std::string> ids;
        for (const auto& m : page ? page->messages : std::vector<ChatMessage>{}) {
            ids.push_back(m.id);
        }
        return ids;
    }
    static std::vector<std::string> ids_of(const std::vector<ChatMessage>& page) {
        std::vector<std::string> ids;
        for (const auto& m : page) {
            ids.push_back(m.id);
        }
        return ids;
    }
    static std::vector<std::string> range(int from, int to) {  // descending, as pages list them
        std::vector<std::string> ids;
        for (int i = to; i >= from; --i) {
            ids.push_back(std::to_string(i));
        }
        return ids;
    }
};

}  // namespace mirvok::core::sdk_migration::test
