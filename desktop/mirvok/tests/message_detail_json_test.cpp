/*
 * Fixes the JSON form of message details and of keyboards, in two versions: text written and read
 * directly, and a tree of JSON values. Golden records tie the two together, since each record must
 * give its exact text, a matching tree, and itself again when read from either. Tables of refused
 * texts then fix the reader's rules and errors, and further tests cover float precision, damaged
 * UTF-8 and extreme nesting. The two readers differ in places, such as repeated keys and error
 * positions, so a change to one does not automatically fit the other.
 */
#include "mirvok/message_detail_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace mirvok {
namespace {

using D = MessageDetail;

// The text is compared byte for byte, so member order and the choice between null and leaving a
// member out are part of the format. The name shows up in failure output through SCOPED_TRACE.
struct Golden {
    const char* name;
    MessageDetail detail;
    std::string text;
};

ReplyQuote quote_without_attachment() {
    return {"9",         std::numeric_limits<std::uint64_t>::max(), "u", "n", "t\n\"q\"\\\x01",
            std::nullopt};
}

// One or more records of every variant, with the exact text each writes.
std::vector<Golden> goldens() {
    // The coordinates are exact in binary, so their single and double precision forms print alike.
    // With 0.1f the tree would print 0.10000000149011612 while the text says 0.1, and the
    // comparison of dumps in the golden test would fail.
    BotImageCard card{
        {"标题", 0.25f, 0.5f, ImageCardAnchor::Center, 14, "#fff", std::nullopt},
        {"l", 1.0f, 0.0f, ImageCardAnchor::BottomRight, std::nullopt, std::nullopt, 700},
        {320, 200},
        std::nullopt,
        Bytes{1, 2}};
    // Unset members do not all behave alike: the golden text for this attachment writes name as
    // null but leaves out the thumbnail, the inline image and the video dimensions.
    MessageAttachment image{
        2, "file/preview/a.png", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The counterpart with every optional member set, so that the members omitted above appear in
    // a golden text too.
    MessageAttachment video{5,        "file/preview/v", "v.mp4", "file/preview/c",
                            Bytes{1}, Dimensions{2, 3}};
    std::vector<Golden> g;
    // The card keeps both habits in one record: an unset font weight is left out, while the unset
    // thumbnail path is written as null. Bytes go out as an array of numbers, not as encoded text.
    g.push_back({"BotImageCard", D{D::BotImageCard{std::make_shared<const BotImageCard>(card)}},
                 R"({"BotImageCard":{"title":{"text":"标题","x":0.25,"y":0.5,"anchor":"center",)"
                 R"("font_size":14,"font_color":"#fff"},"label":{"text":"l","x":1.0,"y":0.0,)"
                 R"("anchor":"bottom_right","font_weight":700},"dimensions":[320,200],)"
                 R"("thumbnail_path":null,"inline_preview":[1,2]}})"});
    // The second row has no cells and must survive as [], not vanish.
    g.push_back({"BotTable",
                 D{D::BotTable{BotTableRows(TableRows{{{"h", true}, {"v", false}}, {}})}},
                 R"({"BotTable":[[{"text":"h","header":true},{"text":"v","header":false}],[]]})"});
    // total_rows is 20 although the preview holds one row, so the count is stored on its own and
    // not worked out from the rows.
    g.push_back({"PagedBotTable",
                 D{D::PagedBotTable{BotTableRows(TableRows{{{"a", false}}}), 20, 1}},
                 R"({"PagedBotTable":{"preview":[[{"text":"a","header":false}]],"total_rows":20,)"
                 R"("header_rows":1}})"});
    g.push_back(
        {"BotKeyboard", D{D::BotKeyboard{{{{"ok", "好", std::nullopt}, {"u", "看", "u1"}}}}},
         R"({"BotKeyboard":[[{"id":"ok","text":"好"},{"id":"u","text":"看","open_user_id":"u1"}]]})"});
    g.push_back({"BotReply", D{D::BotReply{quote_without_attachment(), {}}},
                 R"({"BotReply":{"quote":{"message_id":"9","message_seq":18446744073709551615,)"
                 R"("from_uid":"u","from_name":"n","text":"t\n\"q\"\\\u0001","attachment":null},)"
                 R"("keyboard":[]}})"});
    g.push_back({"BotPhotoBare",
                 D{D::BotPhoto{"c", {{{"a", "b", std::nullopt}}}, std::nullopt, std::nullopt}},
                 R"({"BotPhoto":{"caption":"c","keyboard":[[{"id":"a","text":"b"}]]}})"});
    // An inline image that is set but empty is written as [], whereas the unset one in the record
    // before leaves no member at all. Reading has to keep the two apart.
    g.push_back({"BotPhotoFull", D{D::BotPhoto{"c", {}, "file/preview/t", Bytes{}}},
                 R"({"BotPhoto":{"caption":"c","keyboard":[],"thumbnail_path":"file/preview/t",)"
                 R"("inline_jpeg":[]}})"});
    g.push_back(
        {"Reply", D{D::Reply{{"1", 2, "u", "N", "图片", image}}},
         R"({"Reply":{"message_id":"1","message_seq":2,"from_uid":"u","from_name":"N",)"
         R"("text":"图片","attachment":{"kind":2,"path":"file/preview/a.png","name":null}}})"});
    g.push_back({"Mentions", D{D::Mentions{{"a", "b"}, {}, std::nullopt}},
                 R"({"Mentions":{"uids":["a","b"],"names":[],"reply":null}})"});
    g.push_back({"MentionsReply", D{D::Mentions{{"a"}, {"甲"}, quote_without_attachment()}},
                 R"({"Mentions":{"uids":["a"],"names":["甲"],"reply":{"message_id":"9",)"
                 R"("message_seq":18446744073709551615,"from_uid":"u","from_name":"n",)"
                 R"("text":"t\n\"q\"\\\u0001","attachment":null}}})"});
    g.push_back({"ImageThumbnail", D{D::ImageThumbnail{"file/preview/t"}},
                 R"({"ImageThumbnail":"file/preview/t"})"});
    g.push_back({"ImagePreview", D{D::ImagePreview{std::nullopt, Bytes{255, 216}}},
                 R"({"ImagePreview":{"path":null,"jpeg":[255,216]}})"});
    g.push_back({"VideoPreview", D{D::VideoPreview{"file/preview/c", {1920, 1080}}},
                 R"({"VideoPreview":{"cover":"file/preview/c","dimensions":[1920,1080]}})"});
    g.push_back({"VoiceWaveform", D{D::VoiceWaveform{Bytes{0, 128, 255}}},
                 R"({"VoiceWaveform":[0,128,255]})"});
    g.push_back({"ContactCard", D{D::ContactCard{"u_1", "名", ""}},
                 R"({"ContactCard":{"uid":"u_1","name":"名","verification":""}})"});
    g.push_back({"RedPacketBare", D{D::RedPacket{"12", "恭喜", "¥", std::nullopt, std::nullopt}},
                 R"({"RedPacket":{"id":"12","remark":"恭喜","currency":"¥","status":null,)"
                 R"("expires_at_ms":null}})"});
    // Zero and a negative time are real values. A writer that tested the optional's content
    // instead of its presence would turn the status 0 into null.
    g.push_back(
        {"RedPacketFull", D{D::RedPacket{"", "", "", 0, -5}},
         R"({"RedPacket":{"id":"","remark":"","currency":"","status":0,"expires_at_ms":-5}})"});
    g.push_back({"Screenshot", D{D::Screenshot{"u", ""}},
                 R"({"Screenshot":{"actor_uid":"u","actor_name":""}})"});
    g.push_back({"Location", D{D::Location{31.2, -121.0, "t", "a"}},
                 R"({"Location":{"lat":31.2,"lng":-121.0,"title":"t","address":"a"}})"});
    // Large and small numbers are written as 1e20 and 1.5e-7, without the plus sign or padded
    // exponent that the library's dump uses.
    g.push_back({"LocationExtremes", D{D::Location{1e20, 1.5e-7, "", ""}},
                 R"({"Location":{"lat":1e20,"lng":1.5e-7,"title":"","address":""}})"});
    // One message carries everything and the other nothing. The empty one shows that an unset
    // attachment is written as null while an unset contact is left out. The total of 600 is
    // independent of the two messages listed.
    g.push_back({"Forward",
                 D{D::Forward{600,
                              {{"s", -1, "x", video, FriendCandidate{"u", "n", "v"}},
                               {"t", 0, "", std::nullopt, std::nullopt}}}},
                 R"({"Forward":{"total":600,"messages":[{"sender":"s","timestamp":-1,"text":"x",)"
                 R"("attachment":{"kind":5,"path":"file/preview/v","name":"v.mp4",)"
                 R"("thumbnail_path":"file/preview/c","inline_jpeg":[1],"video_dimensions":[2,3]},)"
                 R"("contact":{"uid":"u","name":"n","verification":"v"}},)"
                 R"({"sender":"t","timestamp":0,"text":"","attachment":null}]}})"});
    return g;
}

