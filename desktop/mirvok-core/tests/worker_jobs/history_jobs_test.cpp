// Local history pages, their extras and the reaction sync against a real cache file with the
// real store beside it, before and after the history import, and the scripted service over HTTPS.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "../rest_fake_support.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "store_jobs_test_support.hpp"

namespace mirvok::core {
namespace {

using sdk_migration::test::HistoryStoreTest;
using store_jobs_test::text_message;

// A bare braced list cannot be compared inside EXPECT_EQ, and its commas would split the macro's
// arguments. Passing it through a call solves both and gives the vector its type.
std::vector<std::string> lines(std::initializer_list<std::string> l) {
    return l;
}

// Counts down from to, both ends included: ids_desc(1, 3, 200) gives "203,202,201". A from above
// to gives an empty string.
std::string ids_desc(int from, int to, int base) {
    std::string out;
    for (int i = to; i >= from; --i) {
        out += (out.empty() ? "" : ",") + std::to_string(base + i);
    }
    return out;
}
// Runs one table of page cases twice, once with the cache as the source and once after the import,
// so that both must give the same answers and events. In the expected texts 119 is the newest
// page, 111 an older page and 90 a located one.
class HistoryJobsTest : public store_jobs_test::StoreJobsTest {
  protected:
    // One for the whole case, as the history thread keeps it.
    KeptAccountStore kept;

    // A conversation of its own per case; ids are base + seq so that no two conversations share
    // one.
    std::vector<ChatMessage> messages(const ConversationKey& c,
                                      std::initializer_list<std::pair<int, int>> runs, int base,
                                      const std::string& sender = "peer") {
        std::vector<ChatMessage> out;
        // Both ends of a run are included, and a space between two runs becomes a gap in the seqs.
        // With base 4000, {1, 20} and {25, 27} give the ids 4001 to 4020 and 4025 to 4027.
        for (auto [from, to] : runs) {
            for (int s = from; s <= to; ++s) {
                auto m = text_message(std::to_string(base + s), s, c);
                m.sender = sender;
                out.push_back(m);
            }
        }
        return out;
    }

    // Ids are base + seq, base 1000 times the case's number, so that no two cases share an id.
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> runs;
        bool clear_and_delete;  // cleared through 17 and message 22 deleted
        std::function<bool(HistoryJobsTest&, const ConversationKey&)> job;
        // What the job must return, apart from the events it posts: false means that no page was
        // served.
        bool answer;
        std::function<std::vector<std::string>(int base)> events;
    };

