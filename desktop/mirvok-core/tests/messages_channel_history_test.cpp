/*
 * Runs the channel history readers against canned HTTP replies. The readers post to one sync
 * endpoint and differ in the range they ask for and in how they filter the message list that comes
 * back. Table-driven cases usually queue a reply with answer_next just before the call, then
 * compare the parsed result; the request tests look at the recorded requests instead. Page readers
 * report failure as a RetryableError, fetch_message_at_seq sorts a readable reply into Found,
 * Pending or Gone, and message_exists_at_seq returns an empty result for absence and failure
 * alike. The FinishedStreamPayload tests call the payload and Base64 functions directly, without a
 * session.
 */
#include "mirvok-core/messages/channel_history.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "messages_test_support.hpp"
#include "mirvok/base64.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using namespace message_lookup;

constexpr const char* kSyncPath = "message/channel/sync";

JsonValue json(const char* text) {
    return JsonValue::parse(text);
}

// Keeps the order of the list, so comparing the result also checks how a reader ordered its
// messages. A message without a usable seq shows up as 0.
std::vector<std::uint64_t> seqs_of(const std::vector<ChatMessage>& messages) {
    std::vector<std::uint64_t> seqs;
    for (const ChatMessage& m : messages) {
        seqs.push_back(m.seq);
    }
    return seqs;
}

using ChannelHistoryTest = RestSessionTest;

TEST_F(ChannelHistoryTest, EachReaderSendsItsChannelSyncBody) {
    // One standing answer serves the whole table. An empty list is enough here because only the
    // requests matter, and it is also why message_exists_at_seq is expected to find nothing.
    answer("POST", kSyncPath, 200, R"({"messages":[]})");
    ChatMessage packet;
    packet.conversation = ConversationKey{"u 2", kPersonConversation};
    packet.id = "77";
    packet.seq = 40;
    const struct {
        // Returns void because ASSERT_TRUE can only be used in a function that does. A failed
        // assertion leaves the lambda, not the test, so the body checks below still run for that
        // case.
        std::function<void()> call;
        // Compared as exact text, so the order of the members counts as well as their values. The
        // reader around a seq starts five below it but never below 1: seq 100 asks from 95, and
        // seq 3 asks from 1 instead of wrapping below zero. Older pages use pull_mode 0, the
        // readers around or at a seq use 1, and the single-message readers set the limit to 1.
        const char* body;
    } cases[] = {
        {[&] { ASSERT_TRUE(request_channel_sync(client_, packet.conversation, 7, 12, 0)); },
         R"({"channel_id":"u 2","channel_type":1,"start_message_seq":7,"end_message_seq":0,)"
         R"("limit":12,"pull_mode":0,"stream_v2":1})"},
        {[&] { ASSERT_TRUE(fetch_history_page(client_, kGroup, 0, kPullOlder)); },
         R"({"channel_id":"g1","channel_type":2,"start_message_seq":0,"end_message_seq":0,)"
         R"("limit":30,"pull_mode":0,"stream_v2":1})"},
        {[&] { ASSERT_TRUE(fetch_messages_around_seq(client_, kGroup, 3)); },
         R"({"channel_id":"g1","channel_type":2,"start_message_seq":1,"end_message_seq":0,)"
         R"("limit":30,"pull_mode":1,"stream_v2":1})"},
        {[&] { ASSERT_TRUE(fetch_messages_around_seq(client_, kGroup, 100)); },
         R"({"channel_id":"g1","channel_type":2,"start_message_seq":95,"end_message_seq":0,)"
         R"("limit":30,"pull_mode":1,"stream_v2":1})"},
        {[&] { ASSERT_TRUE(fetch_message_at_seq(client_, kGroup, "5", 9)); },
         R"({"channel_id":"g1","channel_type":2,"start_message_seq":9,"end_message_seq":0,)"
         R"("limit":1,"pull_mode":1,"stream_v2":1})"},
        {[&] { EXPECT_FALSE(message_exists_at_seq(client_, packet)); },
         R"({"channel_id":"u 2","channel_type":1,"start_message_seq":40,"end_message_seq":0,)"
         R"("limit":1,"pull_mode":1,"stream_v2":1})"},
    };
    for (const auto& c : cases) {
        c.call();
        const RecordedRequest request = last_request();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/chat/message/channel/sync");
        EXPECT_EQ(request.body, c.body);
    }
    // Each reader sends exactly one request, even when the reply holds no messages.
    EXPECT_EQ(requests().size(), std::size(cases));
}

