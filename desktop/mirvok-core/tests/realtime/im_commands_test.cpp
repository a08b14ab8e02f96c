// The eighteen server commands, each pushed by the scripted service as a command payload (type
// 99) through the real libtazu.so, with good and malformed parameters: the events posted must
// match exactly and in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "im_client_test_support.hpp"
#include "testing/fake_realtime_server.hpp"

namespace mirvok::core::realtime {
namespace {

using qv::testing::FakeRealtimeServer;

// One row of the table: a command, its parameter and the lines expected back. The last two members
// have defaults, so a row names a channel just when the result depends on where the command
// arrived.
struct Case {
    std::string name;
    // Inserted into the payload as it stands, so a row can hold a bare string or an object with
    // wrongly typed fields.
    std::optional<std::string> param;  // JSON; none: the payload has no "param"
    // Events in the text form of describe_all, in order; an empty list means the command must post
    // nothing.
    std::vector<std::string> posted;
    std::string channel_id = "c-1";  // of the record the command came in
    std::uint8_t channel_type = 1;
};

// The version is raw JSON, so the caller decides its type: avatar("7") yields a number, while a
// string version has to bring its own quotes.
std::string avatar(const char* version) {
    return std::string(R"({"uid":"u1","avatar_version":)") + version + "}";
}

// Takes the remaining members without braces. The fixed channel is why the expected lines of these
// rows read c9/2.
std::string unread(const char* fields) {
    return std::string(R"({"channel_id":"c9","channel_type":2,)") + fields + "}";
}

// Nothing is escaped here, so a quote or backslash in either argument would break the JSON.
std::string bot_answer(const std::string& id, const std::string& text) {
    return R"({"callback_id":")" + id + R"(","text":")" + text + R"("})";
}

// Repeats a whole string, which the fill constructor of std::string cannot do for a multi-byte
// character. Zero or negative times gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Neighbouring rows differ in one detail to pin a boundary. With unread 3 and last 10, a read
// position of 7 fits (10 - 7 = 3) and yields 116 with the three numbers, while 8 leaves 2 and
// yields 115 with the count alone. A clear through 4294967295 gives 109, but 0 or 4294967296, one
// past 32 bits, gives 98. Avatar versions likewise stop at the largest 64-bit value, after leading
// zeros are dropped.
std::vector<Case> cases() {
    // The accepted id length; the rows with 25 and 27 characters expect no event.
    const std::string id26(26, 'k');
    // 200 characters but 600 bytes in UTF-8, so a limit of 200 counted in bytes would wrongly drop
    // this answer. The row that appends "!" has 201 characters and must post nothing.
    const std::string text200 = repeated("答", 200);
    return {
        {"friendRequest", std::nullopt, {"64"}},
        {"friendAccept", "{}", {"65"}},
        {"friendDeleted", std::nullopt, {"65"}},
        {"syncReminders", std::nullopt, {"100"}},
        {"syncConversationExtra", std::nullopt, {"35"}},
        {"SyncReminders", std::nullopt, {}},
        {"syncreminders", std::nullopt, {}},
        {"syncConversation", std::nullopt, {}},
        {"unknownCommandName", std::nullopt, {}},

        {"channelUpdate", R"({"channel_type":2,"channel_id":"g1"})", {"31", "79 g1/2"}},
        {"channelUpdate", std::nullopt, {"31"}},
        {"channelUpdate", R"("text")", {"31"}},
        {"channelUpdate", R"({"channel_type":1,"channel_id":"u1"})", {"31"}},
        {"channelUpdate", R"({"channel_type":2,"channel_id":""})", {"31"}},
        {"channelUpdate", R"({"channel_type":"2","channel_id":"g1"})", {"31"}},

        {"messageRevoke", std::nullopt, {"97 c-1/1"}},
        {"syncMessageExtra", std::nullopt, {"97 g-1/2"}, "g-1", 2},
        {"messageRevoke", std::nullopt, {}, "c-1", 3},
        {"syncMessageExtra", std::nullopt, {}, "c-1", 0},
        {"messageRevoke", std::nullopt, {}, "", 1},
        {"syncMessageReaction", std::nullopt, {"96 g-1/2"}, "g-1", 2},
        {"syncPinnedMessage", std::nullopt, {"92 c-1/1"}},
        {"pinnedMessageSync", R"({"ignored":true})", {"92 g-1/2"}, "g-1", 2},
        {"pinnedMessageSync", std::nullopt, {}, "g-1", 4},

        {"conversationDeleted", R"({"channel_id":"c9","channel_type":2})", {"30 c9/2"}},
        {"conversationDeleted", R"({"channel_id":"c9","channel_type":3})", {}},
        {"conversationDeleted", R"({"channel_id":"c9","channel_type":"1"})", {}},
        {"conversationDeleted", R"({"channel_id":"","channel_type":1})", {}},
        {"conversationDeleted", std::nullopt, {}},

        {"messageDeleted",
         R"({"messages":[{"channel_id":"c1","channel_type":1,"message_id":"m1"},
                         {"channel_id":"g1","channel_type":2,"message_id":"m2"},
                         {"channel_id":"c1","channel_type":1,"message_id":"m3"},
                         {"channel_id":"c1","channel_type":1,"message_id":""},
                         {"channel_id":"c1","channel_type":3,"message_id":"m4"},
                         {"channel_id":"c1","channel_type":1,"message_id":5},
                         "junk"]})",
         {"108 c1/1 m1,m3", "108 g1/2 m2"}},
        {"messageDeleted", R"({"messages":{"channel_id":"c1"}})", {}},
        {"messageDeleted", R"({"messages":[]})", {}},

