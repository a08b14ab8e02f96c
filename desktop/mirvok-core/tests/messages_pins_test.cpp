/*
 * Covers reading a conversation's pinned messages and changing a pin. `sync_pinned_messages` joins
 * two lists from one reply, the pins and the messages they point to, and `pin_message` uses the
 * same sync before and after a change. Request counts therefore tell which path was taken: one
 * request when the pin already has the wanted state, three when it had to change. Refused messages
 * cause none.
 */
#include "mirvok-core/messages/pins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages_test_support.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using payload::PinnedMessageRef;

std::string pin(const char* id, std::uint64_t seq, std::uint64_t version) {
    return R"({"message_id":")" + std::string(id) + R"(","message_seq":)" + std::to_string(seq) +
           R"(,"version":)" + std::to_string(version) + "}";
}

// The message carries no id, so a pin finds its text through the sequence number alone. `extra` is
// pasted in after the payload and must start with a comma.
std::string server_message(std::uint64_t seq, const std::string& extra = "") {
    return R"({"message_seq":)" + std::to_string(seq) + R"(,"payload":{"type":1,"content":"m)" +
           std::to_string(seq) + R"("})" + extra + "}";
}

std::string pin_reply(const std::vector<std::string>& pins,
                      const std::vector<std::string>& messages) {
    const auto join = [](const std::vector<std::string>& items) {
        std::string out;
        for (const auto& item : items) {
            out += (out.empty() ? "" : ",") + item;
        }
        return out;
    };
    return R"({"pinned_messages":[)" + join(pins) + R"(],"messages":[)" + join(messages) + "]}";
}

using PinsTest = RestSessionTest;

TEST_F(PinsTest, ListIsOrderedByVersionThenSeqAndSkipsGoneMessages) {
    // Four pins have the top version 9 or point nowhere and must still not appear: "gone" and
    // "recalled" point to deleted and recalled messages, "missing" has seq 8, which no message
    // has, and "del" is marked deleted itself although message 1 exists.
    answer("POST", "message/pinned/sync", 200,
           pin_reply(
               {pin("a", 1, 5), pin("b", 2, 7), pin("c", 3, 5), pin("d", 3, 5), pin("gone", 4, 9),
                pin("recalled", 5, 9), pin("edited", 6, 1), pin("missing", 8, 9),
                R"({"message_id":"del","message_seq":1,"is_deleted":1,"version":9})"},
               {server_message(1), server_message(2), server_message(3),
                server_message(4, R"(,"is_deleted":1)"), server_message(5, R"(,"revoke":1)"),
                server_message(
                    6, R"(,"message_extra":{"content_edit":{"type":1,"content":"new"}})")}));
    const auto pins = sync_pinned_messages(client_, kGroup);
    ASSERT_TRUE(pins) << pins.error();
    // Version 7 comes first, then the three pins of version 5 by falling sequence number: 3, 3, 1.
    // "c" and "d" tie on both and keep their reply order. "edited", with version 1, comes last and
    // shows its new text instead of "m6".
    EXPECT_EQ(
        *pins,
        (std::vector<PinnedMessageRef>{
            {"b", "m2", 2}, {"c", "m3", 3}, {"d", "m3", 3}, {"a", "m1", 1}, {"edited", "new", 6}}));
    EXPECT_EQ(last_request().target, "/api/chat/message/pinned/sync");
    EXPECT_EQ(last_request().body, R"({"channel_id":"g1","channel_type":2,"version":0})");

    // A reply without `messages` gives an empty list, but one without `pinned_messages` is a
    // format error, so a malformed reply is not mistaken for having no pins.
    answer("POST", "message/pinned/sync", 200, R"({"pinned_messages":[]})");
    EXPECT_EQ(sync_pinned_messages(client_, kGroup), (std::vector<PinnedMessageRef>{}));
    answer("POST", "message/pinned/sync", 200, R"({"messages":[]})");
    EXPECT_EQ(sync_pinned_messages(client_, kGroup).error(), "置顶消息响应格式错误");
}

TEST_F(PinsTest, PinSendsOnlyWhenTheStateDiffers) {
    // The sync reply stays the same throughout, so message 15 counts as pinned in every case and
    // the returned list never changes, whatever was sent.
    answer("POST", "message/pinned/sync", 200, pin_reply({pin("15", 3, 1)}, {server_message(3)}));
    answer("POST", "message/pinned", 200, "{}");
    // Pinning 15 and unpinning 16 ask for the state that already holds and end after one sync. The
    // others differ and need a sync, the change and a fresh sync. The ids "-5" and "0" are
    // accepted here, unlike in deletion.
    const struct {
        ChatMessage message;
        bool pin;
        std::size_t requests;
    } cases[] = {
        {message_at("15", 3), true, 1}, {message_at("16", 4), false, 1},
        {message_at("16", 4), true, 3}, {message_at("15", 3), false, 3},
        {message_at("-5", 4), true, 3}, {message_at("0", 4, kPersonConversation), true, 3},
    };
    for (const auto& c : cases) {
        // Requests accumulate over the cases, so each one is measured from its own starting count.
        const std::size_t before = requests().size();
        const auto pins = pin_message(client_, c.message, c.pin);
        ASSERT_TRUE(pins) << pins.error();
        EXPECT_EQ(*pins, (std::vector<PinnedMessageRef>{{"15", "m3", 3}}));
        const auto all = requests();
        ASSERT_EQ(all.size() - before, c.requests) << c.message.id;
        if (c.requests == 3) {
            EXPECT_EQ(all[before + 1].target, "/api/chat/message/pinned");
            // The body does not say whether to pin or unpin, and both go to the same target. Only
            // the sync made beforehand can tell whether the request should be sent at all.
            EXPECT_EQ(all[before + 1].body, R"({"channel_id":"g1","channel_type":)" +
                                                std::to_string(c.message.conversation.kind) +
                                                R"(,"message_id":")" + c.message.id +
                                                R"(","message_seq":)" +
                                                std::to_string(c.message.seq) + "}");
            EXPECT_EQ(all[before + 2].target, "/api/chat/message/pinned/sync");
        }
    }
}

TEST_F(PinsTest, RefusedMessagesSendNothing) {
    // The id must be an integer with nothing around it that fits signed 64 bits;
    // 9223372036854775808 is one too large. The last two have a good id but a sequence number of 0
    // and a conversation kind of 0.
    for (const ChatMessage& message :
         {message_at("abc", 3), message_at("", 3), message_at("+", 3), message_at("1 ", 3),
          message_at("9223372036854775808", 3), message_at("15", 0), message_at("15", 3, 0)}) {
        EXPECT_EQ(pin_message(client_, message, true).error(), "此消息不能置顶") << message.id;
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(PinsTest, AFailedPinReportsItsError) {
    answer("POST", "message/pinned/sync", 200, pin_reply({}, {}));
    answer("POST", "message/pinned", 403, R"({"msg":"没有置顶权限"})");
    EXPECT_EQ(pin_message(client_, message_at("15", 3), true).error(), "没有置顶权限");
    // The first sync and the failed change. No second sync follows, and the service's message is
    // returned as the error.
    EXPECT_EQ(requests().size(), 2u);
}

}  // namespace
}  // namespace mirvok::core
