/*
 * Checks the readers for single list items: one forwarded message, one keyboard row and one table
 * row. A forward item always comes out, with defaults in place of unusable fields, while a
 * keyboard or table row can be refused as a whole. Keyboard rows also share a set of seen button
 * ids that the caller passes from row to row, so the order of those calls matters.
 */
#include "mirvok-core/payload/list_items.hpp"

#include <gtest/gtest.h>

#include <string>

#include "payload_test_images.hpp"

namespace mirvok::core::payload {
namespace {

namespace img = test_images;

TEST(ForwardItems, SendersTextsAndDefaults) {
    // Covers a normal name, an empty one and one beyond the limit. Empty and unknown senders both
    // get the default name, and the long one is cut to 120 characters.
    const ForwardSenderMap senders = {{"a", "甲"}, {"e", ""}, {"long", std::string(200, 'n')}};
    const auto item = [&](const JsonValue& e) { return read_forward_item(e, senders); };

    EXPECT_EQ(item(JsonValue::parse(R"({"from_uid":"a"})")).sender, "甲");
    EXPECT_EQ(item(JsonValue::parse(R"({"from_uid":"e"})")).sender, "转发成员");
    EXPECT_EQ(item(JsonValue::parse(R"({"from_uid":"x"})")).sender, "转发成员");
    EXPECT_EQ(item(JsonValue::parse(R"({"from_uid":"long"})")).sender, std::string(120, 'n'));

    // A value that is no object still yields a full item made of defaults.
    const ForwardItem junk = item(JsonValue::parse(R"(42)"));
    EXPECT_EQ(junk,
              (ForwardItem{"转发成员", 0, "当前版本暂不支持此消息", std::nullopt, std::nullopt}));

    // A text, a fraction, a number past the signed 64-bit range and null all give 0. A negative
    // whole number is kept, as the check after the loop shows.
    for (const char* ts : {R"("5")", "5.5", "9223372036854775808", "null"}) {
        EXPECT_EQ(item(JsonValue::parse(std::string(R"({"timestamp":)") + ts + "}")).timestamp, 0)
            << ts;
    }
    EXPECT_EQ(item(JsonValue::parse(R"({"timestamp":-7})")).timestamp, -7);

    JsonValue text = {{"payload", {{"type", 1}, {"content", std::string(5000, 't')}}}};
    // A forwarded text may be ten times as long as the 400 characters kept of a quote.
    EXPECT_EQ(item(text).text.size(), 4000u);
}

TEST(ForwardItems, Attachments) {
    const ForwardSenderMap none;
    JsonValue video = {{"payload",
                        {{"type", 5},
                         {"url", "/file/preview/v"},
                         {"cover", "file/preview/c"},
                         {"width", 640},
                         {"height", 480},
                         {"name", std::string(300, 'f')},
                         {"thumbnail", img::jpeg_url()}}}};
    // The path loses its leading slash, the name is cut from 300 to 180 characters, and a video's
    // cover takes the place of the thumbnail path.
    const auto a = read_forward_item(video, none).attachment.value();
    EXPECT_EQ(a, (MessageAttachment{5, "file/preview/v", std::string(180, 'f'), "file/preview/c",
                                    img::jpeg(), Dimensions{640, 480}}));

    // A side above the limit or equal to 0 drops only the dimensions; the attachment itself stays.
    video["payload"]["width"] = 20000;
    EXPECT_FALSE(read_forward_item(video, none).attachment->video_dimensions);
    video["payload"]["width"] = 0;
    EXPECT_FALSE(read_forward_item(video, none).attachment->video_dimensions);

    // For an image, thumb_url is used and cover ignored, and width and height are not carried
    // over. The empty name stays an empty text, which differs from the missing name of the file
    // below.
    JsonValue image = {{"payload",
                        {{"type", 2},
                         {"url", "file/preview/i"},
                         {"thumb_url", "file/preview/t"},
                         {"cover", "file/preview/c"},
                         {"width", 5},
                         {"height", 5},
                         {"name", ""}}}};
    EXPECT_EQ(
        read_forward_item(image, none).attachment,
        (MessageAttachment{2, "file/preview/i", "", "file/preview/t", std::nullopt, std::nullopt}));

    // A file takes no thumbnail even when the payload offers one.
    JsonValue file = {
        {"payload", {{"type", 8}, {"url", "file/preview/f"}, {"thumb_url", "file/preview/t"}}}};
    EXPECT_EQ(read_forward_item(file, none).attachment,
              (MessageAttachment{8, "file/preview/f", std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt}));
    // Without a name, the label ends in its separating space.
    EXPECT_EQ(read_forward_item(file, none).text, "[文件] ");

    JsonValue bad_url = {{"payload", {{"type", 2}, {"url", "https://x/y"}}}};
    EXPECT_FALSE(read_forward_item(bad_url, none).attachment);
}

TEST(ForwardItems, ContactCards) {
    const ForwardSenderMap none;
    JsonValue card = {{"payload", {{"type", 7}, {"uid", "u1"}, {"name", "卡"}, {"vercode", "v"}}}};
    EXPECT_EQ(read_forward_item(card, none).contact, (FriendCandidate{"u1", "卡", "v"}));
    // The space makes the uid invalid, and the contact is left out of the item.
    card["payload"]["uid"] = "bad uid";
    EXPECT_FALSE(read_forward_item(card, none).contact);
}

// Repeats a whole text, which std::string's count constructor cannot do for a character of several
// bytes.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The set is passed on by reference, so ids from one call are still known in the next.
std::optional<ButtonRow> row_of(const char* json, SeenButtonIds& seen) {
    return read_keyboard_row(JsonValue::parse(json), seen);
}

TEST(KeyboardRows, ButtonRules) {
    // Ids take 1 to 32 letters, digits, underscores or hyphens. The text needs at least one
    // visible character, and the ideographic space U+3000 does not count as one. The limit of 80
    // counts characters: 80 of these Chinese ones take 240 bytes and pass. A missing text, a
    // numeric id, an empty row or an object in place of the row refuses it.
    const std::pair<std::string, bool> cases[] = {
        {R"([{"id":"ok_1-A","text":" 好 "}])", true},
        {R"([{"id":")" + std::string(32, 'i') + R"(","text":"x"}])", true},
        {R"([{"id":")" + std::string(33, 'i') + R"(","text":"x"}])", false},
        {R"([{"id":"a b","text":"x"}])", false},
        {R"([{"id":"a.b","text":"x"}])", false},
        {R"([{"id":"","text":"x"}])", false},
        {R"([{"id":1,"text":"x"}])", false},
        {R"([{"id":"a","text":" \u3000 "}])", false},
        {R"([{"id":"a"}])", false},
        {R"([{"id":"a","text":")" + repeated("字", 80) + R"("}])", true},
        {R"([{"id":"a","text":")" + repeated("字", 81) + R"("}])", false},
        {R"([])", false},
        {R"({"id":"a","text":"x"})", false},
    };
    for (const auto& [row, accepted] : cases) {
        // A fresh set for each row, because several cases use the id "a" and would otherwise be
        // refused as repeats.
        SeenButtonIds seen;
        EXPECT_EQ(row_of(row.c_str(), seen).has_value(), accepted) << row;
    }
    // All nine ids differ, so it is the number of buttons that refuses the row.
    std::string nine = "[";
    for (int i = 0; i < 9; ++i) {
        nine += std::string(i ? "," : "") + R"({"id":"b)" + std::to_string(i) + R"(","text":"x"})";
    }
    SeenButtonIds seen;
    EXPECT_FALSE(row_of((nine + "]").c_str(), seen));
}

TEST(KeyboardRows, ActionsAndSeenIds) {
    SeenButtonIds seen;
    // Only the first button has a usable action, and its user id keeps the inner and trailing
    // spaces. The others fail on a user id of "..", a different action type, a blank user id and
    // an action that is no object. Each of them is left out without refusing the row.
    const auto row =
        row_of(R"([{"id":"a","text":"A","action":{"type":"open_user","user_id":"u 1 "}},
                                {"id":"b","text":"B","action":{"type":"open_user","user_id":".."}},
                                {"id":"c","text":"C","action":{"type":"url","user_id":"u"}},
                                {"id":"d","text":"D","action":{"type":"open_user","user_id":"  "}},
                                {"id":"e","text":"E","action":5}])",
               seen);
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, (ButtonRow{{"a", "A", "u 1 "}}));
    // Left-out buttons keep their ids: a later row may not reuse them.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_FALSE(row_of(R"([{"id":"b","text":"again"}])", seen));
    // A single-letter user id is enough, and the new id "f" does not clash with the five already
    // seen.
    EXPECT_TRUE(row_of(R"([{"id":"f","text":"F","action":{"type":"open_user","user_id":")"
                       "u"
                       R"("}}])",
                       seen));
    JsonValue long_user =
        JsonValue::parse(R"([{"id":"g","text":"G","action":{"type":"open_user"}}])");
    long_user[0]["action"]["user_id"] = std::string(129, 'u');
    // A user id of 129 characters leaves out the only button. The row is then present but empty,
    // which is not the same as a refused row.
    EXPECT_EQ(read_keyboard_row(long_user, seen), ButtonRow{});
}