TEST(MessageDetailJson, EveryVariantWritesItsGoldenTextAndReadsBackEqual) {
    // One flag for each alternative of the variant, sized from the type itself. Adding an
    // alternative without a golden record therefore makes the loop at the end of this test fail.
    std::vector<bool> covered(std::variant_size_v<D::Variant>);
    for (const auto& [name, detail, text] : goldens()) {
        SCOPED_TRACE(name);
        covered[detail.value.index()] = true;
        EXPECT_EQ(serialize_message_detail_json(detail), text);

        const auto from_text = decode_message_detail(text);
        ASSERT_TRUE(from_text) << from_text.error().message;
        EXPECT_EQ(*from_text, detail);

        // The value form has the same shape and members in the same order.
        const JsonValue value = serialize_message_detail_value(detail);
        // The golden text is parsed and dumped again before comparing, because the library may
        // spell a number differently from the direct writer: 1e20 becomes 1e+20. Both sides then
        // go through the same printer, and a difference in shape or member order still shows.
        EXPECT_EQ(value.dump(), JsonValue::parse(text).dump());
        const auto from_value = message_detail_from_value(value);
        ASSERT_TRUE(from_value) << from_value.error().message;
        EXPECT_EQ(*from_value, detail);

        // And the text parsed into a tree reads the same.
        const auto parsed = parse_json_str(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(message_detail_from_value(*parsed).value(), detail);
    }
    for (std::size_t i = 0; i < covered.size(); ++i) {
        EXPECT_TRUE(covered[i]) << "variant " << i << " has no golden";
    }
}

TEST(MessageDetailJson, SinglePrecisionFloatsShowTheirOwnShortestFormInText) {
    // Neither 0.1 nor 0.7 is exact in binary, so these values reveal whether the writer prints the
    // float itself or its widened double.
    BotImageCard card{{"a", 0.1f, 0.7f, ImageCardAnchor::TopLeft, {}, {}, {}},
                      {"b", 0, 0, ImageCardAnchor::TopRight, {}, {}, {}},
                      {1, 1},
                      {},
                      {}};
    const D d{D::BotImageCard{std::make_shared<const BotImageCard>(card)}};
    const std::string text = serialize_message_detail_json(d);
    EXPECT_NE(text.find(R"("x":0.1,"y":0.7,)"), std::string::npos) << text;
    // The value tree holds the 64-bit float of the same value.
    const JsonValue value = serialize_message_detail_value(d);
    // Widening a float to double loses nothing, so the exact comparison is sound. Comparing with
    // the literal 0.1 would fail, as that is a different double.
    EXPECT_EQ(value["BotImageCard"]["title"]["x"].get<double>(), static_cast<double>(0.1f));
    // The text's 0.1 rounds back to the same float it came from, so the shorter spelling costs no
    // precision.
    EXPECT_EQ(decode_message_detail(text).value(), d);
    EXPECT_EQ(message_detail_from_value(value).value(), d);
}

TEST(MessageDetailJson, NonFiniteFloatsAreWrittenAsNullAndDoNotReadBack) {
    // JSON has no form for either number. The writer puts null, and since the coordinates are
    // required numbers, both readers refuse it: such a location can be written but not restored.
    const D d{D::Location{std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), "", ""}};
    const std::string text = serialize_message_detail_json(d);
    EXPECT_EQ(text, R"({"Location":{"lat":null,"lng":null,"title":"","address":""}})");
    EXPECT_FALSE(decode_message_detail(text));
    EXPECT_FALSE(message_detail_from_value(serialize_message_detail_value(d)));
}

