// The outbox through the exported interface, on real files, plain and protected: its state
// table, wire numbers, confirmation into the history, the one-time import and the listings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;
using testing::TestMessage;

enum State : int { kQueued = 0, kInFlight = 1, kFailed = 2, kGone = -1 };

struct Listed {
    std::uint32_t id;
    std::string channel_id;
    std::uint8_t channel_type;
    std::string content_json;
    std::uint8_t state;
};

void collect_item(const tazu_outbox_item* item, void* out) {
    static_cast<std::vector<Listed>*>(out)->push_back(
        {item->id, item->channel_id, item->channel_type, item->content_json, item->state});
}

class Outbox : public StoreFileTest {
  protected:
    std::uint32_t enqueue(const char* channel = "g", std::uint8_t type = 2,
                          const char* content = "{\"type\":1,\"content\":\"hi\"}") {
        std::uint32_t id = 0;
        EXPECT_EQ(tazu_outbox_enqueue(store(), channel, type, content, &id), TAZU_OK);
        return id;
    }
    // An item of channel ("g", 2) in the given state.
    std::uint32_t item_in(State state) {
        const std::uint32_t id = enqueue();
        if (state == kInFlight) {
            EXPECT_EQ(tazu_outbox_claim(store(), id), TAZU_OK);
        } else if (state == kFailed) {
            EXPECT_EQ(tazu_outbox_fail(store(), id), TAZU_OK);
        }
        return id;
    }
    int state_of(std::uint32_t id) {
        std::vector<Listed> items;
        EXPECT_EQ(tazu_outbox_list(store(), id - 1, 1, collect_item, &items), TAZU_OK);
        return items.empty() || items[0].id != id ? int{kGone} : int{items[0].state};
    }
    std::string claim_number(std::uint32_t id, tazu_err expected = TAZU_OK) {
        char buffer[33];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(tazu_outbox_claim_with_client_no(store(), id, buffer, sizeof buffer), expected);
        return buffer;
    }
    static tazu_message confirmed(const TestMessage& message) { return message.view(); }
    std::vector<Listed> list(bool queued_only, std::uint32_t after = 0, std::int32_t limit = 1000) {
        std::vector<Listed> items;
        EXPECT_EQ((queued_only ? tazu_outbox_list_queued : tazu_outbox_list)(store(), after, limit,
                                                                             collect_item, &items),
                  TAZU_OK);
        return items;
    }
};

const TestMessage kConfirmation{.client_msg_no = "c1",
                                .message_id = 77,
                                .message_seq = 9,
                                .from_uid = "me",
                                .content_json = "{\"type\":1}",
                                .timestamp = 500,
                                .status = 0};

