// The probe's input and output lines, read and written through the kinds' field lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-core/vocabulary/request.hpp"
#include "testing/probe/field_json.hpp"
#include "testing/probe/probe_lines.hpp"

namespace mirvok::probe {
namespace {

using core::WorkerEvent;
using core::WorkerRequest;

// Reads one request line and narrows it to kind T, giving null when either step fails. Failures
// here are recorded without ending the test, so callers need ASSERT_TRUE on the result before they
// dereference it. The arena has to outlive the returned request, which may hold views or weak
// references into it.
template <class T>
std::unique_ptr<T> read_as(const std::string& line, ReadArena& arena) {
    auto read = read_request_line(line, arena);
    EXPECT_TRUE(read) << line << ": " << (read ? "" : read.error());
    // Two cases give null: a refused line, and a line that reads well but holds no request, as
    // Shutdown does. The second passes the expectation above, so just the caller's own assertion
    // reports it.
    if (!read || !*read) {
        return nullptr;
    }
    auto request = core::take_as<T>(*read);
    EXPECT_TRUE(request) << line << " gave another kind";
    return request;
}

// Uses EXPECT_TRUE because the ASSERT_ macros work only in functions returning void. Text that
// does not parse marks the test as failed and yields a default-made value, and the caller carries
// on with that.
JsonValue parsed(const std::string& line) {
    auto json = parse_json_str(line);
    EXPECT_TRUE(json) << line;
    return json ? *json : JsonValue();
}

TEST(ProbeRequestLine, ReadsEachFieldTypeInTheKindsOrder) {
    ReadArena arena;
    // Arguments are matched by position, not by name: the first text lands in line_url, the second
    // in account, the third in password.
    auto login = read_as<WorkerRequest::LoginWithPassword>(
        R"({"request": "LoginWithPassword", "args": ["https://l/v1", "ann", "pw"]})", arena);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->line_url, "https://l/v1");
    EXPECT_EQ(login->account, "ann");
    EXPECT_EQ(login->password, "pw");

    auto send = read_as<WorkerRequest::SendText>(
        R"({"request": "SendText", "args": [{"id": "p1", "kind": 1}, "你好"]})", arena);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->conversation, (ConversationKey{"p1", kPersonConversation}));
    EXPECT_EQ(send->text, "你好");

    auto older = read_as<WorkerRequest::LoadOlderHistory>(
        R"({"request": "LoadOlderHistory", "args": [{"id": "g", "kind": 2}, 41, null]})", arena);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->before_seq, 41u);
    // A null still takes up its position: 41 goes to before_seq and the null to local_bound, which
    // reads as an empty optional.
    EXPECT_EQ(older->local_bound, std::nullopt);

    // Bytes as Base64; a view that the arena keeps alive.
    auto image = read_as<WorkerRequest::SendTrackedImage>(
        R"({"request": "SendTrackedImage", "args": [7, "png", {"id": "p", "kind": 1}, "AAEC"]})",
        arena);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->attachment_id, 7u);
    EXPECT_EQ(image->format_extension, "png");
    // The four Base64 characters AAEC carry 24 bits, 00000000 00000001 00000010, hence the three
    // bytes 0, 1, 2.
    EXPECT_EQ(image->image, (Bytes{0, 1, 2}));

    // Records by field name, a one-of record by its alternative's name, a weak reference.
    auto name = read_as<WorkerRequest::SaveProfileName>(
        R"({"request": "SaveProfileName", "args": [{"ProfileNameChange": {"name": "安"}}]})",
        arena);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->change, core::ProfileChange(core::ProfileNameChange{"安"}));
    auto reply = read_as<WorkerRequest::SendReply>(
        R"({"request": "SendReply", "args": [{"id": "p", "kind": 1}, "t",
            {"message_id": "m", "message_seq": 3, "from_uid": "u", "from_name": "n", "text": "q"}]})",
        arena);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->quote.message_seq, 3u);
    // The quote above has no attachment member at all. A missing optional member reads as empty,
    // whereas a missing required one such as message_seq is refused, as the next test shows.
    EXPECT_EQ(reply->quote.attachment, std::nullopt);
    auto voice =
        read_as<WorkerRequest::LoadVoice>(R"({"request": "LoadVoice", "args": ["k"]})", arena);
    ASSERT_TRUE(voice);
    // A weak reference does not keep its text alive, so a successful lock shows that something
    // else still owns the text after read_as has returned.
    ASSERT_TRUE(voice->key.lock());
    EXPECT_EQ(*voice->key.lock(), "k");

    // A kind without fields may leave out its arguments; Shutdown is no request.
    EXPECT_TRUE(read_as<WorkerRequest::Logout>(R"({"request": "Logout"})", arena));
    // Called directly, since read_as would turn both a refusal and a Shutdown into null. Here the
    // read must succeed and its pointer must be null.
    auto shutdown = read_request_line(R"({"request": "Shutdown"})", arena);
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(*shutdown, nullptr);
}

