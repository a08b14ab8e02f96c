/*
 * Checks how a JSON message payload becomes a typed detail, and how image card texts and inline
 * keyboards are read from it. Many tests are tables: detail_of parses a payload, builds its detail
 * and writes that back as JSON, and the text must equal the expected one exactly, including key
 * order and number form. Where a limit or a single field matters, the payload is built in code and
 * the detail is taken apart with std::get. The tests share only constants and helpers without
 * state, so each case stands on its own.
 */
#include "mirvok-core/payload/detail.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mirvok/message_detail_json.hpp"
#include "payload_test_images.hpp"

namespace mirvok::core::payload {
namespace {

namespace img = test_images;

// The detail of a payload in its written JSON form, or "none".
std::string detail_of(const JsonValue& payload) {
    const auto d = parse_message_detail(payload);
    // The word none is not valid JSON, so it cannot be mistaken for a written detail.
    return d ? serialize_message_detail_json(*d) : "none";
}
std::string detail_of(const char* payload) {
    return detail_of(JsonValue::parse(payload));
}

// Replaces "PNG" and "JPEG" string values by data URLs.
JsonValue with_images(const char* payload) {
    std::string text = payload;
    // The first entry fixes the pair type, which lets the second be a bare braced list.
    for (const auto& [word, url] :
         {std::pair{"\"PNG\"", img::png_url(2, 2)}, {"\"JPEG\"", img::jpeg_url()}}) {
        // Each search starts again at the beginning of the text. It ends because the inserted data
        // URL does not contain the quoted word, so every replacement leaves one match fewer.
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word)) {
            text.replace(at, std::string_view(word).size(), "\"" + url + "\"");
        }
    }
    return JsonValue::parse(text);
}

// Writes bytes as a compact JSON array without spaces, to match the serializer's output character
// for character. std::to_string takes the byte as an integer, so 0, 1, 255 gives [0,1,255] and not
// raw characters; an empty vector gives [].
std::string bytes_json(const std::vector<std::uint8_t>& b) {
    std::string out = "[";
    for (std::size_t i = 0; i < b.size(); ++i) {
        out += (i ? "," : "") + std::to_string(b[i]);
    }
    return out + "]";
}

// One table row. The expected detail is a std::string because some tables join it from several
// pieces.
struct DetailCase {
    const char* payload;
    std::string detail;
};

// Two members' worth of braces are closed here, but the enclosing object is not: the text is a
// fragment to be placed after a "type" member. The title sits on the edges of the coordinate range
// with x 0 and y 1.0, and both edges must be accepted.
constexpr const char* kCard =
    R"("image_card":{"title":{"text":"T","x":0,"y":1.0,"anchor":"center"},)"
    R"("label":{"text":"L","x":0.5,"y":0.5,"anchor":"top_left","font_size":12}})";

