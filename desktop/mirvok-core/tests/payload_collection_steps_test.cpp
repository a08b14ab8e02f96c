#include "mirvok-core/payload/collection_steps.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mirvok::core::payload {
namespace {

// The helpers hand back the cache's own error unchanged, and the defaulted equality lets the tests
// compare it whole.
struct CacheError {
    std::string message;
    bool operator==(const CacheError&) const = default;
};

// The cache's two visibility tests over fixed answers, recording every question in order.
struct FakeCache {
    std::map<std::string, std::uint64_t> cleared_through;        // by channel id
    std::set<std::string> deleted;                               // message ids
    std::optional<std::pair<std::string, std::string>> fail_on;  // (test, message id or seq)
    // Each question is logged before its answer is worked out, so one that fails is in the list
    // too.
    std::vector<std::string> asked;

    // The mark is inclusive: with channel "c" cleared through 5, sequences 4 and 5 are cleared and
    // 8 is not. A channel without a mark has nothing cleared.
    expected<bool, CacheError> is_cleared_through(const ConversationKey& key, std::uint64_t seq) {
        asked.push_back("clear:" + std::to_string(seq));
        if (fail_on && fail_on->first == "clear" && fail_on->second == std::to_string(seq)) {
            return unexpected(CacheError{"disk I/O error"});
        }
        const auto it = cleared_through.find(key.channel_id);
        return it != cleared_through.end() && seq <= it->second;
    }
    expected<bool, CacheError> is_message_deleted(const ConversationKey&, std::string_view id) {
        asked.push_back("deleted:" + std::string(id));
        if (fail_on && fail_on->first == "deleted" && fail_on->second == id) {
            return unexpected(CacheError{"database is locked"});
        }
        return deleted.contains(std::string(id));
    }
};

ChatMessage message(std::string id, std::uint64_t seq, std::string channel = "c") {
    ChatMessage m;
    m.conversation = {std::move(channel), 1};
    m.id = std::move(id);
    m.seq = seq;
    // Reads m.id because the parameter id has already been moved from.
    m.sender = "s" + m.id;
    m.text = "text " + m.id;
    return m;
}

std::vector<std::string> ids_of(const std::vector<ChatMessage>& messages) {
    std::vector<std::string> ids;
    for (const auto& m : messages) {
        ids.push_back(m.id);
    }
    return ids;
}

TEST(CollectionSteps, VisibleMessagesKeepOrderAndSkipClearedAndDeleted) {
    // Cleared through 5 with C deleted: A at 8 and D at 10 pass both tests, B at 4 falls to the
    // clear, and C at 9 passes the clear but falls to the delete.
    FakeCache cache{{{"c", 5}}, {"C"}, std::nullopt, {}};
    const auto kept = keep_visible_cached_messages(
        {message("A", 8), message("B", 4), message("C", 9), message("D", 10)}, cache);
    ASSERT_TRUE(kept);
    EXPECT_EQ(ids_of(*kept), (std::vector<std::string>{"A", "D"}));
    // The delete test runs only for items the clear did not cover.
    EXPECT_EQ(cache.asked, (std::vector<std::string>{"clear:8", "deleted:A", "clear:4", "clear:9",
                                                     "deleted:C", "clear:10", "deleted:D"}));

    // Sequence 0 is never cleared; only a recorded delete drops it.
    FakeCache everything_cleared{{{"c", 100}}, {"gone"}, std::nullopt, {}};
    const auto unsent =
        keep_visible_cached_messages({message("", 0), message("gone", 0)}, everything_cleared);
    // The message kept here is the one with the empty id. It is still put to the delete test, and
    // no clear question is asked for either message.
    EXPECT_EQ(ids_of(unsent.value()), (std::vector<std::string>{""}));
    EXPECT_EQ(everything_cleared.asked, (std::vector<std::string>{"deleted:", "deleted:gone"}));

    // With no items the cache must not be consulted at all.
    FakeCache untouched;
    EXPECT_TRUE(keep_visible_cached_messages({}, untouched).value().empty());
    EXPECT_TRUE(untouched.asked.empty());
}

TEST(CollectionSteps, TheFirstCacheErrorEndsTheWalkWithNothingKept) {
    // The clear test fails at sequence 2. A had already passed by then, yet the result is only the
    // error, and C is never asked about.
    FakeCache cache{{}, {}, std::pair<std::string, std::string>{"clear", "2"}, {}};
    const auto kept =
        keep_visible_cached_messages({message("A", 1), message("B", 2), message("C", 3)}, cache);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), CacheError{"disk I/O error"});
    EXPECT_EQ(cache.asked, (std::vector<std::string>{"clear:1", "deleted:A", "clear:2"}));

    // The same rule for the delete test and for pinned references: the failure at m2 replaces the
    // whole result, although m1 was visible.
    FakeCache deleting{{}, {}, std::pair<std::string, std::string>{"deleted", "m2"}, {}};
    const auto refs = keep_visible_message_refs({{"m1", "a", 1}, {"m2", "b", 2}, {"m3", "c", 3}},
                                                ConversationKey{"g", 2}, deleting);
    ASSERT_FALSE(refs);
    EXPECT_EQ(refs.error(), CacheError{"database is locked"});
}