// Argument numbers in the messages count from 1 and come with the field's name. The rows probe
// edges: 65536 is one above the largest unsigned 16-bit value, 1 is not accepted for a boolean,
// and AAE is Base64 cut one character short.
TEST(ProbeRequestLine, RefusesWhatDoesNotFitTheKind) {
    const struct {
        const char* line;
        // Just the start of the message is compared, so a row can stop where variable detail
        // follows, as "not JSON: " does.
        const char* error;
    } cases[] = {
        {R"({"request": "Logout")", "not JSON: "},
        {R"(["Logout"])", R"(expected {"request": NAME, "args": [...]})"},
        {R"({"request": 4})", R"(expected {"request": NAME, "args": [...]})"},
        {R"({"request": "Logout", "args": {}})", "args must be an array"},
        {R"({"request": "NoSuchKind", "args": []})", "unknown request NoSuchKind"},
        {R"({"request": "WorkerRequest::Logout"})", "unknown request WorkerRequest::Logout"},
        {R"({"request": "Shutdown", "args": [1]})", "Shutdown takes no arguments"},
        {R"({"request": "SendText", "args": [{"id": "p", "kind": 1}]})",
         "SendText takes 2 arguments, not 1"},
        {R"({"request": "SendText", "args": [{"id": "p", "kind": 3}, "t"]})",
         R"(argument 1 (conversation): expected {"id": TEXT, "kind": 1|2})"},
        {R"({"request": "SendText", "args": [{"id": "p", "kind": 1}, 5]})",
         "argument 2 (text): expected a text"},
        {R"({"request": "LoginWithPasswordAndCaptcha", "args": ["l", "a", "p", "c", 65536]})",
         "argument 5 (slider_offset): expected a whole number in range"},
        {R"({"request": "LoadWallets", "args": [-1]})",
         "argument 1 (generation): expected a whole number in range"},
        {R"({"request": "LoadWallets", "args": [1.5]})",
         "argument 1 (generation): expected a whole number in range"},
        {R"({"request": "SetConversationMuted", "args": [{"id": "p", "kind": 1}, 1]})",
         "argument 2 (value): expected true or false"},
        {R"({"request": "SendImage", "args": ["png", {"id": "p", "kind": 1}, "AAE"]})",
         "argument 3 (image): expected Base64 bytes"},
        {R"({"request": "SaveProfileName", "args": [{"Other": {}}]})",
         "argument 1 (change): expected no alternative named Other"},
        {R"({"request": "SendReply", "args": [{"id": "p", "kind": 1}, "t", {"message_id": "m"}]})",
         "argument 3 (quote): expected message_seq: a whole number in range"},
        {R"({"request": "DownloadFileTo", "args": ["slot", "k"]})",
         "argument 1 (reply): expected null (a reply slot)"},
    };
    ReadArena arena;
    for (const auto& c : cases) {
        auto read = read_request_line(c.line, arena);
        // Has to be fatal, because the next line asks for error(), which a successful read does
        // not have. One accepted line therefore ends the loop and leaves the later rows unchecked.
        ASSERT_FALSE(read) << c.line;
        EXPECT_TRUE(read.error().starts_with(c.error)) << c.line << " gave " << read.error();
    }
}