        {"unreadClear",
         unread(R"("unread":3,"last_message_seq":10,"read_to_message_seq":7,)"
                R"("history_cleared":true,"cleared_through_message_seq":0)"),
         {"98 c9/2", "116 c9/2 3/10/7"}},
        {"unreadClear",
         unread(R"("unread":3,"last_message_seq":10,"read_to_message_seq":8,)"
                R"("history_cleared":true,"cleared_through_message_seq":4294967295)"),
         {"109 c9/2 4294967295", "115 c9/2 3"}},
        {"unreadClear",
         unread(R"("unread":0,"history_cleared":true,"cleared_through_message_seq":4294967296)"),
         {"98 c9/2", "115 c9/2 0"}},
        {"unreadClear",
         unread(R"("unread":0,"last_message_seq":5,"read_to_message_seq":9,"history_cleared":1)"),
         {"116 c9/2 0/5/9"}},
        {"unreadClear", unread(R"("unread":-1)"), {}},
        {"unreadClear", unread(R"("unread":1.5)"), {}},
        {"unreadClear", R"({"channel_id":"c9","channel_type":0,"unread":1})", {}},
        {"unreadClear", std::nullopt, {}},

        {"memberUpdate",
         R"({"group_no":"g1","uid":"u2","forbidden_expir_time":1700})",
         {"80 g1/2 u2 1700", "83 g1/2"}},
        {"memberUpdate", R"({"group_no":"g1","uid":"u2"})", {"83 g1/2"}},
        {"memberUpdate", R"({"group_no":"g1","uid":"u2","forbidden_expir_time":-5})", {"83 g1/2"}},
        {"memberUpdate", R"({"group_no":"g1","uid":7,"forbidden_expir_time":5})", {"83 g1/2"}},
        {"memberUpdate", R"({"group_no":"","uid":"u2","forbidden_expir_time":5})", {}},

