/*
 * Checks how a conversation list reply becomes a ConversationSyncResult, and which requests the
 * conversation calls send. One large reply holds valid and malformed elements side by side, so a
 * single reading shows what is kept, defaulted or dropped. The raw-body reader is then compared
 * with parsing first and reading the tree, which must give equal results and equal error texts.
 * The request tests register replies in the REST fixture, make a call and look at what was
 * recorded, at the error text and at whether the failure may be retried.
 */
#include "mirvok-core/messages/conversation_sync.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "mirvok-core/http/rest_texts.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

const ConversationKey kAlice{"alice", kPersonConversation};
const ConversationKey kBob{"bob", kPersonConversation};
const ConversationKey kCarol{"carol", kPersonConversation};

ConversationKey group(const char* id) {
    return ConversationKey{id, kGroupConversation};
}

// Both are 32 lowercase hex digits, the form that is collected as an own client number. The
// fixture also uses the second one on a message from alice, where it must not be collected, and an
// uppercase variant on an own message, which is not collected either.
constexpr const char* kOwnNumber = "0123456789abcdef0123456789abcdef";
constexpr const char* kStreamNumber = "fedcba9876543210fedcba9876543210";

// One reply with a case of every rule. Sorted by timestamp: g1 and g2 (9), alice and bob (5),
// alice again (1), carol (a text timestamp reads as 0), then the elements without a usable key.
const std::string kSyncReply = std::string(R"({
  "conversations": [
    {"channel_id":"alice","channel_type":1,"timestamp":5,"version":4,"last_msg_seq":12,
     "unread":2,"stick":0,"recents":[
       {"message_id":901,"message_seq":12,"from_uid":"me","client_msg_no":")") +
                               kOwnNumber +
                               R"(",
        "timestamp":100,"payload":{"type":1,"content":"hi alice"}},
       {"message_id_str":"902","message_seq":11,"from_uid":"me",
        "client_msg_no":"0123456789ABCDEF0123456789ABCDEF","payload":{"type":1,"content":"upper"}},
       {"message_id":"903","message_seq":10,"from_uid":"alice","client_msg_no":")" +
                               kStreamNumber + R"(",
        "payload":{"type":2,"url":"https://api.example.com/v1/file/preview/k.png"}}]},
    {"channel_id":"g1","channel_type":2,"timestamp":9,
     "recents":[{"message_id":"1","message_seq":1,"payload":{"type":1,"content":"gone"}}]},
    {"channel_id":"g2","channel_type":2,"timestamp":9,"version":-1,"last_msg_seq":4294967296,
     "mute":1,"recents":[
       {"message_id":"950","message_seq":30,"is_deleted":1,"payload":{"type":1,"content":"deleted"}},
       {"message_id":"951","message_seq":29,"payload":{"type":99,"content":"typing"}},
       {"message_id":"952","message_seq":28,"payload":{"type":9994}},
       {"message_id":"953","message_seq":0,"payload":{"type":1,"content":"no seq"}},
       {"message_seq":27,"payload":{"type":1,"content":"no id"}},
       {"message_id":"954","message_seq":26,"from_uid":"u3","payload":{"type":1,"content":"last"}}]},
    {"channel_id":"bob","channel_type":1,"timestamp":5,"version":1.5,"last_msg_seq":0,
     "stick":"1","mute":-1,"unread":-4,"recents":[
       {"message_id":"960","message_seq":3,"from_uid":"me","client_msg_no":")" +
                               kStreamNumber +
                               R"(",
        "setting":2,"end":1,"stream_data":"c3RyZWFtZWQ=","payload":{"type":1,"content":""}}]},
    {"channel_id":"carol","channel_type":1,"timestamp":"7","unread":1.5,"recents":{}},
    {"channel_id":"alice","channel_type":1,"timestamp":1,"recents":[]},
    {"channel_id":"","channel_type":1},
    {"channel_id":"x","channel_type":0},
    {"channel_id":"y","channel_type":256}
  ],
  "users": [
    {"uid":"alice","remark":"","name":"Alice","top":1},
    {"uid":"alice","remark":"second"},
    {"uid":"bob","remark":"","name":"","top":1,"mute":0}
  ],
  "groups": [
    {"group_no":"g1","status":2,"name":"Old"},
    {"group_no":"g2","status":1,"remark":"备注","name":"G Two","top":1,"mute":0},
    {"group_no":"g3","status":3},
    {"group_no":"g4","status":"0"},
    {"group_no":"g5","status":0},
    {"group_no":"","status":1}
  ],
  "history_clear_boundaries": [
    {"channel_id":"alice","channel_type":1,"cleared_through_message_seq":8},
    {"channel_id":"g2","channel_type":3,"cleared_through_message_seq":5},
    {"channel_id":"g2","channel_type":2,"cleared_through_message_seq":0},
    {"channel_id":"g2","channel_type":2,"cleared_through_message_seq":4294967296},
    {"channel_id":"","channel_type":2,"cleared_through_message_seq":3},
    {"channel_id":"g5","channel_type":2,"cleared_through_message_seq":4294967295}
  ],
  "cmd_version": 17
})";