TEST_F(ChannelHistoryTest, RefusedArgumentsSendNothing) {
    const RetryableError arguments{"历史消息请求参数无效", false};
    const RetryableError range{"消息序号超出范围", false};
    // 4294967296, the first value that no longer fits in 32 bits. Every reader has to refuse it
    // rather than cut it down to 0, which would ask for a different range.
    const std::uint64_t too_large = std::uint64_t{1} << 32;
    EXPECT_EQ(request_channel_sync(client_, kGroup, too_large, 30, 0).error(), range);
    EXPECT_EQ(request_channel_sync(client_, {"", 2}, 1, 30, 0).error(), arguments);
    EXPECT_EQ(request_channel_sync(client_, {"g1", 0}, 1, 30, 0).error(), arguments);
    EXPECT_EQ(request_channel_sync(client_, kGroup, 1, 30, 2).error(), arguments);
    EXPECT_EQ(fetch_history_page(client_, kGroup, too_large, 0).error(), range);
    // Zero has an error of its own here, although fetch_history_page accepts 0 as the start of a
    // page.
    EXPECT_EQ(fetch_messages_around_seq(client_, kGroup, 0).error(),
              (RetryableError{"消息尚未同步", false}));
    EXPECT_EQ(fetch_message_at_seq(client_, kGroup, "1", too_large).error(), range);
    ChatMessage far;
    far.conversation = kGroup;
    far.seq = too_large;
    // This reader has no error to return, so an out-of-range seq looks the same as a missing
    // message.
    EXPECT_FALSE(message_exists_at_seq(client_, far));
    // No answer was set up in this test: the checks must refuse the arguments before anything
    // reaches the network.
    EXPECT_TRUE(requests().empty());
}

