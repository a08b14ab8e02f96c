/*
 * Drives `prepare_forward` and `build_merged_forward` against a scripted sync reply, then checks
 * both the returned pair and the recorded lookups. A test fills a reply, serves it and only then
 * makes the call, because each chosen message is looked up at the service by its sequence number.
 * The same canned reply answers all lookups of a call, so the right record has to be picked out of
 * it. The last test runs `dedup_messages_by_seq` on a plain vector, without a session.
 */
#include "mirvok-core/messages/forwards.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages_test_support.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

// Id and sequence number are tied together: seq 5 gives id "105". `server_record` uses the same
// formula, and changing one without the other makes the lookups miss.
ChatMessage forwarded_message(std::uint64_t seq, ConversationKey conversation = kGroup) {
    ChatMessage m;
    m.conversation = std::move(conversation);
    m.id = std::to_string(100 + seq);
    m.seq = seq;
    return m;
}

// The service's record of `forwarded_message(seq)`.
JsonValue server_record(std::uint64_t seq, JsonValue from_uid, const std::string& content) {
    // `from_uid` arrives as a JSON value rather than a string so that a test can send a sender of
    // the wrong type, such as the number 42.
    JsonValue record = JsonValue::object();
    record["message_id"] = std::to_string(100 + seq);
    record["message_seq"] = seq;
    record["from_uid"] = std::move(from_uid);
    record["timestamp"] = 1000 + seq;
    record["payload"] = JsonValue{{"type", 1}, {"content", content}};
    return record;
}

// Appends to what the reply already holds, so repeated calls add up; the twenty-message test
// relies on this by adding one record per turn.
void add_records(JsonValue& reply, std::vector<JsonValue> records) {
    for (auto& record : records) {
        reply["messages"].push_back(std::move(record));
    }
}

// Returns the sequence numbers in the order the lookups were sent, which lets a test check order
// and count in one comparison. The target check is an EXPECT because an ASSERT can't be used in a
// function that returns a value.
std::vector<std::uint64_t> looked_up_seqs(const std::vector<RecordedRequest>& requests) {
    std::vector<std::uint64_t> seqs;
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, "/api/chat/message/channel/sync");
        seqs.push_back(JsonValue::parse(request.body)["start_message_seq"].get<std::uint64_t>());
    }
    return seqs;
}

class ForwardsTest : public RestSessionTest {
  protected:
    // One call covers any number of lookups, and a later call replaces the reply, as the payload
    // limit test does for each size.
    void serve(const JsonValue& reply) {
        answer("POST", "message/channel/sync", 200, reply.dump());
    }
};

TEST_F(ForwardsTest, SingleForwardUsesTheServiceCopy) {
    JsonValue reply = {{"messages", JsonValue::array()}};
    add_records(reply, {server_record(3, "u1", "from the service")});
    serve(reply);
    // The local text differs from the service's, so the assertions below show which of the two was
    // forwarded.
    ChatMessage local = forwarded_message(3);
    local.text = "local text";
    const auto forwarded = prepare_forward(client_, local);
    ASSERT_TRUE(forwarded) << forwarded.error();
    EXPECT_EQ(forwarded->first, "from the service");
    EXPECT_EQ(JsonValue::parse(forwarded->second)["content"], "from the service");
    EXPECT_EQ(requests().size(), 1u);

    // The reply holds only seq 3, so the lookup for seq 4 gets a good response that lacks the
    // wanted record.
    EXPECT_EQ(prepare_forward(client_, forwarded_message(4)).error(), "未找到原始消息");
}

TEST_F(ForwardsTest, MergedForwardOrdersDedupsAndNamesSenders) {
    JsonValue reply = {{"messages", JsonValue::array()}};
    // A numeric sender and a missing timestamp do not fail the merge: the expected payload shows
    // them as an empty `from_uid` and timestamp 0, with the picked name "num" listed under the
    // empty uid.
    JsonValue no_timestamp = server_record(9, 42, "nine");
    no_timestamp.erase("timestamp");
    add_records(reply, {server_record(5, "A", "five"), server_record(7, "B", "seven"),
                        server_record(8, "A", "eight"), std::move(no_timestamp)});
    serve(reply);
    // Ten characters over what is kept: the expected user name below is cut to 120.
    const std::string long_name(130, 'n');
    // The picks come as 8, 5, 7, 5, 9 and are sorted to 5, 5, 7, 8, 9 before the repeat goes. The
    // first pick of seq 5 survives, so `long_name` beats "again". Sender A also wrote seq 8, yet
    // is named once, from the earliest message, so "A second" is not used.
    const auto merged = build_merged_forward(client_, {{forwarded_message(8), "A second"},
                                                       {forwarded_message(5), long_name},
                                                       {forwarded_message(7), "Bea"},
                                                       {forwarded_message(5), "again"},
                                                       {forwarded_message(9), "num"}});
    ASSERT_TRUE(merged) << merged.error();
    // Four lookups for five picks: the repeat is removed before anything is fetched.
    EXPECT_EQ(looked_up_seqs(requests()), (std::vector<std::uint64_t>{5, 7, 8, 9}));
    const JsonValue payload = JsonValue::parse(merged->second);
    EXPECT_EQ(
        payload,
        JsonValue::parse(
            R"({"type":11,"channel_type":2,"users":[{"uid":"A","name":")" + std::string(120, 'n') +
            R"("},{"uid":"B","name":"Bea"},{"uid":"","name":"num"}],)"
            R"("msgs":[{"message_id":"105","from_uid":"A","timestamp":1005,"payload":{"type":1,"content":"five"}},)"
            R"({"message_id":"107","from_uid":"B","timestamp":1007,"payload":{"type":1,"content":"seven"}},)"
            R"({"message_id":"108","from_uid":"A","timestamp":1008,"payload":{"type":1,"content":"eight"}},)"
            R"({"message_id":"109","from_uid":"","timestamp":0,"payload":{"type":1,"content":"nine"}}]})"));
    // Dumping the parsed payload gives back the same text, so the second half of the pair is
    // compact JSON without extra whitespace.
    EXPECT_EQ(payload.dump(), merged->second);
}

