/*
 * Checks editing, looking up, recalling, deleting and clearing messages by comparing the exact
 * requests sent with the values returned. A recall first looks the message up to get its client
 * number, and a clear first reads the newest page to learn how far to clear, so those tests script
 * two endpoints. Recorded requests add up over a test, which is why an unchanged count after a
 * refused call proves that nothing was sent.
 */
#include "mirvok-core/messages/message_changes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages_test_support.hpp"
#include "mirvok-core/payload/outgoing.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

// The space in the id makes encoding visible: it stays a space in JSON bodies and becomes "+" in
// the recall query.
const ConversationKey kSpacedGroup{"g 1", kGroupConversation};

// The text "old" and type 1 are starting values that an edit or a recall must visibly change.
ChatMessage message_in(std::string id, std::uint64_t seq,
                       ConversationKey conversation = kSpacedGroup) {
    ChatMessage m;
    m.conversation = std::move(conversation);
    m.id = std::move(id);
    m.seq = seq;
    m.sender = "u1";
    m.text = "old";
    m.content_type = 1;
    return m;
}

using MessageChangesTest = RestSessionTest;

TEST_F(MessageChangesTest, EditSendsCompactPayloadAndKeepsUntrimmedText) {
    answer("POST", "message/edit", 200, "{}");
    const auto edited = edit_message(client_, message_in("15", 7), "  new ");
    ASSERT_TRUE(edited) << edited.error();
    // The surrounding spaces survive both in the returned message and in the request; trimming
    // serves only to decide whether the text is blank.
    EXPECT_EQ(edited->text, "  new ");
    EXPECT_TRUE(edited->edited);
    EXPECT_EQ(edited->seq, 7u);
    const RecordedRequest request = last_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/chat/message/edit");
    // `content_edit` is a JSON document carried as a string inside the JSON body, hence the
    // escaped quotes. Sending it as a nested object would change the request format.
    EXPECT_EQ(request.body,
              R"({"message_id":"15","message_seq":7,"channel_id":"g 1","channel_type":2,)"
              R"("content_edit":"{\"type\":1,\"content\":\"  new \"}"})");
}

TEST_F(MessageChangesTest, EditOfAReplyKeepsItsQuote) {
    answer("POST", "message/edit", 200, "{}");
    ChatMessage reply = message_in("15", 7);
    ReplyQuote quote;
    quote.message_id = "3";
    quote.message_seq = 2;
    quote.from_uid = "u2";
    quote.from_name = "Bo";
    quote.text = "quoted";
    // The message carries both a mention of "u9" and a quote, so the test can tell which of them
    // an edit keeps.
    reply.detail = MessageDetail{MessageDetail::Mentions{{"u9"}, {"Nine"}, quote}};
    ASSERT_TRUE(edit_message(client_, reply, "again"));
    const JsonValue body = JsonValue::parse(last_request().body);
    // Parsed a second time because the payload is a string within the body. It must equal a fresh
    // outgoing payload for the new text and the old quote, so the mention is not sent again.
    const JsonValue sent = JsonValue::parse(body["content_edit"].get<std::string>());
    EXPECT_EQ(sent, payload::build_outgoing_payload("again", quote));
    EXPECT_FALSE(sent.contains("mention"));
}

TEST_F(MessageChangesTest, EditTextLimitsAreCheckedBeforeSending) {
    answer("POST", "message/edit", 200, "{}");
    // The limit of 16384 applies to the text as typed: a space, 16383 letters and another space
    // make 16385 and are refused, although trimming would bring them under it. The ideographic
    // space U+3000 counts as blank, just like a space or a tab.
    const struct {
        std::string text;
        bool sent;
    } cases[] = {
        {std::string(16384, 'a'), true},
        {std::string(16385, 'a'), false},
        {" " + std::string(16383, 'a') + " ", false},
        {" \t\u3000", false},
        {"", false},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        const auto result = edit_message(client_, message_in("15", 7), c.text);
        EXPECT_EQ(result.has_value(), c.sent) << c.text.size();
        if (!c.sent) {
            EXPECT_EQ(result.error(), "请输入有效的消息正文");
        }
        // Adds 1 for an accepted case and 0 for a refused one, so the next check fails if a
        // refused text causes a request.
        sent += c.sent;
        EXPECT_EQ(requests().size(), sent);
    }
}