TEST_F(ChannelHistoryTest, PagesKeepVisibleMessagesAndFindTheirCursor) {
    const char* with_boundary = R"({"cleared_through_message_seq":10,"messages":[
        {"message_id":"12","message_seq":12,"payload":{"type":1,"content":"a"}},
        {"message_id":"10","message_seq":10,"payload":{"type":1,"content":"b"}},
        {"message_id":"11","message_seq":11,"payload":{"type":1,"content":"c"}}]})";
    const struct {
        const char* what;
        const char* reply;
        std::uint64_t start;
        // The lowest seq in the reply that lies above the cleared boundary and, when the start is
        // not 0, below the start. Hidden records count too: in the deleted case seq 4 is the
        // cursor though only 7 and 8 are shown. With boundary 10 and start 11 nothing lies between
        // them, so there is no older page to ask for.
        std::optional<std::uint64_t> cursor;
        // Read only from an integer: the 1.5 in the last case leaves it empty.
        std::optional<std::uint32_t> cleared;
        // The visible messages in reply order, not sorted. A missing or negative seq becomes 0,
        // and such a message stays visible unless there is a boundary, since 0 then falls below
        // it.
        std::vector<std::uint64_t> seqs;
        // Taken over hidden records as well: the deleted case reports 9, the seq of a deleted
        // record without an id, although the highest visible seq is 8.
        std::uint64_t max_seq;
        // One entry for each deleted record that has an id, so duplicates stay. An id may come as
        // a number, a string or message_id_str, and one deleted record hides the other copies with
        // that id. Any non-zero integer marks deletion, as 2 does here; "1" and 1.5 do not.
        std::vector<std::string> deleted;
    } cases[] = {
        {"boundary, start 0", with_boundary, 0, 11, 10, {12, 11}, 12, {}},
        {"boundary, start 11", with_boundary, 11, std::nullopt, 10, {12, 11}, 12, {}},
        {"start bounds the cursor",
         R"({"messages":[{"message_seq":8},{"message_seq":3},
            {"message_seq":5}]})",
         5,
         3,
         std::nullopt,
         {8, 3, 5},
         8,
         {}},
        {"deleted ids hide every copy",
         R"({"messages":[
            {"message_id":7,"message_seq":4,"is_deleted":1},
            {"message_id":"7","message_seq":5,"payload":{"type":1,"content":"copy"}},
            {"message_id_str":"7","message_seq":6,"is_deleted":2},
            {"message_id":"8","message_seq":7,"is_deleted":"1"},
            {"message_id":"9","message_seq":8,"is_deleted":1.5},
            {"message_id":"","message_seq":9,"is_deleted":1}]})",
         0,
         4,
         std::nullopt,
         {7, 8},
         9,
         {"7", "7"}},
        {"unlisted types, and messages without id or seq",
         R"({"messages":[
            {"message_id":"1","message_seq":1,"payload":{"type":99}},
            {"message_id":"2","message_seq":2,"payload":{"type":"9994"}},
            {"message_seq":3,"payload":{"type":1,"content":"no id"}},
            {"message_id":"4","payload":{"type":1,"content":"no seq"}},
            {"message_id":"5","message_seq":-5}]})",
         0,
         1,
         std::nullopt,
         {3, 0, 0},
         3,
         {}},
        {"a boundary hides messages without a seq",
         R"({"cleared_through_message_seq":2,
            "messages":[{"message_id":"4"},{"message_id":"5","message_seq":3}]})",
         0,
         3,
         2,
         {3},
         3,
         {}},
        {"null list",
         R"({"messages":null,"cleared_through_message_seq":1.5})",
         0,
         std::nullopt,
         std::nullopt,
         {},
         0,
         {}},
    };
    for (const auto& c : cases) {
        answer_next(reply(200, c.reply));
        const auto page = fetch_history_page(client_, kGroup, c.start, kPullOlder);
        ASSERT_TRUE(page) << c.what << ": " << page.error().message;
        EXPECT_EQ(page->older_cursor, c.cursor) << c.what;
        EXPECT_EQ(page->cleared_through, c.cleared) << c.what;
        EXPECT_EQ(seqs_of(page->messages), c.seqs) << c.what;
        EXPECT_EQ(page->max_seq, c.max_seq) << c.what;
        EXPECT_EQ(page->deleted_ids, c.deleted) << c.what;
    }
}

TEST_F(ChannelHistoryTest, RepliesWithoutAMessageListFail) {
    // A missing list or one of the wrong type is an error, unlike a null list, which reads as an
    // empty page. The empty body is sent with status 204, so a successful reply without content
    // fails in the same way.
    for (const char* body : {R"({})", R"({"messages":{}})", R"({"messages":"x"})", "[]", ""}) {
        answer_next(reply(body[0] ? 200 : 204, body));
        EXPECT_EQ(fetch_history_page(client_, kGroup, 0, 0).error(),
                  (RetryableError{"消息列表格式错误", false}))
            << body;
    }
}

