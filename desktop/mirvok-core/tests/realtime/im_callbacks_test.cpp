// The callbacks behind `ImClient`: messages and text streams pushed by the scripted service
// through the real libtazu.so, and the records that the library filters before they could
// reach a callback, handed to the callbacks directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "im_client_test_support.hpp"
#include "mirvok-core/realtime/im_callbacks.hpp"
#include "testing/fake_realtime_server.hpp"

namespace mirvok::core::realtime {
namespace {

using qv::testing::FakeRealtimeServer;
using qv::testing::OutgoingMessage;

class PushedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = FakeRealtimeServer::start().value();
        ASSERT_TRUE(harness.client);
        const auto states = harness.connect(tcp_endpoint(server->port()));
        ASSERT_FALSE(states.empty());
        ASSERT_EQ(states.back(), "84 3");
    }

    // The events of `message`, up to those of a text message pushed after it.
    Events events_of(const OutgoingMessage& message) {
        server->push_message(0, message);
        server->push_message(0, {.message_id = ++marker_id,
                                 .message_seq = 1,
                                 .payload = R"({"type":1,"content":"marker"})"});
        const std::string marker = std::to_string(marker_id);
        Events seen = harness.poll_until([&](const WorkerEvent& e) {
            const auto* received = as<WorkerEvent::MessageReceived>(e);
            return received != nullptr && received->message.id == marker;
        });
        EXPECT_FALSE(seen.empty());
        if (!seen.empty()) {
            seen.pop_back();
        }
        return seen;
    }

    std::unique_ptr<FakeRealtimeServer> server;
    Harness harness;
    std::uint64_t marker_id = 900'000;
};

TEST_F(PushedTest, AMessageCarriesItsRecordFields) {
    const auto events = events_of({.from_uid = "u-sender",
                                   .channel_id = "群-1",
                                   .channel_type = 2,
                                   .message_id = 1234567,
                                   .message_seq = 42,
                                   .timestamp = 1'700'000'123,
                                   .payload = R"({"type":1,"content":"hello"})"});
    ASSERT_EQ(events.size(), 1u);
    const auto* received = as<WorkerEvent::MessageReceived>(*events[0]);
    ASSERT_NE(received, nullptr);
    const ChatMessage& m = received->message;
    EXPECT_EQ(m.conversation, (ConversationKey{"群-1", 2}));
    EXPECT_EQ(m.id, "1234567");
    EXPECT_EQ(m.seq, 42u);
    EXPECT_EQ(m.sender, "u-sender");
    EXPECT_EQ(m.sent_at, 1'700'000'123);
    EXPECT_FALSE(m.outbox_id);
    EXPECT_FALSE(m.send_failed || m.send_uncertain || m.edited);
}

TEST_F(PushedTest, PayloadsBecomeMessagesAndGroupNotices) {
    const std::string dissolved = "{0}已解散该群聊";
    struct Case {
        const char* what;
        std::uint8_t channel_type;
        std::string payload;
        std::vector<std::string> before;  // events ahead of the message
        std::string fields;               // of the message; empty: no message at all
    };
    const std::vector<Case> cases = {
        {"text",
         1,
         R"({"type":1,"content":"你好"})",
         {},
         "type=1 text=你好 attachment=- invite=- detail=- keyboard=-"},
        {"image url",
         1,
         R"({"type":2,"url":"file/preview/a/b.png"})",
         {},
         "type=2 text=图片 attachment=file/preview/a/b.png invite=- detail=- keyboard=-"},
        {"url of a type without media",
         1,
         R"({"type":6,"url":"file/preview/a/b.png"})",
         {},
         "type=6 text=位置 attachment=- invite=- detail=- keyboard=-"},
        {"invitation",
         2,
         R"({"type":1009,"invite_no":"inv-7","content":"邀请"})",
         {},
         "type=1009 text=邀请 attachment=- invite=inv-7 detail=- keyboard=-"},
        {"contact card",
         1,
         R"({"type":7,"uid":"u2","name":"名","vercode":"v"})",
         {},
         R"(type=7 text=联系人名片 · 名 attachment=- invite=- detail={"ContactCard":{"uid":"u2","name":"名","verification":"v"}} keyboard=-)"},
        {"keyboard",
         1,
         R"({"type":1,"content":"pick","inline_keyboard":[[{"id":"a","text":"A"}]]})",
         {},
         R"(type=1 text=pick attachment=- invite=- detail=- keyboard=[[{"id":"a","text":"A"}]])"},
        {"not json",
         1,
         "not json {",
         {},
         "type=0 text=当前版本暂不支持此消息 attachment=- invite=- detail=- keyboard=-"},
        {"hidden type", 1, R"({"type":9994,"content":"x"})", {}, ""},
        {"group renamed",
         2,
         R"({"type":1005,"content":"改名","data":{"name":"新名"}})",
         {"78 c-1/2"},
         "type=1005 text=改名 attachment=- invite=- detail=- keyboard=-"},
        {"rename without a name",
         2,
         R"({"type":1005,"content":"改名","data":{"name":5}})",
         {},
         "type=1005 text=改名 attachment=- invite=- detail=- keyboard=-"},
        {"rename in a person conversation",
         1,
         R"({"type":1005,"content":"改名","data":{"name":"新名"}})",
         {},
         "type=1005 text=改名 attachment=- invite=- detail=- keyboard=-"},
        {"group dissolved",
         2,
         R"({"type":2000,"content":")" + dissolved + R"("})",
         {"79 c-1/2"},
         "type=2000 text=" + dissolved + " attachment=- invite=- detail=- keyboard=-"},
        {"dissolved, one character off",
         2,
         R"({"type":2000,"content":"{0}已解散该群组"})",
         {},
         "type=2000 text={0}已解散该群组 attachment=- invite=- detail=- keyboard=-"},
        {"dissolved in a person conversation",
         1,
         R"({"type":2000,"content":")" + dissolved + R"("})",
         {},
         "type=2000 text=" + dissolved + " attachment=- invite=- detail=- keyboard=-"},
    };
    std::uint64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto events =
            events_of({.channel_type = c.channel_type, .message_id = ++id, .payload = c.payload});
        std::vector<std::string> lines = describe_all(events);
        std::vector<std::string> expected = c.before;
        if (!c.fields.empty()) {
            expected.push_back("120 c-1/" + std::to_string(c.channel_type) + " " +
                               std::to_string(id));
        }
        ASSERT_EQ(lines, expected);
        if (!c.fields.empty()) {
            const auto* received = as<WorkerEvent::MessageReceived>(*events.back());
            ASSERT_NE(received, nullptr);
            EXPECT_EQ(payload_fields(received->message), c.fields);
        }
    }
}

