// Incoming messages on a real cache file with the real store library: the unread and preview
// rules, all-or-nothing batches, pending stream ends and the mirror into the store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"

namespace mirvok::core::cache {
namespace {

using test::CacheTest;

// The sequence number also sets the time, so a higher seq is a later message: seq 2 is sent at
// 1700000002. Kind 1 and content type 1 are the same for each message made here.
ChatMessage incoming(std::string channel, std::string id, std::uint64_t seq, std::string sender) {
    ChatMessage m;
    m.sent_at = 1700000000 + static_cast<std::int64_t>(seq);
    m.conversation = {std::move(channel), 1};
    m.id = std::move(id);
    m.sender = std::move(sender);
    // Built from m.id and not from the parameter, which was moved from above. The text therefore
    // names its message: id 11 reads "text 11".
    m.text = "text " + m.id;
    m.seq = seq;
    m.content_type = 1;
    return m;
}

class IngestTest : public CacheTest {
  protected:
    // Opened while the fixture is being constructed, where no test assertion can end the test. A
    // failed opening leaves nothing to return, so the reason is recorded first and the process
    // then aborts.
    outbox::LocalCache local = [] {
        auto opened = outbox::open_local_cache("s", "me");
        if (!opened) {
            ADD_FAILURE() << opened.error();
            std::abort();
        }
        return std::move(*opened);
    }();
    Connection& db() { return local.cache.connection; }