TEST(TableRows, CellRules) {
    const auto row = [](const std::string& json) { return read_table_row(JsonValue::parse(json)); };
    // Only the boolean true marks a header; the text "true" and the number 1 do not. An empty cell
    // text is allowed.
    EXPECT_EQ(
        row(R"([{"text":"a","header":true},{"text":"","header":"true"},{"text":"c","header":1}])"),
        (TableRow{{"a", true}, {"", false}, {"c", false}}));
    // Left open so that both sides of the limit can use it: closed as it is with eight cells, or
    // with a ninth added.
    std::string eight = "[";
    for (int i = 0; i < 8; ++i) {
        eight += std::string(i ? "," : "") + R"({"text":"x"})";
    }
    EXPECT_TRUE(row(eight + "]"));
    EXPECT_FALSE(row(eight + R"(,{"text":"x"}])"));
    EXPECT_FALSE(row("[]"));
    EXPECT_FALSE(row(R"([{"text":1}])"));
    EXPECT_FALSE(row(R"([{"header":true}])"));
    EXPECT_FALSE(row(R"({"text":"a"})"));
    // A cell text may have 256 characters; one more refuses the row and is not cut.
    EXPECT_TRUE(row(R"([{"text":")" + std::string(256, 'x') + R"("}])"));
    EXPECT_FALSE(row(R"([{"text":")" + std::string(257, 'x') + R"("}])"));
}

}  // namespace
}  // namespace mirvok::core::payload