    void run_table(bool imported) {
        auto newest = [](HistoryJobsTest& t, const ConversationKey& c) {
            return load_cached_history(t.db(), t.kept, c, t.events());
        };
        // An older page must begin at before - 1 and ends at the first gap. With 1 to 20 and 25 to
        // 27 stored, before 28 gives 25, 26 and 27 and does not jump to 20. With 1 to 27 stored,
        // before 29 gives nothing, since 28 is absent. A before of 0 or 1 has no seq below it to
        // serve.
        auto older = [](std::uint64_t before) {
            return [before](HistoryJobsTest& t, const ConversationKey& c) {
                return load_older_cached_history(t.db(), t.kept, c, before, t.events());
            };
        };
        // Locating gives no result of its own, so the wrapper returns true and the outcome is read
        // from the event, failures included.
        auto locate = [](std::uint64_t seq) {
            return [seq](HistoryJobsTest& t, const ConversationKey& c) {
                locate_cached_message(t.db(), t.kept, c, seq, t.events());
                return true;
            };
        };
        using V = std::vector<std::string>;
        auto none = [](int) { return V{}; };
        // The page's ids, as "base + seq" for each seq.
        auto ids = [](int b, const std::vector<int>& seqs) {
            std::string out;
            for (int s : seqs) {
                out += (out.empty() ? "" : ",") + std::to_string(b + s);
            }
            return out;
        };
        // A located page reaches five seqs to either side in ascending order: 20 gives 15 to 25,
        // and 2 gives 1 to 7 because the start is cut at 1. Removed neighbours are left out and
        // not replaced, so with 17 and below cleared and 22 deleted, 20 gives 18 to 21 and 23 to
        // 25.
        auto located = [ids](std::vector<int> seqs) {
            return [ids, seqs](int b) { return V{"90:" + ids(b, seqs)}; };
        };
        auto older_run = [ids](int lowest, std::vector<int> seqs) {  // the lowest seq, not an id
            return [ids, lowest, seqs](int b) {
                return V{"111:" + std::to_string(lowest) + ":" + ids(b, seqs)};
            };
        };
        // The "!" marks a located event that carries an error text in place of a page. The largest
        // seq taken is 2^64 - 7: adding 6 to it still gives 2^64 - 1, while one seq more would
        // wrap to 0. It is therefore looked up and found missing, where the next one is refused as
        // invalid.
        auto failed = [](std::string text) { return [text](int) { return V{"90:!" + text}; }; };
        // The newest page holds 30 messages, newest first, so of 40 stored messages it shows 40
        // down to 11.
        auto newest_page = [](int b) { return V{"119:" + ids_desc(11, 40, b)}; };
        // clang-format off
        const std::vector<Case> cases = {
            {"newest", {{1, 40}}, false, newest, true, newest_page},
            {"empty", {}, false, newest, false, none},
            {"older", {{1, 40}}, false, older(11), true, older_run(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
            {"gap after three", {{1, 20}, {25, 27}}, false, older(28), true, older_run(25, {25, 26, 27})},
            {"first not before_seq - 1", {{1, 27}}, false, older(29), false, none},
            {"before_seq 0", {{1, 5}}, false, older(0), false, none},
            {"before_seq 1", {{1, 5}}, false, older(1), false, none},
            {"locate", {{1, 40}}, false, locate(20), true,
             located({15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})},
            {"locate near the start", {{1, 40}}, false, locate(2), true, located({1, 2, 3, 4, 5, 6, 7})},
            {"locate with cleared neighbours", {{1, 40}}, true, locate(20), true,
             located({18, 19, 20, 21, 23, 24, 25})},
            {"locate a removed target", {{1, 40}}, true, locate(22), true, failed("原消息已从本地缓存移除")},
            {"locate seq 0", {{1, 40}}, false, locate(0), true, failed("消息序号无效")},
            {"locate beyond 2^64 - 7", {{1, 40}}, false, locate(18446744073709551610ull), true,
             failed("消息序号无效")},
            {"locate the largest seq", {{1, 3}}, false, locate(18446744073709551609ull), true,
             failed("原消息已从本地缓存移除")},
        };
        // clang-format on
        auto key = [](std::size_t i) { return ConversationKey{"c" + std::to_string(i), 1}; };
        // The runs end at 40 at the latest, far below the step of 1000, so the id ranges of two
        // cases cannot meet.
        auto base = [](std::size_t i) { return 1000 * static_cast<int>(i + 1); };
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::vector<ChatMessage> ms;
            for (auto [from, to] : cases[i].runs) {
                for (auto& m : messages(key(i), {{from, to}}, base(i))) {
                    ms.push_back(m);
                }
            }
            // The case without runs stores nothing, so its conversation is unknown to the cache
            // when the job asks for it.
            if (!ms.empty()) {
                store(ms);
            }
        }
        // The import comes once, after every conversation has been stored, so that it carries them
        // all over.
        if (imported) {
            import();
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // The clear and the deletion follow the import, so in the second run they have to show
            // in pages read from the store as well. For the case at index 9 the base is 10000 and
            // the deleted id is "10022".
            if (c.clear_and_delete) {
                ASSERT_TRUE(cache::clear_history_through(db(), key(i), 17));
                const std::string gone[] = {std::to_string(base(i) + 22)};
                ASSERT_TRUE(cache::delete_message(db(), key(i), gone));
            }
            EXPECT_EQ(c.job(*this, key(i)), c.answer) << c.name;
            // Reading the events also empties the queue, which keeps one case's events out of the
            // next comparison.
            EXPECT_EQ(posted(), c.events(base(i))) << c.name;
            // A transaction left open would keep its locks and its old view of the data for the
            // cases that follow.
            EXPECT_FALSE(db().connection.in_transaction()) << c.name;
        }
    }
};

TEST_F(HistoryJobsTest, LocalPagesFromTheCacheBeforeTheImport) {
    run_table(false);
}
TEST_F(HistoryJobsTest, LocalPagesFromTheStoreAfterTheImport) {
    run_table(true);
}

// Four conversations separate the two extras. Read counts need a message sent by "me", and
// reactions need a group message that is neither of content type 1006 nor a recalled text.
TEST_F(HistoryJobsTest, ExtrasReadTheStoreOnlyWhenThePageNeedsThem) {
    const ConversationKey peers{"peers", 1}, own{"own", 1}, recalled{"recalled", 2},
        mixed{"mixed", 2};
    store(messages(peers, {{1, 3}}, 100));
    store(messages(own, {{1, 3}}, 200, "me"));
    auto gone = messages(recalled, {{1, 2}}, 300);
    // Two messages that must get no reactions: one by its content type, the other by its text
    // alone.
    gone[0].content_type = 1006;
    gone[1].content_type = 0;
    gone[1].text = std::string(kRecalledText);
    store(gone);
    auto some = gone;
    for (auto& m : some) {
        m.conversation = mixed;
        // Moves the ids from 301 and 302 to 401 and 402, so that the copies do not share an id
        // with the originals.
        m.id = std::to_string(std::stoi(m.id) + 100);
    }
    some.push_back(text_message("403", 3, mixed));
    store(some);
    import();
    auto& s = *local.sdk_store;
    const std::pair<std::string, std::uint64_t> receipt[] = {{"202", 4}};
    ASSERT_TRUE(s.merge_read_receipt(own, receipt));
    for (const auto& [c, ids] : {std::pair{recalled, std::vector<std::string>{"301", "302"}},
                                 std::pair{mixed, std::vector<std::string>{"401", "402", "403"}}}) {
        std::vector<payload::MessageReaction> rs;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Every message gets a reaction, the excluded ones too, so a reaction missing from an
            // event was filtered out and not absent from the store. The user is numbered by
            // position, which gives 403 the user u2.
            rs.push_back({ids[i], "u" + std::to_string(i), "👍", 10 + i, false});
        }
        ASSERT_TRUE(s.merge_synced_reactions(c, rs, 20));
    }

