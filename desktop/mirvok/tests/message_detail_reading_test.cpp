// The accepted and refused inputs of the detail readers, read from text and from a parsed value
// side by side, so that the two forms are seen to differ only where they must.
#include <gtest/gtest.h>

#include <string>

#include "mirvok/message_detail_json.hpp"

namespace mirvok {
namespace {

using D = MessageDetail;

// One input with its outcome in each form. The two columns are independent: a repeated `id` fails
// in text and reads from a value, while a struct variant given as an array does the reverse.
struct Case {
    // The variant's name is the single key around its body. A bare string such as "BotTable" names
    // a variant without a body, and both forms refuse it; variant names are case-sensitive.
    const char* json;
    const char* text_error;   // start of the text-form error; nullptr: reads
    // Two markers may stand here instead of a message: kSame, and "<parse>" for a text from which
    // no tree may be built at all.
    const char* value_error;  // the whole value-form error; nullptr: reads
};

// A value-form error that equals the text-form one without its position.
constexpr const char* kSame = "<same>";

// A row runs in up to three steps: the text reader, the parser that builds a tree, and the reader
// of that tree. Text comes first because its message, cut free of its position, is what a kSame
// row expects from the value step.
TEST(MessageDetailReading, BothFormsAcceptAndRefuseAsTabled) {
    // Rules behind the rows: a record such as BotButton may be an array in both forms, but a
    // struct variant's body may be one only in text. An array that is too long shows up as
    // leftover characters in text and by its length in a tree: four elements for BotButton's three
    // give `trailing characters` against `invalid length 4`. Numbers are split by kind: 70000 is
    // an integer beyond u16's 65535, so `invalid value`, while 12.0 is `invalid type` although
    // whole. Unknown fields such as `color` are skipped, and null passes for `thumbnail_path` but
    // not for `caption`.
    const Case cases[] = {
        // records of the bodies
        {R"({"BotTable":[[{"Text":"a"}]]})", "missing field `text`", kSame},
        {R"({"BotKeyboard":[[{"id":"a","id":"b","text":"t"}]]})", "duplicate field `id`", nullptr},
        {R"({"BotKeyboard":[[{"id":"a","text":"t","color":"red"}]]})", nullptr, nullptr},
        {R"({"BotKeyboard":[[["a"]]]})",
         "invalid length 1, expected struct BotButton with 3 elements", kSame},
        {R"({"BotKeyboard":[[["a","b","c","d"]]]})", "trailing characters",
         "invalid length 4, expected fewer elements in array"},
        {R"({"BotKeyboard":[[null]]})", "invalid type: null, expected struct BotButton", kSame},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":"center","font_size":70000}}})",
         "invalid value: integer `70000`, expected u16", kSame},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":"center","font_size":12.0}}})",
         "invalid type: floating point `12.0`, expected u16", kSame},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":{"center":null,"top_left":null}}}})",
         "expected value", "invalid value: map, expected map with a single key"},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":{}}}})", "expected value",
         "invalid value: map, expected map with a single key"},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":1}}})", "expected value",
         "invalid type: integer `1`, expected string or map"},
        {R"({"BotImageCard":{"title":{"text":"","x":"0","y":0,"anchor":"center"}}})",
         "invalid type: string \"0\", expected f32", kSame},
        {R"({"BotImageCard":{"title":["t",0,0,"center"],"label":["l",0,0,"center"],"dimensions":[1,1]}})",
         nullptr, nullptr},
        {R"({"Reply":["1",2,"u","n","t",[2,"file/preview/x",null]]})", nullptr, nullptr},
        {R"({"Reply":{"message_id":"1","message_seq":2,"from_uid":"u","from_name":"n","text":"t","attachment":[2,"p",null,null,null,[1,2],1]}})",
         "trailing characters", "invalid length 7, expected fewer elements in array"},
        {R"({"Forward":{"total":1,"messages":[["s",1,"t",null,["u","n","v"]]]}})", nullptr,
         nullptr},
        {R"({"Forward":{"total":1,"messages":[["s",1,"t",null,["u","n"]]]}})",
         "invalid length 2, expected struct FriendCandidate with 3 elements", kSame},
        {R"({"Forward":{"total":1,"messages":[{"sender":"s","timestamp":1.5,"text":""}]}})",
         "invalid type: floating point `1.5`, expected i64", kSame},
        {R"({"Forward":{"total":1,"messages":[{"sender":"s","text":""}]}})",
         "missing field `timestamp`", kSame},
        // 3.206 variants
        {R"({"VideoPreview":{"dimensions":[1,2]}})", nullptr, nullptr},
        {R"({"VideoPreview":{"cover":"c"}})", "missing field `dimensions`", kSame},
        {R"({"VideoPreview":{"Cover":"c","dimensions":[1,2]}})", nullptr, nullptr},
        {R"({"VideoPreview":["c",[1,2]]})", nullptr,
         "invalid type: sequence, expected struct variant"},
        {R"({"VideoPreview":{"cover":null,"dimensions":[1,2],"dimensions":[1,2]}})",
         "duplicate field `dimensions`", nullptr},
        {R"({"BotPhoto":["c",[]]})", nullptr, "invalid type: sequence, expected struct variant"},
        {R"({"BotPhoto":{"caption":null,"keyboard":[]}})", "invalid type: null, expected a string",
         kSame},
        {R"({"BotPhoto":{"caption":"c","keyboard":[],"thumbnail_path":null,"inline_jpeg":null}})",
         nullptr, nullptr},
        {R"({"BotPhoto":{"caption":"c","keyboard":[],"inline_jpeg":[256]}})",
         "invalid value: integer `256`, expected u8", kSame},
        {R"({"BotPhoto":{"caption":"c","keyboard":[{}]}})",
         "invalid type: map, expected a sequence", kSame},
        {R"({"Mentions":[[],[]]})",
         "invalid length 2, expected struct variant MessageDetail::Mentions with 3 elements",
         "invalid type: sequence, expected struct variant"},
        {R"({"Mentions":[[],[],null]})", nullptr,
         "invalid type: sequence, expected struct variant"},
        {R"({"Mentions":{"uids":["a"],"names":[]}})", nullptr, nullptr},
        {R"({"Mentions":{"uids":null,"names":[]}})", "invalid type: null, expected a sequence",
         kSame},
        {R"({"Mentions":{"uids":[null],"names":[]}})", "invalid type: null, expected a string",
         kSame},
        {R"({"Mentions":{"uids":[],"names":[],"reply":1}})",
         "invalid type: integer `1`, expected struct ReplyQuote", kSame},
        {R"({"ImagePreview":{"jpeg":[]}})", nullptr, nullptr},
        {R"({"ImagePreview":{"path":"p","jpeg":null}})", "invalid type: null, expected a sequence",
         kSame},
        {R"({"ImagePreview":[null,[1]]})", nullptr,
         "invalid type: sequence, expected struct variant"},
        {R"({"ImagePreview":[null]})",
         "invalid length 1, expected struct variant MessageDetail::ImagePreview with 2 elements",
         "invalid type: sequence, expected struct variant"},
        {R"({"ImagePreview":"p"})",
         "invalid type: string \"p\", expected struct variant MessageDetail::ImagePreview",
         "invalid type: string \"p\", expected struct variant"},
        {R"({"PagedBotTable":{"preview":[],"total_rows":0,"header_rows":5}})", nullptr, nullptr},
        {R"({"PagedBotTable":{"preview":[],"total_rows":-1,"header_rows":0}})",
         "invalid value: integer `-1`, expected usize", kSame},
        {R"({"PagedBotTable":{"preview":[],"total_rows":1.0,"header_rows":0}})",
         "invalid type: floating point `1.0`, expected usize", kSame},
        {R"({"PagedBotTable":{"preview":[],"total_rows":1}})", "missing field `header_rows`",
         kSame},
        {R"({"PagedBotTable":[[],1]})",
         "invalid length 2, expected struct variant MessageDetail::PagedBotTable with 3 elements",
         "invalid type: sequence, expected struct variant"},
        {R"({"BotKeyboard":{}})", "invalid type: map, expected a sequence", kSame},
        {R"({"VoiceWaveform":null})", "invalid type: null, expected a sequence", kSame},
        {R"("BotKeyboard")", "invalid type: unit variant, expected newtype variant", kSame},
        {R"("VoiceWaveform")", "invalid type: unit variant, expected newtype variant", kSame},
        {R"("PagedBotTable")", "invalid type: unit variant, expected struct variant", kSame},
        {R"("mentions")", "unknown variant `mentions`, expected one of `BotImageCard`, ", kSame},
        {R"({Mentions:1})", "key must be a string", nullptr},
        {R"({"Mentions" 1})", "expected `:`", nullptr},
        // 3.207 variants
        {R"({"RedPacket":{"id":"1","remark":"","currency":"","status":0}})", nullptr, nullptr},
        {R"({"RedPacket":{"id":"1","remark":"","currency":"","status":-1}})",
         "invalid value: integer `-1`, expected u8", kSame},
        {R"({"RedPacket":{"id":"1","remark":"","currency":"","status":1.0}})",
         "invalid type: floating point `1.0`, expected u8", kSame},
        {R"({"RedPacket":{"id":"1","remark":"","currency":"","expires_at_ms":-9223372036854775808}})",
         nullptr, nullptr},
        {R"({"RedPacket":{"id":"1","remark":"","currency":"","expires_at_ms":"1"}})",
         "invalid type: string \"1\", expected i64", kSame},
        {R"({"RedPacket":["1","",""]})", nullptr,
         "invalid type: sequence, expected struct variant"},
        {R"({"RedPacket":["1","","",3,4]})", nullptr,
         "invalid type: sequence, expected struct variant"},
        {R"({"RedPacket":["1","","",3,4,]})", "trailing comma", "<parse>"},
        {R"({"Location":{"lat":200,"lng":-1e3,"title":"","address":""}})", nullptr, nullptr},
        {R"({"Location":{"lat":"1","lng":0,"title":"","address":""}})",
         "invalid type: string \"1\", expected f64", kSame},
        {R"({"Location":{"lat":null,"lng":0,"title":"","address":""}})",
         "invalid type: null, expected f64", kSame},
        {R"({"Location":{"Lat":1,"lng":0,"title":"","address":""}})", "missing field `lat`", kSame},
        {R"({"Location":[1,2,"t","a"]})", nullptr,
         "invalid type: sequence, expected struct variant"},
        {R"({"Location":[1,2,"t"]})",
         "invalid length 3, expected struct variant MessageDetail::Location with 4 elements",
         "invalid type: sequence, expected struct variant"},
        {R"({"ContactCard":{"uid":""}})", "missing field `name`", kSame},
        {R"({"ContactCard":{"uid":"","name":""}})", "missing field `verification`", kSame},
        {R"({"ContactCard":["","",""]})", nullptr,
         "invalid type: sequence, expected struct variant"},
        {R"({"Screenshot":["u"]})",
         "invalid length 1, expected struct variant MessageDetail::Screenshot with 2 elements",
         "invalid type: sequence, expected struct variant"},
        {R"({"Forward":{"total":-1,"messages":[]}})", "invalid value: integer `-1`, expected usize",
         kSame},
        {R"({"Forward":{"total":9,"messages":{}}})", "invalid type: map, expected a sequence",
         kSame},
        {R"({"Forward":[0]})",
         "invalid length 1, expected struct variant MessageDetail::Forward with 2 elements",
         "invalid type: sequence, expected struct variant"},
        {R"({"BotReply":{"quote":null,"keyboard":[]}})",
         "invalid type: null, expected struct ReplyQuote", kSame},
        {R"({"BotReply":{"quote":["1",2,"u","n","t"],"keyboard":[[]]}})", nullptr, nullptr},
        {R"({"BotReply":{"quote":["1",2,"u","n","t"],"keyboard":[{}]}})",
         "invalid type: map, expected a sequence", kSame},
        {R"({"BotReply":["1",[]]})", "invalid type: string \"1\", expected struct ReplyQuote",
         "invalid type: sequence, expected struct variant"},
        {R"({"BotReply":1})",
         "invalid type: integer `1`, expected struct variant MessageDetail::BotReply",
         "invalid type: integer `1`, expected struct variant"},
        {R"({"BotTable":[]})", nullptr, nullptr},
        {R"({"BotTable":["row"]})", "invalid type: string \"row\", expected a sequence", kSame},
        {R"("BotTable")", "invalid type: unit variant, expected newtype variant", kSame},
        {R"("Forward")", "invalid type: unit variant, expected struct variant", kSame},
        {R"("forward")", "unknown variant `forward`, expected one of ", kSame},
        {R"({"ImageThumbnail":1})", "invalid type: integer `1`, expected a string", kSame},
        {R"("ImageThumbnail")", "invalid type: unit variant, expected newtype variant", kSame},
    };
    // An ASSERT that fails leaves the whole test, so later rows then go unrun; a failed EXPECT
    // lets the loop go on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto from_text = decode_message_detail(c.json);
        // Stays empty when the text reads, which is why a kSame row must also have a text_error.
        std::string text_message;
        if (c.text_error) {
            ASSERT_FALSE(from_text);
            text_message = from_text.error().message;
            EXPECT_TRUE(text_message.starts_with(c.text_error)) << text_message;
            const auto at = text_message.rfind(" at line ");
            // Must hold before the cut: resize with npos would throw instead of reporting the
            // message.
            ASSERT_NE(at, std::string::npos) << text_message;
            text_message.resize(at);
        } else {
            // GoogleTest evaluates the streamed part only on failure, so error() is not touched
            // when the text has been read.
            EXPECT_TRUE(from_text) << from_text.error().message;
        }

        const auto parsed = parse_json_str(c.json);
        // The null check must stay first, as a string_view cannot be made from nullptr; the
        // string_view makes this compare characters, not addresses. The row with a comma after its
        // last element comes here, its text error already checked above.
        if (c.value_error && std::string_view(c.value_error) == "<parse>") {
            EXPECT_FALSE(parsed);
            continue;
        }
        // Reached by `{Mentions:1}` and `{"Mentions" 1}`: neither is JSON, so their value_error is
        // not consulted, and its nullptr does not mean that they read.
        if (!parsed) {
            // Only texts that fail before the value tree can be built; no value form to check.
            ASSERT_TRUE(c.text_error);
            continue;
        }
        const auto from_value = message_detail_from_value(*parsed);
        if (!c.value_error) {
            ASSERT_TRUE(from_value) << from_value.error().message;
            // The text may have failed although the value reads, as in the two rows that repeat a
            // known key. Where both read, they must also give equal details.
            if (from_text) {
                EXPECT_EQ(*from_value, *from_text);
            }
            continue;
        }
        ASSERT_FALSE(from_value);
        // With kSame the full text message is compared, so the part past the prefix in text_error
        // counts too: for an unknown variant, the whole list of names must match. value_error is
        // not null here, since the branch above has left the row.
        EXPECT_EQ(from_value.error().message,
                  std::string_view(c.value_error) == kSame ? text_message : c.value_error);
    }
}