TEST(CollectionSteps, PinnedReferencesAndSearchHitsUseTheirOwnKeys) {
    // Pinned references all belong to the request's conversation.
    struct PerChannel {
        std::vector<std::string> channels;
        expected<bool, CacheError> is_cleared_through(const ConversationKey& k, std::uint64_t s) {
            channels.push_back(k.channel_id);
            return k.kind == 2 && s <= 2;
        }
        expected<bool, CacheError> is_message_deleted(const ConversationKey&, std::string_view) {
            return false;
        }
    } cache;
    const auto refs =
        keep_visible_message_refs({{"m1", "a", 1}, {"m3", "c", 3}}, ConversationKey{"g", 2}, cache);
    // Both references are looked up under "g": m1 at 1 is cleared and m3 at 3 stays.
    EXPECT_EQ(refs.value(), (std::vector<PinnedMessageRef>{{"m3", "c", 3}}));
    EXPECT_EQ(cache.channels, (std::vector<std::string>{"g", "g"}));

    cache.channels.clear();
    // A search hit carries its own conversation. Both hits have sequence 1, so only the kind tells
    // them apart: "p" has kind 1 and stays, "q" has kind 2 and is cleared.
    const std::vector<MessageSearchHit> hits = {{{"p", 1}, "1", "", "", "", 1},
                                                {{"q", 2}, "2", "", "", "", 1}};
    const auto kept = keep_visible_search_hits(hits, cache);
    ASSERT_EQ(kept.value().size(), 1u);
    EXPECT_EQ(kept->front().message_id, "1");
    EXPECT_EQ(cache.channels, (std::vector<std::string>{"p", "q"}));
}

TEST(CollectionSteps, KeySetsAndMaps) {
    // The last key shares its channel id with the first but has another kind, so it is a different
    // conversation.
    const ConversationKey a{"a", 2}, b{"b", 2}, c{"c", 2}, d{"d", 2}, a_person{"a", 1};
    ConversationKeySet target;
    // Either exclusion set drops a key: a through the first, d through the second. The doubled c
    // ends up once, and a_person stays although a is excluded.
    add_conversation_keys_except({a, b, c, c, d, a_person}, {a}, {d}, target);
    EXPECT_EQ(target, (ConversationKeySet{b, c, a_person}));

    struct Row {
        ConversationKey key;
        std::string title;
    };
    ConversationTitleMap titles;
    extend_conversation_title_map(
        std::vector<Row>{{a, "first"}, {a_person, "person"}, {a, "later"}}, titles);
    // For a repeated key the later row overwrites the earlier one.
    EXPECT_EQ(titles, (ConversationTitleMap{{a, "later"}, {a_person, "person"}}));
    // Extending adds to the map without clearing it, so an empty input leaves both titles in
    // place.
    extend_conversation_title_map(std::vector<Row>{}, titles);
    EXPECT_EQ(titles.size(), 2u);

    struct Clear {
        ConversationKey conversation;
        std::int64_t through_seq;
    };
    ConversationNumberMap cleared;
    extend_conversation_number_map(std::vector<Clear>{{b, 4}, {c, 1}, {b, 9}}, cleared);
    // b appears with 4 and then 9, and 9 is what remains.
    EXPECT_EQ(cleared, (ConversationNumberMap{{b, 9}, {c, 1}}));
}

TEST(CollectionSteps, SearchHitsTakeTheFirstMessagesAndTheirTitles) {
    std::vector<ChatMessage> messages;
    for (int i = 0; i < 25; ++i) {
        // Every third message, from 0 on, goes to "named"; messages 1 and 2 are then moved to
        // conversations that exercise the title lookup.
        messages.push_back(message(std::to_string(i), 100 + i, i % 3 == 0 ? "named" : "c"));
    }
    messages[1].conversation = {"empty", 2};
    messages[2].conversation = {"unknown", 1};
    const ConversationTitleMap titles = {
        {{"named", 1}, "Named"}, {{"c", 1}, "C"}, {{"empty", 2}, ""}};
    const auto hits = take_search_hits(messages, kLocalSearchHitLimit, titles);
    ASSERT_EQ(hits.size(), 20u);
    EXPECT_EQ(hits[0], (MessageSearchHit{{"named", 1}, "0", "Named", "s0", "text 0", 100}));
    // A known title is used even when it is empty; only a conversation missing from the map falls
    // back to its channel id, as the next check shows.
    EXPECT_EQ(hits[1].title, "");
    EXPECT_EQ(hits[2].title, "unknown");
    EXPECT_EQ(hits[19].message_id, "19");
    // The hits are taken out of the source vector: 20 of 25 leave and the last five stay in order.
    EXPECT_EQ(ids_of(messages), (std::vector<std::string>{"20", "21", "22", "23", "24"}));

    // With fewer messages than the limit, all of them are taken and the source ends up empty.
    std::vector<ChatMessage> few = {message("x", 1)};
    EXPECT_EQ(take_search_hits(few, 20, {}).size(), 1u);
    EXPECT_TRUE(few.empty());
}