    EXPECT_TRUE(load_cached_history(db(), kept, own, events()));
    // The page goes out first and its counts after it. Only 202 has a receipt in the store, so 201
    // and 203 are not listed.
    EXPECT_EQ(posted(), lines({"119:203,202,201", "117:202=4;"}));
    // A located page's extras go out before it.
    locate_cached_message(db(), kept, own, 2, events());
    EXPECT_EQ(posted(), lines({"117:202=4;", "90:201,202,203"}));
    EXPECT_TRUE(load_older_cached_history(db(), kept, own, 3, events()));
    EXPECT_EQ(posted(), lines({"111:1:201,202", "117:202=4;"}));
    EXPECT_TRUE(load_cached_history(db(), kept, recalled, events()));
    // Both messages have reactions in the store, yet no 95 event follows the page.
    EXPECT_EQ(posted(), lines({"119:302,301"}));
    EXPECT_TRUE(load_cached_history(db(), kept, mixed, events()));
    EXPECT_EQ(posted(), lines({"119:403,402,401", "95:403/u2/👍;"}));

    // Counts handed in are trimmed to the page and never read again.
    load_page_extras(db(), kept, own, std::vector{text_message("202", 2, own)},
                     std::vector<ReadCount>{{"999", 1}, {"202", 7}}, events());
    // 999 is not on the page and is dropped, and the given 7 is posted although the store holds 4.
    EXPECT_EQ(posted(), lines({"117:202=7;"}));
    load_page_extras(db(), kept, own, std::vector{text_message("202", 2, own)},
                     std::vector<ReadCount>{{"999", 1}}, events());
    // Trimming leaves nothing here. A fallback to the store would have posted 202=4.
    EXPECT_EQ(posted(), lines({}));