TEST(MessageDetailJson, IllFormedUtf8IsReplacedSoTheTextReadsBack) {
    const D d{D::Screenshot{"u\xFF", "ok"}};
    const std::string text = serialize_message_detail_json(d);
    // The lone FF byte becomes one U+FFFD. The record read back therefore differs from d, which is
    // why the next line checks just that reading works and not that the result is equal.
    EXPECT_EQ(text, "{\"Screenshot\":{\"actor_uid\":\"u\uFFFD\",\"actor_name\":\"ok\"}}");
    EXPECT_TRUE(decode_message_detail(text));
}

struct ReadCase {
    const char* text;
    const char* error;  // expected start of the text-form error; nullptr: reads
};

TEST(MessageDetailJson, TextFormReadingRules) {
    // A refusal is compared by its beginning, so the listed text must be a true prefix, and long
    // lists of expected names may be cut short. Whole numbers are strict: 1.0 is refused where an
    // integer is wanted, and so is the first value past a range, such as 256 for u8 or 4294967296
    // for u32. Array forms may leave out some trailing optional members, as in RedPacket with
    // three of five, yet other records demand their full length.
    const ReadCase cases[] = {
        // whole-text rule and white space
        {" \n{ \"Screenshot\" :\t{ \"actor_uid\" : \"u\" ,\r\n \"actor_name\":\"\" } }\n ",
         nullptr},
        {R"({"Screenshot":{"actor_uid":"u","actor_name":""}} x)",
         "trailing characters at line 1 column "},
        {R"({"Screenshot":{"actor_uid":"u","actor_name":""}}{})", "trailing characters"},
        // objects: any order, unknown keys skipped (also twice), duplicates and missing fields
        {R"({"ContactCard":{"verification":"","x":{"a":[1,{"b":null}]},"x":2,"name":"","uid":""}})",
         nullptr},
        {R"({"ContactCard":{"uid":"a","uid":"a","name":"","verification":""}})",
         "duplicate field `uid` at line 1"},
        {R"({"ContactCard":{"uid":"a"}})", "missing field `name` at line 1"},
        {R"({"ContactCard":{"Uid":"a","name":"","verification":""}})", "missing field `uid`"},
        {R"({"ContactCard":{"uid":"a","x":[1,],"name":"","verification":""}})", "trailing comma"},
        // the tagged form
        {R"({"Nope":1})", "unknown variant `Nope`, expected one of `BotImageCard`, `BotTable`, "},
        {R"({"reply":1})", "unknown variant `reply`"},
        {R"("Reply")", "invalid type: unit variant, expected newtype variant"},
        {R"("Location")", "invalid type: unit variant, expected struct variant"},
        {R"("Bogus")", "unknown variant `Bogus`"},
        {R"({})", "expected value"},
        {R"({"ImageThumbnail":"a","Reply":1})", "expected `}`"},
        {R"([])", "invalid type: sequence, expected string or map"},
        // field kinds and ranges
        {R"({"VideoPreview":{"cover":null,"dimensions":[1]}})",
         "invalid length 1, expected a tuple of size 2"},
        {R"({"VideoPreview":{"cover":null,"dimensions":[1,2,3]}})", "trailing characters"},
        {R"({"VideoPreview":{"dimensions":[4294967296,1]}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"VideoPreview":{"dimensions":[1.0,1]}})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"Reply":{"message_id":"","message_seq":-1,"from_uid":"","from_name":"","text":""}})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"Forward":{"total":1.0,"messages":[]}})",
         "invalid type: floating point `1.0`, expected usize"},
        {R"({"Forward":{"total":0,"messages":[{"sender":"","timestamp":9223372036854775808,"text":""}]}})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"VoiceWaveform":"AQI="})", "invalid type: string \"AQI=\", expected a sequence"},
        {R"({"VoiceWaveform":[256]})", "invalid value: integer `256`, expected u8"},
        {R"({"RedPacket":{"id":"","remark":"","currency":"","status":256}})",
         "invalid value: integer `256`, expected u8"},
        {R"({"Screenshot":{"actor_uid":null,"actor_name":""}})",
         "invalid type: null, expected a string"},
        {R"({"BotTable":[[{"text":"a","header":null}]]})",
         "invalid type: null, expected a boolean"},
        {R"({"BotTable":[[{"text":"a","header":"true"}]]})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"BotTable":[["a"]]})", "invalid type: string \"a\", expected struct BotTableCell"},
        {R"({"BotTable":[{}]})", "invalid type: map, expected a sequence"},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":"Center"}}})",
         "unknown variant `Center`, expected one of `top_left`, "},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":{"center":1}}}})",
         "invalid type: integer `1`, expected unit"},
        {R"({"BotImageCard":{"title":{"text":"","x":0,"y":0,"anchor":"center","font_size":65536}}})",
         "invalid value: integer `65536`, expected u16"},
        // positional forms
        {R"({"RedPacket":["1","r","c"]})", nullptr},
        {R"({"RedPacket":["1","r"]})",
         "invalid length 2, expected struct variant MessageDetail::RedPacket with 5 elements"},
        {R"({"RedPacket":["1","r","c",null,null,1]})", "trailing characters"},
        {R"({"BotPhoto":["c"]})",
         "invalid length 1, expected struct variant MessageDetail::BotPhoto with 4 elements"},
        {R"({"Reply":["1",2,"u","n","t"]})", nullptr},
        {R"({"Reply":["1",2,"u","n"]})",
         "invalid length 4, expected struct ReplyQuote with 6 elements"},
        {R"({"Reply":["1",2,"u","n","t",[2,"file/preview/x"]]})",
         "invalid length 2, expected struct MessageAttachment with 6 elements"},
        {R"({"BotImageCard":[["a",0,0,"center"],["b",1,1,{"top_left":null}],[1,1],null]})",
         "invalid length 4, expected struct BotImageCard with 5 elements"},
        {R"({"BotTable":[[[]]]})",
         "invalid length 0, expected struct BotTableCell with 2 elements"},
        // truncated and broken texts
        {R"({"Screenshot":{"actor_uid":"u")", "EOF while parsing an object"},
        {R"({"VoiceWaveform":[1,2)", "EOF while parsing a list"},
        {R"({"ImageThumbnail":"abc)", "EOF while parsing a string"},
        {"{\"ImageThumbnail\":\"a\x01\"}", "control character"},
        {"{\"ImageThumbnail\":\"\xC3\x28\"}", "invalid unicode code point"},
        {R"({"ImageThumbnail":"\ud800"})", "unexpected end of hex escape"},
        {R"({"ContactCard":{"uid":"a","x":tru,"name":"","verification":""}})", "expected ident"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& c : cases) {
        const auto d = decode_message_detail(c.text);
        if (!c.error) {
            // The streamed part runs only when the check fails, so error() is not asked of a
            // result that holds a value.
            EXPECT_TRUE(d) << c.text << ": " << d.error().message;
            continue;
        }
        ASSERT_FALSE(d) << c.text;
        EXPECT_TRUE(d.error().message.starts_with(c.error))
            << c.text << "\n  got: " << d.error().message;
        // Holds for each refusal in the table: the text reader adds a position, which the tree
        // reader does not have.
        EXPECT_NE(d.error().message.find(" at line "), std::string::npos) << d.error().message;
    }
}