TEST_F(MessageChangesTest, LookupSendsItsBodyAndSaturatesTheEnd) {
    answer("POST", "message/channel/sync", 200, R"({"messages":[]})");
    EXPECT_EQ(fetch_channel_messages(client_, message_in("15", 7)).error(), "未找到原始消息");
    // A lookup asks for a window of two, from the message's own number to the next: 7 to 8.
    EXPECT_EQ(last_request().body, R"({"channel_id":"g 1","channel_type":2,"start_message_seq":7,)"
                                   R"("end_message_seq":8,"limit":2,"pull_mode":1})");
    // The largest 64-bit value. Adding 1 would wrap the end to 0, below the start, so the end
    // stays at the same number instead.
    const std::uint64_t top = 18446744073709551615u;
    EXPECT_FALSE(fetch_channel_messages(client_, message_in("15", top)));
    EXPECT_EQ(last_request().body,
              R"({"channel_id":"g 1","channel_type":2,"start_message_seq":18446744073709551615,)"
              R"("end_message_seq":18446744073709551615,"limit":2,"pull_mode":1})");

    // An empty id or a sequence number of 0 marks a message the service has not confirmed. Both
    // are refused before a request, so the count stays at two.
    EXPECT_EQ(fetch_channel_messages(client_, message_in("", 7)).error(), "消息尚未送达服务端");
    EXPECT_EQ(fetch_channel_messages(client_, message_in("15", 0)).error(), "消息尚未送达服务端");
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(MessageChangesTest, LookupReadsTheReply) {
    // A record has to match in id and sequence number, with the id given as text or as a number. A
    // clear mark of 7 hides message 7 while a mark of 6 does not, and 4294967296, one past the
    // 32-bit range, hides nothing. A deleted record with the same id blocks the message even under
    // another number, here 9. A `messages` value that is not an array counts as holding no record.
    const struct {
        const char* reply;
        const char* found;  // the "x" member of the found record, or the error text
        bool ok;
    } cases[] = {
        {R"({"messages":[{"message_id":"15","message_seq":6},{"message_id":15,"message_seq":7,"x":"b"}]})",
         "b", true},
        {R"({"cleared_through_message_seq":7,"messages":[{"message_id":"15","message_seq":7}]})",
         "原消息已删除或不可访问", false},
        {R"({"cleared_through_message_seq":4294967296,"messages":[{"message_id":"15","message_seq":7,"x":"c"}]})",
         "c", true},
        {R"({"cleared_through_message_seq":6,"messages":[{"message_id":"15","message_seq":7,"x":"d"}]})",
         "d", true},
        {R"({"messages":[{"message_id":"15","message_seq":7},{"message_id":"15","message_seq":9,"is_deleted":1}]})",
         "原消息已删除或不可访问", false},
        {R"({"messages":[{"message_id":"15","message_seq":8}]})", "未找到原始消息", false},
        {R"({"messages":{"message_id":"15","message_seq":7}})", "未找到原始消息", false},
    };
    for (const auto& c : cases) {
        answer("POST", "message/channel/sync", 200, c.reply);
        const auto result = fetch_channel_messages(client_, message_in("15", 7));
        // Has to be an ASSERT: the next line reads the value or the error according to `c.ok`, and
        // must not run when the result is of the other kind.
        ASSERT_EQ(result.has_value(), c.ok) << c.reply;
        EXPECT_EQ(c.ok ? (*result)["x"].get<std::string>() : result.error(), c.found) << c.reply;
    }
}

TEST_F(MessageChangesTest, RecallUsesTheServiceClientNumberInTheQuery) {
    // The client number exists only in the service's record, not in the local message. Its space
    // and "&" test the query encoding: a bare "&" would end the value and start another parameter.
    answer("POST", "message/channel/sync", 200,
           R"({"messages":[{"message_id":"15","message_seq":7,"client_msg_no":"a b&c"}]})");
    answer("POST", "message/revoke", 200, "{}");
    ChatMessage message = message_in("15", 7);
    // These fields are set so that the checks below can show the recall clearing them, while the
    // id stays.
    message.attachment = "k";
    message.edited = true;
    message.bot_keyboard = BotKeyboardRows{};
    const auto recalled = revoke_message(client_, message);
    ASSERT_TRUE(recalled) << recalled.error();
    EXPECT_EQ(recalled->text, "[消息已撤回]");
    EXPECT_EQ(recalled->content_type, 1006);
    EXPECT_FALSE(recalled->edited);
    EXPECT_FALSE(recalled->attachment);
    EXPECT_FALSE(recalled->bot_keyboard);
    EXPECT_EQ(recalled->id, "15");
    const RecordedRequest request = last_request();
    EXPECT_EQ(request.target,
              "/api/chat/message/revoke?channel_id=g+1&channel_type=2&message_id=15&"
              "client_msg_no=a+b%26c");
    EXPECT_EQ(request.body, "{}");

    // An empty client number stops the recall after its lookup: two requests from the first recall
    // plus one here make three.
    answer("POST", "message/channel/sync", 200,
           R"({"messages":[{"message_id":"15","message_seq":7,"client_msg_no":""}]})");
    EXPECT_EQ(revoke_message(client_, message).error(), "未找到原始消息的客户端编号，无法撤回");
    EXPECT_EQ(requests().size(), 3u);
}

TEST_F(MessageChangesTest, DeleteChecksEveryMessageFirst) {
    answer("DELETE", "message", 200, "{}");
    // An id with a plus sign is accepted and passed on unchanged, not rewritten as "15". The
    // second sequence number is the largest allowed, 2^32 - 1.
    const auto deleted =
        delete_messages(client_, {message_in("+15", 3), message_in("15", 4294967295u)});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(deleted->first, kSpacedGroup);
    EXPECT_EQ(deleted->second, (std::vector<std::string>{"+15", "15"}));
    const RecordedRequest request = last_request();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.target, "/api/chat/message");
    EXPECT_EQ(
        request.body,
        R"([{"message_id":"+15","message_seq":3,"channel_id":"g 1","channel_type":2},)"
        R"({"message_id":"15","message_seq":4294967295,"channel_id":"g 1","channel_type":2}])");

    // Where a list holds two messages, the first is valid and the second breaks a rule, so a check
    // made while sending would be caught. The rules shown are a positive numeric id, a sequence
    // number from 1 to 4294967295, one conversation for the whole list, and a supported kind,
    // which 3 is not.
    const std::vector<ChatMessage> refused[] = {
        {message_in("15", 3), message_in("0", 4)},
        {message_in("15", 3), message_in("-3", 4)},
        {message_in("15", 3), message_in("", 4)},
        {message_in("15", 3), message_in("12a", 4)},
        {message_in("15", 4294967296u)},
        {message_in("15", 0)},
        {message_in("15", 3), message_in("16", 4, {"g 2", kGroupConversation})},
        {message_in("15", 3), message_in("16", 4, {"g 1", kPersonConversation})},
        {message_in("15", 3, {"g 1", 3})},
    };
    for (const auto& list : refused) {
        EXPECT_EQ(delete_messages(client_, list).error(), "只能删除同一会话中已同步的消息");
    }
    // An empty list gets its own error text, separate from the one for unsuitable messages.
    EXPECT_EQ(delete_messages(client_, {}).error(), "请选择要删除的消息");
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(MessageChangesTest, ClearUsesTheNewestPage) {
    // The newest record, 41, is deleted, yet it still sets the point to clear through. Skipping it
    // would give 40.
    answer("POST", "message/channel/sync", 200,
           R"({"messages":[{"message_id":"1","message_seq":41,"is_deleted":1},)"
           R"({"message_id":"2","message_seq":40}]})");
    answer("POST", "message/offset", 200, "{}");
    ASSERT_EQ(clear_history_through(client_, kSpacedGroup), 41u);
    auto all = requests();
    // Guards the indexing below: `all[1]` exists only if the offset request was sent.
    ASSERT_EQ(all.size(), 2u);
    // A start of 0 with pull mode 0 asks for the newest page, unlike the lookup, which sends mode
    // 1 and a real start.
    EXPECT_EQ(JsonValue::parse(all[0].body)["start_message_seq"], 0);
    EXPECT_EQ(JsonValue::parse(all[0].body)["pull_mode"], 0);
    EXPECT_EQ(all[1].target, "/api/chat/message/offset");
    EXPECT_EQ(all[1].body, R"({"channel_id":"g 1","channel_type":2,"message_seq":41})");

    // With no messages left, the service's own mark of 120 is returned, and no offset request
    // follows because that range is already cleared.
    answer("POST", "message/channel/sync", 200,
           R"({"messages":[],"cleared_through_message_seq":120})");
    EXPECT_EQ(clear_history_through(client_, kSpacedGroup), 120u);
    answer("POST", "message/channel/sync", 200, R"({"messages":[]})");
    EXPECT_EQ(clear_history_through(client_, kSpacedGroup).error(), "没有可确认清空的消息");
    // Two requests from the first clear and one sync for each of the two empty pages.
    EXPECT_EQ(requests().size(), 4u);

    // A missing id or an unsupported kind is refused before the sync, so the count does not move.
    EXPECT_EQ(clear_history_through(client_, {"", 2}).error(), "会话无效");
    EXPECT_EQ(clear_history_through(client_, {"g", 3}).error(), "会话无效");
    EXPECT_EQ(requests().size(), 4u);
}

}  // namespace
}  // namespace mirvok::core