TEST(PayloadDetail, ImagesPhotosAndCards) {
    const std::string png = bytes_json(img::png(2, 2));
    // This payload also has a caption and a url that would make a valid photo, so the first case
    // shows that a valid card wins. Its height of 4096 is the largest side the cases accept, and
    // the leading slash of thumb_url is gone in the expected path.
    const std::string card =
        std::string("{\"type\":2,") + kCard +
        R"(,"width":640,"height":4096,"thumb_url":"/file/preview/t","caption":"c","url":"file/preview/u"})";
    // A label of 41 characters is what makes this card invalid. The outer object is left open on
    // purpose of reuse: each case below appends its own members and the closing brace.
    const std::string long_label =
        std::string(
            R"({"type":2,"image_card":{"title":{"text":"T","x":0,"y":0,"anchor":"center"},)") +
        R"("label":{"text":")" + std::string(41, 'l') +
        R"(","x":0,"y":0,"anchor":"center"}},"width":1,"height":1)";
    // The order of preference is card, photo, preview with inline bytes, then bare thumbnail path.
    // A path that is not a preview path, such as "x", becomes null while the inline bytes are
    // kept. A width of 4097 rejects the card, and with nothing to fall back on the result is
    // "none". A url may start with a slash or "/v1/", but one with a host in front is refused. The
    // last case shows that an image data URL still needs acceptable content.
    const std::pair<std::string, std::string> cases[] = {
        {card,
         R"({"BotImageCard":{"title":{"text":"T","x":0.0,"y":1.0,"anchor":"center"},)"
         R"("label":{"text":"L","x":0.5,"y":0.5,"anchor":"top_left","font_size":12},)"
         R"("dimensions":[640,4096],"thumbnail_path":"file/preview/t","inline_preview":null}})"},
        // A card that breaks a rule falls through to the photo, then to the image previews.
        {long_label + R"(,"caption":"c","url":"file/preview/u"})",
         R"({"BotPhoto":{"caption":"c","keyboard":[]}})"},
        {long_label + R"(,"thumbnail":"PNG","thumb_url":"x"})",
         R"({"ImagePreview":{"path":null,"jpeg":)" + png + "}}"},
        {long_label + R"(,"thumb_url":"file/preview/t"})",
         R"({"ImageThumbnail":"file/preview/t"})"},
        {std::string("{\"type\":2,") + kCard + R"(,"width":4097,"height":1})", "none"},
        {R"({"type":2,"caption":"c","url":"https://x/file/preview/u"})", "none"},
        {R"({"type":2,"caption":"cap","url":"/v1/file/preview/u","thumb_url":"/file/preview/t","thumbnail":"JPEG"})",
         R"({"BotPhoto":{"caption":"cap","keyboard":[],"thumbnail_path":"file/preview/t","inline_jpeg":)" +
             bytes_json(img::jpeg()) + "}}"},
        {R"({"type":3,"thumbnail":"JPEG","thumb_url":"file/preview/t"})",
         R"({"ImagePreview":{"path":"file/preview/t","jpeg":)" + bytes_json(img::jpeg()) + "}}"},
        {R"({"type":3,"thumbnail":"data:image/png;base64,AAAA"})", "none"},
    };
    for (const auto& [payload, detail] : cases) {
        // The images are put in only here, so a failure prints the short payload with the word PNG
        // or JPEG and not the whole data URL.
        EXPECT_EQ(detail_of(with_images(payload.c_str())), detail) << payload;
    }
    // A caption of more than 1024 characters keeps its first 1024, untrimmed.
    JsonValue photo = {
        {"type", 2}, {"url", "file/preview/u"}, {"caption", " " + std::string(1100, 'c')}};
    // The caption has 1101 characters, a space and 1100 letters. The space counts towards the
    // limit, so 1023 letters remain after it.
    const auto d = parse_message_detail(photo);
    // The next line dereferences the detail, so the test has to stop here if there is none.
    ASSERT_TRUE(d);
    EXPECT_EQ(std::get<MessageDetail::BotPhoto>(d->value).caption, " " + std::string(1023, 'c'));
}

TEST(PayloadDetail, ImageCardTexts) {
    // Wraps the given text as the card's title and reads it with a limit of 3 characters.
    const auto text = [](const char* overlay) {
        JsonValue p = JsonValue::parse(std::string(R"({"image_card":{"title":)") + overlay + "}}");
        return image_card_text_from_payload(p, "title", 3);
    };
    // A text may come as an object or as an array of text, x, y and anchor. The Chinese text has
    // three characters but nine bytes in UTF-8, so its acceptance shows that the limit counts
    // characters. Each refused case breaks one rule: length, empty text, a line break or U+2028, a
    // coordinate outside 0 to 1, an unknown anchor or a missing one. The strings are raw, so the
    // JSON parser is what turns \n into a line break.
    const std::pair<const char*, bool> cases[] = {
        {R"({"text":"abc","x":1.0,"y":0,"anchor":"center"})", true},
        {R"(["你好吗",0,0,"center"])", true},
        {R"({"text":"abcd","x":0,"y":0,"anchor":"center"})", false},
        {R"({"text":"","x":0,"y":0,"anchor":"center"})", false},
        {R"({"text":"a\nb","x":0,"y":0,"anchor":"center"})", false},
        {R"({"text":"a\u2028","x":0,"y":0,"anchor":"center"})", false},
        {R"({"text":"a","x":1.5,"y":0,"anchor":"center"})", false},
        {R"({"text":"a","x":0,"y":-0.1,"anchor":"center"})", false},
        {R"({"text":"a","x":0,"y":0,"anchor":"middle"})", false},
        {R"({"text":"a","x":0,"y":0})", false},
    };
    for (const auto& [overlay, valid] : cases) {
        EXPECT_EQ(text(overlay).has_value(), valid) << overlay;
    }
    // The title stands outside an image_card here, and the lookup answers with no text.
    EXPECT_FALSE(image_card_text_from_payload(JsonValue::parse(R"({"title":{}})"), "title", 3));
}