TEST_F(ChannelHistoryTest, ReactionsAndReadCountsOfVisibleMessages) {
    const std::string own_number(32, 'a');
    answer_next(reply(200, R"({"messages":[
        {"message_id":"1","message_seq":1,"from_uid":"me","client_msg_no":")" +
                               own_number + R"(",
         "readed_count":5,"message_extra":{"readed_count":3},
         "reactions":[{"uid":"u2","emoji":"👍","seq":4},{"uid":"","emoji":"x","seq":5}],
         "payload":{"type":1,"content":"mine"}},
        {"message_id":"2","message_seq":2,"from_uid":"me","revoke":1,"readed_count":4,
         "reactions":[{"uid":"u2","emoji":"👍","seq":6}],"payload":{"type":1,"content":"x"}},
        {"message_id":"3","message_seq":3,"from_uid":"u2","readed_count":4,
         "client_msg_no":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
         "reactions":[{"uid":"me","emoji":"❤","seq":7,"is_deleted":1}],
         "payload":{"type":1,"content":"theirs"}},
        {"message_id":"4","message_seq":4,"from_uid":"me","readed_count":1.5,
         "message_extra":{"readed_count":2},"client_msg_no":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
         "payload":{"type":1,"content":"read by two"}},
        {"message_seq":5,"from_uid":"me","readed_count":9,
         "reactions":[{"uid":"u2","emoji":"👍","seq":8}],"payload":{"type":1,"content":"no id"}},
        {"message_id":"6","message_seq":6,"from_uid":"me","is_deleted":1,"readed_count":9,
         "reactions":[{"uid":"u2","emoji":"👍","seq":9}]}]})"));
    const auto page = fetch_history_page(client_, kGroup, 0, 0);
    ASSERT_TRUE(page) << page.error().message;
    // Only the deleted record 6 is gone. The revoked message 2 and message 5, which has no id,
    // stay in the list.
    EXPECT_EQ(seqs_of(page->messages), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    // Revoking replaces the original text "x" and its type, so the withdrawn content does not
    // reach the page.
    EXPECT_EQ(page->messages[1].text, "[消息已撤回]");
    EXPECT_EQ(page->messages[1].content_type, 1006);
    // Reactions are tied to a message id, so message 5 gives none; neither do the revoked and
    // deleted messages, nor the entry with an empty uid. A removed reaction is kept with its flag
    // set, which lets the removal be applied to one already known.
    EXPECT_EQ(page->reactions, (std::vector<payload::MessageReaction>{{"1", "u2", "👍", 4, false},
                                                                      {"3", "me", "❤", 7, true}}));
    // Counts are kept only for the user's own messages that have an id and are not revoked.
    // Message 1 reports 5 rather than the 3 in message_extra; message 4 falls back to the 2 there
    // because 1.5 is not an integer.
    EXPECT_EQ(page->read_counts, (std::vector<ReadCount>{{"1", 5}, {"4", 2}}));
    // The uppercase number of message 4 is left out, as is the one on message 3, which another
    // user sent.
    EXPECT_EQ(page->own_client_msg_nos, (OwnClientMsgNos{{"1", own_number}}));
}

TEST(FinishedStreamPayload, TakesOnlyEndedStreamsAndKeepsTheirBasePayload) {
    const struct {
        const char* record;
        // The setting must be an integer with bit 2 set and bit 32 clear: 2 and 3 pass, 34 (32 +
        // 2) does not, and 4294967298 must not pass by being cut to its low 32 bits. When a
        // payload results, the stream's text becomes its content and its type becomes 1, while
        // other members such as k stay. A base payload that cannot be read as an object is
        // replaced by a fresh one instead of failing the record.
        const char* payload;  // nullptr: none
    } cases[] = {
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","payload":{"content":"x","type":7,"k":5}})",
         R"({"content":"hello","type":1,"k":5})"},
        {R"({"setting":3,"end":1,"stream_data":"aGVsbG8=","is_deleted":0,"revoke":1.5})",
         R"({"type":1,"content":"hello"})"},
        {R"({"setting":34,"end":1,"stream_data":"aGVsbG8="})", nullptr},
        {R"({"setting":1,"end":1,"stream_data":"aGVsbG8="})", nullptr},
        {R"({"setting":4294967298,"end":1,"stream_data":"aGVsbG8="})", nullptr},
        {R"({"setting":"2","end":1,"stream_data":"aGVsbG8="})", nullptr},
        {R"({"setting":2.0,"end":1,"stream_data":"aGVsbG8="})", nullptr},
        {R"({"setting":2,"end":"1","stream_data":"aGVsbG8="})", nullptr},
        {R"({"setting":2,"end":0,"stream_data":"aGVsbG8="})", nullptr},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","is_deleted":1})", nullptr},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","revoke":-1})", nullptr},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","message_extra":{"revoke":1}})", nullptr},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8"})", nullptr},
        {R"({"setting":2,"end":1,"stream_data":""})", nullptr},
        {R"({"setting":2,"end":1,"stream_data":"/w=="})", nullptr},
        {R"({"setting":2,"end":1})", nullptr},
        // A text payload: line breaks and spaces go, then padded or unpadded Base64 of an object.
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=",
             "payload":"eyJ0eXBlIjox\r\nLCJhIjox fQ=="})",
         R"({"type":1,"a":1,"content":"hello"})"},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","payload":"eyJ0eXBlIjoxLCJhIjoxfQ"})",
         R"({"type":1,"a":1,"content":"hello"})"},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","payload":"!!!"})",
         R"({"type":1,"content":"hello"})"},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","payload":"WzFd"})",
         R"({"type":1,"content":"hello"})"},
        {R"({"setting":2,"end":1,"stream_data":"aGVsbG8=","payload":5})",
         R"({"type":1,"content":"hello"})"},
    };
    for (const auto& c : cases) {
        const auto payload = finished_stream_payload(json(c.record));
        if (!c.payload) {
            EXPECT_FALSE(payload) << c.record;
            continue;
        }
        ASSERT_TRUE(payload) << c.record;
        // The expected text is parsed and dumped as well, so both sides have the same formatting.
        EXPECT_EQ(payload->dump(), json(c.payload).dump()) << c.record;
    }
}