TEST(MessageDetailJson, TextFormValuesAreReadAsWritten) {
    // Three spellings of a cell: an array without the flag, an object without it, and a full
    // array. Where the flag is missing it reads as false.
    const auto cell =
        decode_message_detail(R"({"BotTable":[[["x"]],[{"text":"y"}],[["z",true]]]})").value();
    EXPECT_EQ(
        cell,
        (D{D::BotTable{BotTableRows(TableRows{{{"x", false}}, {{"y", false}}, {{"z", true}}})}}));

    // Whole numbers are accepted for float members, an anchor may be an object holding its name
    // with null, and the label is given by position inside a card given by name. The optional
    // members are missing altogether and must come out unset.
    const auto card =
        decode_message_detail(
            R"({"BotImageCard":{"title":{"text":"t","x":3,"y":-0,"anchor":{"center":null}},)"
            R"("label":["l",1e40,0.5,"bottom_left"],"dimensions":[0,100000]}})")
            .value();
    // A reference into the block that card's shared pointer owns, valid as long as card lives.
    const auto& c = *std::get<D::BotImageCard>(card.value).card;
    EXPECT_EQ(c.title.x, 3.0f);
    EXPECT_EQ(c.title.anchor, ImageCardAnchor::Center);
    // 1e40 is a valid double but lies above the largest float, about 3.4e38, so narrowing gives
    // infinity instead of a refusal.
    EXPECT_TRUE(std::isinf(c.label.x));  // beyond single precision
    EXPECT_EQ(c.dimensions, (Dimensions{0, 100000}));
    EXPECT_FALSE(c.thumbnail_path);
    EXPECT_FALSE(c.inline_preview);

    const auto text =
        decode_message_detail(R"({"ImageThumbnail":"\u00e9\ud83d\ude00\n\/"})").value();
    EXPECT_EQ(std::get<D::ImageThumbnail>(text.value).path, "é😀\n/");

    const auto red =
        decode_message_detail(R"({"RedPacket":{"id":"","remark":"","currency":"","status":null}})")
            .value();
    // A status written as null and an expiry that is not mentioned both read as unset, so the two
    // spellings cannot be told apart afterwards.
    EXPECT_EQ(red, (D{D::RedPacket{"", "", "", std::nullopt, std::nullopt}}));
}