TEST(PayloadDetail, TextRepliesAndMentions) {
    // A plain text has no detail; a reply or a mention gives it one. A reply needs a non-empty
    // message_id and a numeric message_seq above 0, while absent sender fields become empty texts
    // and an absent quoted payload becomes the placeholder text. Names must match the uids in
    // number and be non-empty, otherwise all names are dropped and the uids stay. One empty uid,
    // however, drops the mention. With "all" set to 1 the mention gives no detail and a reply
    // beside it stands alone; with 2 the uids still count and the reply is nested inside Mentions.
    const DetailCase cases[] = {
        {R"({"type":1,"content":"x"})", "none"},
        {R"({"type":1,"reply":{"message_id":"m1","message_seq":7,"from_uid":"u","from_name":"N",
            "payload":{"type":1,"content":"quoted"}}})",
         R"({"Reply":{"message_id":"m1","message_seq":7,"from_uid":"u","from_name":"N","text":"quoted","attachment":null}})"},
        {R"({"type":1,"reply":{"message_id":"m1","message_seq":7,"payload":{"type":8,"url":"/file/preview/f","name":"a.pdf"}}})",
         R"({"Reply":{"message_id":"m1","message_seq":7,"from_uid":"","from_name":"","text":"[文件] a.pdf",)"
         R"("attachment":{"kind":8,"path":"file/preview/f","name":"a.pdf"}}})"},
        {R"({"type":1,"reply":{"message_id":"m1","message_seq":7,"payload":{"type":2,"url":"file/preview/i"}}})",
         R"({"Reply":{"message_id":"m1","message_seq":7,"from_uid":"","from_name":"","text":"图片",)"
         R"("attachment":{"kind":2,"path":"file/preview/i","name":null}}})"},
        {R"({"type":1,"reply":{"message_id":"m1","message_seq":0}})", "none"},
        {R"({"type":1,"reply":{"message_id":"","message_seq":3}})", "none"},
        {R"({"type":1,"reply":{"message_id":"m1","message_seq":"3"}})", "none"},
        {R"({"type":1,"mention":{"uids":["a","b"],"names":["甲","乙"]}})",
         R"({"Mentions":{"uids":["a","b"],"names":["甲","乙"],"reply":null}})"},
        {R"({"type":1,"mention":{"uids":["a","b"],"names":["甲"]}})",
         R"({"Mentions":{"uids":["a","b"],"names":[],"reply":null}})"},
        {R"({"type":1,"mention":{"uids":["a"],"names":[""]}})",
         R"({"Mentions":{"uids":["a"],"names":[],"reply":null}})"},
        {R"({"type":1,"mention":{"all":1,"uids":["a"]}})", "none"},
        {R"({"type":1,"mention":{"all":1,"uids":["a"]},"reply":{"message_id":"m","message_seq":1}})",
         R"({"Reply":{"message_id":"m","message_seq":1,"from_uid":"","from_name":"","text":"当前版本暂不支持此消息","attachment":null}})"},
        {R"({"type":1,"mention":{"all":2,"uids":["a"]},"reply":{"message_id":"m","message_seq":1}})",
         R"({"Mentions":{"uids":["a"],"names":[],"reply":{"message_id":"m","message_seq":1,"from_uid":"",)"
         R"("from_name":"","text":"当前版本暂不支持此消息","attachment":null}}})"},
        {R"({"type":1,"mention":{"uids":[]}})", "none"},
        {R"({"type":1,"mention":{"uids":["a",""]}})", "none"},
        {R"({"type":1,"mention":{"uids":"a"}})", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail_of(c.payload), c.detail) << c.payload;
    }
    // Tests both sides of the limit on mentioned uids: u0 to u99 make 100 and are accepted, and
    // one more drops the whole mention instead of cutting the list.
    JsonValue many = {{"type", 1}, {"mention", {{"uids", JsonValue::array()}}}};
    for (int i = 0; i < 100; ++i) {
        many["mention"]["uids"].push_back("u" + std::to_string(i));
    }
    EXPECT_NE(detail_of(many), "none");
    many["mention"]["uids"].push_back("u100");
    EXPECT_EQ(detail_of(many), "none");

    // Quote texts are cut: ids to 64, senders to 128 and 120, the text to 400 characters.
    JsonValue quote = {{"type", 1},
                       {"reply",
                        {{"message_id", std::string(70, 'i')},
                         {"message_seq", 1},
                         {"from_uid", std::string(130, 'u')},
                         {"from_name", std::string(125, 'n')},
                         {"payload", {{"type", 1}, {"content", std::string(450, 't')}}}}}};
    // The quote is copied out by value, because the detail it belongs to is a temporary that ends
    // with this statement. A reference into it would dangle.
    const auto r = std::get<MessageDetail::Reply>(parse_message_detail(quote).value().value).quote;
    // The inputs are plain ASCII, so the byte counts from size() equal the character counts.
    EXPECT_EQ(r.message_id.size(), 64u);
    EXPECT_EQ(r.from_uid.size(), 128u);
    EXPECT_EQ(r.from_name.size(), 120u);
    EXPECT_EQ(r.text.size(), 400u);
}