// Raw text is compared where spacing and member order matter, and parsed values where content is
// enough. The kind numbers 56, 86 and 89 are part of the compared text, so renumbering one of
// those events fails here.
TEST(ProbeEventLine, WritesEveryFieldInOrderAndNoSecret) {
    // The exact bytes: compact, members in this order.
    EXPECT_EQ(event_line(WorkerEvent::LoggedIn("u1", "安")),
              R"({"event":"LoggedIn","kind":56,"fields":["u1","安"]})");
    // A map as pairs, a failed result, a record and a number.
    EXPECT_EQ(event_line(WorkerEvent::ReadCursors({{ConversationKey{"a", 1}, 4}})),
              R"({"event":"ReadCursors","kind":86,"fields":[[[{"id":"a","kind":1},4]]]})");
    // A failed result becomes an object with an error member in the place its value would have
    // had, so the key and the 5 keep their positions.
    EXPECT_EQ(
        event_line(
            WorkerEvent::MessageLocated(unexpected(std::string("no")), ConversationKey{"g", 2}, 5)),
        R"({"event":"MessageLocated","kind":89,"fields":[{"error":"no"},{"id":"g","kind":2},5]})");

    // Members left unset here are still written: attachment appears as null and send_failed as
    // false.
    ChatMessage message;
    message.conversation = {"g1", kGroupConversation};
    message.id = "m1";
    message.text = "hi";
    message.outbox_id = 4;
    message.sent_at = 1700000000;
    const auto queued = parsed(event_line(WorkerEvent::MessageQueued(message)));
    ASSERT_EQ(queued["fields"].size(), 1u);
    const JsonValue& written = queued["fields"][0];
    EXPECT_EQ(written["conversation"], parsed(R"({"id": "g1", "kind": 2})"));
    EXPECT_EQ(written["outbox_id"], 4);
    EXPECT_EQ(written["sent_at"], 1700000000);
    EXPECT_TRUE(written["attachment"].is_null());
    EXPECT_EQ(written["send_failed"], false);
    // Each member once, in the record's own order.
    std::vector<std::string> names;
    // std::apply unpacks the tuple of field descriptions and the comma fold appends their names
    // from left to right, giving the declared order to compare with.
    std::apply([&](const auto&... field) { (names.emplace_back(field.name), ...); },
               RecordFields<ChatMessage>::list);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    // Comparing whole lists catches a missing, extra or misplaced member. It also relies on
    // JsonValue keeping members in the order they were read.
    EXPECT_EQ(keys, names);
    EXPECT_EQ(written["conversation"].dump(), R"({"id":"g1","kind":2})");

    const auto failed = parsed(
        event_line(WorkerEvent::OperationFailed("网络连接失败", core::OperationScope::Login)));
    // The scope is written as the word login, not as a number.
    EXPECT_EQ(failed["fields"], parsed(R"(["网络连接失败", "login"])"));

    const auto captcha = parsed(event_line(
        WorkerEvent::LoginCaptcha("https://l/v1", unexpected(std::string("验证码加载失败")))));
    EXPECT_EQ(captcha["fields"][1], parsed(R"({"error": "验证码加载失败"})"));

    // Sign-in tokens and codes inside records are never written.
    const auto issued =
        event_line(WorkerEvent::QrLoginStatus(core::qr_login::Issued{"qr-token-1", "qr text"}, 2));
    // The token's member stays in place with a fixed marker as its value, while qr_text beside it
    // passes through unchanged.
    EXPECT_EQ(parsed(issued)["fields"][0],
              parsed(R"({"Issued": {"qr_token": "<secret>", "qr_text": "qr text"}})"));
    const auto confirmed =
        event_line(WorkerEvent::QrLoginStatus(core::qr_login::Confirmed{"auth-9"}, 3));
    // Searches the whole raw line, so the code is found under whatever member it might appear.
    EXPECT_EQ(confirmed.find("auth-9"), std::string::npos) << confirmed;

    // Texts that are not UTF-8 still make a line.
    const auto odd = parsed(event_line(WorkerEvent::LoggedIn("u\xff", "n")));
    // The byte ff cannot occur in UTF-8. It is replaced by U+FFFD, whose encoding is EF BF BD, and
    // the u before it survives.
    EXPECT_EQ(odd["fields"][0], "u\xEF\xBF\xBD");
}

// A message in a request reads back as the events write it: every member, the detail and the
// keyboard in their cache forms, optionals, bytes and nested records.
TEST(ProbeFieldJson, AMessageReadsBackAsItIsWritten) {
    // Members are given values that differ from a fresh message's where possible, since a member
    // the reader skipped would otherwise still compare equal.
    ChatMessage message;
    message.sent_at = -5;
    message.conversation = {"p1", kPersonConversation};
    message.id = "m1";
    message.sender = "u2";
    message.text = "看这里";
    message.attachment = "media/k1";
    // The nesting runs from detail to mentions, quote, attachment and finally bytes. The bytes ff
    // 00 are not valid UTF-8 text and include a zero, so they survive only if encoded.
    message.detail = MessageDetail{MessageDetail::Mentions{
        {"u3"},
        {"小红"},
        ReplyQuote{"m0", 9, "u3", "小红", "原文",
                   MessageAttachment{2, "media/k0", "a.png", std::nullopt, Bytes{0xff, 0x00},
                                     Dimensions{4, 3}}}}};
    message.outbox_id = 12;
    message.seq = 77;
    message.bot_keyboard = BotKeyboardRows({{BotButton{"b1", "好", std::nullopt}}});
    message.content_type = 1;
    message.edited = true;
    // The qualifier is needed: the variable being declared is already in scope in its own
    // initializer, so a bare written would name the variable instead of the function.
    const JsonValue written = parsed(probe::written(message));
    ReadArena arena;
    ChatMessage read;
    const auto done = read_value(written, read, arena);
    ASSERT_TRUE(done) << done.error() << "\n" << written.dump();
    EXPECT_EQ(read, message) << written.dump();

    // The same form is what a request takes.
    auto status = read_as<WorkerRequest::QueryRedPacketStatus>(
        JsonValue{{"request", "QueryRedPacketStatus"}, {"args", JsonValue::array({written})}}
            .dump(),
        arena);
    ASSERT_TRUE(status);
    // This time the message goes through text as well: the written value is wrapped as the sole
    // argument, dumped to a line and read by read_request_line.
    EXPECT_EQ(status->message, message);
}

}  // namespace
}  // namespace mirvok::probe