using MessageSummary = std::tuple<std::string, std::string, std::uint64_t, std::string>;

// Reduces messages to conversation id, message id, sequence number and text, so that an expected
// list stays short. Fields outside these four need their own checks, as the attachment and content
// type have below.
std::vector<MessageSummary> summaries(const std::vector<ChatMessage>& messages) {
    std::vector<MessageSummary> out;
    for (const ChatMessage& m : messages) {
        out.emplace_back(m.conversation.channel_id, m.id, m.seq, m.text);
    }
    return out;
}

// A gtest ASSERT macro returns without a value and cannot be used in a function that returns one.
// A failed reading is therefore recorded with EXPECT, and an empty result is handed back for the
// caller to compare.
ConversationSyncResult read_fixture(const ApiClient& client) {
    auto result = read_conversation_sync_reply(client, JsonValue::parse(kSyncReply));
    EXPECT_TRUE(result) << result.error();
    return result.value_or(ConversationSyncResult{});
}

// A null base leaves the client without a base URL, which changes how media addresses are read.
// The session is set either way, because the uid in it decides which messages count as own.
ApiClient client_on(const char* base) {
    ApiClient client;
    if (base) {
        EXPECT_TRUE(client.set_base_url(base));
    }
    client.set_session(kOwnUid, "tok");
    return client;
}