TEST(PayloadDetail, VoiceVideoLocationContactScreenshot) {
    // Boundaries come in pairs. A video side of 16384 passes, while 16385 loses the video preview
    // and leaves only the cover as a thumbnail; without a cover nothing is left. Coordinates may
    // be numbers or numeric texts, so "+1e1" gives 10.0, but a trailing space, NaN, null or a
    // value beyond 90 or 180 refuses the location. A contact's uid is strict and refuses the card,
    // whereas a vercode with a control character is only emptied. A screenshot needs no names at
    // all. A file, type 8, has no detail of its own, although a quoted one gives an attachment.
    const DetailCase cases[] = {
        {R"({"type":4,"waveform":"AAH/"})", R"({"VoiceWaveform":[0,1,255]})"},
        {R"({"type":4,"waveform":""})", "none"},
        {R"({"type":4,"waveform":"AAH"})", "none"},
        {R"({"type":4,"waveform":[0,1]})", "none"},
        {R"({"type":5,"cover":"/file/preview/c","width":1280,"height":720})",
         R"({"VideoPreview":{"cover":"file/preview/c","dimensions":[1280,720]}})"},
        {R"({"type":5,"width":16384,"height":1})",
         R"({"VideoPreview":{"cover":null,"dimensions":[16384,1]}})"},
        {R"({"type":5,"cover":"file/preview/c","width":16385,"height":1})",
         R"({"ImageThumbnail":"file/preview/c"})"},
        {R"({"type":5,"width":0,"height":1})", "none"},
        {R"({"type":6,"lat":"31.2","lng":121.5,"title":" T ","address":"A"})",
         R"({"Location":{"lat":31.2,"lng":121.5,"title":" T ","address":"A"}})"},
        {R"({"type":6,"lat":"+1e1","lng":-180})",
         R"({"Location":{"lat":10.0,"lng":-180.0,"title":"","address":""}})"},
        {R"({"type":6,"lat":90.0001,"lng":0})", "none"},
        {R"({"type":6,"lat":0,"lng":"180.5"})", "none"},
        {R"({"type":6,"lat":"NaN","lng":0})", "none"},
        {R"({"type":6,"lat":"1 ","lng":0})", "none"},
        {R"({"type":6,"lat":null,"lng":0})", "none"},
        {R"({"type":7,"uid":"u_1-A","name":"名","vercode":"v 1"})",
         R"({"ContactCard":{"uid":"u_1-A","name":"名","verification":"v 1"}})"},
        {R"({"type":7,"uid":"u1","vercode":"bad\u0085"})",
         R"({"ContactCard":{"uid":"u1","name":"","verification":""}})"},
        {R"({"type":7,"uid":"u1","vercode":"tab\t"})",
         R"({"ContactCard":{"uid":"u1","name":"","verification":""}})"},
        {R"({"type":7,"uid":"u.1"})", "none"},
        {R"({"type":7,"uid":""})", "none"},
        {R"({"type":20,"from_uid":"u","from_name":"N"})",
         R"({"Screenshot":{"actor_uid":"u","actor_name":"N"}})"},
        {R"({"type":20})", R"({"Screenshot":{"actor_uid":"","actor_name":""}})"},
        {R"({"type":8,"url":"file/preview/f"})", "none"},
        {R"({"type":0})", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail_of(c.payload), c.detail) << c.payload;
    }
    // 4096 characters of base64 is the longest accepted waveform, which decodes to 3072 bytes.
    JsonValue wave = {{"type", 4}, {"waveform", std::string(4096, 'A')}};
    EXPECT_NE(detail_of(wave), "none");
    // 4100 is also a multiple of four, so the text is well-formed base64 and is refused for its
    // length alone.
    wave["waveform"] = std::string(4100, 'A');
    EXPECT_EQ(detail_of(wave), "none");
}