TEST(CollectionSteps, ReadReportIdsPassOnceWhileQueued) {
    std::unordered_set<std::int64_t> queued;
    // The set is updated during the call, so the second 7 is dropped within the same batch. New
    // ids keep the order in which they first appear.
    EXPECT_EQ(push_new_message_ids({7, 3, 7}, queued), (std::vector<std::int64_t>{7, 3}));
    EXPECT_EQ(queued, (std::unordered_set<std::int64_t>{3, 7}));
    // 3 is still queued from the previous call, so only 9 passes.
    EXPECT_EQ(push_new_message_ids({3, 9}, queued), (std::vector<std::int64_t>{9}));
    EXPECT_TRUE(push_new_message_ids({}, queued).empty());
}

TEST(CollectionSteps, FriendEntriesAndPresence) {
    struct Friend {
        ConversationKey key;
        std::string remark;
    };
    const auto key_of = [](const Friend& f) -> const ConversationKey& { return f.key; };
    const auto found = find_entry_for_conversation(
        std::vector<Friend>{{{"u1", 1}, "x"}, {{"u2", 1}, "first"}, {{"u2", 1}, "second"}},
        ConversationKey{"u2", 1}, key_of);
    // Two entries match and the first wins. The result is read after the temporary vector is gone,
    // so it has to hold its own copy of the entry.
    EXPECT_EQ(found->remark, "first");
    // The kind is part of the match: "u2" with kind 2 finds nothing.
    EXPECT_FALSE(find_entry_for_conversation(std::vector<Friend>{{{"u2", 1}, ""}},
                                             ConversationKey{"u2", 2}, key_of));

    // Stands in for the service client's presence reader: takes elements with a "uid".
    std::vector<std::string> offered;
    const auto parse = [&](std::map<std::string, bool>& presence, const JsonValue& element) {
        offered.push_back(element.dump());
        if (element.is_object() && element.contains("uid")) {
            presence[element["uid"].get<std::string>()] = true;
        }
    };
    std::map<std::string, bool> presence;
    extend_presence_items(JsonValue::parse(R"([{"x":1},{"uid":"a"},2])"), presence, parse);
    // Every element is offered in order, even the bare number 2. Deciding which ones count is left
    // to the parser, so only "a" lands in the map.
    EXPECT_EQ(offered, (std::vector<std::string>{R"({"x":1})", R"({"uid":"a"})", "2"}));
    EXPECT_EQ(presence.size(), 1u);
    std::map<std::string, bool> none;
    extend_presence_items(JsonValue::parse(R"([{"x":1}])"), none, parse);
    EXPECT_TRUE(none.empty());
}

TEST(CollectionSteps, PendingStreamEndsQueueBehindWaitingEntriesDueAtOnce) {
    struct LoadStreamMessage {
        ConversationKey conversation;
        std::string message_id;
        std::uint64_t seq;
        std::uint32_t attempt;
        bool operator==(const LoadStreamMessage&) const = default;
    };
    struct Entry {
        int due;
        LoadStreamMessage request;
    };
    struct StreamEnd {
        ConversationKey conversation;
        std::string message_id;
        std::uint64_t seq;
    };
    // An entry that is already waiting, with an earlier due value and attempt 3. It must stay in
    // front and unchanged.
    std::deque<Entry> deferred = {{-1, {{"old", 1}, "o", 1, 3}}};
    // A counter in place of a clock: successive reads give 1, 2 and 3, which exposes how often the
    // helper reads it.
    int clock = 0;
    push_timed_entries(
        std::vector<StreamEnd>{{{"g", 2}, "m4", 4}, {{"g", 2}, "m9", 9}, {{"h", 2}, "m12", 12}},
        deferred, [&] { return ++clock; },
        [](ConversationKey k, std::string id, std::uint64_t seq, std::uint32_t attempt) {
            // The rows carry no attempt number, so the helper supplies it; the expected requests
            // below all have 0.
            return LoadStreamMessage{std::move(k), std::move(id), seq, attempt};
        });
    ASSERT_EQ(deferred.size(), 4u);
    EXPECT_EQ(deferred[0].request.message_id, "o");
    const LoadStreamMessage expected[] = {
        {{"g", 2}, "m4", 4, 0}, {{"g", 2}, "m9", 9, 0}, {{"h", 2}, "m12", 12, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(deferred[i + 1].due, i + 1);  // the clock is read once for each row
        EXPECT_EQ(deferred[i + 1].request, expected[i]);
    }
}

}  // namespace
}  // namespace mirvok::core::payload