// Expected values here depend on the order and the odd values of the elements in kSyncReply, so a
// change there usually needs a matching change below.
TEST(ConversationSyncReply, ReadsTheWholeFixture) {
    const ConversationSyncResult result = read_fixture(client_on("https://api.example.com/v1"));

    const std::string unsupported = "当前版本暂不支持此消息";
    // Rows go from the newest timestamp to the oldest, and equal ones keep the reply order, so
    // alice stays before bob at 5. The title is a non-empty remark, then the name; alice's second
    // user entry is ignored, bob's two empty texts give an empty title, and carol, who has no user
    // entry, shows her id. The conversation's own stick or mute goes before the user's or group's
    // top or mute: alice's stick 0 beats top 1, while her second element has no stick and takes
    // the 1.
    const std::vector<ConversationSummary> rows = {
        {9, group("g2"), "备注", unsupported, 0, true, true},
        {5, kAlice, "Alice", "hi alice", 2, false, false},
        {5, kBob, "", "streamed", 0, true, false},
        {1, kAlice, "Alice", "", 0, true, false},
        {std::nullopt, kCarol, "carol", "", 0, false, false},
    };
    EXPECT_EQ(result.conversations, rows);

    // Group g1 is disbanded, so its message is gone along with its row. From g2 only 954 is left:
    // the others are deleted, of type 99 or 9994, have sequence number 0 or lack an id. The text
    // of 960 comes from its stream_data, since the payload's content is empty.
    EXPECT_EQ(summaries(result.messages), (std::vector<MessageSummary>{
                                              {"g2", "954", 26, "last"},
                                              {"alice", "901", 12, "hi alice"},
                                              {"alice", "902", 11, "upper"},
                                              {"alice", "903", 10, "图片"},
                                              {"bob", "960", 3, "streamed"},
                                          }));
    EXPECT_EQ(result.messages[4].content_type, 1);
    // The client's base URL is cut off the front of the media address, which leaves the path
    // relative to it.
    EXPECT_EQ(result.messages[3].attachment, "file/preview/k.png");

    // Being collected takes both the own sender and the lowercase form: 902 fails on its uppercase
    // number, 903 on its sender.
    EXPECT_EQ(result.own_client_msg_nos,
              (OwnClientMsgNos{{"901", kOwnNumber}, {"960", kStreamNumber}}));
    // The second alice element overwrites the first one's entry.
    EXPECT_EQ(
        result.last_messages,
        (std::unordered_map<ConversationKey, LastMessageRef>{
            {group("g2"), {"951", 29}}, {kAlice, {"", 0}}, {kBob, {"960", 3}}, {kCarol, {"", 0}}}));
    // A value has to be above 0 and fit 32 bits, so bob's 0 and g2's 4294967296 leave no entry.
    // The second alice element has no value and does not erase the 12 of the first.
    EXPECT_EQ(result.last_msg_seqs,
              (std::unordered_map<ConversationKey, std::uint32_t>{{kAlice, 12}}));
    // Versions follow a similar rule: g2's -1 and bob's 1.5 are left out.
    EXPECT_EQ(result.versions, (std::unordered_map<ConversationKey, std::int64_t>{{kAlice, 4}}));
    EXPECT_EQ(result.disbanded_groups, (std::unordered_set<ConversationKey>{group("g1")}));
    // Listed means an integer status of 0, 1 or 2, so the disbanded g1 is in both sets. Status 3,
    // the text "0" and an empty group number are left out.
    EXPECT_EQ(result.listed_groups,
              (std::unordered_set<ConversationKey>{group("g1"), group("g2"), group("g5")}));
    // A boundary needs a non-empty id, a usable kind and a sequence number from 1 to 4294967295.
    // The entries for g2 break this with kind 3, with 0 and with 4294967296, while g5 sits exactly
    // on the upper limit.
    EXPECT_EQ(result.history_clear_boundaries,
              (std::vector<HistoryClearBoundary>{{kAlice, 8}, {group("g5"), 4294967295u}}));
    EXPECT_EQ(result.cmd_version, 17u);
}

TEST(ConversationSyncReply, MediaUrlsAreRebasedOnlyWithABaseUrl) {
    ConversationSyncResult rebased = read_fixture(client_on("https://api.example.com/v1"));
    ConversationSyncResult plain = read_fixture(client_on(nullptr));
    EXPECT_EQ(plain.messages[3].attachment, std::nullopt);
    // Copying the one field that may differ lets the comparison of the whole results prove that
    // nothing else depends on the base URL.
    plain.messages[3].attachment = rebased.messages[3].attachment;
    EXPECT_EQ(plain, rebased);
}

// An unusable command version is read as 0 and does not fail the reply, so a caller cannot tell it
// from a real 0. The conversations member is strict by contrast: unless the reply is an object
// with an array there, the reading fails.
TEST(ConversationSyncReply, CommandVersionAndShape) {
    for (const auto& [text, version] : std::vector<std::pair<const char*, std::uint64_t>>{
             {"-3", 0}, {"1.5", 0}, {"\"5\"", 0}, {"0", 0}, {"null", 0}, {"42", 42}}) {
        const auto result = read_conversation_sync_reply(
            client_on(nullptr),
            JsonValue::parse(std::string(R"({"conversations":[],"cmd_version":)") + text + "}"));
        ASSERT_TRUE(result) << text;
        EXPECT_EQ(result->cmd_version, version) << text;
    }
    for (const char* body :
         {"null", "[]", "{}", R"({"conversations":{}})", R"({"conversations":null})"}) {
        EXPECT_EQ(read_conversation_sync_reply(client_on(nullptr), JsonValue::parse(body)).error(),
                  "会话列表格式错误")
            << body;
    }
}