TEST(FinishedStreamPayload, UnpaddedBase64IsStrict) {
    const struct {
        const char* text;
        // One character carries only 6 bits, too few for a byte, so "Y" fails. "YR" fails because
        // the 4 bits left over after its single byte are not zero, as they are in "YQ". Padding
        // and spaces are refused rather than skipped.
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},
        {"YQ", "a"},
        {"YWI", "ab"},
        {"YWJj", "abc"},
        {"Y", std::nullopt},
        {"YR", std::nullopt},
        {"YQ=", std::nullopt},
        {"YQ==", std::nullopt},
        {"Y Q", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = base64_decode_unpadded(c.text);
        ASSERT_EQ(got.has_value(), c.bytes.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
        }
    }
}

TEST_F(ChannelHistoryTest, PagesShowEndedStreamsAsText) {
    answer_next(reply(200, R"({"messages":[
        {"message_id":"1","message_seq":1,"setting":2,"end":1,"stream_data":"aGVsbG8=",
         "payload":{"type":14,"content":"partial"}},
        {"message_id":"2","message_seq":2,"setting":34,"end":1,"stream_data":"aGVsbG8=",
         "payload":{"type":1,"content":"kept"}}]})"));
    const auto page = fetch_history_page(client_, kGroup, 0, 0);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->messages.size(), 2u);
    // The ended stream replaces both the partial text and the type 14 of the stored payload. The
    // second record has setting 34, so its own payload is shown.
    EXPECT_EQ(page->messages[0].text, "hello");
    EXPECT_EQ(page->messages[0].content_type, 1);
    EXPECT_EQ(page->messages[1].text, "kept");
}

TEST_F(ChannelHistoryTest, AroundASeqOrdersThePageBySeq) {
    answer_next(reply(200, R"({"messages":[{"message_id":"a","message_seq":9},
        {"message_id":"b","message_seq":7},{"message_id":"c","message_seq":9},
        {"message_id":"d","message_seq":8}]})"));
    const auto page = fetch_messages_around_seq(client_, kGroup, 12);
    ASSERT_TRUE(page);
    std::vector<std::string> ids;
    for (const ChatMessage& m : page->messages) {
        ids.push_back(m.id);
    }
    // The sort is stable: a and c share seq 9 and keep the order they had in the reply.
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "a", "c"}));
}