TEST_P(Outbox, EveryTransitionFollowsTheStateTable) {
    enum class Op { claim, claim_number, release, fail, cancel, retry, confirm };
    struct Case {
        Op op;
        State from;
        tazu_err result;
        int to;
    };
    const Case cases[] = {
        {Op::claim, kQueued, TAZU_OK, kInFlight},
        {Op::claim, kInFlight, TAZU_ERR_NOT_FOUND, kInFlight},
        {Op::claim, kFailed, TAZU_ERR_NOT_FOUND, kFailed},
        {Op::claim_number, kQueued, TAZU_OK, kInFlight},
        {Op::claim_number, kInFlight, TAZU_ERR_NOT_FOUND, kInFlight},
        {Op::claim_number, kFailed, TAZU_ERR_NOT_FOUND, kFailed},
        {Op::release, kQueued, TAZU_ERR_NOT_FOUND, kQueued},
        {Op::release, kInFlight, TAZU_OK, kQueued},
        {Op::release, kFailed, TAZU_ERR_NOT_FOUND, kFailed},
        {Op::fail, kQueued, TAZU_OK, kFailed},
        {Op::fail, kInFlight, TAZU_OK, kFailed},
        {Op::fail, kFailed, TAZU_ERR_NOT_FOUND, kFailed},
        {Op::cancel, kQueued, TAZU_OK, kGone},
        {Op::cancel, kInFlight, TAZU_ERR_NOT_FOUND, kInFlight},
        {Op::cancel, kFailed, TAZU_OK, kGone},
        {Op::retry, kQueued, TAZU_ERR_NOT_FOUND, kQueued},
        {Op::retry, kInFlight, TAZU_ERR_NOT_FOUND, kInFlight},
        {Op::retry, kFailed, TAZU_OK, kQueued},
        {Op::confirm, kQueued, TAZU_ERR_NOT_FOUND, kQueued},
        {Op::confirm, kInFlight, TAZU_OK, kGone},
        {Op::confirm, kFailed, TAZU_ERR_NOT_FOUND, kFailed},
    };
    auto run = [&](Op op, std::uint32_t id) {
        char buffer[33];
        const tazu_message message = confirmed(kConfirmation);
        switch (op) {
            case Op::claim:
                return tazu_outbox_claim(store(), id);
            case Op::claim_number:
                return tazu_outbox_claim_with_client_no(store(), id, buffer, sizeof buffer);
            case Op::release:
                return tazu_outbox_release(store(), id);
            case Op::fail:
                return tazu_outbox_fail(store(), id);
            case Op::cancel:
                return tazu_outbox_cancel(store(), id);
            case Op::retry:
                return tazu_outbox_retry(store(), id, "g", 2);
            case Op::confirm:
                return tazu_outbox_confirm(store(), id, &message);
        }
        return TAZU_ERR_FAILED;
    };
    for (const Case& c : cases) {
        const std::uint32_t id = item_in(c.from);
        EXPECT_EQ(run(c.op, id), c.result) << int(c.op) << " from " << c.from;
        EXPECT_EQ(state_of(id), c.to) << int(c.op) << " from " << c.from;
        EXPECT_EQ(run(c.op, 4000000), TAZU_ERR_NOT_FOUND) << "a missing item";
    }
    // The outbox outlives the handle, items in flight included.
    const std::uint32_t in_flight = item_in(kInFlight);
    reopen();
    EXPECT_EQ(state_of(in_flight), kInFlight);
}

TEST_P(Outbox, WireNumbersSurviveReleaseAndFailureAndChangeOnRetry) {
    const std::uint32_t id = enqueue();
    const std::string first = claim_number(id);
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    std::uint32_t found = 99;
    ASSERT_EQ(tazu_outbox_find_submitted(store(), "g", 2, first.c_str(), &found), TAZU_OK);
    EXPECT_EQ(found, id);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "g", 1, first.c_str(), &found),
              TAZU_ERR_NOT_FOUND);
    EXPECT_EQ(found, 0u);

    ASSERT_EQ(tazu_outbox_release(store(), id), TAZU_OK);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "g", 2, first.c_str(), &found),
              TAZU_ERR_NOT_FOUND)
        << "a queued item is not in flight";
    EXPECT_EQ(claim_number(id), first);
    ASSERT_EQ(tazu_outbox_fail(store(), id), TAZU_OK);
    EXPECT_EQ(raw().text("SELECT wire_client_msg_no FROM outbox"), first);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "g", 2, first.c_str(), &found),
              TAZU_ERR_NOT_FOUND);

    EXPECT_EQ(tazu_outbox_retry(store(), id, "h", 2), TAZU_ERR_NOT_FOUND) << "another channel";
    EXPECT_EQ(tazu_outbox_retry(store(), id, "g", 1), TAZU_ERR_NOT_FOUND) << "another kind";
    ASSERT_EQ(tazu_outbox_retry(store(), id, "g", 2), TAZU_OK);
    const std::string second = claim_number(id);
    EXPECT_EQ(second.size(), 32u);
    EXPECT_NE(second, first);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "g", 2, first.c_str(), &found),
              TAZU_ERR_NOT_FOUND);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "", 2, first.c_str(), &found),
              TAZU_ERR_NOT_FOUND);

    // A claim without a number leaves the item without one; a refused claim leaves the buffer
    // empty.
    const std::uint32_t plain = enqueue();
    ASSERT_EQ(tazu_outbox_claim(store(), plain), TAZU_OK);
    EXPECT_EQ(
        raw().text("SELECT wire_client_msg_no FROM outbox WHERE id = " + std::to_string(plain)),
        "NULL");
    EXPECT_EQ(claim_number(plain, TAZU_ERR_NOT_FOUND), "");
}