TEST(PayloadDetail, RedPackets) {
    // A bad field is emptied or skipped and never costs the whole detail. The id comes from the
    // first usable source: a blank or zero red_packet_id is passed over for redpacket_no or
    // packetsid, and the number 12 becomes "12". The blessing fills in for an absent remark. A
    // status of 256 becomes null while 0 is kept as a real value. The expiry must be a whole,
    // non-negative number that fits 64 signed bits: 1.5, -1 and 9223372036854775808, one past the
    // maximum, all give null.
    const DetailCase cases[] = {
        {R"({"type":9,"red_packet_id":"  ","redpacket_no":12,"remark":" 恭喜 ","currency_symbol":" ¥ ","status":3,"expired_time":1700000000000})",
         R"({"RedPacket":{"id":"12","remark":"恭喜","currency":"¥","status":3,"expires_at_ms":1700000000000}})"},
        {R"({"type":9})",
         R"({"RedPacket":{"id":"","remark":"","currency":"","status":null,"expires_at_ms":null}})"},
        {R"({"type":9,"red_packet_id":0,"packetsid":" p1 ","status":256,"expired_time":1.5})",
         R"({"RedPacket":{"id":"p1","remark":"","currency":"","status":null,"expires_at_ms":null}})"},
        {R"({"type":9,"status":0,"expired_time":-1,"blessing":"b"})",
         R"({"RedPacket":{"id":"","remark":"b","currency":"","status":0,"expires_at_ms":null}})"},
        {R"({"type":9,"expired_time":9223372036854775808})",
         R"({"RedPacket":{"id":"","remark":"","currency":"","status":null,"expires_at_ms":null}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail_of(c.payload), c.detail) << c.payload;
    }
    JsonValue p = {{"type", 9},
                   {"red_packet_id", std::string(129, 'x')},
                   {"currency_symbol", std::string(20, 'c')}};
    const auto d = std::get<MessageDetail::RedPacket>(parse_message_detail(p).value().value);
    // An overlong id is dropped whole, while the overlong currency below is cut to 16 characters.
    EXPECT_EQ(d.id, "");
    EXPECT_EQ(d.currency, std::string(16, 'c'));
}

TEST(PayloadDetail, MergedForwards) {
    // The uid "a" is listed twice, and the later name wins. The name of "b" is a number, so that
    // sender gets the default name. The third message is no object, yet it still counts in the
    // total and shows the placeholder text, which keeps the list in step with the source.
    const std::string detail = detail_of(
        R"({"type":11,"users":[{"uid":"a","name":"甲"},{"uid":"b","name":7},{"uid":"a","name":"甲2"}],
            "msgs":[{"from_uid":"a","timestamp":5,"payload":{"type":1,"content":"hi"}},
                    {"from_uid":"b","payload":{"type":7,"uid":"u9","name":"卡"}},
                    "junk"]})");
    // The "contact" key is written only for the message that carries a card, whereas "attachment"
    // is written as null when there is none.
    EXPECT_EQ(
        detail,
        R"({"Forward":{"total":3,"messages":[{"sender":"甲2","timestamp":5,"text":"hi","attachment":null},)"
        R"({"sender":"转发成员","timestamp":0,"text":"联系人名片 · 卡","attachment":null,)"
        R"("contact":{"uid":"u9","name":"卡","verification":""}},)"
        R"({"sender":"转发成员","timestamp":0,"text":"当前版本暂不支持此消息","attachment":null}]}})");
    // A forward without messages is still a Forward with a total of 0, not "none".
    EXPECT_EQ(detail_of(R"({"type":11})"), R"({"Forward":{"total":0,"messages":[]}})");

    JsonValue big = {{"type", 11}, {"msgs", JsonValue::array()}};
    for (int i = 0; i < 600; ++i) {
        big["msgs"].push_back({{"payload", {{"type", 1}, {"content", std::to_string(i)}}}});
    }
    // The total reports all 600 messages although only the first 500 are kept, so the last kept
    // text is "499", counting from 0.
    const auto f = std::get<MessageDetail::Forward>(parse_message_detail(big).value().value);
    EXPECT_EQ(f.total, 600u);
    // Stops the test on a wrong size, since back() on an empty list is undefined.
    ASSERT_EQ(f.messages.size(), 500u);
    EXPECT_EQ(f.messages.back().text, "499");
}