    // Without a store every read that happens fails: only the page with own messages reads counts,
    // and a store that does not open shows no reactions, silently.
    remove_store_file();
    EXPECT_TRUE(load_cached_history(db(), kept, peers, events()));
    EXPECT_EQ(posted(), lines({"119:103,102,101"}));
    EXPECT_TRUE(load_cached_history(db(), kept, own, events()));
    // The page is served and the job returns true even though its counts could not be read. The
    // failure comes after the page as an event of its own.
    EXPECT_EQ(posted(), lines({"119:203,202,201", "135:cache:已交接的 SDK 待发库缺失"}));
}

TEST_F(HistoryJobsTest, AFullEventQueueServesNothingAndReadsNoExtras) {
    const ConversationKey own{"own", 1};
    store(messages(own, {{1, 3}}, 200, "me"));
    remove_store_file();  // an extras read would post a failure
    // The queue holds one event and is filled at once, so the job cannot post its page.
    auto [full, full_end] = bounded<EventPtr>(1);
    ASSERT_TRUE(post_event(full, std::make_unique<WorkerEvent::SessionExpired>()));
    EXPECT_FALSE(load_cached_history(db(), kept, own, full));
    EXPECT_FALSE(load_older_cached_history(db(), kept, own, 4, full));
    // Taking out the one event empties the queue, so the second receive would show whatever the
    // jobs had managed to add.
    EXPECT_EQ(full_end.try_receive().value()->kind(), WorkerEventKind::SessionExpired);
    EXPECT_FALSE(full_end.try_receive());
    EXPECT_FALSE(db().connection.in_transaction());
}

// The job's connection is rolled back only after the page went out: at that moment a writer on a
// second connection still finds the cache locked, and once the job is done it gets in.
TEST_F(HistoryJobsTest, AWriterOnASecondConnectionWaitsUntilThePageWasPosted) {
    // Each round has its own conversation and id base, since the cache is kept from the first
    // round to the second.
    for (const bool imported : {false, true}) {
        const ConversationKey c{imported ? "after" : "before", 1};
        store(messages(c, {{1, 5}}, imported ? 600 : 500));
        if (imported) {
            import();
        }
        auto writer = cache::test::CacheTest::raw(cache_path());
        // With no busy timeout a locked database answers SQLITE_BUSY at once. Waiting would be
        // useless, because the probe runs on the very thread that has yet to release the lock.
        sqlite3_busy_timeout(writer.handle(), 0);
        // SQLite takes a plain function pointer, so the callback cannot capture anything and
        // reaches its state through this struct.
        struct Seen {
            std::pair<EventSender, EventReceiver>* queue;
            sqlite3* writer;
            std::vector<std::string> at_rollback;
        } seen{&queue_, writer.handle(), {}};
        // Runs as each ROLLBACK starts on the job's connection, while its locks are still held.
        sqlite3_trace_v2(
            db().connection.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* p, void*, void* sql) {
                // For a statement trace the last argument is the SQL text. Statements other than
                // the rollback are passed over.
                if (std::string_view(static_cast<const char*>(sql)) != "ROLLBACK") {
                    return 0;
                }
                auto* s = static_cast<Seen*>(p);
                const int rc = sqlite3_exec(
                    s->writer, "INSERT OR REPLACE INTO packet_issue_v1 VALUES ('probe','probe')",
                    nullptr, nullptr, nullptr);
                std::string line = rc == SQLITE_BUSY ? "busy" : "written";
                // Empties the queue at this moment, so the line records what was posted before the
                // rollback took effect. A round before the import should read "busy
                // 119:505,504,503,502,501".
                while (auto e = s->queue->second.try_receive()) {
                    line += " " + store_jobs_test::describe(**e);
                }
                s->at_rollback.push_back(line);
                return 0;
            },
            &seen);
        EXPECT_TRUE(load_cached_history(db(), kept, c, events()));
        // The trace has to go while seen still exists, since SQLite keeps the pointer to it.
        sqlite3_trace_v2(db().connection.handle(), 0, nullptr, nullptr);
        ASSERT_FALSE(seen.at_rollback.empty());
        const int base = imported ? 600 : 500;
        // The job may roll back more than once, and the last time is the one that must come after
        // the page.
        EXPECT_EQ(seen.at_rollback.back(), "busy 119:" + ids_desc(1, 5, base)) << imported;
        // The callback has already taken the page, so an event found here would have been posted
        // after the rollback.
        EXPECT_EQ(posted(), lines({})) << imported;
        // The same statement that was refused during the job now succeeds, which shows that the
        // lock was the obstacle.
        EXPECT_EQ(sqlite3_exec(writer.handle(),
                               "INSERT OR REPLACE INTO packet_issue_v1 VALUES ('probe','probe')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Takes the probe row out again, so the next round and its import start with an empty
        // table.
        run(writer, "DELETE FROM packet_issue_v1");
    }
}

TEST_F(HistoryJobsTest, ServerExtrasAreMergedAndPostedEvenWhenTheMergeFails) {
    const ConversationKey own{"own", 2};
    store(messages(own, {{1, 3}}, 200, "me"));
    import();
    merge_page_extras(&db(), own, {{"202", "u", "🎉", 5, false}}, {{"201", 2}, {"203", 0}},
                      events());
    // Reactions go out before counts, and a count of zero is passed on like any other.
    EXPECT_EQ(posted(), lines({"95:202/u/🎉;", "117:201=2;203=0;"}));
    // The reaction comes back from the store this time, which proves that the merge above wrote
    // it.
    load_page_extras(db(), kept, own,
                     std::vector{text_message("201", 1, own), text_message("202", 2, own)},
                     std::nullopt, events());
    EXPECT_EQ(posted(), lines({"95:202/u/🎉;"}));  // no own message: no counts read
    merge_page_extras(nullptr, own, {}, {}, events());
    EXPECT_EQ(posted(), lines({}));
    // Without a cache there is nothing to merge into, and that counts as success.
    EXPECT_TRUE(merge_read_counts(nullptr, own, std::vector<ReadCount>{{"201", 1}}, events()));

    remove_store_file();
    // The two merges fail separately. Each failure stands directly before the extras it concerns,
    // and those are still posted.
    merge_page_extras(&db(), own, {{"202", "u", "x", 6, false}}, {{"201", 3}}, events());
    EXPECT_EQ(posted(), lines({"135:cache:已交接的 SDK 待发库缺失", "95:202/u/x;",
                               "135:cache:已交接的 SDK 待发库缺失", "117:201=3;"}));
    EXPECT_FALSE(merge_read_counts(&db(), own, std::vector<ReadCount>{{"201", 1}}, events()));
    EXPECT_EQ(posted(), lines({"135:cache:已交接的 SDK 待发库缺失"}));
}

TEST_F(HistoryJobsTest, ServerPagesClearsDeletesAndChangesReachBothDatabases) {
    const ConversationKey c{"p1", 1};
    // The page is written before the import, so its four messages reach the store through the
    // import. The base is 0, which makes the ids equal to the seqs.
    EXPECT_TRUE(store_history_page(db(), messages(c, {{1, 4}}, 0)));
    import();
    EXPECT_EQ(store_ids(c), (std::vector<std::string>{"4", "3", "2", "1"}));

    apply_history_clear(&db(), events(), c, std::nullopt);
    apply_history_clear(&db(), events(), c, 2);
    // Two calls give one event. The clear without a seq removes nothing, as 4 and 3 are still
    // there further down.
    EXPECT_EQ(posted(), lines({"109"}));
    apply_history_clear(&db(), events(), c, 1);  // already covered
    EXPECT_EQ(posted(), lines({}));
    // With no cache to tell that the clear is already covered, the event is posted regardless.
    apply_history_clear(nullptr, events(), c, 1);
    EXPECT_EQ(posted(), lines({"109"}));
    EXPECT_EQ(store_ids(c), (std::vector<std::string>{"4", "3"}));

    // The deletion hands its event back to the caller, and the store loses the message as well.
    auto deleted = delete_messages_locally(&db(), nullptr, events(), c, {"3"});
    EXPECT_EQ(store_jobs_test::describe(*deleted), "107");
    EXPECT_EQ(store_ids(c), (std::vector<std::string>{"4"}));

    // Makes message 4 the last one of the conversation, so that editing it has to change the
    // preview too.
    put_conversation(c, {"text 4", "4", 0, 1700000004, 0});
    auto edited = text_message("4", 4, c);
    edited.text = "changed";
    edited.edited = true;
    store({edited});
    auto updated = store_message_change(&db(), events(), edited);
    EXPECT_EQ(as<WorkerEvent::MessageUpdated>(*updated)->message.text, "changed");
    EXPECT_EQ(store_texts(c), (std::vector<std::string>{"4=changed"}));
    EXPECT_EQ(conversation_row(c).preview, "changed");
    EXPECT_EQ(posted(), lines({}));
    EXPECT_TRUE(dirty(c).empty());

    // Without this table the write fails. The caller still gets the update with the new text, and
    // the failure is posted beside it.
    sql("DROP TABLE conversation_v1");
    edited.text = "again";
    EXPECT_EQ(as<WorkerEvent::MessageUpdated>(*store_message_change(&db(), events(), edited))
                  ->message.text,
              "again");
    auto failed = posted();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("135:cache:无法写入本地缓存：", 0), 0u) << failed[0];
}

// Runs the reaction sync against replies that are queued one by one. The cursor that was sent is
// read from the body of the latest request, and the toggles map each conversation to its message
// ids with a seq for each.
class ReactionSyncTest : public store_jobs_test::StoreJobsTest {
  protected:
    ReactionSyncTest() : service_({.tls = rest_test::localhost_identity()}) {
        EXPECT_TRUE(
            api_.set_base_url(service_.url(rest_test::RestOrigin::Api, "localhost") + "/api/"));
        api_.set_session("me", "tok");
    }
    void reply_with(std::string body) {
        service_.enqueue(rest_test::RestOrigin::Api, rest_test::reply(200, std::move(body)));
    }
    // Gives an empty string when no request went out, so a search in it fails as an ordinary
    // check.
    std::string last_body() {
        auto all = service_.requests(rest_test::RestOrigin::Api);
        return all.empty() ? "" : all.back().body;
    }
    // The values are pasted in without escaping, so ids and users must be plain text. Channel and
    // type match group_.
    static std::string reaction(const std::string& id, const std::string& uid, int seq) {
        return R"({"channel_id":"g1","channel_type":2,"message_id":")" + id + R"(","uid":")" + uid +
               R"(","emoji":"👍","seq":)" + std::to_string(seq) + "}";
    }
    rest_test::FakeRestService service_;
    ApiClient api_;
    const ConversationKey group_{"g1", 2};
};