TEST_F(ChannelHistoryTest, MessageAtSeqIsFoundPendingOrGone) {
    const char* ended = R"("setting":2,"end":1,"stream_data":"aGVsbG8=")";
    // The boundary of 8 lies just below seq 9, so the outcome depends on the members passed in and
    // not on clearing.
    const auto record = [](std::string members) {
        return R"({"cleared_through_message_seq":8,"messages":[{"message_id":"5","message_seq":9,)" +
               members + "}]}";
    };
    const struct {
        std::string reply;
        // Compared with index(), so the order of the alternatives in the variant matters. Pending
        // covers whatever may still arrive: an empty or missing list, a record matching only the
        // id or only the seq, and a stream with end 0. Gone covers a cleared, deleted or revoked
        // message, and a record that is not a stream at all.
        std::size_t variant;  // 0 Found, 1 Pending, 2 Gone
    } cases[] = {
        {record(ended), 0},
        {R"({"cleared_through_message_seq":9,"messages":[{"message_id":"5","message_seq":9,)" +
             std::string(ended) + "}]}",
         2},
        {R"({"messages":[]})", 1},
        {R"({})", 1},
        {R"({"messages":[{"message_id":"6","message_seq":9},{"message_id":"5","message_seq":10}]})",
         1},
        {record(std::string(ended) + R"(,"is_deleted":1)"), 2},
        {record(std::string(ended) + R"(,"revoke":1)"), 2},
        {record(std::string(ended) + R"(,"message_extra":{"revoke":2})"), 2},
        {record(R"("setting":2,"end":0,"stream_data":"aGVsbG8=")"), 1},
        {record(R"("setting":0,"end":1,"stream_data":"aGVsbG8=")"), 2},
    };
    for (const auto& c : cases) {
        answer_next(reply(200, c.reply));
        const auto lookup = fetch_message_at_seq(client_, kGroup, "5", 9);
        ASSERT_TRUE(lookup) << c.reply;
        EXPECT_EQ(lookup->index(), c.variant) << c.reply;
        if (const auto* found = std::get_if<Found>(&*lookup)) {
            EXPECT_EQ(found->message.text, "hello");
            EXPECT_EQ(found->message.id, "5");
            EXPECT_EQ(found->message.seq, 9u);
            EXPECT_EQ(found->message.conversation, kGroup);
        }
    }
    // A server failure is an error marked as retryable, not Pending, so a caller can tell it from
    // a message that has not arrived yet.
    answer_next(reply(503, "{}"));
    EXPECT_EQ(fetch_message_at_seq(client_, kGroup, "5", 9).error(),
              (RetryableError{"服务暂不可用，请稍后重试（HTTP 503）", true}));
}

TEST_F(ChannelHistoryTest, MessageExistsOnlyAsARedPacket) {
    ChatMessage packet;
    packet.conversation = kGroup;
    packet.id = "5";
    packet.seq = 9;
    const char* red_packet = R"("payload":{"type":9,"red_packet_id":"rp-1","remark":"恭喜"})";
    const auto page = [](std::string records) { return R"({"messages":[)" + records + "]}"; };
    // A deleted record with the same id and seq comes first, yet the live copy after it is found.
    // A history page would hide both.
    answer_next(reply(200, page(R"({"message_id":"5","message_seq":9,"is_deleted":1},
        {"message_id":"5","message_seq":9,)" +
                                std::string(red_packet) + "}")));
    const auto found = message_exists_at_seq(client_, packet);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->detail);
    EXPECT_TRUE(std::holds_alternative<MessageDetail::RedPacket>(found->detail->value));
    // The records carry no channel, so the conversation comes from the packet that was looked up.
    EXPECT_EQ(found->conversation, kGroup);

    // Each body breaks one condition: the payload is not a red packet, the id differs, the
    // boundary covers seq 9, or the reply is not JSON.
    const std::string absent[] = {
        page(R"({"message_id":"5","message_seq":9,"payload":{"type":1,"content":"x"}})"),
        page(R"({"message_id":"6","message_seq":9,)" + std::string(red_packet) + "}"),
        R"({"cleared_through_message_seq":9,"messages":[{"message_id":"5","message_seq":9,)" +
            std::string(red_packet) + "}]}",
        "not json",
    };
    for (const auto& body : absent) {
        answer_next(reply(200, body));
        EXPECT_FALSE(message_exists_at_seq(client_, packet)) << body;
    }
    // A server error and a dropped connection also give an empty result, so an empty result alone
    // does not prove that the red packet is gone.
    answer_next(reply(500, "{}"));
    EXPECT_FALSE(message_exists_at_seq(client_, packet));
    answer_next(dropped_reply());
    EXPECT_FALSE(message_exists_at_seq(client_, packet));
}

}  // namespace
}  // namespace mirvok::core
