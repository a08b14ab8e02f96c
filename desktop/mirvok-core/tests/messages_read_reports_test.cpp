/*
 * Drives the read-report functions of an ApiClient against scripted HTTP replies and checks what
 * was sent and what stays queued. Ids go in per conversation, a flush sends one batch for the
 * conversation at the front, and a drop takes ids out again. ReadReportsTest looks at the queue
 * held by the client itself; StoredReadReportsTest attaches an account store to the same client,
 * after which the ids live there. A test scripts the reply, makes the call, then reads
 * last_request() and the queue.
 */
#include "mirvok-core/messages/read_reports.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "data_home.hpp"
#include "messages_test_support.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using Ids = std::vector<std::string>;
// The in-memory queue front to back.
using Queue = std::vector<std::pair<ConversationKey, std::vector<std::int64_t>>>;

const ConversationKey kPerson{"p1", kPersonConversation};
// Both ends are included: range(101, 150) gives 50 ids. A last below first - 1 would wrap to a
// huge size.
std::vector<std::int64_t> range(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> ids(static_cast<std::size_t>(last - first + 1));
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// Queueing takes ids as text, while the snapshots and expected bodies use integers.
Ids texts(const std::vector<std::int64_t>& ids) {
    Ids out;
    for (const std::int64_t id : ids) {
        out.push_back(std::to_string(id));
    }
    return out;
}

// Written out by hand so that member order, spacing and quoting are compared byte for byte:
// kPerson with {1, 2} gives {"channel_id":"p1","channel_type":1,"message_ids":["1","2"]}. The
// channel id goes in unescaped, so it must hold no quote or backslash.
std::string readed_body(const ConversationKey& key, const std::vector<std::int64_t>& ids) {
    std::string list;
    for (const std::int64_t id : ids) {
        list += (list.empty() ? "\"" : ",\"") + std::to_string(id) + "\"";
    }
    return R"({"channel_id":")" + key.channel_id + R"(","channel_type":)" +
           std::to_string(key.kind) + R"(,"message_ids":[)" + list + "]}";
}

class ReadReportsTest : public RestSessionTest {
  protected:
    // True means that at least one id was new, false that nothing was added; a refused list comes
    // back as an error text.
    expected<bool, std::string> queue(const ConversationKey& key, const Ids& ids) {
        return queue_read_reports(client_, key, ids, 0);
    }
    // Its index must name exactly its entries.
    Queue queued() const {
        const auto q = client_.pending_read_reports().use();
        Queue out;
        for (auto it = q->entries.begin(); it != q->entries.end(); ++it) {
            // Flushes and drops move or remove entries, so the stored iterator itself is compared,
            // not just the key.
            EXPECT_TRUE(q->index.contains(it->key) && q->index.at(it->key) == it);
            out.emplace_back(it->key, std::vector<std::int64_t>(it->ids.begin(), it->ids.end()));
        }
        // The loop cannot see an index key whose entry is gone; equal sizes rule that out.
        EXPECT_EQ(q->index.size(), q->entries.size());
        return out;
    }
    // The reply stays in force for later requests: the hundred-id test sets it once for three
    // flushes.
    void answer_readed(unsigned status) { answer("POST", "message/readed", status, "{}"); }

    DataHome home_;
};

// The 2xx statuses succeed whatever the body holds, even "[" or nothing. Among the failures, 408,
// 429 and the 5xx statuses are retryable; 302 and the other 4xx ones are not.
TEST_F(ReadReportsTest, AReportSendsTheIdsAsTextsAndReadsOnlyTheStatus) {
    const struct {
        unsigned status;
        std::string body;
        std::optional<RetryableError> error;
    } cases[] = {
        {200, "not json", std::nullopt},
        {204, "", std::nullopt},
        {299, "[", std::nullopt},
        {302, "", RetryableError{"已读上报失败：HTTP 302", false}},
        {400, R"({"msg":"参数错误"})", RetryableError{"已读上报失败：HTTP 400", false}},
        {401, "{}", RetryableError{"已读上报失败：HTTP 401", false}},
        {407, "{}", RetryableError{"已读上报失败：HTTP 407", false}},
        {408, "{}", RetryableError{"已读上报失败：HTTP 408", true}},
        {429, "{}", RetryableError{"已读上报失败：HTTP 429", true}},
        {500, "{}", RetryableError{"已读上报失败：HTTP 500", true}},
        {599, "{}", RetryableError{"已读上报失败：HTTP 599", true}},
    };
    for (const auto& c : cases) {
        answer("POST", "message/readed", c.status, c.body);
        // 9 before 3 must reach the body in that order, since sorting belongs to the queue. The
        // largest 64-bit id would lose digits if it travelled as a JSON number and were read as a
        // double.
        const std::vector<std::int64_t> ids = {9, 3, 9223372036854775807};
        const auto sent = report_read(client_, kGroup, ids);
        if (c.error) {
            EXPECT_EQ(sent.error(), *c.error) << c.status;
        } else {
            // GoogleTest evaluates the streamed text on failure alone, so error() is not called
            // for a successful report.
            EXPECT_TRUE(sent) << c.status << ": " << sent.error().message;
        }
        EXPECT_EQ(last_request().method, "POST");
        EXPECT_EQ(last_request().target, "/api/chat/message/readed");
        EXPECT_EQ(last_request().body, readed_body(kGroup, ids));
    }
}

TEST_F(ReadReportsTest, AFailedExchangeIsRetryableOnlyWhenItReachedTheNetwork) {
    answer_next(dropped_reply());
    const std::vector<std::int64_t> ids = {1};
    const auto dropped = report_read(client_, kGroup, ids);
    ASSERT_FALSE(dropped);
    EXPECT_TRUE(dropped.error().retryable) << dropped.error().message;

    // This client has no session; repeating the call cannot help until the user signs in, hence
    // not retryable.
    ApiClient signed_out;
    EXPECT_EQ(report_read(signed_out, kGroup, ids).error(), (RetryableError{"请先登录", false}));
}

// {5, 3} and then {4, 5} become {3, 4, 5}, and the entry keeps its place in front of kGroup. "+7"
// is read as 7, and an empty list changes nothing.
TEST_F(ReadReportsTest, QueuedIdsMergeIntoOneAscendingEntryPerConversation) {
    EXPECT_EQ(queue(kPerson, {"5", "3"}), true);
    EXPECT_EQ(queue(kGroup, {"+7"}), true);
    EXPECT_EQ(queue(kPerson, {"4", "5"}), true);
    EXPECT_EQ(queue(kGroup, {}), false);
    EXPECT_EQ(queued(), (Queue{{kPerson, {3, 4, 5}}, {kGroup, {7}}}));
    EXPECT_TRUE(requests().empty());
}

// One bad id keeps the good ones out too: {"5", "x"} must not leave 5 queued. 9223372036854775808
// is 2^63, one more than a signed 64-bit id can hold. With a bad id and a bad key together, the id
// error wins.
TEST_F(ReadReportsTest, AnyBadIdRefusesTheWholeListBeforeTheKeyIsChecked) {
    for (const Ids& ids : {Ids{"5", "x"}, Ids{"0"}, Ids{"-3"}, Ids{" 5"}, Ids{"5 "}, Ids{""},
                           Ids{"+"}, Ids{"9223372036854775808"}, Ids{"1.0"}}) {
        EXPECT_EQ(queue(kPerson, ids).error(), "消息 ID 无效") << ids.back();
        EXPECT_EQ(queue({"", kPersonConversation}, ids).error(), "消息 ID 无效");
    }
    for (const ConversationKey& key : {ConversationKey{"", 1}, ConversationKey{"p1", 0}}) {
        EXPECT_EQ(queue(key, {"5"}).error(), "无效的会话标识");
    }
    EXPECT_TRUE(queued().empty());
}

// A batch holds at most 100 ids. Of 1 to 150 the first flush sends 1 to 100, and the rest goes
// behind kGroup, so a long backlog cannot hold up other conversations.
TEST_F(ReadReportsTest, AFlushSendsTheHundredSmallestAndServesTheNextConversation) {
    ASSERT_TRUE(queue(kPerson, texts(range(1, 150))));
    ASSERT_TRUE(queue(kGroup, {"9", "8"}));
    answer_readed(200);

    const struct {
        const ConversationKey* sent;
        std::vector<std::int64_t> ids;
        Queue left;
    } steps[] = {
        {&kPerson, range(1, 100), {{kGroup, {8, 9}}, {kPerson, range(101, 150)}}},
        {&kGroup, {8, 9}, {{kPerson, range(101, 150)}}},
        {&kPerson, range(101, 150), {}},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(flush_read_reports(client_));
        EXPECT_EQ(last_request().body, readed_body(*step.sent, step.ids));
        EXPECT_EQ(queued(), step.left);
    }
    // Flushing an empty queue succeeds without a request.
    const std::size_t sent = requests().size();
    EXPECT_TRUE(flush_read_reports(client_));
    EXPECT_EQ(requests().size(), sent);
}

// The failed entry goes to the back for both kinds of error, so it does not block the next
// conversation, and even a non-retryable 400 loses no id.
TEST_F(ReadReportsTest, AFailedFlushKeepsEveryIdAndMovesTheEntryBack) {
    ASSERT_TRUE(queue(kPerson, {"1", "2", "3"}));
    ASSERT_TRUE(queue(kGroup, {"9"}));

    answer_readed(503);
    EXPECT_EQ(flush_read_reports(client_).error(),
              (RetryableError{"已读上报失败：HTTP 503", true}));
    EXPECT_EQ(queued(), (Queue{{kGroup, {9}}, {kPerson, {1, 2, 3}}}));

    // kGroup is in front now, so this failure hits its entry and brings kPerson to the front
    // again.
    answer_readed(400);
    EXPECT_EQ(flush_read_reports(client_).error(),
              (RetryableError{"已读上报失败：HTTP 400", false}));
    EXPECT_EQ(queued(), (Queue{{kPerson, {1, 2, 3}}, {kGroup, {9}}}));

    answer_readed(200);
    ASSERT_TRUE(flush_read_reports(client_));
    EXPECT_EQ(last_request().body, readed_body(kPerson, {1, 2, 3}));
    EXPECT_EQ(queued(), (Queue{{kGroup, {9}}}));
}

// The steps build on each other. Unlike queueing, dropping skips unreadable ids and still handles
// the rest: {"4", "x", "0"} removes 4. An entry that loses its last id disappears.
TEST_F(ReadReportsTest, DroppingForgetsIdsOrTheWholeConversation) {
    ASSERT_TRUE(queue(kPerson, {"3", "4", "5"}));
    ASSERT_TRUE(queue(kGroup, {"1"}));
    const struct {
        ConversationKey key;
        // nullopt drops the whole conversation, while an empty list drops nothing.
        std::optional<Ids> ids;
        Queue left;
    } steps[] = {
        {kPerson, Ids{"abc"}, {{kPerson, {3, 4, 5}}, {kGroup, {1}}}},
        {kPerson, Ids{}, {{kPerson, {3, 4, 5}}, {kGroup, {1}}}},
        {kPerson, Ids{"4", "x", "0"}, {{kPerson, {3, 5}}, {kGroup, {1}}}},
        {{"other", 1}, std::nullopt, {{kPerson, {3, 5}}, {kGroup, {1}}}},
        {kPerson, Ids{"3", "+5", "6"}, {{kGroup, {1}}}},
        {kGroup, std::nullopt, {}},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(drop_read_reports(client_, step.key, step.ids));
        EXPECT_EQ(queued(), step.left);
    }
}

// The same operations once the account store of the real library is attached: the in-memory
// queue stays out of it.
class StoredReadReportsTest : public ReadReportsTest {
  protected:
    void SetUp() override {
        auto store = SdkStore::load((home_.path() / "account.sqlite3").string());
        ASSERT_TRUE(store) << store.error();
        // The client owns the store from here on; store() reaches it through the client.
        client_.attach_account_store(std::move(*store));
    }
    SdkStore& store() { return *client_.account_store(); }
    // The outer result tells a store error, the inner optional an empty store. An error is
    // recorded as a test failure and then reads as empty, so the test can go on.
    std::optional<ReadReportBatch> next() {
        auto batch = store().next_read_reports();
        EXPECT_TRUE(batch) << batch.error();
        return batch ? *batch : std::nullopt;
    }
};

TEST_F(StoredReadReportsTest, QueuedIdsSurviveAFailedFlushAndGoAfterASuccessfulOne) {
    EXPECT_EQ(queue(kPerson, {"5", "3"}), true);
    EXPECT_EQ(queue(kPerson, {"+3"}), false);  // the store held it already
    // The valid 6 must not be stored either; the body sent below holds just 3 and 5.
    EXPECT_EQ(queue(kPerson, {"6", "x"}).error(), "消息 ID 无效");
    EXPECT_TRUE(queued().empty());

    answer_readed(503);
    EXPECT_EQ(flush_read_reports(client_).error(),
              (RetryableError{"已读上报失败：HTTP 503", true}));
    EXPECT_EQ(last_request().body, readed_body(kPerson, {3, 5}));
    // The flush read this batch and left it in place; a successful report is what removes it.
    EXPECT_EQ(next(), (ReadReportBatch{"p1", 1, {3, 5}}));

    answer_readed(200);
    ASSERT_TRUE(flush_read_reports(client_));
    EXPECT_EQ(next(), std::nullopt);
    const std::size_t sent = requests().size();
    ASSERT_TRUE(flush_read_reports(client_));
    EXPECT_EQ(requests().size(), sent);
}

TEST_F(StoredReadReportsTest, DroppingCancelsInTheStore) {
    ASSERT_TRUE(queue(kGroup, {"7", "8", "9"}));
    // No id is left after "abc" is skipped, and that must not be taken for nullopt, which would
    // cancel 7, 8 and 9 as well.
    ASSERT_TRUE(drop_read_reports(client_, kGroup, Ids{"abc"}));
    ASSERT_TRUE(drop_read_reports(client_, kGroup, Ids{"7", "abc", "9"}));
    EXPECT_EQ(next(), (ReadReportBatch{"g1", 2, {8}}));
    ASSERT_TRUE(drop_read_reports(client_, kGroup, std::nullopt));
    EXPECT_EQ(next(), std::nullopt);
}

// Assigned to a function pointer of the store's table, it takes its parameter types from that
// pointer, so one template fits each replaced call.
template <class... A>
tazu_err failing(A...) {
    return TAZU_ERR_FAILED;
}

// The 7 in the texts is the code of TAZU_ERR_FAILED. A flush that cannot read its batch stops
// before any request.
TEST_F(StoredReadReportsTest, StoreFailuresCarryTheirCodes) {
    store().api().tazu_store_enqueue_read_reports = failing;
    store().api().tazu_store_cancel_read_reports = failing;
    EXPECT_EQ(queue(kPerson, {"1"}).error(), "已读入队 SDK 错误 7");
    EXPECT_EQ(drop_read_reports(client_, kPerson, std::nullopt).error(), "取消已读 SDK 错误 7");
    store().api().tazu_store_next_read_reports = failing;
    EXPECT_EQ(flush_read_reports(client_).error(),
              (RetryableError{"读取待上报已读批次失败 (7)", false}));
    EXPECT_TRUE(requests().empty());
}

// The service has accepted the report by the time the cancel fails, so the error is not retryable,
// though 4 stays in the store.
TEST_F(StoredReadReportsTest, AFailedCancelAfterTheReportIsFinal) {
    ASSERT_TRUE(queue(kPerson, {"4"}));
    store().api().tazu_store_cancel_read_reports = failing;
    answer_readed(200);
    EXPECT_EQ(flush_read_reports(client_).error(), (RetryableError{"取消已读 SDK 错误 7", false}));
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(next(), (ReadReportBatch{"p1", 1, {4}}));
}

// Other values, a missing member and even a reply that is no object read as off, not as an error.
// The space in "u 1" is encoded as a plus sign in the target.
TEST_F(ReadReportsTest, TheReceiptSettingIsOnOnlyForTheInteger1) {
    const struct {
        const char* reply;
        bool on;
    } cases[] = {
        {R"({"receipt":1})", true},  {R"({"receipt":2})", false}, {R"({"receipt":"1"})", false},
        {R"({"receipt":0})", false}, {R"({"name":"u"})", false},  {"[1]", false},
    };
    for (const auto& c : cases) {
        answer("GET", "users/u+1", 200, c.reply);
        EXPECT_EQ(fetch_read_receipt_setting(client_, "u 1"), c.on) << c.reply;
        EXPECT_EQ(last_request().method, "GET");
        EXPECT_EQ(last_request().body, "");
    }
    answer("GET", "users/u+1", 404, R"({"msg":"用户不存在"})");
    EXPECT_EQ(fetch_read_receipt_setting(client_, "u 1").error(), "用户不存在");
    const std::size_t sent = requests().size();
    // ".." would step out of users/ in the path, so it is refused without a request.
    EXPECT_EQ(fetch_read_receipt_setting(client_, "..").error(), "API 地址无效");
    EXPECT_EQ(requests().size(), sent);
}

}  // namespace
}  // namespace mirvok::core