TEST_F(ReactionSyncTest, AnUnchangedCursorWithoutReactionsStillTellsTheWindow) {
    PendingReactionToggles toggles{{group_, {{"5", 1}}}};
    reply_with("[]");
    // The request names cursor 77, but the store stands at 0 and its cursor is the one sent. The
    // event gives the number of reactions and the cursor, here 0@0, and the waiting toggle stays.
    EXPECT_TRUE(sync_reactions_job(api_, &db(), group_, 77, toggles, events()));
    EXPECT_EQ(posted(), lines({"93:0@0"}));
    EXPECT_NE(last_body().find(R"("seq":0)"), std::string::npos) << last_body();
    EXPECT_EQ(toggles.at(group_).size(), 1u);
    EXPECT_EQ(local.sdk_store->reaction_sync_cursor(group_), 0u);
}

TEST_F(ReactionSyncTest, OnlyANewerOwnReactionSettlesAToggleInReplyOrder) {
    // A toggle is settled by a reaction of "me" with a higher seq than its own. Here 4 (6 over 5)
    // and 1 (7 over 4) are settled. 2 stays because the reaction is another user's, and 3 stays
    // because 3 is not above 3.
    PendingReactionToggles toggles{{group_, {{"1", 4}, {"2", 1}, {"3", 3}, {"4", 5}}},
                                   {ConversationKey{"g2", 2}, {{"1", 0}}}};
    reply_with("[" + reaction("4", "me", 6) + "," + reaction("2", "other", 6) + "," +
               reaction("3", "me", 3) + "," + reaction("1", "me", 7) + "]");
    EXPECT_TRUE(sync_reactions_job(api_, &db(), group_, 0, toggles, events()));
    // The settled ids follow the reply, 4 before 1, and not the order of the map. The cursor moves
    // to 7, the highest seq received.
    EXPECT_EQ(posted(), lines({"93:4@7", "94:4", "94:1"}));
    EXPECT_EQ(toggles.at(group_), (std::map<std::string, std::uint64_t>{{"2", 1}, {"3", 3}}));
    EXPECT_EQ(local.sdk_store->reaction_sync_cursor(group_), 7u);

    // The next sync goes on from the store's cursor, not the request's.
    reply_with("[" + reaction("2", "me", 8) + "," + reaction("3", "me", 9) + "]");
    EXPECT_TRUE(sync_reactions_job(api_, &db(), group_, 1, toggles, events()));
    EXPECT_NE(last_body().find(R"("seq":7)"), std::string::npos) << last_body();
    EXPECT_EQ(posted(), lines({"93:2@9", "94:2", "94:3"}));
    // Once its last toggle is settled the group's entry goes as well. The g2 entry stays, although
    // its message id "1" was settled in g1.
    EXPECT_FALSE(toggles.contains(group_));
    EXPECT_TRUE(toggles.contains(ConversationKey{"g2", 2}));
}