TEST_F(PushedTest, MediaUrlsOfTheServiceAreRebasedOntoTheMediaBase) {
    const std::string payload =
        R"({"type":2,"url":"https://api.example.com/v1/file/preview/k.png"})";
    const auto before = events_of({.message_id = 11, .payload = payload});
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(as<WorkerEvent::MessageReceived>(*before[0])->message.attachment, std::nullopt);

    harness.client->context().set_media_base("https://api.example.com/v1");
    const auto after = events_of({.message_id = 12, .payload = payload});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(as<WorkerEvent::MessageReceived>(*after[0])->message.attachment,
              "file/preview/k.png");
}

TEST_F(PushedTest, ATextStreamGivesItsCumulativeTextThenItsEnd) {
    server->push_stream(
        0,
        {.channel_id = "bot-1",
         .message_id = 77,
         .message_seq = 9,
         .payload = R"({"type":1,"content":"原文","inline_keyboard":[[{"id":"a","text":"A"}]]})"},
        {"Hel", "lo，", "世界"});
    const auto events = harness.poll_until(
        [](const WorkerEvent& e) { return e.kind() == WorkerEventKind::StreamEnded; });
    EXPECT_EQ(describe_all(events),
              (std::vector<std::string>{"121 bot-1/1 77 Hel", "121 bot-1/1 77 Hello，",
                                        "121 bot-1/1 77 Hello，世界", "123 bot-1/1 77 9"}));
    ASSERT_EQ(events.size(), 4u);
    const auto& pending = as<WorkerEvent::PendingMessages>(*events[2])->pending;
    EXPECT_EQ(pending.base_text, "原文");
    EXPECT_EQ(
        payload_fields(pending.message),
        R"(type=1 text=Hello，世界 attachment=- invite=- detail=- keyboard=[[{"id":"a","text":"A"}]])");
    EXPECT_EQ(pending.message.seq, 9u);
    EXPECT_EQ(pending.message.sender, "u-peer");
    EXPECT_EQ(pending.message.sent_at, 1'700'000'000);
    // Nothing else followed: the stream's own message is not stored as received.
    EXPECT_TRUE(describe_all(harness.poll_for(100ms)).empty());
}

TEST_F(PushedTest, AStreamWithoutSeqOrIdPostsNothing) {
    server->push_stream(0, {.message_id = 0, .message_seq = 5, .client_msg_no = "a"}, {"x"});
    server->push_stream(0, {.message_id = 5, .message_seq = 0, .client_msg_no = "b"}, {"y"});
    EXPECT_TRUE(describe_all(harness.poll_for(200ms)).empty());
}

// Records the library never hands over in these forms, given to the callbacks directly.
class DirectCallbackTest : public ::testing::Test {
  protected:
    DirectCallbackTest() {
        auto [sender, receiver] = unbounded<std::unique_ptr<WorkerEvent>>();
        context = std::make_unique<ImCallbackContext>(std::move(sender));
        events = std::move(receiver);
    }

    std::vector<std::string> taken() {
        Events seen;
        while (auto event = events.try_receive()) {
            seen.push_back(std::move(*event));
        }
        return describe_all(seen);
    }

    static qv_message record(std::uint64_t id, std::uint32_t seq, const char* payload) {
        return {"u", "c-1", 1, id, seq, payload, 0, "", 1, 0};
    }

    std::unique_ptr<ImCallbackContext> context;
    SdkEventReceiver events;
};

TEST_F(DirectCallbackTest, StreamRecordsNeedAChannelASeqAndAPositiveSignedId) {
    const char* payload = R"({"type":1})";
    struct Case {
        const char* what;
        qv_message message;
        const char* text;
        std::uint32_t length;
        std::uint32_t state;
        std::vector<std::string> posted;
    };
    const std::vector<Case> cases = {
        {"delta", record(3, 1, payload), "ab", 2, 0, {"121 c-1/1 3 ab"}},
        {"dropped", record(3, 1, payload), "ab", 2, 2, {"122 c-1/1 3"}},
        {"end", record(3, 1, payload), nullptr, 0, 1, {"123 c-1/1 3 1"}},
        {"id 2^63", record(1ull << 63, 1, payload), "ab", 2, 0, {}},
        {"id 0", record(0, 1, payload), "ab", 2, 1, {}},
        {"seq 0", record(3, 0, payload), "ab", 2, 2, {}},
        {"no channel", {"u", nullptr, 1, 3, 1, payload, 0, "", 1, 0}, "ab", 2, 0, {}},
        {"empty delta", record(3, 1, payload), nullptr, 0, 0, {}},
        {"delta not UTF-8", record(3, 1, payload), "a\xff", 2, 0, {}},
        {"unknown state", record(3, 1, payload), "ab", 2, 3, {}},
        {"payload not json", record(3, 1, "{"), "ab", 2, 0, {"121 c-1/1 3 ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        im_on_text_stream(&c.message, c.text, c.length, c.state, context.get());
        EXPECT_EQ(taken(), c.posted);
    }
    im_on_text_stream(nullptr, "ab", 2, 0, context.get());
    EXPECT_TRUE(taken().empty());
}

TEST_F(DirectCallbackTest, CommandPayloadsStreamedMessagesAndNullRecordsPostNothing) {
    qv_message command = record(3, 1, R"({"type":99,"cmd":"friendRequest"})");
    im_on_persistent_message(&command, context.get());
    qv_message streamed = record(4, 1, R"({"type":1,"content":"x"})");
    streamed.stream = 1;
    im_on_persistent_message(&streamed, context.get());
    im_on_persistent_message(nullptr, context.get());
    im_on_sendack(nullptr, context.get());
    EXPECT_TRUE(taken().empty());

    // Read as signed, an id of 2^63 or more is negative.
    qv_message high = record(1ull << 63, 1, R"({"type":1,"content":"x"})");
    im_on_persistent_message(&high, context.get());
    const qv_send_ack ack{7, 1ull << 63, 8, 1};
    im_on_sendack(&ack, context.get());
    im_on_state(4, context.get());
    EXPECT_EQ(taken(), (std::vector<std::string>{"120 c-1/1 -9223372036854775808",
                                                 "128 7 9223372036854775808 8 1", "84 4"}));
}

}  // namespace
}  // namespace mirvok::core::realtime