// A known field that comes twice is refused while text is read, but a tree holds one value per
// key, so its reader has nothing left to refuse.
TEST(MessageDetailReading, RepeatedKeysFailInTextAndTakeTheLastValueFromATree) {
    // Both values are the same "a", so it is the repetition itself that is refused, not a conflict
    // between values.
    constexpr const char* kTwice =
        R"({"Screenshot":{"actor_uid":"a","actor_uid":"a","actor_name":""}})";
    const auto text = decode_message_detail(kTwice);
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().message.starts_with("duplicate field `actor_uid` at line 1 column "));
    // An ignored key may repeat.
    EXPECT_TRUE(
        decode_message_detail(R"({"Screenshot":{"x":1,"x":2,"actor_uid":"a","actor_name":""}})"));
    // Two different values show which one the tree keeps: "b", the later.
    const auto value =
        message_detail_from_value(JsonValue::parse(R"({"Screenshot":{"actor_uid":"a",)"
                                                   R"("actor_uid":"b","actor_name":""}})"));
    EXPECT_EQ(value.value(), (D{D::Screenshot{"b", ""}}));
}

// Pins the exact values read, which the table does not: absent, null, zero and empty must not run
// together.
TEST(MessageDetailReading, ReadValuesKeepAbsenceAndDefaultsApart) {
    // Text is used because many inputs below give a struct variant as an array, which the value
    // form refuses.
    const auto red = [](const char* json) { return decode_message_detail(json).value(); };
    // Three elements fill the required fields; the array may end there, and both optional ones
    // stay empty. A fourth element of 0, as in the next check, is a given value and must not turn
    // into nullopt.
    EXPECT_EQ(red(R"({"RedPacket":["1","r","c"]})"),
              (D{D::RedPacket{"1", "r", "c", std::nullopt, std::nullopt}}));
    EXPECT_EQ(red(R"({"RedPacket":["1","r","c",0]})"),
              (D{D::RedPacket{"1", "r", "c", 0, std::nullopt}}));
    // By name, the fifth member can be set with the fourth left out; a negative time is kept as it
    // is.
    EXPECT_EQ(red(R"({"RedPacket":{"id":"1","remark":"r","currency":"c","expires_at_ms":-3}})"),
              (D{D::RedPacket{"1", "r", "c", std::nullopt, -3}}));
    // Whole numbers are taken for f64 fields, though not the reverse: 1 becomes 1.0, but 12.0 is
    // refused for an integer field.
    EXPECT_EQ(red(R"({"Location":[1,-2,"t","a"]})"), (D{D::Location{1.0, -2.0, "t", "a"}}));
    // `[[]]` is a keyboard of one empty row, not an empty keyboard. The array ends after its third
    // element, so the fourth member is nullopt.
    EXPECT_EQ(red(R"({"BotPhoto":["c",[[]],"p"]})"),
              (D{D::BotPhoto{"c", {{}}, "p", std::nullopt}}));
    // null holds the place of the absent path, so the bytes stay second; 0 and 255 are the two
    // ends of the u8 range.
    EXPECT_EQ(red(R"({"ImagePreview":[null,[0,255]]})"),
              (D{D::ImagePreview{std::nullopt, Bytes{0, 255}}}));
    // The total is not checked against the list: 5 with no messages is kept as given.
    EXPECT_EQ(red(R"({"Forward":{"total":5,"messages":[]}})"), (D{D::Forward{5, {}}}));
    const auto forward = red(R"({"Forward":[1,[["s",-1,"t",[5,"p",null,null,null,[1,2]],)"
                             R"(["u","n","v"]]]]})");
    // Every level came as an array, so values are placed by position alone: the three nulls keep
    // `[1,2]` at the sixth place of the attachment, where the dimensions belong.
    EXPECT_EQ(forward, (D{D::Forward{1,
                                     {{"s", -1, "t",
                                       MessageAttachment{5, "p", std::nullopt, std::nullopt,
                                                         std::nullopt, Dimensions{1, 2}},
                                       FriendCandidate{"u", "n", "v"}}}}}));
}

}  // namespace
}  // namespace mirvok
