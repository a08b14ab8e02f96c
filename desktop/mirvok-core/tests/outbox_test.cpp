// The outbox on both of its homes: the store's outbox of a real LocalCache (real cache file, real
// libtazu-client.so) and the cache's own outbox_v1 on ":memory:".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/outbox/outbox.hpp"

namespace mirvok::core::outbox {
namespace {

using cache::test::CacheTest;

// Folds the two flags into one digit: 0 queued, 1 in flight with its outcome unknown, 2 failed.
// Uncertain is tested first, so a copy with both flags set would read as 1.
std::uint8_t state_of(const ChatMessage& copy) {
    return copy.send_uncertain ? 1 : copy.send_failed ? 2 : 0;
}

// Supplies both homes to the tests. The helpers abort when opening the cache fails, because they
// return a LocalCache by value and have nothing to hand back.
class OutboxTest : public CacheTest {
  protected:
    LocalCache with_store() {
        auto local = open_local_cache("s", "me");
        if (!local) {
            ADD_FAILURE() << local.error();
            std::abort();
        }
        return std::move(*local);
    }
    static LocalCache without_store() {
        auto db = cache::open_database_at(":memory:", "s", "me");
        auto local = LocalCache::without_store(std::move(*db));
        if (!local) {
            ADD_FAILURE() << local.error();
            std::abort();
        }
        return std::move(*local);
    }