        {"userAvatarUpdate", avatar(R"("0012")"), {"38 u1/1 12"}},
        {"userAvatarUpdate", avatar(R"("12a")"), {"37 u1/1"}},
        {"userAvatarUpdate", avatar(R"("+5")"), {"38 u1/1 5"}},
        {"userAvatarUpdate", avatar(R"("+")"), {"37 u1/1"}},
        {"userAvatarUpdate", avatar(R"("")"), {"37 u1/1"}},
        {"userAvatarUpdate", avatar(R"("-5")"), {"37 u1/1"}},
        {"userAvatarUpdate",
         avatar(R"("00000000000000000000018446744073709551615")"),
         {"38 u1/1 18446744073709551615"}},
        {"userAvatarUpdate", avatar(R"("18446744073709551616")"), {"37 u1/1"}},
        {"userAvatarUpdate", avatar("7"), {"38 u1/1 7"}},
        {"userAvatarUpdate", avatar("0"), {"37 u1/1"}},
        {"userAvatarUpdate", avatar("-3"), {"37 u1/1"}},
        {"userAvatarUpdate", avatar("2.5"), {"37 u1/1"}},
        {"userAvatarUpdate", R"({"uid":"u1"})", {"37 u1/1"}},
        {"userAvatarUpdate", R"({"uid":"","avatar_version":3})", {}},
        {"groupAvatarUpdate", R"({"group_no":"g1","avatar_version":3})", {"38 g1/2 3"}},
        {"groupAvatarUpdate", R"({"uid":"g1","avatar_version":3})", {}},

        {"botCallbackAnswer", bot_answer(id26, text200), {"2 " + id26 + " " + text200}},
        {"botCallbackAnswer", bot_answer(id26, ""), {"2 " + id26 + " "}},
        {"botCallbackAnswer", bot_answer(std::string(25, 'k'), "ok"), {}},
        {"botCallbackAnswer", bot_answer(std::string(27, 'k'), "ok"), {}},
        {"botCallbackAnswer", bot_answer(id26, text200 + "!"), {}},
        {"botCallbackAnswer", R"({"callback_id":")" + id26 + R"("})", {}},
    };
}

// The whole table runs over one connection, so the rows share a client and their order is part of
// the test.
TEST(ImCommandTest, EveryCommandPostsExactlyItsEvents) {
    auto server = FakeRealtimeServer::start().value();
    Harness harness;
    ASSERT_TRUE(harness.client);
    const auto states = harness.connect(tcp_endpoint(server->port()));
    ASSERT_FALSE(states.empty());
    // The pushes below address connection 0, which has to be online before the first row.
    ASSERT_EQ(states.back(), "84 3");

    // Counts across rows, two ids per row: the first uses 1 for the command and 2 for the marker,
    // the next 3 and 4. A repeated id could make a marker match an earlier row's message.
    std::uint64_t id = 0;
    for (const Case& c : cases()) {
        // Many rows share a command name, so the trace adds the parameter and channel to tell a
        // failing one apart.
        SCOPED_TRACE(c.name + " " + c.param.value_or("(none)") + " in " + c.channel_id + "/" +
                     std::to_string(c.channel_type));
        std::string payload = R"({"type":99,"cmd":")" + c.name + "\"";
        // Without a parameter the key is left out altogether, which is a different input from a
        // null value.
        if (c.param) {
            payload += ",\"param\":" + *c.param;
        }
        payload += "}";
        server->push_message(0, {.channel_id = c.channel_id,
                                 .channel_type = c.channel_type,
                                 .message_id = ++id,
                                 .payload = payload});
        // A text message after the command marks the end of its events.
        server->push_message(0, {.message_id = ++id, .payload = R"({"type":1,"content":"m"})"});
        // Taken after the second increment, so it is the id of the text message and not of the
        // command.
        const std::string marker = std::to_string(id);
        // Waiting for the marker lets a row that expects nothing finish without a timeout, and it
        // catches surplus events that arrive before the marker.
        Events seen = harness.poll_until([&](const WorkerEvent& e) {
            const auto* received = as<WorkerEvent::MessageReceived>(e);
            return received != nullptr && received->message.id == marker;
        });
        // Guards pop_back, which is undefined on an empty vector.
        ASSERT_FALSE(seen.empty());
        // Drops the marker's own event, which is not part of the row's expectation.
        seen.pop_back();
        // Compares whole lists, so a missing, extra or reordered event fails. EXPECT lets the
        // remaining rows still run.
        EXPECT_EQ(describe_all(seen), c.posted);
    }
}

}  // namespace
}  // namespace mirvok::core::realtime
