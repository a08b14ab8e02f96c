/*
 * Runs the pull and save of conversation extras against the REST fixture: a test registers replies
 * with answer, makes the call, then checks the result and the recorded requests. A save is a pull
 * followed, if the draft differs, by a write, so the request count tells whether the write
 * happened. The version and draft reading skips unusable fields one by one instead of failing the
 * whole reply.
 */
#include "mirvok-core/messages/conversation_extras.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

using ConversationExtrasTest = RestSessionTest;

TEST_F(ConversationExtrasTest, ThePullReturnsTheArrayElementByElement) {
    // The number 3 and the text "x" must come back too: the pull checks that the reply is an
    // array, not what its elements are.
    answer("POST", "conversation/extra/sync", 200, R"([{"channel_id":"g1"},3,"x"])");
    const auto extras = sync_conversation_extras(client_, 5);
    ASSERT_TRUE(extras) << extras.error();
    EXPECT_EQ(*extras,
              (std::vector<JsonValue>{JsonValue::parse(R"({"channel_id":"g1"})"), 3, "x"}));
    EXPECT_EQ(last_request().method, "POST");
    EXPECT_EQ(last_request().target, "/api/chat/conversation/extra/sync");
    EXPECT_EQ(last_request().body, R"({"version":5})");

    // An object wrapping an array, null and a text that merely looks like an array are refused
    // alike by the raw pull and the version reading.
    for (const char* reply : {R"({"extras":[]})", "null", R"("[]")"}) {
        answer("POST", "conversation/extra/sync", 200, reply);
        EXPECT_EQ(sync_conversation_extras(client_, 0).error(), kDraftsFormatText) << reply;
        EXPECT_EQ(latest_conversation_extra_version(client_, 0).error(), kDraftsFormatText);
    }
    answer("POST", "conversation/extra/sync", 500, R"({"msg":"服务繁忙"})");
    EXPECT_EQ(latest_conversation_extra_version(client_, 0).error(), "服务繁忙");
}

// The result is the larger of the given version and the highest integer version in the reply, here
// 8: the text "99" and the fraction 9.5 do not count, so 5 gives 8 while 10 stays 10. A draft
// needs a non-empty id, a kind from 0 to 255 and a text value; an empty text still counts, as p1
// shows.
TEST_F(ConversationExtrasTest, TheLatestVersionAndTheDraftsOfTheExtras) {
    answer("POST", "conversation/extra/sync", 200,
           R"([{"channel_id":"g1","channel_type":2,"version":3,"draft":"hi"},)"
           R"({"channel_id":"p1","channel_type":1,"version":8,"draft":""},)"
           R"({"channel_id":"s","channel_type":0,"version":"99","draft":"zero kind"},)"
           R"({"channel_id":"t","channel_type":255,"version":-20,"draft":"top"},)"
           R"({"channel_id":"big","channel_type":300,"draft":"x"},)"
           R"({"channel_id":"","channel_type":1,"draft":"x"},)"
           R"({"channel_id":"neg","channel_type":-1,"draft":"x"},)"
           R"({"channel_id":"nodraft","channel_type":1,"version":9.5},)"
           R"({"channel_id":"numdraft","channel_type":1,"draft":5}])");
    const std::vector<ConversationDraft> drafts = {
        {{"g1", 2}, "hi"}, {{"p1", 1}, ""}, {{"s", 0}, "zero kind"}, {{"t", 255}, "top"}};
    for (const auto& [given, latest] : {std::pair{5, 8}, std::pair{10, 10}, std::pair{0, 8}}) {
        const auto version = latest_conversation_extra_version(client_, given);
        ASSERT_TRUE(version) << version.error();
        EXPECT_EQ(*version, (ConversationExtraVersion{static_cast<std::uint64_t>(latest), drafts}))
            << given;
    }
}