    // "unread|preview" of the conversation, or "none".
    std::string conversation(const std::string& channel) {
        // The channel is pasted into the SQL without escaping, so a test may only pass names
        // without a quote.
        const auto unread =
            rows(db(), "SELECT unread FROM conversation_v1 WHERE channel = '" + channel + "'");
        if (unread.empty()) {
            return "none";
        }
        // The preview is stored protected, so it is read through clear_texts while unread is read
        // as it stands. Both queries share one condition: once the first has found a row,
        // preview[0] exists as well.
        const auto preview = clear_texts(
            db(), "SELECT preview FROM conversation_v1 WHERE channel = '" + channel + "'");
        return unread[0] + "|" + preview[0];
    }
    std::vector<std::string> message_ids() {
        return rows(db(), "SELECT id FROM message_v1 ORDER BY channel, seq");
    }
};

TEST_F(IngestTest, UnreadPreviewAndRowRules) {
    // These rows must be there before the messages come. The clear through 10 covers message 41,
    // whose seq is 5, and the delete names message 31. Each also leaves an entry in
    // sdk_history_dirty, which the last check of the test finds again.
    run(db(),
        "INSERT INTO history_clear_v1 (server, account, channel, kind, through_seq) VALUES "
        "('s', 'me', 'cleared', 1, 10);"
        "INSERT INTO message_delete_v1 VALUES ('s', 'me', 'deleted', 1, '31')");
    // In the expected result the first flag is false just for the cleared and the deleted message.
    // The second is true only where a row was added, so a repeated message and one without a
    // sequence or id give {true, false}.
    struct Case {
        std::string name;
        ChatMessage message;
        IngestResult result;
        std::string channel_after;
    };
    // The cases share one cache and build on each other, so their order matters. In p1 message 11
    // gives unread 1 and message 12 gives 2. Message 10 with seq 1 lies below the preview at seq 2
    // and changes neither part. The own message 13 moves the preview but leaves unread at 2. An
    // own message in an unknown conversation is stored without creating the conversation.
    const std::vector<Case> cases = {
        {"new of someone else", incoming("p1", "11", 1, "peer"), {true, true}, "1|text 11"},
        {"the same again", incoming("p1", "11", 1, "peer"), {true, false}, "1|text 11"},
        {"newer of someone else", incoming("p1", "12", 2, "peer"), {true, true}, "2|text 12"},
        {"older of someone else", incoming("p1", "10", 0 + 1, "peer"), {true, true}, "2|text 12"},
        {"own", incoming("p1", "13", 3, "me"), {true, true}, "2|text 13"},
        {"own in an unknown conversation", incoming("p2", "21", 1, "me"), {true, true}, "none"},
        {"cleared", incoming("cleared", "41", 5, "peer"), {false, false}, "none"},
        {"deleted", incoming("deleted", "31", 5, "peer"), {false, false}, "none"},
        {"no sequence", incoming("p3", "51", 0, "peer"), {true, false}, "none"},
        {"no id", incoming("p3", "", 7, "peer"), {true, false}, "none"},
    };
    std::vector<ChatMessage> all;
    for (const Case& c : cases) {
        // Each message is a batch of its own, so its result is at index 0 and the conversation can
        // be checked after every step.
        auto results = ingest_message_batch(local, std::span<const ChatMessage>(&c.message, 1));
        ASSERT_TRUE(results) << c.name << ": " << results.error().text();
        EXPECT_EQ(results->at(0), c.result) << c.name;
        EXPECT_EQ(conversation(c.message.conversation.channel_id), c.channel_after) << c.name;
    }
    // The five ids are those whose result was {true, true}; the repeated, hidden and incomplete
    // messages left no row.
    EXPECT_EQ(message_ids(), (std::vector<std::string>{"11", "10", "12", "13", "21"}));
    // Every stored message reached the store; only the clear and the delete wait for the bridge.
    EXPECT_EQ(rows(db(), "SELECT id FROM sdk_history_dirty ORDER BY id"),
              (std::vector<std::string>{"", "31"}));
}

TEST_F(IngestTest, AReplacementKeepsCountsAndRefreshesThePreview) {
    // The single store replaces a row with the same id, unlike the batch. Message 11 is the
    // preview, so its new text must show there, while unread stays 1 because nothing new arrived.
    ASSERT_TRUE(*store_incoming_message(local, incoming("p1", "11", 1, "peer")));
    ChatMessage changed = incoming("p1", "11", 1, "peer");
    changed.text = "final text";
    ASSERT_TRUE(*store_incoming_message(local, changed));
    EXPECT_EQ(conversation("p1"), "1|final text");
    auto loaded = load_message(local.cache, {"p1", 1}, "11");
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->text, "final text");
    // The batch never replaces.
    ChatMessage again = incoming("p1", "11", 1, "peer");
    // The call succeeds although the id is known. It carries "text 11" again, and the stored
    // "final text" must survive that.
    ASSERT_TRUE(ingest_message_batch(local, std::span<const ChatMessage>(&again, 1)));
    EXPECT_EQ((*load_message(local.cache, {"p1", 1}, "11"))->text, "final text");
}

TEST_F(IngestTest, ABatchThatFailsToProtectWritesNothing) {
    const std::vector<ChatMessage> batch = {incoming("p1", "11", 1, "peer"),
                                            incoming("p1", "12", 2, "peer")};
    {
        // The substitute lives for this one call only, and the checks below run after it is gone.
        DpapiSubstitute failing(platform::ProtectionError::crypto_failed);
        ASSERT_FALSE(ingest_message_batch(local, batch));
    }
    // Messages, conversation and store entries are checked separately, because a batch that rolled
    // back only partly would leave one of the three behind.
    EXPECT_TRUE(message_ids().empty());
    EXPECT_EQ(conversation("p1"), "none");
    EXPECT_TRUE(rows(db(), "SELECT id FROM sdk_history_dirty").empty());
}

// Every statement SQLite compiles on the connection, by what it touches ("insert message_v1",
// "update conversation_v1.unread", ...); transaction control is left out. Setting the watch
// expires the prepared statements, so it is set before the statements it should see reused.
class CompiledStatements {
  public:
    explicit CompiledStatements(Connection& db) : db_(db) {
        // SQLite calls the authorizer while it compiles a statement and not on an ordinary step,
        // so a reused statement adds no entry. The object's own address is handed over, so it has
        // to stay in place while the callback is set.
        sqlite3_set_authorizer(db_.handle(), &CompiledStatements::record, this);
    }
    // Unsets the callback before seen_ goes away; a later compile on the connection would
    // otherwise write into a dead object.
    ~CompiledStatements() { sqlite3_set_authorizer(db_.handle(), nullptr, nullptr); }
    const std::vector<std::string>& seen() const { return seen_; }
    // Drops what the warm-up compiled, so that the next look at seen() shows only what came after.
    void forget() { seen_.clear(); }

  private:
    // Static because SQLite takes a plain function pointer; the object comes back through self.
    // For a read or an update, first is the table and second the column.
    static int record(void* self, int action, const char* first, const char* second, const char*,
                      const char*) {
        const char* what = action == SQLITE_INSERT   ? "insert "
                           : action == SQLITE_UPDATE ? "update "
                           : action == SQLITE_DELETE ? "delete "
                           : action == SQLITE_READ   ? "read "
                           : action == SQLITE_SELECT ? "select"
                                                     : nullptr;
        if (what != nullptr) {
            std::string entry = what;
            entry += first != nullptr ? first : "";
            // SQLite passes no column for an insert or a delete, so their entries end with the
            // table. For a select both names are null, and the entry is just "select".
            if (second != nullptr && action != SQLITE_INSERT && action != SQLITE_DELETE) {
                entry += std::string(".") + second;
            }
            static_cast<CompiledStatements*>(self)->seen_.push_back(std::move(entry));
        }
        // Any other value would make SQLite refuse the statement or blank out the column, and the
        // watch would change what it observes.
        return SQLITE_OK;
    }