TEST(MessageDetailJson, ValueFormDiffersOnlyWhereItMust) {
    // Uses the library's own parser, so the tree reader is tried without this module's text reader
    // in between.
    const auto read = [](const char* json) {
        return message_detail_from_value(JsonValue::parse(json));
    };
    // A variant body must be an object; records inside may still be arrays.
    const auto body = read(R"({"Location":[1,2,"t","a"]})");
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().message, "invalid type: sequence, expected struct variant");
    EXPECT_TRUE(read(R"({"Reply":["1",2,"u","n","t"]})"));
    // Too many elements name the length; no error carries a position.
    const auto dims = read(R"({"VideoPreview":{"cover":null,"dimensions":[1,2,3]}})");
    ASSERT_FALSE(dims);
    EXPECT_EQ(dims.error().message, "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(read(R"({"ImageThumbnail":"a","Reply":1})").error().message,
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(read(R"({})").error().message, "invalid value: map, expected map with a single key");
    EXPECT_EQ(read(R"(7)").error().message, "invalid type: integer `7`, expected string or map");
    EXPECT_EQ(read(R"({"ContactCard":{"uid":"a"}})").error().message, "missing field `name`");
    // A repeated key reaches the value form once, with its last value.
    const auto parsed = parse_json_str(R"({"ImageThumbnail":"a"})");
    // By the time the tree reader sees this object the library has merged both uid members, so the
    // duplicate cannot be noticed. The text reader gets the raw members and refuses the same body
    // with "duplicate field".
    const auto twice =
        JsonValue::parse(R"({"ContactCard":{"uid":"a","uid":"b","name":"","verification":""}})");
    EXPECT_EQ(std::get<D::ContactCard>(message_detail_from_value(twice).value().value).uid, "b");
    EXPECT_TRUE(message_detail_from_value(*parsed));
}