TEST_P(Outbox, ConfirmStoresTheMessageAsSentInTheSameTransaction) {
    const std::uint32_t id = item_in(kInFlight);
    TestMessage other_channel = kConfirmation;
    other_channel.channel_id = "h";
    const tazu_message wrong = confirmed(other_channel);
    EXPECT_EQ(tazu_outbox_confirm(store(), id, &wrong), TAZU_ERR_NOT_FOUND);
    EXPECT_EQ(state_of(id), kInFlight);

    const tazu_message message = confirmed(kConfirmation);
    ASSERT_EQ(tazu_outbox_confirm(store(), id, &message), TAZU_OK);
    EXPECT_EQ(state_of(id), kGone);
    tazu_message stored{};
    ASSERT_EQ(tazu_store_get_message(store(), "g", 2, "c1", &stored), TAZU_OK);
    EXPECT_EQ(stored.message_id, 77);
    EXPECT_EQ(stored.message_seq, 9u);
    EXPECT_STREQ(stored.from_uid, "me");
    EXPECT_STREQ(stored.content_json, "{\"type\":1}");
    EXPECT_EQ(stored.timestamp, 500);
    EXPECT_EQ(stored.status, 1) << "stored as sent whatever the record says";
    EXPECT_EQ(raw().number("SELECT imported FROM messages"), 0);

    // A failing history write undoes the delete: the item stays in flight.
    const std::uint32_t next = item_in(kInFlight);
    raw().must(
        "CREATE TRIGGER refuse BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'no'); END");
    TestMessage fresh = kConfirmation;
    fresh.client_msg_no = "c2";
    fresh.message_id = 78;
    const tazu_message failing = confirmed(fresh);
    EXPECT_EQ(tazu_outbox_confirm(store(), next, &failing), TAZU_ERR_FAILED);
    EXPECT_EQ(state_of(next), kInFlight);
    raw().must("DROP TRIGGER refuse");
    EXPECT_EQ(raw().number("SELECT count(*) FROM messages"), 1);
    ASSERT_EQ(tazu_outbox_confirm(store(), next, &failing), TAZU_OK);
}

TEST_P(Outbox, ConfirmSkipsWhatTheHistoryHasAndTakesOverUnsentCopies) {
    put({.client_msg_no = "known", .message_id = 50, .message_seq = 5});
    put({.client_msg_no = "draft",
         .message_id = 0,
         .message_seq = 0,
         .content_json = "{}",
         .status = 0});
    raw().must("INSERT INTO history_boundaries VALUES ('g', 2, 3)");
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 60), TAZU_OK);
    struct Case {
        const char* key;
        std::int64_t message_id;
        std::uint32_t seq;
    };
    const Case skipped[] = {{"other-key", 50, 7}, {"cleared", 51, 3}, {"hidden", 60, 8}};
    for (const Case& c : skipped) {
        const std::uint32_t id = item_in(kInFlight);
        TestMessage m = kConfirmation;
        m.client_msg_no = c.key;
        m.message_id = c.message_id;
        m.message_seq = c.seq;
        const tazu_message message = confirmed(m);
        EXPECT_EQ(tazu_outbox_confirm(store(), id, &message), TAZU_OK) << c.key;
        EXPECT_EQ(state_of(id), kGone) << c.key;
    }
    EXPECT_EQ(raw().column("SELECT client_msg_no FROM messages ORDER BY rowid"),
              (std::vector<std::string>{"known", "draft"}));

    const std::uint32_t id = item_in(kInFlight);
    TestMessage m = kConfirmation;
    m.client_msg_no = "draft";
    m.message_id = 70;
    m.message_seq = 12;
    const tazu_message message = confirmed(m);
    ASSERT_EQ(tazu_outbox_confirm(store(), id, &message), TAZU_OK);
    EXPECT_EQ(raw().column("SELECT client_msg_no || ':' || message_id || ':' || message_seq || "
                           "':' || timestamp || ':' || status FROM messages ORDER BY rowid"),
              (std::vector<std::string>{"known:50:5:0:1", "draft:70:12:500:1"}));
}