    Connection& db_;
    std::vector<std::string> seen_;
};

TEST_F(IngestTest, ABatchReusesTheStatementsOfTheLastOne) {
    // The watch comes before the first batch because setting it expires statements. Set later, it
    // would force a recompile and the second batch could not pass.
    CompiledStatements watch(db());
    // The first batch takes every path once: a new conversation, a known one, an own message.
    const std::vector<ChatMessage> first = {incoming("p0", "1", 1, "peer"),
                                            incoming("p0", "2", 2, "peer"),
                                            incoming("p0", "3", 3, "me")};
    ASSERT_TRUE(ingest_message_batch(local, first));
    // Shows that the callback really fires. Without this, the empty list expected below would also
    // pass with a watch that records nothing.
    ASSERT_FALSE(watch.seen().empty());
    watch.forget();
    std::vector<ChatMessage> batch;
    // Forty messages with seq 10 to 49 go round p0 to p3, and every fifth is an own one. p0 is
    // known from the first batch; p1, p2 and p3 each start with a message of someone else, which
    // creates the conversation.
    for (int i = 0; i < 40; ++i) {
        const auto seq = static_cast<std::uint64_t>(10 + i);
        batch.push_back(incoming("p" + std::to_string(i % 4), std::to_string(seq), seq,
                                 i % 5 == 0 ? "me" : "peer"));
    }
    auto written = ingest_message_batch(local, batch);
    ASSERT_TRUE(written) << written.error().text();
    const std::vector<IngestResult> results = *written;
    // Taken before the reads below, since conversation() and rows() compile statements of their
    // own on the same connection.
    const std::vector<std::string> compiled = watch.seen();
    EXPECT_EQ(compiled, std::vector<std::string>{});
    ASSERT_EQ(results.size(), batch.size());
    for (const IngestResult& result : results) {
        EXPECT_EQ(result, (IngestResult{true, true}));
    }
    // p1 got seq 11, 15 ... 47, two of them (15 and 35) own.
    EXPECT_EQ(conversation("p1"), "8|text 47");
    // Zero entries mean that everything the batches wrote was also taken over by the store.
    EXPECT_EQ(rows(db(), "SELECT COUNT(*) FROM sdk_history_dirty"), std::vector<std::string>{"0"});
}

TEST_F(IngestTest, ASingleStoreReusesTheStatementsOfTheLastOne) {
    CompiledStatements watch(db());
    // A new message with a pending end, then its replacement while it is the preview.
    const auto round = [&](const std::string& id, std::uint64_t seq) {
        // The pending end is there so that the store below also runs the step that removes it.
        ASSERT_TRUE(
            add_pending_stream_end(local.cache, {"p1", 1}, id, static_cast<std::uint32_t>(seq)));
        watch.forget();  // that insert is not part of the path
        ASSERT_TRUE(*store_incoming_message(local, incoming("p1", id, seq, "peer")));
        ChatMessage changed = incoming("p1", id, seq, "peer");
        changed.text = "final " + id;
        ASSERT_TRUE(*store_incoming_message(local, changed));
    };
    // The first round compiles the statements and the second has to reuse them. The forget()
    // inside the second round drops what the first recorded, so the check on seen() judges the
    // second alone.
    round("11", 1);
    round("12", 2);
    EXPECT_EQ(watch.seen(), std::vector<std::string>{});
    // Four stores, but only two new messages: unread is 2, and the preview shows the replacement
    // of the later one.
    EXPECT_EQ(conversation("p1"), "2|final 12");
    EXPECT_TRUE(list_pending_stream_ends(local.cache)->empty());
    EXPECT_EQ(rows(db(), "SELECT COUNT(*) FROM sdk_history_dirty"), std::vector<std::string>{"0"});
}

// Has the signature of the store's project function and fails whatever it is given, so that
// mirroring breaks while the cache keeps working.
tazu_err refusing_project(tazu_store*, const tazu_message*, int32_t) {
    return TAZU_ERR_FAILED;
}

TEST_F(IngestTest, AStoreThatRefusesKeepsTheCacheAndTheEntries) {
    // Taken by reference on purpose: the assignment below must reach the table the store calls
    // through, and a copy would leave the real function in place.
    auto& api = local.sdk_store->api();
    api.tazu_store_project_confirmed = refusing_project;
    const std::vector<ChatMessage> batch = {incoming("p1", "11", 1, "peer")};
    auto refused = ingest_message_batch(local, batch);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "SDK 历史更新失败 (7)");
    ASSERT_TRUE(add_pending_stream_end(local.cache, {"p1", 1}, "12", 2));
    auto single = store_incoming_message(local, incoming("p1", "12", 2, "peer"));
    ASSERT_FALSE(single);
    // Both calls returned an error, yet both messages are in the cache. The cache write stands on
    // its own, and the entries below keep what the store still lacks.
    EXPECT_EQ(message_ids(), (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(rows(db(), "SELECT id FROM sdk_history_dirty ORDER BY id"),
              (std::vector<std::string>{"11", "12"}));
    // The pending end of message 12 stays too; it goes only when the whole call succeeds.
    EXPECT_EQ(list_pending_stream_ends(local.cache)->size(), 1u);
}

TEST_F(IngestTest, PendingStreamEndsGoWithTheStoredMessageWhateverTheResult) {
    auto& cache = local.cache;
    // The result tells whether an entry was added. Adding the same end again gives false and
    // leaves the one entry.
    EXPECT_TRUE(*add_pending_stream_end(cache, {"p1", 1}, "13", 9));
    EXPECT_FALSE(*add_pending_stream_end(cache, {"p1", 1}, "13", 9));
    EXPECT_TRUE(*add_pending_stream_end(cache, {"g1", 2}, "7", 3));
    EXPECT_TRUE(*add_pending_stream_end(cache, {"deleted", 1}, "31", 5));
    // The expected list rises by its last number, 3, 5, 9, although the ends were added as 9, 3,
    // 5.
    const std::vector<PendingStreamEnd> listed = {
        {{"g1", 2}, "7", 3}, {{"deleted", 1}, "31", 5}, {{"p1", 1}, "13", 9}};
    EXPECT_EQ(*list_pending_stream_ends(cache), listed);
    // A batch leaves it; the single store takes it away, also when the message is left out.
    const std::vector<ChatMessage> batch = {incoming("p1", "13", 9, "peer")};
    ASSERT_TRUE(ingest_message_batch(local, batch));
    EXPECT_EQ(list_pending_stream_ends(cache)->size(), 3u);
    // Message 13 is already stored by the batch, so this is a replacement, and it still removes
    // the pending end.
    ASSERT_TRUE(*store_incoming_message(local, incoming("p1", "13", 9, "peer")));
    run(db(), "INSERT INTO message_delete_v1 VALUES ('s', 'me', 'deleted', 1, '31')");
    // The message is left out because of its delete record, so the result is false, but its
    // pending end goes all the same. Only the end in g1 remains, for which no message came.
    EXPECT_FALSE(*store_incoming_message(local, incoming("deleted", "31", 5, "peer")));
    EXPECT_EQ(*list_pending_stream_ends(cache),
              (std::vector<PendingStreamEnd>{{{"g1", 2}, "7", 3}}));
}

TEST_F(IngestTest, TwoConnectionsIngestingOneConversationStayConsistent) {
    constexpr int kPerWriter = 40;
    std::string errors[2];
    // Runs on its own thread with its own connection. Failures go into the slot of that writer, so
    // the two threads share no string, and the main thread does the checking.
    const auto writer = [&](int slot) {
        auto mine = outbox::open_local_cache("s", "me");
        if (!mine) {
            errors[slot] = mine.error();
            return;
        }
        for (int i = 0; i < kPerWriter; ++i) {
            // Writer 0 gets the odd numbers 1 to 79 and writer 1 the even ones 2 to 80, so no id
            // comes twice and both compete for the preview throughout.
            const int seq = 1 + 2 * i + slot;
            const std::vector<ChatMessage> one = {
                incoming("p1", std::to_string(seq), static_cast<std::uint64_t>(seq), "peer")};
            if (auto done = ingest_message_batch(*mine, one); !done) {
                errors[slot] = done.error().text();
                return;
            }
        }
    };
    {
        // The jthreads join at the end of this block, so the errors and the cache are read only
        // after both writers are done.
        std::jthread first(writer, 0);
        std::jthread second(writer, 1);
    }
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    const auto state = conversation("p1");
    EXPECT_EQ(message_ids().size(), 2u * kPerWriter);
    // Messages that arrived below the preview were not counted; the rest were, each once.
    const int unread = std::stoi(state.substr(0, state.find('|')));
    // Of a pair such as 1 and 2, whichever arrives first is above all before it and is counted, so
    // 40 is the least. If writer 1 runs through to 80 first, none of the odd ones count and it is
    // exactly 40; in strict order all 80 do.
    EXPECT_GE(unread, kPerWriter);
    EXPECT_LE(unread, 2 * kPerWriter);
    EXPECT_EQ(state.substr(state.find('|') + 1), "text " + std::to_string(2 * kPerWriter));
}

}  // namespace
}  // namespace mirvok::core::cache