// The first element matching id and kind decides: for g1, "old" needs no write, and "new" is
// written with browse_to 55 although a later element already holds "new". A missing or null draft
// counts as empty. Unusable position fields are written as 0, such as browse_to -1,
// keep_message_seq 1.5 or a keep_offset_y one above the signed 64-bit maximum; keep_offset_y
// itself may be negative.
TEST_F(ConversationExtrasTest, ASaveWritesOnlyAChangedDraftAndKeepsTheReadingPosition) {
    answer(
        "POST", "conversation/extra/sync", 200,
        R"([{"channel_id":"g1","channel_type":2,"version":4,"browse_to":55,)"
        R"("keep_message_seq":7,"keep_offset_y":-120,"draft":"old"},)"
        R"({"channel_id":"g1","channel_type":2,"browse_to":1,"draft":"new"},)"
        R"({"channel_id":"p1","channel_type":1,"draft":"same"},)"
        R"({"channel_id":"p2","channel_type":"1","browse_to":9,"draft":"x"},)"
        R"({"channel_id":"p2","channel_type":1,"browse_to":-1,"keep_message_seq":1.5,)"
        R"("keep_offset_y":"3"},)"
        R"({"channel_id":"p4","channel_type":1,"keep_offset_y":9223372036854775808,"draft":null}])");
    answer("POST", "conversations/g1/2/extra", 200, "{}");
    for (const char* id : {"p1", "p2", "p3", "p4"}) {
        answer("POST", std::string("conversations/") + id + "/1/extra", 200, "{}");
    }
    const auto written = [](std::string position, const std::string& draft) {
        // The draft is pasted in without JSON escaping, so drafts in the table must not contain
        // quotes or backslashes. The body is compared as text, which makes the field order part of
        // the check.
        return "{" + position + R"(,"draft":")" + draft + R"("})";
    };
    const std::string zero = R"("browse_to":0,"keep_message_seq":0,"keep_offset_y":0)";
    const struct {
        ConversationKey key;
        std::string draft;
        std::optional<std::string> body;
    } cases[] = {
        {{"g1", 2}, "old", std::nullopt},
        {{"g1", 2},
         "new",
         written(R"("browse_to":55,"keep_message_seq":7,"keep_offset_y":-120)", "new")},
        {{"p1", 1}, "same", std::nullopt},
        {{"p1", 1}, "", written(zero, "")},
        {{"p2", 1}, "", std::nullopt},
        {{"p2", 1}, "d", written(zero, "d")},
        {{"p3", 1}, "", std::nullopt},
        {{"p3", 1}, "草稿", written(zero, "草稿")},
        {{"p4", 1}, "", std::nullopt},
        {{"p4", 1}, "e", written(zero, "e")},
    };
    for (const auto& c : cases) {
        const std::size_t before = requests().size();
        ASSERT_TRUE(save_conversation_extra(client_, c.key, c.draft))
            << c.key.channel_id << " " << c.draft;
        const auto all = requests();
        // This has to end the test on a mismatch, because the lines below index the new requests.
        ASSERT_EQ(all.size() - before, c.body ? 2u : 1u) << c.key.channel_id << " " << c.draft;
        EXPECT_EQ(all[before].target, "/api/chat/conversation/extra/sync");
        EXPECT_EQ(all[before].body, R"({"version":0})");
        if (c.body) {
            EXPECT_EQ(all[before + 1].method, "POST");
            EXPECT_EQ(all[before + 1].target, "/api/chat/conversations/" + c.key.channel_id + "/" +
                                                  std::to_string(c.key.kind) + "/extra");
            EXPECT_EQ(all[before + 1].body, *c.body);
        }
    }
}

TEST_F(ConversationExtrasTest, ABadKeyIsRefusedBeforeAnyRequest) {
    for (const ConversationKey& key :
         {ConversationKey{"g1", 3}, ConversationKey{"g1", 0}, ConversationKey{"a b", 1},
          ConversationKey{"", 1}, ConversationKey{"a.b", 2}, ConversationKey{"a/b", 2},
          ConversationKey{"群", 2}}) {
        EXPECT_EQ(save_conversation_extra(client_, key, "x").error(), kInvalidDraftConversationText)
            << key.channel_id;
    }
    // The key is checked before the pull as well as before the write, so nothing at all is
    // recorded.
    EXPECT_TRUE(requests().empty());
    // Letters of both cases, digits, "_" and "-" pass.
    answer("POST", "conversation/extra/sync", 200, "[]");
    answer("POST", "conversations/aZ_9-x/2/extra", 200, "{}");
    EXPECT_TRUE(save_conversation_extra(client_, {"aZ_9-x", 2}, "x"));
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(ConversationExtrasTest, FailuresOfEitherRequestPassThrough) {
    answer("POST", "conversation/extra/sync", 200, "{}");
    EXPECT_EQ(save_conversation_extra(client_, {"g1", 2}, "x").error(), kDraftsFormatText);
    EXPECT_EQ(requests().size(), 1u);
    answer("POST", "conversation/extra/sync", 200, "[]");
    answer("POST", "conversations/g1/2/extra", 403, R"({"msg":"无权修改"})");
    EXPECT_EQ(save_conversation_extra(client_, {"g1", 2}, "x").error(), "无权修改");
    // One pull from the first save, which stopped there, plus a pull and a refused write from the
    // second.
    EXPECT_EQ(requests().size(), 3u);
}

}  // namespace
}  // namespace mirvok::core