  public:
    // "id:state" of every entry, in id order.
    static std::string states(LocalCache& local) {
        // Static and public because the free function walk_states calls it without a fixture
        // object. A failed listing is reported as a test failure and then read as no entries, so
        // the caller still gets a string to compare.
        auto recent = list_recent(local);
        EXPECT_TRUE(recent) << recent.error().text();
        std::string out;
        for (const ChatMessage& copy : recent ? *recent : std::vector<ChatMessage>{}) {
            out += (out.empty() ? "" : ",") + std::to_string(*copy.outbox_id) + ":" +
                   std::to_string(state_of(copy));
        }
        return out;
    }
};

// One walk through the entry states; the two homes differ where the store keeps a failed entry
// from being released.
void walk_states(LocalCache& local, bool store) {
    const ConversationKey p1{"p1", 1}, g1{"g1", 2}, p9{"p9", 1};
    std::vector<std::uint32_t> ids;
    for (const auto& conversation : {p1, g1, p1}) {
        auto copy = enqueue(local, conversation, "hi", std::nullopt);
        ASSERT_TRUE(copy) << copy.error();
        ids.push_back(*copy->outbox_id);
    }
    const std::uint32_t a = ids[0], b = ids[1], c = ids[2];
    const auto label = [&](std::uint32_t id) { return std::to_string(id); };
    std::vector<std::string> numbers;
    // Keeps the message number of each claim that carries one, in claim order, for the comparison
    // after the loop. A refused claim is a successful call that reports claimed as false, not an
    // error.
    const auto do_claim = [&](std::uint32_t id) {
        auto claimed = claim(local, id);
        EXPECT_TRUE(claimed) << claimed.error();
        if (claimed->client_msg_no) {
            numbers.push_back(*claimed->client_msg_no);
        }
        return claimed->claimed ? std::string("claimed") : std::string("not claimed");
    };
    // Takes its argument as auto so that it accepts the results of release, mark_failed and
    // fail_queued_channel alike; only success matters for these, not a value.
    const auto ok = [](auto result) {
        EXPECT_TRUE(result) << result.error().text();
        return std::string("ok");
    };
    // For calls whose success still carries an answer: false means that the operation ran and
    // changed nothing, as when cancelling an entry that is in flight or already gone.
    const auto flag = [](expected<bool, cache::Error> result) {
        EXPECT_TRUE(result) << result.error().text();
        return *result ? std::string("true") : std::string("false");
    };
    struct Step {
        std::string name;
        std::function<std::string()> run;
        std::string result;
        // The expected listing after the step, used for both homes unless after_table overrides
        // it.
        std::string after_store;
        // An empty string means that the table ends up like the store. Only "release failed" fills
        // it: the store keeps a at 2 while the table puts it back to 0, and "fail again" then
        // brings both to 2.
        std::string after_table;
    };
    const std::string A = label(a), B = label(b), C = label(c);
    // Entry a goes queued, claimed, released, claimed, failed, retried and claimed again. Retry
    // needs the entry's own conversation, so p9 gets false, and it needs a failed entry, so a
    // second retry gets false too. Failing channel p1 moves only the queued c to 2; a is in flight
    // and stays at 1. Cancel removes queued or failed entries.
    const std::vector<Step> steps = {
        {"claim a", [&] { return do_claim(a); }, "claimed", A + ":1," + B + ":0," + C + ":0", ""},
        {"claim a again", [&] { return do_claim(a); }, "not claimed",
         A + ":1," + B + ":0," + C + ":0", ""},
        {"cancel in flight", [&] { return flag(cancel(local, a)); }, "false",
         A + ":1," + B + ":0," + C + ":0", ""},
        {"release", [&] { return ok(release(local, a)); }, "ok", A + ":0," + B + ":0," + C + ":0",
         ""},
        {"claim after release", [&] { return do_claim(a); }, "claimed",
         A + ":1," + B + ":0," + C + ":0", ""},
        {"mark failed", [&] { return ok(mark_failed(local, a)); }, "ok",
         A + ":2," + B + ":0," + C + ":0", ""},
        {"release failed", [&] { return ok(release(local, a)); }, "ok",
         A + ":2," + B + ":0," + C + ":0", A + ":0," + B + ":0," + C + ":0"},
        {"fail again", [&] { return ok(mark_failed(local, a)); }, "ok",
         A + ":2," + B + ":0," + C + ":0", ""},
        {"retry elsewhere", [&] { return flag(retry(local, p9, a)); }, "false",
         A + ":2," + B + ":0," + C + ":0", ""},
        {"retry", [&] { return flag(retry(local, p1, a)); }, "true",
         A + ":0," + B + ":0," + C + ":0", ""},
        {"retry queued", [&] { return flag(retry(local, p1, a)); }, "false",
         A + ":0," + B + ":0," + C + ":0", ""},
        {"claim after retry", [&] { return do_claim(a); }, "claimed",
         A + ":1," + B + ":0," + C + ":0", ""},
        {"cancel queued", [&] { return flag(cancel(local, b)); }, "true", A + ":1," + C + ":0", ""},
        {"cancel gone", [&] { return flag(cancel(local, b)); }, "false", A + ":1," + C + ":0", ""},
        {"fail channel", [&] { return ok(fail_queued_channel(local, p1)); }, "ok",
         A + ":1," + C + ":2", ""},
        {"cancel failed", [&] { return flag(cancel(local, c)); }, "true", A + ":1", ""},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.run(), step.result) << step.name;
        // The empty check makes after_table an override, so a step whose table result really were
        // an empty listing could not be expressed this way.
        const std::string& after =
            !store && !step.after_table.empty() ? step.after_table : step.after_store;
        EXPECT_EQ(OutboxTest::states(local), after) << step.name;
    }
    if (store) {
        // Four claims are attempted but the second is refused, which leaves three numbers: the
        // first claim, the one after the release and the one after the retry.
        ASSERT_EQ(numbers.size(), 3u);
        for (const std::string& number : numbers) {
            EXPECT_EQ(number.size(), 32u);
            EXPECT_EQ(number.find_first_not_of("0123456789abcdef"), std::string::npos);
        }
        // A release returns the same send to the queue, so its number must stay; a retry starts a
        // new send and must not reuse the old one.
        EXPECT_EQ(numbers[0], numbers[1]);  // kept across the release
        EXPECT_NE(numbers[1], numbers[2]);  // new after the retry
    } else {
        // Claims from the table carry no message number.
        EXPECT_TRUE(numbers.empty());
    }
}

TEST_F(OutboxTest, StatesInTheStore) {
    auto local = with_store();
    walk_states(local, true);
}

TEST_F(OutboxTest, StatesInTheOlderTable) {
    auto local = without_store();
    walk_states(local, false);
}

TEST_F(OutboxTest, EnqueueChecksTheBodyAndBuildsTheCopyFromTheWire) {
    auto store = with_store();
    auto table = without_store();
    // Both homes must apply the same checks and build the same copy, so each expectation runs
    // against both.
    for (LocalCache* local : {&store, &table}) {
        const ConversationKey p1{"p1", 1};
        // The first body is one over the limit of 16384. The second passes its length of 3
        // explicitly, since a plain literal would end at the embedded zero and become just "a".
        for (const std::string& bad : {std::string(16385, 'x'), std::string("a\0b", 3)}) {
            auto refused = enqueue(*local, p1, bad, std::nullopt);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error(), "消息包含无效字符或超出长度限制");
        }
        EXPECT_TRUE(enqueue(*local, p1, std::string(16384, 'x'), std::nullopt));
        // An empty body is accepted, and the body's limit does not apply to the wire: 20000 spaces
        // in front of the braces go through.
        EXPECT_TRUE(enqueue(*local, p1, "", std::string(20000, ' ') + "{}"));
        auto image = enqueue(*local, p1, "[图片]",
                             std::string(R"({"type":2,"url":"/file/preview/k1.jpg"})"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->content_type, 2);
        // The attachment is the wire's url without its leading slash.
        EXPECT_EQ(image->attachment, "file/preview/k1.jpg");
        // The sender is the account name that the cache was opened with, not something read from
        // the wire.
        EXPECT_EQ(image->sender, "me");
        EXPECT_FALSE(image->send_failed);
        // A wire that does not parse is still queued; its copy falls back to plain text type 1
        // with no attachment or detail.
        auto not_json = enqueue(*local, p1, "t", std::string("{oops"));
        ASSERT_TRUE(not_json);
        EXPECT_EQ(not_json->content_type, 1);
        EXPECT_FALSE(not_json->attachment);
        EXPECT_FALSE(not_json->detail);
        auto recent = list_recent(*local);
        ASSERT_TRUE(recent);
        // The two refused bodies left no entry, so the accepted ones are the 16384-character body,
        // the empty body, the image at index 2 and "t" at index 3.
        ASSERT_EQ(recent->size(), 4u);
        EXPECT_EQ((*recent)[2].attachment, image->attachment);
        EXPECT_EQ((*recent)[3].text, "t");
    }
}

// The new entry's copy shows when it was sent until the service's time arrives.
TEST_F(OutboxTest, EnqueueTimesTheCopyWithTheLocalClock) {
    const auto unix_now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    auto store = with_store();
    auto table = without_store();
    for (LocalCache* local : {&store, &table}) {
        // Reading the clock on both sides of the call brackets the stamp without a tolerance.
        // Times are whole seconds, so both bounds are inclusive: all three values are often equal.
        const std::int64_t before = unix_now();
        auto copy = enqueue(*local, {"p1", 1}, "hi", std::nullopt);
        const std::int64_t after = unix_now();
        ASSERT_TRUE(copy) << copy.error();
        ASSERT_TRUE(copy->sent_at);
        EXPECT_GE(*copy->sent_at, before);
        EXPECT_LE(*copy->sent_at, after);
    }
}

TEST_F(OutboxTest, NextQueuedFollowsTheAllowedGroups) {
    auto store = with_store();
    auto table = without_store();
    for (LocalCache* local : {&store, &table}) {
        const ConversationKey g1{"g1", 2}, g2{"g2", 2}, p1{"p1", 1};
        std::vector<std::uint32_t> ids;
        for (const auto& c : {g1, g2, p1}) {
            // The channel id doubles as the body, which lets the loop below check that body and
            // conversation come from the same entry.
            ids.push_back(*enqueue(*local, c, c.channel_id, std::string("{}"))->outbox_id);
        }
        struct Case {
            // No value means no filter, while an empty list means that no group may send.
            // Conversations of kind 1 pass in either case.
            std::optional<std::vector<ConversationKey>> allowed;
            std::uint32_t id;
        };
        // With no filter the oldest entry, g1, is next. With an empty list both groups are skipped
        // and p1 is next. With g2 allowed, g2 comes before p1 because it was queued earlier.
        for (const Case& c : std::vector<Case>{{std::nullopt, ids[0]},
                                               {std::vector<ConversationKey>{}, ids[2]},
                                               {std::vector<ConversationKey>{g2}, ids[1]}}) {
            auto next = next_queued(*local, c.allowed);
            ASSERT_TRUE(next) << next.error().text();
            ASSERT_TRUE(*next);
            EXPECT_EQ((*next)->id, c.id);
            EXPECT_EQ((*next)->body, (*next)->conversation.channel_id);
            EXPECT_EQ((*next)->wire, "{}");
        }
        auto groups = queued_group_channels(*local);
        ASSERT_TRUE(groups);
        // Sorted first because the order of the returned channels is not part of what is tested.
        std::ranges::sort(*groups);
        EXPECT_EQ(*groups, (std::vector<std::string>{"g1", "g2"}));
        // Once the p1 entry is claimed only group entries are queued, and with no group allowed
        // the call succeeds with an empty optional.
        ASSERT_TRUE(claim(*local, ids[2]));
        EXPECT_FALSE(*next_queued(*local, std::vector<ConversationKey>{}));
    }
}

// Builds the message as the service would confirm it: its own id, sequence and time, with the same
// conversation, sender and text that the tests enqueue.
ChatMessage confirmed_message(std::string id, std::uint64_t seq) {
    ChatMessage message;
    message.sent_at = 1700000000;
    message.conversation = {"p1", 1};
    message.id = std::move(id);
    message.sender = "me";
    message.text = "hi";
    message.seq = seq;
    message.content_type = 1;
    return message;
}

// Asks the store itself for the history of p1, bypassing the cache's message_v1 table, so a test
// can tell whether a message reached both places.
std::vector<std::string> store_history(LocalCache& local) {
    auto& store = *local.sdk_store;
    auto page = store.visible_history(store.api().tazu_store_visible_history, {"p1", 1}, 0, 30,
                                      std::nullopt);
    EXPECT_TRUE(page) << page.error();
    std::vector<std::string> ids;
    for (const ChatMessage& message : page ? page->messages : std::vector<ChatMessage>{}) {
        ids.push_back(message.id);
    }
    return ids;
}

TEST_F(OutboxTest, ConfirmStoresTheMessageInCacheAndStore) {
    auto local = with_store();
    auto& db = local.cache.connection;
    const auto id = *enqueue(local, {"p1", 1}, "hi", std::nullopt)->outbox_id;
    // Not in flight yet: the store refuses and the cache is not touched.
    auto early = confirm_sent(local, id, confirmed_message("1001", 5));
    ASSERT_FALSE(early);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the code in the parentheses open.
    EXPECT_EQ(early.error().text().rfind("SDK 待发操作失败 (", 0), 0u) << early.error().text();
    EXPECT_TRUE(rows(db, "SELECT id FROM message_v1").empty());

    // Confirming is allowed only for an entry in flight, so the same call that failed above
    // succeeds after this claim.
    ASSERT_TRUE(claim(local, id)->claimed);
    auto done = confirm_sent(local, id, confirmed_message("1001", 5));
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_EQ(rows(db, "SELECT id, seq FROM message_v1"), std::vector<std::string>{"1001|5"});
    // No row may remain here once the store has taken the message along with the cache.
    EXPECT_TRUE(rows(db, "SELECT id FROM sdk_history_dirty").empty());
    EXPECT_EQ(store_history(local), std::vector<std::string>{"1001"});
    // Confirming also takes the entry out of the outbox.
    EXPECT_EQ(states(local), "");
}

TEST_F(OutboxTest, ConfirmFillsAMissingMediaDetailOnlyForTheSameAttachment) {
    std::vector<LocalCache> both;
    both.push_back(with_store());
    both.push_back(without_store());
    for (LocalCache& local : both) {
        auto& cache = local.cache;
        struct Case {
            std::string id, stored_attachment, confirmed_attachment;
            bool filled;
        };
        // Each case has its own message id, so the second does not meet the row stored by the
        // first.
        for (const Case& c :
             std::vector<Case>{{"2001", "file/preview/a", "file/preview/a", true},
                               {"2002", "file/preview/a", "file/preview/b", false}}) {
            ChatMessage earlier = confirmed_message(c.id, 7);
            earlier.attachment = c.stored_attachment;
            earlier.content_type = 2;
            // The row exists before the confirmation arrives, without a detail, which is the
            // situation where confirm_sent may add one.
            ASSERT_TRUE(cache::store_messages(cache, std::span<const ChatMessage>(&earlier, 1)));
            const auto id = *enqueue(local, {"p1", 1}, "[图片]", std::nullopt)->outbox_id;
            ASSERT_TRUE(claim(local, id)->claimed);
            ChatMessage confirmed = confirmed_message(c.id, 7);
            confirmed.attachment = c.confirmed_attachment;
            confirmed.content_type = 2;
            confirmed.detail = MessageDetail{MessageDetail::ImageThumbnail{"file/preview/t"}};
            // Differs from the stored text on purpose: it shows that filling the detail copies
            // nothing else from the confirmed message.
            confirmed.text = "changed";
            ASSERT_TRUE(confirm_sent(local, id, confirmed));
            auto loaded = cache::load_message(cache, {"p1", 1}, c.id);
            // Two checks: the load must succeed, and it must have found a row.
            ASSERT_TRUE(loaded && *loaded);
            EXPECT_EQ((*loaded)->detail.has_value(), c.filled) << c.id;
            EXPECT_EQ((*loaded)->attachment, c.stored_attachment);
            EXPECT_EQ((*loaded)->text, "hi");  // the stored row is not replaced
        }
        EXPECT_EQ(states(local), "");
    }
}

// The store's listing, counted through a shim in front of the real export.
decltype(&::tazu_outbox_list) g_real_list = nullptr;
// Global, like the saved pointer, because the store's function table holds plain C function
// pointers and a shim placed there cannot capture state.
int g_list_calls = 0;
tazu_err counting_list(tazu_store* store, uint32_t after, int32_t limit, tazu_outbox_row_fn fn,
                       void* data) {
    ++g_list_calls;
    return g_real_list(store, after, limit, fn, data);
}

TEST_F(OutboxTest, ListingPagesByTwoHundredFiftySixAndEndsWithAnEmptyPage) {
    auto local = with_store();
    g_real_list = local.sdk_store->api().tazu_outbox_list;
    local.sdk_store->api().tazu_outbox_list = counting_list;
    int enqueued = 0;
    // Only an empty page ends the listing, not a short one. So 0 entries take one call, 256 take a
    // full page and an empty one, and 257 take pages of 256, 1 and 0.
    for (const auto& [count, calls] :
         std::vector<std::pair<int, int>>{{0, 1}, {256, 2}, {257, 3}}) {
        // The counter lives outside the cases, so each one only tops up the outbox. Texts run from
        // "0" to "256" by the end.
        for (; enqueued < count; ++enqueued) {
            ASSERT_TRUE(enqueue(local, {"p1", 1}, std::to_string(enqueued), std::nullopt));
        }
        // Reset after the enqueues so that only calls made by the listing below are counted.
        g_list_calls = 0;
        auto all = local.sdk_store->list_outbox(OutboxSelector::all);
        ASSERT_TRUE(all) << all.error();
        EXPECT_EQ(static_cast<int>(all->size()), count);
        EXPECT_EQ(g_list_calls, calls) << count;
    }
    auto recent = list_recent(local);
    ASSERT_TRUE(recent);
    // The recent list holds the newest 200 in ascending order: of 257 entries the first 57 drop
    // out, so it starts with text "57".
    ASSERT_EQ(recent->size(), 200u);
    EXPECT_EQ(recent->front().text, "57");
    EXPECT_EQ(recent->back().text, "256");
}

// A store whose listing hands back ids that do not advance.
tazu_err stalled_list(tazu_store*, uint32_t, int32_t, tazu_outbox_row_fn fn, void* data) {
    for (const std::uint32_t id : {5u, 7u, 7u}) {
        const tazu_outbox_item item{id, "p1", 1, R"({"text":"x","wire":null})", 0};
        fn(&item, data);
    }
    return TAZU_OK;
}

// Returns its row only on the first page, so the listing could end normally; what makes it fail is
// the payload, which has a wire but no text.
tazu_err textless_list(tazu_store*, uint32_t after, int32_t, tazu_outbox_row_fn fn, void* data) {
    if (after == 0) {
        const tazu_outbox_item item{1, "p1", 1, R"({"wire":"x"})", 0};
        fn(&item, data);
    }
    return TAZU_OK;
}

tazu_err failing_list(tazu_store*, uint32_t, int32_t, tazu_outbox_row_fn, void*) {
    return TAZU_ERR_FAILED;
}

TEST_F(OutboxTest, ListingFailures) {
    auto local = with_store();
    const auto real = local.sdk_store->api().tazu_outbox_list;
    struct Case {
        decltype(&::tazu_outbox_list) list;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{stalled_list, "SDK 待发分页游标未前进"},
                                           {textless_list, "SDK 待发正文缺失"},
                                           {failing_list, "SDK 待发读取失败 (7)"}}) {
        // Replacing the table entry is enough, since list_recent reaches the store's listing
        // through it. Each failure must reach the caller as an error rather than as a shortened
        // list.
        local.sdk_store->api().tazu_outbox_list = c.list;
        auto listed = list_recent(local);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().text(), c.text);
    }
    local.sdk_store->api().tazu_outbox_list = real;
}

}  // namespace
}  // namespace mirvok::core::outbox