TEST(PayloadDetail, Tables) {
    // Builds n rows of one cell each, with the row number as text. Only row 0 is marked as a
    // header.
    const auto rows = [](int n) {
        JsonValue r = JsonValue::array();
        for (int i = 0; i < n; ++i) {
            r.push_back({{{"text", std::to_string(i)}, {"header", i == 0}}});
        }
        return r;
    };
    // Reduces a payload to the name of its detail kind, as the cases below check only which of the
    // table forms is chosen.
    const auto kind = [](const JsonValue& p) -> std::string {
        const auto d = parse_message_detail(p);
        if (!d) {
            return "none";
        }
        if (std::holds_alternative<MessageDetail::BotTable>(d->value)) {
            return "BotTable";
        }
        return std::holds_alternative<MessageDetail::PagedBotTable>(d->value) ? "PagedBotTable"
                                                                              : "other";
    };
    const std::string id26(26, 'T');
    // With the callback flag, a paged table must bring the header and its first page: header rows
    // plus the smaller of 5 and the remaining total. Here that is 1 + min(5, 20 - 1) = 6, exactly
    // the rows given.
    JsonValue paged = {{"type", 15},       {"rows", rows(6)},        {"total_rows", 20},
                       {"header_rows", 1}, {"callback_paged", true}, {"table_id", id26}};
    EXPECT_EQ(kind(paged), "PagedBotTable");
    const auto d =
        std::get<MessageDetail::PagedBotTable>(parse_message_detail(paged).value().value);
    EXPECT_EQ(d.total_rows, 20u);
    EXPECT_EQ(d.header_rows, 1u);
    EXPECT_EQ(d.preview.size(), 6u);
    EXPECT_TRUE(d.preview[0][0].header);

    // Without the callback flag: paged when the table holds fewer rows than its total.
    const JsonValue plain = {
        {"type", 15}, {"rows", rows(3)}, {"total_rows", 501}, {"table_id", id26}};
    JsonValue broken_row = rows(2);
    // A row without cells is refused, which is enough to reject the table around it.
    broken_row[1] = JsonValue::array();
    // Each case changes a few members of one base. Two header rows come with 7 rows, which would
    // fill 2 + 5, so the header count alone causes the fallback. A total of 3 includes the header
    // and needs 1 + min(5, 2) = 3 rows. The callback flag given as text does not count, and 3 rows
    // of 4 are then paged by the plain rule. A failed paging rule falls back to BotTable; "none"
    // is left for rows that cannot be read, are absent or exceed 501.
    const struct {
        const char* what;
        const JsonValue& base;
        JsonValue changes;
        const char* kind;
    } cases[] = {
        {"too few rows for the page", paged, {{"rows", rows(5)}}, "BotTable"},
        {"table id of 25 bytes", paged, {{"table_id", std::string(25, 'T')}}, "BotTable"},
        {"two header rows", paged, {{"header_rows", 2}, {"rows", rows(7)}}, "BotTable"},
        {"1 header + min(5, 2)", paged, {{"total_rows", 3}, {"rows", rows(3)}}, "PagedBotTable"},
        {"fewer rows than the total", plain, JsonValue::object(), "PagedBotTable"},
        {"total beyond 501", plain, {{"total_rows", 502}}, "BotTable"},
        {"all rows at hand", plain, {{"total_rows", 3}}, "BotTable"},
        {"callback flag as a text",
         plain,
         {{"callback_paged", "true"}, {"total_rows", 4}},
         "PagedBotTable"},
        {"501 rows", plain, {{"rows", rows(501)}, {"total_rows", 0}}, "BotTable"},
        {"502 rows", plain, {{"rows", rows(502)}}, "none"},
        {"no rows", plain, {{"rows", JsonValue::array()}}, "none"},
        {"one rejected row rejects the table", plain, {{"rows", broken_row}}, "none"},
    };
    for (const auto& c : cases) {
        // Works on a copy, since the cases share their two bases by reference and a change would
        // leak into later ones.
        JsonValue p = c.base;
        // Merges by key, so a changed member replaces the base's value whole and the other members
        // stay. A case without changes passes an empty object.
        p.update(c.changes);
        EXPECT_EQ(kind(p), c.kind) << c.what;
    }
}