HttpResponse response_of(std::string body, std::uint16_t status = 200) {
    return HttpResponse{std::vector<std::uint8_t>(body.begin(), body.end()), std::nullopt, status};
}

// The reading of a parsed reply, as the common reply reading gives it.
expected<ConversationSyncResult, std::string> read_as_tree(const ApiClient& client,
                                                           const std::string& body,
                                                           std::uint16_t status = 200) {
    // Status and JSON errors are turned into texts here, before the tree reader runs. This is the
    // reference that the raw-body reader is measured against, errors included.
    auto reply = parse_json_response(response_of(body, status));
    if (!reply) {
        return unexpected(reply.error());
    }
    return read_conversation_sync_reply(client, std::move(*reply));
}

// Five levels are open before the payload starts: the reply, the conversations array, the
// conversation, the recents array and the message. With 122 payload levels the body is 127 deep,
// with 123 it is 128.
std::string nested_payload_reply(int levels) {
    return R"({"conversations":[{"channel_id":"a","channel_type":1,"recents":[{"message_id":"1",)"
           R"("message_seq":1,"payload":)" +
           std::string(levels, '[') + std::string(levels, ']') + "}]}]}";
}

TEST(ConversationSyncReply, BodiesReadAsTheyArriveGiveWhatTheParsedReplyGives) {
    const ApiClient client = client_on("https://api.example.com/v1");
    // The groups come before the conversations and the timestamps already fall from 9 to 7. That
    // lets g1 be known as disbanded when its element is reached, and the messages must still come
    // out as for any other order.
    const std::string sorted_with_disbanded = R"({"groups":[{"group_no":"g1","status":2}],
        "conversations":[
        {"channel_id":"a","channel_type":1,"timestamp":9,"recents":[{"message_id":"1","message_seq":1}]},
        {"channel_id":"g1","channel_type":2,"timestamp":8,"recents":[{"message_id":"2","message_seq":2}]},
        {"channel_id":"","channel_type":1,"timestamp":8,"recents":[{"message_id":"3","message_seq":3}]},
        {"channel_id":"b","channel_type":1,"timestamp":7,"recents":[{"message_id":"4","message_seq":4},
          {"message_id":"5","message_seq":5}]}]})";
    // These aim at places where reading piece by piece could drift from reading a tree: a repeated
    // conversations key, one nested under another key, text after the end of the object, blank
    // bodies and deep nesting.
    const std::string cases[] = {
        kSyncReply,
        sorted_with_disbanded,
        R"({"conversations":[{"channel_id":"a","channel_type":1}],"users":[],
            "conversations":[1,"x",null,[],{"channel_id":"b","channel_type":1}],"cmd_version":3})",
        R"({"conversations":[{"channel_id":"a","channel_type":1}],"conversations":{}})",
        R"({"x":{"conversations":[1]},"conversations":[]})",
        "x",
        "",
        " \r\n",
        "[]",
        R"({"conversations":[]} x)",
        nested_payload_reply(120),
        nested_payload_reply(121),
        nested_payload_reply(122),
        nested_payload_reply(123),
    };
    for (const auto& body : cases) {
        const auto streamed = read_conversation_sync_response(client, response_of(body));
        EXPECT_EQ(streamed, read_as_tree(client, body)) << body;
    }
    // One nesting level either side of the budget: 127 levels in all read, 128 do not.
    EXPECT_TRUE(read_conversation_sync_response(client, response_of(nested_payload_reply(122))));
    EXPECT_EQ(
        read_conversation_sync_response(client, response_of(nested_payload_reply(123))).error(),
        "HTTP 200：响应格式错误");
    // An empty body is not reported as broken JSON. It passes as a reply without a conversation
    // list and gets the list's own format text.
    EXPECT_EQ(read_conversation_sync_response(client, response_of("")).error(), "会话列表格式错误");

    const auto in_order =
        read_conversation_sync_response(client, response_of(sorted_with_disbanded));
    ASSERT_TRUE(in_order);
    const std::string none = "当前版本暂不支持此消息";  // recents without a payload
    // The messages of g1 and of the element with an empty id are missing, while the two of b keep
    // their order.
    EXPECT_EQ(summaries(in_order->messages),
              (std::vector<MessageSummary>{
                  {"a", "1", 1, none}, {"b", "4", 4, none}, {"b", "5", 5, none}}));
    // The index 2 is the body with two conversations arrays, so reordering the cases breaks this
    // check. The last array replaces the first, leaving b without a; the elements in it that are
    // not objects are skipped without an error.
    const auto repeated = read_conversation_sync_response(client, response_of(cases[2]));
    ASSERT_TRUE(repeated);
    ASSERT_EQ(repeated->conversations.size(), 1u);
    EXPECT_EQ(repeated->conversations[0].key, (ConversationKey{"b", kPersonConversation}));
    EXPECT_EQ(repeated->cmd_version, 3u);
    // Refusals keep the texts of the common reading.
    EXPECT_EQ(read_conversation_sync_response(client, response_of(R"({"msg":"同步太频繁"})", 429))
                  .error(),
              "同步太频繁");
    // Status 204 means no content, so even a complete body is ignored and the reading fails as it
    // does for an empty one.
    EXPECT_EQ(read_conversation_sync_response(client, response_of(kSyncReply, 204)).error(),
              "会话列表格式错误");
}