TEST(MessageDetailJson, DeepInputFailsWithoutDeepRecursion) {
    // Text: deep values under unknown keys are skipped without recursion; deep values where the
    // reader descends hit the nesting limit or a kind error first.
    const std::string deep_unknown = R"({"Screenshot":{"x":)" + std::string(200000, '[') +
                                     std::string(200000, ']') +
                                     R"(,"actor_uid":"","actor_name":""}})";
    // The skipped value is 200000 levels deep and is still accepted. A reader that first built a
    // tree through parse_json_str would refuse it at 128 levels.
    EXPECT_TRUE(decode_message_detail(deep_unknown));
    // From here on the texts are never closed, so a refusal is certain. What counts is that it
    // comes back as an error and does not exhaust the stack.
    EXPECT_FALSE(decode_message_detail(R"({"Forward":{"total":0,"messages":)" +
                                       std::string(1'000'000, '[')));
    EXPECT_FALSE(decode_message_detail(std::string(1'000'000, '[')));
    EXPECT_FALSE(decode_message_detail(std::string(1'000'000, '{')));

    // Value: trees nested far beyond the limit, built in place without the parser (copying
    // one would recurse).
    const auto nest = [](JsonValue& at) {
        // Each round puts an array holding one empty array in place of the current value, then
        // steps into the empty one, which the next round replaces. The pointer stays valid because
        // just the element it points to is assigned, not the array around it.
        JsonValue* inner = &at;
        for (int i = 0; i < 100000; ++i) {
            *inner = JsonValue::array({JsonValue::array()});
            inner = &(*inner)[0];
        }
    };
    JsonValue forward;
    // Gives the required count, so that the deep messages value is what the reader has to refuse.
    forward["Forward"]["total"] = 1;
    nest(forward["Forward"]["messages"]);
    EXPECT_FALSE(message_detail_from_value(forward));
    JsonValue keyboard;
    // For this variant the nesting starts at the body itself: the outer two arrays pass for rows
    // and buttons, and the trouble begins further in.
    nest(keyboard["BotKeyboard"]);
    EXPECT_FALSE(message_detail_from_value(keyboard));
    JsonValue waveform;
    nest(waveform["VoiceWaveform"]);
    // The body is an array as expected, but its first element is another array where a byte
    // belongs.
    EXPECT_FALSE(message_detail_from_value(waveform));
}