TEST_F(ForwardsTest, MergedForwardChecksTheChoiceBeforeAnyLookup) {
    JsonValue reply = {{"messages", JsonValue::array()}};
    std::vector<ForwardPick> twenty;
    // Counts down so that the picks start in the reverse of the expected lookup order. The
    // condition must stay `>= 1`: `seq` is unsigned, and a test against 0 would wrap around and
    // never end.
    for (std::uint64_t seq = 20; seq >= 1; --seq) {
        add_records(reply, {server_record(seq, "A", "x")});
        twenty.push_back({forwarded_message(seq), "A"});
    }
    serve(reply);
    ASSERT_TRUE(build_merged_forward(client_, twenty));
    std::vector<std::uint64_t> ascending;
    for (std::uint64_t seq = 1; seq <= 20; ++seq) {
        ascending.push_back(seq);
    }
    EXPECT_EQ(looked_up_seqs(requests()), ascending);

    // Twenty messages passed above, so this is the smallest list over the limit.
    auto twenty_one = twenty;
    twenty_one.push_back({forwarded_message(21), "A"});
    EXPECT_EQ(build_merged_forward(client_, twenty_one).error(), "请选择同一会话中最多 20 条消息");
    // The two mixed lists differ from "g1" first in the id and then only in the kind, so both
    // parts of the key count as the conversation.
    EXPECT_EQ(
        build_merged_forward(client_, {{forwarded_message(1), "A"},
                                       {forwarded_message(2, {"g2", kGroupConversation}), "A"}})
            .error(),
        "请选择同一会话中最多 20 条消息");
    EXPECT_EQ(
        build_merged_forward(client_, {{forwarded_message(1), "A"},
                                       {forwarded_message(2, {"g1", kPersonConversation}), "A"}})
            .error(),
        "请选择同一会话中最多 20 条消息");
    EXPECT_EQ(build_merged_forward(client_, {}).error(), "请选择要合并转发的消息");
    // Still the twenty lookups of the accepted merge, so none of the four refusals reached the
    // service.
    EXPECT_EQ(requests().size(), 20u);
}

TEST_F(ForwardsTest, MergedForwardStopsAtTheFirstFailingLookup) {
    JsonValue reply = {{"messages", JsonValue::array()}};
    add_records(reply, {server_record(1, "A", "x")});
    serve(reply);
    // Seq 1 is found and seq 2 is not, so seq 3 is never asked for and no partial merge is
    // returned.
    EXPECT_EQ(build_merged_forward(client_, {{forwarded_message(1), "A"},
                                             {forwarded_message(2), "A"},
                                             {forwarded_message(3), "A"}})
                  .error(),
              "未找到原始消息");
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(ForwardsTest, MergedPayloadLimitIsOnItsJsonText) {
    // The filler is plain 'c', which JSON does not escape, so one more content byte makes the
    // payload text exactly one byte longer.
    const auto merged_with = [&](std::size_t content_bytes) {
        JsonValue reply = {{"messages", JsonValue::array()}};
        add_records(reply, {server_record(1, "A", std::string(content_bytes, 'c'))});
        serve(reply);
        return build_merged_forward(client_, {{forwarded_message(1), "A"}});
    };
    const auto base = merged_with(0);
    ASSERT_TRUE(base) << base.error();
    // The payload with empty content gives the fixed overhead. If that were 200 bytes, `fill`
    // would be 65336 and the full text would land on 65536, the largest size accepted.
    const std::size_t fill = 65536 - base->second.size();
    const auto at_limit = merged_with(fill);
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->second.size(), 65536u);
    EXPECT_EQ(merged_with(fill + 1).error(), "转发内容超过长度限制");
}

TEST(ForwardDedup, DropsOnlyAdjacentRepeats) {
    std::vector<ForwardPick> picks;
    // Sequence numbers run 1, 1, 2, 1, 2, 2. Dropping "b" and "f" leaves 1, 2, 1, 2, so the
    // numbers still repeat: a caller that wants each message once has to sort first.
    for (const auto& [seq, name] :
         {std::pair{1u, "a"}, {1u, "b"}, {2u, "c"}, {1u, "d"}, {2u, "e"}, {2u, "f"}}) {
        picks.push_back({forwarded_message(seq), name});
    }
    dedup_messages_by_seq(picks);
    std::vector<std::string> kept;
    for (const auto& pick : picks) {
        kept.push_back(pick.second);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "c", "d", "e"}));
}

}  // namespace
}  // namespace mirvok::core