TEST_P(Outbox, ConfirmMarksCopiesFromTheDesktopCacheAsImported) {
    struct Case {
        std::string key;
        int imported;
    };
    const Case cases[] = {{"desktop-cache:", 1},
                          {"desktop-cache:42", 1},
                          {"desktop-cache", 0},
                          {"Desktop-cache:1", 0},
                          {"x-desktop-cache:1", 0}};
    std::int64_t message_id = 100;
    for (const Case& c : cases) {
        const std::uint32_t id = item_in(kInFlight);
        TestMessage m = kConfirmation;
        m.client_msg_no = c.key;
        m.message_id = ++message_id;
        const tazu_message message = confirmed(m);
        ASSERT_EQ(tazu_outbox_confirm(store(), id, &message), TAZU_OK) << c.key;
        EXPECT_EQ(
            raw().number("SELECT imported FROM messages WHERE client_msg_no = '" + c.key + "'"),
            c.imported)
            << c.key;
    }
    // The live message later takes the imported copy's place.
    put({.client_msg_no = "live", .message_id = 101, .message_seq = 9});
    EXPECT_EQ(raw().text("SELECT group_concat(client_msg_no) FROM messages WHERE message_id = 101"),
              "live");
}

TEST_P(Outbox, OfTwoHandlesClaimingOneItemOnlyOneSucceeds) {
    constexpr int kItems = 40;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < kItems; ++i) {
        ids.push_back(enqueue());
    }
    std::vector<std::atomic<int>> wins(kItems);
    std::atomic<int> other_results{0};
    auto claimer = [&](bool with_number) {
        tazu_store* mine = nullptr;
        const auto opener = GetParam() ? tazu_store_open_protected : tazu_store_open;
        ASSERT_EQ(opener(path_.c_str(), &mine), TAZU_OK);
        for (int i = 0; i < kItems; ++i) {
            char buffer[33];
            const tazu_err result = with_number
                                        ? tazu_outbox_claim_with_client_no(mine, ids[i], buffer, 33)
                                        : tazu_outbox_claim(mine, ids[i]);
            if (result == TAZU_OK) {
                ++wins[i];
            } else if (result != TAZU_ERR_NOT_FOUND) {
                ++other_results;
            }
        }
        tazu_store_close(mine);
    };
    std::thread a(claimer, true);
    std::thread b(claimer, false);
    a.join();
    b.join();
    EXPECT_EQ(other_results.load(), 0);
    for (int i = 0; i < kItems; ++i) {
        EXPECT_EQ(wins[i].load(), 1) << "item " << ids[i];
    }
}