TEST(BotKeyboardJson, RowsRoundTripAndEmptyArraysRead) {
    // The second row is empty and has to come back as a row. open_user_id is written just for the
    // button that has one.
    const BotKeyboardRows rows(ButtonRows{{{"a", "A", std::nullopt}, {"b", "B", "u"}}, {}});
    const std::string text = serialize_bot_keyboard_json(rows);
    EXPECT_EQ(text, R"([[{"id":"a","text":"A"},{"id":"b","text":"B","open_user_id":"u"}],[]])");
    EXPECT_EQ(decode_bot_keyboard(text).value(), rows);
    EXPECT_EQ(bot_keyboard_from_value(serialize_bot_keyboard_value(rows)).value(), rows);

    EXPECT_TRUE(decode_bot_keyboard(" [] \n").value().empty());
    // An empty keyboard and a keyboard with one empty row are different values: [] has size 0 and
    // [[]] has size 1.
    EXPECT_EQ(decode_bot_keyboard("[[]]").value().size(), 1u);
    // A null open_user_id reads as unset and the unknown color member is ignored, so the result
    // equals a button built without either.
    EXPECT_EQ(decode_bot_keyboard(R"([[{"id":"a","text":"A","open_user_id":null,"color":"red"}]])")
                  .value(),
              BotKeyboardRows(ButtonRows{{{"a", "A", std::nullopt}}}));
    EXPECT_FALSE(decode_bot_keyboard("[] x"));
    // Buttons must sit two arrays deep, so an object directly in the outer array is refused. On
    // the next line it is the repeated id that fails, as in message details.
    EXPECT_FALSE(decode_bot_keyboard(R"([{"id":"a","text":"A"}])"));
    EXPECT_FALSE(decode_bot_keyboard(R"([[{"id":"a","id":"b","text":"A"}]])"));
}

TEST(BotKeyboardJson, CopiesShareOneBlock) {
    const auto rows = decode_bot_keyboard(R"([[{"id":"a","text":"A"}]])").value();
    const BotKeyboardRows copy = rows;
    // Comparing addresses, not contents, proves that a copy refers to the same rows and does not
    // duplicate them. Equal contents alone would also hold for a deep copy.
    EXPECT_EQ(&copy.rows(), &rows.rows());
}

}  // namespace
}  // namespace mirvok