using ConversationRequestTest = RestSessionTest;

// Bodies are compared as text, so member order and the unescaped non-ASCII characters are part of
// what is checked. The replies also show what the calls tolerate: an empty 200 for the
// acknowledgement, a 204 for a setting or a delete, and a JSON array for a delete.
TEST_F(ConversationRequestTest, EachRequestSendsItsMethodPathAndBody) {
    answer("POST", "conversation/sync", 200,
           R"({"conversations":[{"channel_id":"alice","channel_type":1}]})");
    answer("POST", "conversation/syncack", 200, "");
    answer("PUT", "coversation/clearUnread", 200,
           R"({"unread":3,"last_message_seq":12,"read_to_message_seq":9})");
    answer("PUT", "users/a_B-9/setting", 204, "");
    answer("PUT", "groups/g2/setting", 200, "{}");
    answer("DELETE", "conversations/a_B-9/1", 200, "[1]");
    answer("DELETE", "conversations/g2/2", 204, "");

    // The setting object is sent as given; a member name unknown to the client is neither refused
    // nor dropped.
    JsonValue setting = JsonValue::object();
    setting["top"] = 1;
    setting["名"] = "值";
    const struct {
        // The calls sit in void lambdas because ASSERT macros need a void function. A failing one
        // leaves just its lambda, so the request checks after the call still run.
        std::function<void()> call;
        const char* method;
        const char* target;
        const char* body;
    } cases[] = {
        {[&] {
             const auto result = sync_conversations(client_, "dev-1", 0, "", 200);
             ASSERT_TRUE(result) << result.error();
             EXPECT_EQ(result->conversations.size(), 1u);
         },
         "POST", "/api/chat/conversation/sync",
         R"({"version":0,"last_msg_seqs":"","msg_count":200,"device_uuid":"dev-1"})"},
        {[&] { ASSERT_TRUE(sync_conversations(client_, "dev-1", 7, "a:1:3|b:2:9", 1)); }, "POST",
         "/api/chat/conversation/sync",
         R"({"version":7,"last_msg_seqs":"a:1:3|b:2:9","msg_count":1,"device_uuid":"dev-1"})"},
        {[&] { ASSERT_TRUE(ack_conversation_sync(client_, "dev-1", -3)); }, "POST",
         "/api/chat/conversation/syncack", R"({"device_uuid":"dev-1","cmd_version":-3})"},
        {[&] {
             const auto result = clear_unread(client_, kAlice, 12);
             ASSERT_TRUE(result);
             // The reply's 12 minus 9 equals its unread count of 3, so the snapshot is given
             // beside the count.
             EXPECT_EQ(*result, (UnreadClearResult{3, UnreadSnapshot{3, 12, 9}}));
         },
         "PUT", "/api/chat/coversation/clearUnread",
         R"({"channel_id":"alice","channel_type":1,"unread":0,"message_seq":12})"},
        {[&] {
             ASSERT_TRUE(update_conversation_setting(client_, {"a_B-9", 1}, setting));
         },
         "PUT", "/api/chat/users/a_B-9/setting", R"({"top":1,"名":"值"})"},
        {[&] { ASSERT_TRUE(update_conversation_setting(client_, group("g2"), setting)); }, "PUT",
         "/api/chat/groups/g2/setting", R"({"top":1,"名":"值"})"},
        {[&] {
             ASSERT_TRUE(delete_conversation(client_, {"a_B-9", 1}));
         },
         "DELETE", "/api/chat/conversations/a_B-9/1", "{}"},
        {[&] { ASSERT_TRUE(delete_conversation(client_, group("g2"))); }, "DELETE",
         "/api/chat/conversations/g2/2", "{}"},
    };
    for (const auto& c : cases) {
        c.call();
        const RecordedRequest request = last_request();
        EXPECT_EQ(request.method, c.method) << c.target;
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, c.body) << c.target;
    }
    // Equal counts mean that no call sent an extra request, which looking at the last one alone
    // would not reveal.
    EXPECT_EQ(requests().size(), std::size(cases));
}