TEST(PayloadDetail, InlineKeyboards) {
    // Reads the rows as an inline keyboard and writes the result back as JSON, or gives "none"
    // when the keyboard is refused.
    const auto keyboard = [](const char* rows) {
        const auto k = parse_inline_keyboard(
            JsonValue::parse(std::string(R"({"inline_keyboard":)") + rows + "}"));
        return k ? serialize_bot_keyboard_json(*k) : "none";
    };
    // An unsupported action leaves out its button, and the row that this empties disappears
    // without harming the rest. A null action counts as no action. The user id keeps its leading
    // space.
    EXPECT_EQ(
        keyboard(
            R"([[{"id":"a","text":"A"},{"id":"b","text":"B","action":{"type":"open_user","user_id":" u1"}}],
                          [{"id":"c","text":"C","action":{"type":"link"}}],
                          [{"id":"d","text":"D","action":null}]])"),
        R"([[{"id":"a","text":"A"},{"id":"b","text":"B","open_user_id":" u1"}],[{"id":"d","text":"D"}]])");
    // When leaving out buttons empties the only row, no keyboard remains.
    EXPECT_EQ(keyboard(R"([[{"id":"c","text":"C","action":{"type":"link"}}]])"), "none");
    // A row that arrives empty refuses the whole keyboard, unlike a row emptied by leaving out its
    // buttons.
    EXPECT_EQ(keyboard(R"([[{"id":"a","text":"A"}],[]])"), "none");
    // Button ids must be unique across rows, not just within one.
    EXPECT_EQ(keyboard(R"([[{"id":"a","text":"A"}],[{"id":"a","text":"again"}]])"), "none");
    EXPECT_EQ(keyboard(R"([])"), "none");
    EXPECT_EQ(keyboard(R"({})"), "none");
    // Nine rows of one button each, with different ids, so that only the number of rows can be at
    // fault. The closing bracket is added at the call, leaving the text open for the next step.
    std::string nine = "[";
    for (int i = 0; i < 9; ++i) {
        nine +=
            std::string(i ? "," : "") + R"([{"id":"b)" + std::to_string(i) + R"(","text":"x"}])";
    }
    EXPECT_EQ(keyboard((nine + "]").c_str()), "none");
    // Cuts the text before the comma of the last row and closes it again, which leaves the eight
    // rows that are still allowed.
    const std::string eight = nine.substr(0, nine.rfind(",[")) + "]";
    EXPECT_NE(keyboard(eight.c_str()), "none");
}

}  // namespace
}  // namespace mirvok::core::payload