TEST_P(Outbox, ImportTakesEachNumberOverOnce) {
    const tazu_outbox_item batch[] = {{500, "g", 2, "{\"a\":1}", 0},
                                      {300, "h", 1, "{\"b\":1}", 1},
                                      {400, "g", 2, "{\"c\":1}", 2}};
    ASSERT_EQ(tazu_outbox_import(store(), batch, 3), TAZU_OK);
    const auto items = list(false);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 300u);
    EXPECT_EQ(items[0].state, kInFlight);
    EXPECT_EQ(items[0].content_json, "{\"b\":1}");
    EXPECT_EQ(items[1].state, kFailed);
    EXPECT_EQ(items[2].state, kQueued);
    EXPECT_EQ(enqueue(), 501u) << "numbers continue above the imported ones";

    // Gone or not, an imported number is never taken over again.
    ASSERT_EQ(tazu_outbox_cancel(store(), 500), TAZU_OK);
    ASSERT_EQ(tazu_outbox_import(store(), batch, 3), TAZU_OK);
    EXPECT_EQ(list(false).size(), 3u);
    EXPECT_EQ(state_of(500), kGone);

    // A number the outbox already uses is recorded and the row left as it was.
    const tazu_outbox_item clash[] = {{501, "z", 2, "{\"z\":1}", 2}};
    ASSERT_EQ(tazu_outbox_import(store(), clash, 1), TAZU_OK);
    EXPECT_EQ(state_of(501), kQueued);
    EXPECT_EQ(raw().number("SELECT count(*) FROM legacy_outbox_imports"), 4);

    const tazu_outbox_item invalid[][2] = {
        {{600, "g", 2, "{}", 0}, {601, "g", 2, "{}", 3}},
        {{600, "g", 2, "{}", 0}, {601, "g", 2, "", 0}},
        {{600, "g", 2, "{}", 0}, {601, "g", 0, "{}", 0}},
        {{600, "g", 2, "{}", 0}, {601, "", 2, "{}", 0}},
        {{600, "g", 2, "{}", 0}, {0, "g", 2, "{}", 0}},
    };
    for (const auto& pair : invalid) {
        EXPECT_EQ(tazu_outbox_import(store(), pair, 2), TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(state_of(600), kGone) << "an invalid batch imports nothing";
    EXPECT_EQ(tazu_outbox_import(store(), nullptr, 0), TAZU_OK);
    EXPECT_EQ(tazu_outbox_import(store(), batch, -1), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_import(store(), nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);
}

TEST_P(Outbox, ListsPageInNumberOrderAndNameQueuedGroupsOnce) {
    const std::uint32_t a = enqueue("g1", 2);
    const std::uint32_t b = enqueue("p", 1);
    const std::uint32_t c = enqueue("g2", 2);
    const std::uint32_t d = enqueue("g1", 2);
    const std::uint32_t e = enqueue("g3", 2);
    const std::uint32_t f = enqueue("g0", 2);
    ASSERT_EQ(tazu_outbox_fail(store(), c), TAZU_OK);
    ASSERT_EQ(tazu_outbox_claim(store(), e), TAZU_OK);
    EXPECT_EQ(list(false, 0, 2).size(), 2u);
    const auto rest = list(false, b);
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[0].id, c);
    EXPECT_EQ(rest[0].state, kFailed);
    std::vector<std::uint32_t> queued;
    for (const auto& item : list(true)) {
        queued.push_back(item.id);
    }
    EXPECT_EQ(queued, (std::vector<std::uint32_t>{a, b, d, f}));

    std::vector<std::string> groups;
    auto collect = [](const char* channel, void* out) {
        static_cast<std::vector<std::string>*>(out)->push_back(channel);
    };
    ASSERT_EQ(tazu_outbox_list_queued_groups(store(), collect, &groups), TAZU_OK);
    EXPECT_EQ(groups, (std::vector<std::string>{"g0", "g1"}));

    ASSERT_EQ(tazu_outbox_fail_queued_channel(store(), "g1", 2), TAZU_OK);
    ASSERT_EQ(tazu_outbox_fail_queued_channel(store(), "nobody", 2), TAZU_OK);
    EXPECT_EQ(state_of(a), kFailed);
    EXPECT_EQ(state_of(d), kFailed);
    EXPECT_EQ(state_of(e), kInFlight) << "only queued items fail";
    EXPECT_EQ(state_of(b), kQueued);
}

TEST_P(Outbox, ContentIsSealedInAProtectedFileAndUnreadableContentFailsTheList) {
    enqueue("g", 2, "{\"secret\":\"words\"}");
    EXPECT_EQ(raw().text("SELECT typeof(content_json) || (instr(CAST(content_json AS BLOB), "
                         "CAST('secret' AS BLOB)) > 0) FROM outbox"),
              GetParam() ? "blob0" : "text1");
    EXPECT_EQ(list(false).at(0).content_json, "{\"secret\":\"words\"}");
    if (GetParam()) {
        raw().must("UPDATE outbox SET content_json = x'0011223344'");
        bool called = false;
        auto note = [](const tazu_outbox_item*, void* flag) { *static_cast<bool*>(flag) = true; };
        EXPECT_EQ(tazu_outbox_list(store(), 0, 10, note, &called), TAZU_ERR_FAILED);
        EXPECT_FALSE(called);
    }
}

TEST_P(Outbox, NumbersRunOutAtTheTopOfTheirRange) {
    raw().must("INSERT INTO sqlite_sequence (name, seq) VALUES ('outbox', 4294967294)");
    EXPECT_EQ(enqueue(), 4294967295u);
    std::uint32_t id = 7;
    EXPECT_EQ(tazu_outbox_enqueue(store(), "g", 2, "{}", &id), TAZU_ERR_FAILED);
    EXPECT_EQ(id, 0u);
}

TEST_P(Outbox, ArgumentsAreCheckedFirst) {
    std::uint32_t id = 7;
    char buffer[33] = "unchanged";
    const tazu_message message = confirmed(kConfirmation);
    EXPECT_EQ(tazu_outbox_enqueue(store(), "", 2, "{}", &id), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(tazu_outbox_enqueue(store(), "g", 0, "{}", &id), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_enqueue(store(), "g", 2, "", &id), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_enqueue(store(), "g", 2, "{}", nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_enqueue(nullptr, "g", 2, "{}", &id), TAZU_ERR_INVALID_ARGUMENT);
    for (auto* single :
         {tazu_outbox_claim, tazu_outbox_release, tazu_outbox_fail, tazu_outbox_cancel}) {
        EXPECT_EQ(single(store(), 0), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(single(nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_outbox_claim_with_client_no(store(), 1, buffer, 32), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(tazu_outbox_claim_with_client_no(store(), 1, nullptr, 33), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_fail_queued_channel(store(), "", 2), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_fail_queued_channel(store(), "g", 0), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_retry(store(), 1, nullptr, 2), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_retry(store(), 1, "g", 0), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_confirm(store(), 1, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_confirm(store(), 0, &message), TAZU_ERR_INVALID_ARGUMENT);
    for (auto change :
         {+[](tazu_message& m) { m.channel_id = ""; }, +[](tazu_message& m) { m.channel_type = 0; },
          +[](tazu_message& m) { m.client_msg_no = nullptr; },
          +[](tazu_message& m) { m.message_id = 0; },
          +[](tazu_message& m) { m.message_seq = 0; }}) {
        tazu_message bad = message;
        change(bad);
        EXPECT_EQ(tazu_outbox_confirm(store(), 1, &bad), TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_outbox_find_submitted(store(), nullptr, 2, "n", &id), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "g", 0, "n", &id), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "g", 2, nullptr, &id), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_find_submitted(store(), "g", 2, "n", nullptr), TAZU_ERR_INVALID_ARGUMENT);
    for (std::int32_t limit : {0, 1001}) {
        EXPECT_EQ(tazu_outbox_list(store(), 0, limit, collect_item, nullptr),
                  TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(tazu_outbox_list_queued(store(), 0, limit, collect_item, nullptr),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_outbox_list(store(), 0, 10, nullptr, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_outbox_list_queued_groups(store(), nullptr, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(raw().number("SELECT count(*) FROM outbox"), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Outbox, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store