// A wrong argument must be caught in the client, and the final check on the recorded requests
// covers the whole test. Zero is still valid for the sync version; an empty device id or a
// negative version or message count is not.
TEST_F(ConversationRequestTest, RefusedArgumentsSendNothing) {
    const std::string sync_text = "会话同步参数无效";
    EXPECT_EQ(sync_conversations(client_, "", 0, "", 1).error(), sync_text);
    EXPECT_EQ(sync_conversations(client_, "d", -1, "", 1).error(), sync_text);
    EXPECT_EQ(sync_conversations(client_, "d", 0, "", -1).error(), sync_text);

    const std::string invalid = "无效的会话标识";
    const RetryableError invalid_final{invalid, false};
    const JsonValue body = JsonValue::object();
    EXPECT_EQ(update_conversation_setting(client_, {"a", 3}, body).error(),
              "此类会话不支持修改会话设置");
    // With both the id and the kind wrong, the text about the kind wins, so the kind is checked
    // first. Deleting has one text for both mistakes and marks it as not retryable.
    EXPECT_EQ(update_conversation_setting(client_, {"", 3}, body).error(),
              "此类会话不支持修改会话设置");
    EXPECT_EQ(delete_conversation(client_, {"a", 3}).error(), invalid_final);
    EXPECT_EQ(delete_conversation(client_, {"a", 0}).error(), invalid_final);
    // The id becomes a path segment, so a slash, a dot, a space, a percent sign and non-ASCII
    // letters are refused instead of being escaped.
    for (const char* id : {"", "a/b", "a.b", "..", "a b", "名", "a%2F"}) {
        EXPECT_EQ(update_conversation_setting(client_, {id, 1}, body).error(), invalid) << id;
        EXPECT_EQ(update_conversation_setting(client_, group(id), body).error(), invalid) << id;
        EXPECT_EQ(delete_conversation(client_, {id, 1}).error(), invalid_final) << id;
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(ConversationRequestTest, RepliesAndTheirTexts) {
    answer("POST", "conversation/syncack", 500, R"({"msg":"确认失败"})");
    EXPECT_EQ(ack_conversation_sync(client_, "dev-1", 3).error(), "确认失败");
    answer("PUT", "groups/g2/setting", 403, "");
    // With an empty error body the text is made from the status, whereas a msg in the body is
    // passed on as it is, as in the acknowledgement above.
    EXPECT_EQ(update_conversation_setting(client_, group("g2"), JsonValue::object()).error(),
              "没有权限执行此操作（HTTP 403）");
    answer("POST", "conversation/sync", 200, "[]");
    EXPECT_EQ(sync_conversations(client_, "dev-1", 0, "", 1).error(), "会话列表格式错误");
    answer("POST", "conversation/sync", 502, "");
    EXPECT_EQ(sync_conversations(client_, "dev-1", 0, "", 1).error(),
              "网关无法取得正常的源站响应（HTTP 502）");

    // The unread count stands alone when the snapshot does not add up.
    for (const auto& [body, expected] : std::vector<std::pair<const char*, UnreadClearResult>>{
             {R"({"unread":2,"last_message_seq":12,"read_to_message_seq":9})", {2, std::nullopt}},
             {R"({"unread":0,"last_message_seq":5,"read_to_message_seq":9})",
              {0, UnreadSnapshot{0, 5, 9}}},
             {R"({"unread":1.5})", {0, std::nullopt}},
             {"", {0, std::nullopt}}}) {
        // The first body fails because 12 minus 9 is 3, not 2. The second adds up although the
        // read position is past the last message: 5 minus 9 counts as 0. A fractional count or an
        // empty body gives 0 without a snapshot, and the call still succeeds.
        answer_next(reply(200, body));
        const auto result = clear_unread(client_, kAlice, 1);
        ASSERT_TRUE(result) << body;
        EXPECT_EQ(*result, expected) << body;
    }
}

// The same failure is judged differently by each operation. Clearing may be repeated after a
// dropped connection, 408, 429 or a 5xx, the history request after a dropped connection or a 5xx,
// and a delete after a dropped connection alone. The server's own msg, as with 503, changes the
// text but not the flag.
TEST_F(ConversationRequestTest, RetryableFollowsTheOperation) {
    const struct {
        const char* what;
        RestReply reply;
        std::string text;
        bool clear;    // clear_unread
        bool remove;   // delete_conversation
        bool history;  // request_channel_sync
    } cases[] = {
        {"dropped", dropped_reply(), "网络连接失败，请检查网络后重试", true, true, true},
        {"400", reply(400, ""), "请求内容未被接受，请检查填写的信息（HTTP 400）", false, false,
         false},
        {"408", reply(408, ""), "服务器等待请求超时，请重试（HTTP 408）", true, false, false},
        {"429", reply(429, ""), "操作过于频繁，请稍后重试（HTTP 429）", true, false, false},
        {"500", reply(500, ""), "服务器内部错误，请稍后重试（HTTP 500）", true, false, true},
        {"503", reply(503, R"({"msg":"维护中"})"), "维护中", true, false, true},
    };
    for (const auto& c : cases) {
        // The reply is set again before each of the three calls, so they all meet the same failure
        // and differ just in the expected flag.
        answer_next(c.reply);
        EXPECT_EQ(clear_unread(client_, kAlice, 1).error(), (RetryableError{c.text, c.clear}))
            << c.what;
        answer_next(c.reply);
        EXPECT_EQ(delete_conversation(client_, kAlice).error(), (RetryableError{c.text, c.remove}))
            << c.what;
        answer_next(c.reply);
        EXPECT_EQ(request_channel_sync(client_, kAlice, 0, 30, 0).error(),
                  (RetryableError{c.text, c.history}))
            << c.what;
    }
    // A 2xx reply that is not JSON is final everywhere.
    answer_next(reply(200, "ok"));
    EXPECT_EQ(clear_unread(client_, kAlice, 1).error(),
              (RetryableError{"HTTP 200：响应格式错误", false}));
}

}  // namespace
}  // namespace mirvok::core