TEST_F(ReactionSyncTest, WithoutAStoreTheRequestsCursorIsUsedAndAFailureIsTheText) {
    PendingReactionToggles toggles;
    reply_with("[]");
    // There is no store cursor to prefer here, so 41 from the request is sent and comes back
    // unchanged in the event.
    EXPECT_TRUE(sync_reactions_job(api_, nullptr, group_, 41, toggles, events()));
    EXPECT_NE(last_body().find(R"("seq":41)"), std::string::npos) << last_body();
    EXPECT_EQ(posted(), lines({"93:0@41"}));

    remove_store_file();
    reply_with("[]");
    // A store that cannot be opened is reported first. The sync then goes on with the request's
    // cursor and still succeeds.
    EXPECT_TRUE(sync_reactions_job(api_, &db(), group_, 42, toggles, events()));
    EXPECT_NE(last_body().find(R"("seq":42)"), std::string::npos) << last_body();
    EXPECT_EQ(posted(), lines({"135:cache:已交接的 SDK 待发库缺失", "93:0@42"}));

    // An object where a list is expected makes the reply unreadable. The error is returned to the
    // caller and no event is posted.
    reply_with("{}");
    EXPECT_EQ(sync_reactions_job(api_, nullptr, group_, 0, toggles, events()),
              unexpected(std::string("消息回应响应格式错误")));
    EXPECT_EQ(posted(), lines({}));
}

}  // namespace
}  // namespace mirvok::core
