/*
 * Pins that a chat message comes out the same whether it is read from a server record, a real-time
 * message, a stored message or a cached row. The tests pass JSON text or a fake row to the
 * chat_message_from_* functions and compare the resulting fields. The two content writers produce
 * the text that chat_message_from_stored reads back, so their form and its reading must change
 * together. The last test sends one message through these routes and expects equal results.
 */
#include "mirvok-core/payload/message_origins.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>

#include "mirvok/message_detail_json.hpp"

namespace mirvok::core::payload {
namespace {

// The conversation is handed to each reader by its caller; the records and rows in these tests do
// not carry it.
const ConversationKey kGroup{"g1", kGroupConversation};

// An image with a thumbnail detail and a keyboard: every payload-derived field is filled.
constexpr const char* kImagePayload =
    R"({"type":2,"caption":"cap","url":"/v1/file/preview/u","thumb_url":"/file/preview/t",)"
    R"("thumbnail":"JPEG","inline_keyboard":[[{"id":"a","text":"A"}]]})";

JsonValue record(const std::string& json) {
    return JsonValue::parse(json);
}

TEST(MessageOrigins, ServerRecordFields) {
    const ChatMessage m = chat_message_from_server_json(
        kGroup, record(R"({"message_id":"123","message_seq":9,"from_uid":"u1","timestamp":1700,
                           "payload":)" +
                       std::string(kImagePayload) + "}"));
    EXPECT_EQ(m.conversation, kGroup);
    EXPECT_EQ(m.id, "123");
    EXPECT_EQ(m.seq, 9u);
    EXPECT_EQ(m.sender, "u1");
    EXPECT_EQ(m.sent_at, 1700);
    // The text is the label for images; the caption "cap" in the payload does not replace it.
    EXPECT_EQ(m.text, "图片");
    EXPECT_EQ(m.content_type, 2);
    // The key has lost its leading "/v1/": "/v1/file/preview/u" is kept as "file/preview/u".
    EXPECT_EQ(m.attachment, "file/preview/u");
    EXPECT_TRUE(m.detail);
    EXPECT_TRUE(m.bot_keyboard);
    // One expectation covers four fields: it fails if the record sets the edited flag or any of
    // the local sending fields.
    EXPECT_FALSE(m.edited || m.outbox_id || m.send_failed || m.send_uncertain);

    const ChatMessage invite = chat_message_from_server_json(
        kGroup, record(R"({"message_id":1,"payload":{"type":1009,"invite_no":"ab-1"}})"));
    EXPECT_EQ(invite.group_invite, "ab-1");
    EXPECT_EQ(invite.content_type, 1009);
}

// The id is taken from message_id_str, then message_idstr, then message_id, passing over an empty
// text or a value of the wrong kind: with 5 in the first and "8" in the second the id is "8". A
// sequence that is negative, fractional or text becomes 0, and a time that is not a positive
// integer becomes no time at all.
TEST(MessageOrigins, ServerRecordIdsSequencesAndTimes) {
    const struct {
        const char* record;
        const char* id;
        std::uint64_t seq;
        std::optional<std::int64_t> sent_at;
    } cases[] = {
        {R"({"message_id_str":"","message_id":42})", "42", 0, std::nullopt},
        {R"({"message_id_str":"7","message_idstr":"8","message_id":9})", "7", 0, std::nullopt},
        {R"({"message_id_str":5,"message_idstr":"8"})", "8", 0, std::nullopt},
        {R"({"message_id":"abc","message_seq":-3,"timestamp":0})", "abc", 0, std::nullopt},
        {R"({"message_id":18446744073709551615,"timestamp":-5})", "18446744073709551615", 0,
         std::nullopt},
        {R"({"message_seq":3.5,"timestamp":9.5})", "", 0, std::nullopt},
        {R"({"message_seq":18446744073709551615,"timestamp":1})", "", 18446744073709551615u, 1},
        {R"({"message_id":true,"message_seq":"4","timestamp":"4"})", "", 0, std::nullopt},
    };
    // Each record leaves out what it does not test, so the rows also show the defaults: an empty
    // id, sequence 0 and no time.
    for (const auto& c : cases) {
        const ChatMessage m = chat_message_from_server_json(kGroup, record(c.record));
        EXPECT_EQ(m.id, c.id) << c.record;
        EXPECT_EQ(m.seq, c.seq) << c.record;
        EXPECT_EQ(m.sent_at, c.sent_at) << c.record;
    }
}

TEST(MessageOrigins, ServerRecordRecallsAndEdits) {
    const std::string image = kImagePayload;
    // The recall flag counts both at the top of the record and inside message_extra.
    for (const std::string extra : {R"("revoke":1)", R"("message_extra":{"revoke":1})"}) {
        const ChatMessage m = chat_message_from_server_json(
            kGroup, record("{" + extra + R"(,"message_id":"1","payload":)" + image + "}"));
        // A recall overrides the payload: type 2 becomes 1006, and nothing derived from the image
        // may survive, or recalled content would still be shown.
        EXPECT_EQ(m.content_type, 1006) << extra;
        EXPECT_EQ(m.text, "[消息已撤回]");
        EXPECT_FALSE(m.attachment || m.detail || m.bot_keyboard || m.group_invite || m.edited);
        EXPECT_TRUE(m.is_recalled());
    }
    // Only the integer 1 recalls.
    for (const char* not_recalled : {R"({"revoke":"1","payload":{"type":1,"content":"x"}})",
                                     R"({"revoke":true,"payload":{"type":1,"content":"x"}})",
                                     R"({"revoke":1.0,"payload":{"type":1,"content":"x"}})"}) {
        EXPECT_EQ(chat_message_from_server_json(kGroup, record(not_recalled)).text, "x")
            << not_recalled;
    }
    // An edit object takes the place of the whole payload, so the text and content type are
    // derived from it and the edited flag is set.
    const ChatMessage edited =
        chat_message_from_server_json(kGroup, record(R"({"payload":{"type":1,"content":"old"},
                           "message_extra":{"content_edit":{"type":1,"content":"new"}}})"));
    EXPECT_EQ(edited.text, "new");
    EXPECT_TRUE(edited.edited);
    EXPECT_EQ(edited.content_type, 1);
    // An edit that is the bare text "new" is ignored: the old payload stands and the message does
    // not count as edited.
    const ChatMessage not_edited =
        chat_message_from_server_json(kGroup, record(R"({"payload":{"type":1,"content":"old"},
                           "message_extra":{"content_edit":"new"}})"));
    EXPECT_EQ(not_edited.text, "old");
    EXPECT_FALSE(not_edited.edited);
}

TEST(MessageOrigins, StoredMessages) {
    // Without the program's own view the content reads as a payload.
    StoredMessage stored{77, 5, "u1", 1700, false, R"({"type":1,"content":"hi"})"};
    auto m = chat_message_from_stored(kGroup, stored);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, "77");
    EXPECT_EQ(m->seq, 5u);
    EXPECT_EQ(m->text, "hi");
    EXPECT_EQ(m->sent_at, 1700);

    // The cached view replaces the derived parts, through the cached display text.
    stored.content =
        R"({"type":9,"content":"","desktop_cache":{"version":1,"attachment":"file/preview/x",)"
        R"("group_invite":7,"detail":{"ImageThumbnail":"file/preview/t"},"bot_keyboard":null}})";
    m = chat_message_from_stored(kGroup, stored);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, "77");
    EXPECT_EQ(m->seq, 5u);
    EXPECT_EQ(m->sender, "u1");
    EXPECT_EQ(m->sent_at, 1700);
    EXPECT_EQ(m->conversation, kGroup);
    EXPECT_EQ(m->content_type, 9);
    // The stored content is empty, so this label comes from type 9.
    EXPECT_EQ(m->text, "[红包]");
    EXPECT_EQ(m->attachment, "file/preview/x");
    // An invitation of the wrong kind, here the number 7, reads as no invitation and does not fail
    // the message.
    EXPECT_FALSE(m->group_invite);
    EXPECT_EQ(m->detail, MessageDetail{MessageDetail::ImageThumbnail{"file/preview/t"}});
    EXPECT_FALSE(m->bot_keyboard);

    // By default a cached detail or keyboard that cannot be read is dropped, the rest kept.
    stored.content = R"({"type":1,"content":"a","desktop_cache":{"version":1,"attachment":"k",)"
                     R"("detail":{"Nope":1},"bot_keyboard":[{"id":"a","text":"A"}]}})";
    m = chat_message_from_stored(kGroup, stored);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->attachment, "k");
    EXPECT_FALSE(m->detail);
    EXPECT_FALSE(m->bot_keyboard);
    // With Fail the same content yields no message at all, so the caller chooses between losing
    // the field and losing the message.
    EXPECT_FALSE(chat_message_from_stored(kGroup, stored, UnreadableCachedField::Fail));

    // Another version, or a recalled message, ignores the cached view.
    stored.content = R"({"type":1,"content":"a","desktop_cache":{"version":2,"attachment":"k"}})";
    EXPECT_FALSE(chat_message_from_stored(kGroup, stored)->attachment);
    stored.content = R"({"type":1,"content":"a","desktop_cache":{"version":1,"attachment":"k"}})";
    stored.revoked = true;
    m = chat_message_from_stored(kGroup, stored);
    // The recalled flag of the stored message decides this, although its content says type 1.
    EXPECT_EQ(m->content_type, 1006);
    EXPECT_FALSE(m->attachment);

    // An empty content is a null payload; content that is not JSON fails.
    m = chat_message_from_stored(kGroup, StoredMessage{1, 1, "u", 0, false, ""});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->content_type, 0);
    // A stored time of 0 means that the time is not known, so it must not come out as the start of
    // 1970.
    EXPECT_FALSE(m->sent_at);
    EXPECT_FALSE(chat_message_from_stored(kGroup, StoredMessage{1, 1, "u", 0, false, "{"}));
}

// The program's own form is read without building a tree; every text reads as it does with a
// member added that nothing reads, which the direct reading refuses and leaves to the tree.
TEST(MessageOrigins, StoredOwnFormReadsAsTheTreeReadsIt) {
    const std::string cases[] = {
        R"({"type":1,"content":"hi","desktop_cache":{"version":1,"attachment":null,)"
        R"("group_invite":null,"detail":null,"bot_keyboard":null}})",
        R"( { "type" : 2 , "content" : "a\"b\\c\u00e9\ud83d\ude00" , "desktop_cache" : )"
        R"({ "version" : 1 , "attachment" : "file/preview/x" , "group_invite" : "g7" } } )",
        R"({"desktop_cache":{"version":1},"content":"","type":9})",  // order, red packet
        R"({"type":1,"content":"x","desktop_cache":{"version":1,"attachment":"k"}} trailing)",  // not JSON
        R"({"type":1,"content":"x","desktop_cache":{"version":1},"type":3})",  // a member twice
        R"({"type":1,"content":"x","desktop_cache":{"version":1,"version":2,"attachment":"k"}})",
        R"({"type":1,"content":"x","desktop_cache":{"version":2,"attachment":"k"}})",
        R"({"type":1,"content":"x","desktop_cache":{"version":1.0,"attachment":"k"}})",
        R"({"type":1,"content":"x","desktop_cache":{"version":"1","attachment":"k"}})",
        R"({"type":1,"content":"x","desktop_cache":{"version":-0,"attachment":"k"}})",
        R"({"type":1,"content":"x","desktop_cache":{"attachment":"k"}})",
        R"({"type":1,"content":"x","desktop_cache":null})",
        R"({"type":1,"content":"x"})",
        R"({"type":"1","content":"x","desktop_cache":{"version":1,"attachment":"k"}})",
        R"({"type":70000,"content":"x","desktop_cache":{"version":1,"attachment":"k"}})",
        R"({"type":-1,"content":"x","desktop_cache":{"version":1,"attachment":"k"}})",
        R"({"type":1,"content":5,"desktop_cache":{"version":1,"attachment":"k"}})",
        R"({"type":1,"desktop_cache":{"version":1,"attachment":"k"}})",
        R"({"content":"x","desktop_cache":{"version":1,"attachment":"k"}})",
        R"({"type":1,"content":"x","desktop_cache":{"version":1,"attachment":7}})",
        R"({"type":1,"content":"x","desktop_cache":{"version":1,"group_invite":true}})",
        R"({"type":1,"content":"x","desktop_cache":{"version":1,"extra":1}})",
        R"({"type":2,"content":"x","desktop_cache":{"version":1,"attachment":"k",)"
        R"("detail":{"ImageThumbnail":"file/preview/t"},"bot_keyboard":[[{"id":"a","text":"A"}]]}})",
    };
    for (const std::string& text : cases) {
        // The extra member goes in before the last closing brace and whatever follows that brace
        // is kept: {"type":1} would become {"type":1,"unread_by_anyone":0}, and the row with "
        // trailing" still ends in it, so it stays invalid in both forms.
        const std::string with_unread_member = text.substr(0, text.rfind('}')) +
                                               R"(,"unread_by_anyone":0})" +
                                               text.substr(text.rfind('}') + 1);
        // Recalled messages drop the cached view, so both readings have to agree on that path too.
        for (const bool revoked : {false, true}) {
            const StoredMessage direct{77, 5, "u1", 1700, revoked, text};
            const StoredMessage tree{77, 5, "u1", 1700, revoked, with_unread_member};
            // Fail is used on both sides so that an unreadable detail or keyboard shows up as a
            // missing result instead of being dropped quietly.
            const auto a = chat_message_from_stored(kGroup, direct, UnreadableCachedField::Fail);
            const auto b = chat_message_from_stored(kGroup, tree, UnreadableCachedField::Fail);
            // This must stop the test on a mismatch: below, b is dereferenced after checking only
            // a. Rows that both readings refuse count as agreement.
            ASSERT_EQ(a.has_value(), b.has_value()) << text;
            if (a) {
                EXPECT_EQ(*a, *b) << text;
            }
        }
    }
    // The loop proves only that the two readings agree, so the values are checked here. Row 1 is
    // the one with spaces and escapes and row 3 the one with trailing text; a row inserted before
    // them shifts these indexes.
    const auto own =
        chat_message_from_stored(kGroup, StoredMessage{77, 5, "u1", 1700, false, cases[1]});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->content_type, 2);
    // The escaped pair d83d de00 is one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(own->text, "a\"b\\c\u00e9\U0001F600");
    EXPECT_EQ(own->attachment, "file/preview/x");
    EXPECT_EQ(own->group_invite, "g7");
    EXPECT_EQ(own->id, "77");
    EXPECT_EQ(own->sent_at, 1700);
    EXPECT_FALSE(chat_message_from_stored(kGroup, StoredMessage{1, 1, "u", 0, false, cases[3]}));
}

// Comparing dumped text pins the order of members as well as their values. Unset fields are
// written as null and not left out, and the id, sequence, sender and time are not part of this
// content.
TEST(MessageOrigins, DesktopCacheContentForm) {
    ChatMessage m;
    m.content_type = 1;
    m.text = "hi";
    EXPECT_EQ(build_desktop_cache_content(m).dump(),
              R"({"type":1,"content":"hi","desktop_cache":{"version":1,"attachment":null,)"
              R"("group_invite":null,"detail":null,"bot_keyboard":null}})");
    m.attachment = "file/preview/a";
    m.group_invite = "g";
    m.detail = MessageDetail{MessageDetail::ImageThumbnail{"file/preview/t"}};
    // The button's third value is unset and, unlike the unset fields above, is left out of the
    // JSON instead of written as null.
    m.bot_keyboard = BotKeyboardRows({{BotButton{"a", "A", std::nullopt}}});
    EXPECT_EQ(build_desktop_cache_content(m).dump(),
              R"({"type":1,"content":"hi","desktop_cache":{"version":1,)"
              R"("attachment":"file/preview/a","group_invite":"g",)"
              R"("detail":{"ImageThumbnail":"file/preview/t"},)"
              R"("bot_keyboard":[[{"id":"a","text":"A"}]]}})");
}

// The content written straight is the tree's dump, byte for byte: texts that need escaping, that
// are no valid UTF-8 (replaced alike), attachments and invitations, both ends of the type, and the
// messages with a detail or keyboard, which go through the tree.
TEST(MessageOrigins, DesktopCacheContentTextIsTheTreesDump) {
    // Builds a plain text message and applies one change to it, so a failing case points at the
    // changed field.
    const auto with = [](auto change) {
        ChatMessage m;
        m.content_type = 1;
        m.text = "hi";
        change(m);
        return m;
    };
    // The texts with broken UTF-8 or a zero byte are given with explicit lengths, 7 and 6; without
    // the length "nul\0in" would end at the zero byte and test only "nul".
    const ChatMessage cases[] = {
        with([](ChatMessage&) {}),
        with([](ChatMessage& m) { m.text.clear(); }),
        with([](ChatMessage& m) { m.text = "say \"hi\"\\ \n\t\r\b\f/\x01\x1f\x7f"; }),
        with([](ChatMessage& m) { m.text = "你好 👋 é"; }),
        with([](ChatMessage& m) { m.text = std::string("a\xff\xc3(b\xe4\xbd", 7); }),
        with([](ChatMessage& m) { m.text = std::string("nul\0in", 6); }),
        with([](ChatMessage& m) { m.attachment = "file/preview/\"a\"\xfe"; }),
        with([](ChatMessage& m) { m.group_invite = "ab-1"; }),
        with([](ChatMessage& m) {
            // An attachment set to the empty string is not the same as an unset one, and both
            // writers have to treat it alike.
            m.attachment = "";
            m.group_invite = "g";
        }),
        with([](ChatMessage& m) { m.content_type = 0; }),
        with([](ChatMessage& m) { m.content_type = 65535; }),
        with([](ChatMessage& m) {
            m.detail = MessageDetail{MessageDetail::ImageThumbnail{"file/preview/t"}};
        }),
        with([](ChatMessage& m) {
            m.bot_keyboard = BotKeyboardRows({{BotButton{"a", "A\xff", std::nullopt}}});
        }),
    };
    for (const ChatMessage& m : cases) {
        // The arguments ask for compact output (-1), non-ASCII characters left as they are
        // (false), and invalid bytes replaced by U+FFFD. With the default error handler the dump
        // would throw on the cases holding such bytes.
        EXPECT_EQ(desktop_cache_content_text(m),
                  build_desktop_cache_content(m).dump(-1, ' ', false,
                                                      JsonValue::error_handler_t::replace))
            << m.text;
    }
}

// A cached row over plain values. Protected columns hold "P:" and the text; anything else
// fails to unprotect, as a foreign blob would.
using Cell = std::variant<std::monostate, std::int64_t, std::string>;

// Implements the row interface in memory so that a test can put any value, of any kind, into a
// column. Errors carry the column they came from, which is what the failure tests compare.
class FakeRow final : public CachedMessageRow {
  public:
    // Indexed by the numeric value of the column, so those values must stay below 11. A new row
    // holds std::monostate in each cell and so reads as all null.
    std::array<Cell, 11> cells;

    Cell& operator[](CachedMessageColumn c) { return cells[static_cast<int>(c)]; }

    expected<void, ColumnError> integer(CachedMessageColumn c,
                                        std::optional<std::int64_t>& out) const override {
        const Cell& cell = cells[static_cast<int>(c)];
        // Null is a success with no value; whether the column may be null is left to the reader of
        // the row.
        if (std::holds_alternative<std::monostate>(cell)) {
            out.reset();
            return {};
        }
        if (const auto* v = std::get_if<std::int64_t>(&cell)) {
            out = *v;
            return {};
        }
        return unexpected(ColumnError{c, "not an integer"});
    }
    expected<void, ColumnError> text(CachedMessageColumn c,
                                     std::optional<std::string>& out) const override {
        // This never fails: a cell holding an integer reads as absent text, just like null.
        const Cell& cell = cells[static_cast<int>(c)];
        if (const auto* v = std::get_if<std::string>(&cell)) {
            out = *v;
        } else {
            out.reset();
        }
        return {};
    }
    expected<void, ColumnError> protected_text(CachedMessageColumn c,
                                               std::optional<std::string>& out) const override {
        // Goes through text() first, so null stays a success with no value, and only text without
        // the prefix is an error. "P:hi" gives "hi", and a bare "P:" gives an empty text that is
        // present.
        std::optional<std::string> plain;
        (void)text(c, plain);
        if (!plain) {
            out.reset();
            return {};
        }
        if (!plain->starts_with("P:")) {
            return unexpected(ColumnError{c, "unprotect failed"});
        }
        out = plain->substr(2);
        return {};
    }
};

using Col = CachedMessageColumn;

// Writes a message as the cache reader expects it, the counterpart of chat_message_from_cache_row.
// Unset optional fields leave their cells null. The conversation and the local sending fields are
// not written, so a message that sets the latter would not come back equal.
FakeRow row_of(const ChatMessage& m) {
    FakeRow row;
    row[Col::Id] = m.id;
    // Cells hold signed integers, so a source message needs a sequence of at most
    // 9223372036854775807 to come back unchanged; a negative cell is read as 0.
    row[Col::Seq] = static_cast<std::int64_t>(m.seq);
    row[Col::Sender] = m.sender;
    row[Col::Body] = "P:" + m.text;
    if (m.attachment) {
        row[Col::Attachment] = "P:" + *m.attachment;
    }
    if (m.group_invite) {
        row[Col::GroupInvite] = "P:" + *m.group_invite;
    }
    // The explicit 64-bit type selects the integer alternative of the cell, which is the one
    // integer() accepts.
    row[Col::ContentType] = std::int64_t{m.content_type};
    if (m.detail) {
        row[Col::Detail] = "P:" + serialize_message_detail_json(*m.detail);
    }
    if (m.sent_at) {
        row[Col::SentAt] = *m.sent_at;
    }
    row[Col::Edited] = std::int64_t{m.edited};
    if (m.bot_keyboard) {
        row[Col::BotKeyboard] = "P:" + serialize_bot_keyboard_json(*m.bot_keyboard);
    }
    return row;
}

TEST(MessageOrigins, CacheRows) {
    ChatMessage source;
    source.conversation = kGroup;
    source.id = "5";
    source.seq = 3;
    source.sender = "u";
    // This body differs from the text expected below, which shows that type 9990 determines the
    // text and the stored body is not simply passed on.
    source.text = "当前版本暂不支持此消息";
    source.content_type = 9990;
    source.edited = true;
    FakeRow row = row_of(source);
    auto m = chat_message_from_cache_row(row, kGroup);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "请求切换到视频通话");  // the fixed call notice text
    EXPECT_TRUE(m->edited);
    EXPECT_EQ(m->seq, 3u);

    row[Col::Seq] = std::int64_t{-4};
    // Both columns carry the prefix, so they unprotect well and fail only when parsed. That drops
    // the field and keeps the message, whereas a column that cannot be unprotected fails the whole
    // row, as the table below shows.
    row[Col::Detail] = "P:{not detail json";
    row[Col::BotKeyboard] = "P:[[{\"id\":1}]]";
    m = chat_message_from_cache_row(row, kGroup);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->seq, 0u);
    EXPECT_FALSE(m->detail);
    EXPECT_FALSE(m->bot_keyboard);
    EXPECT_EQ(m->id, "5");
    EXPECT_EQ(m->content_type, 9990);

    // The content type must be present and within 0 to 65535: 65536 and -1 are the nearest values
    // outside. It is strict where the sequence is lenient, since a negative sequence merely
    // becomes 0.
    const struct {
        Col column;
        Cell value;
        Col failing;
    } failures[] = {
        {Col::ContentType, std::int64_t{65536}, Col::ContentType},
        {Col::ContentType, std::int64_t{-1}, Col::ContentType},
        {Col::ContentType, std::monostate{}, Col::ContentType},
        {Col::ContentType, std::string("1"), Col::ContentType},
        {Col::Body, std::string("foreign blob"), Col::Body},
        {Col::Attachment, std::string("foreign blob"), Col::Attachment},
        {Col::Detail, std::string("foreign blob"), Col::Detail},
        {Col::SentAt, std::string("x"), Col::SentAt},
    };
    for (const auto& f : failures) {
        // Each case starts from a fresh good row, so just one column is broken at a time.
        FakeRow broken = row_of(source);
        broken[f.column] = f.value;
        const auto result = chat_message_from_cache_row(broken, kGroup);
        ASSERT_FALSE(result) << static_cast<int>(f.column);
        EXPECT_EQ(result.error().column, f.failing);
    }

    // Two failing columns: the content type is read first, the others in select order.
    const struct {
        Col first;
        Col second;
        Col failing;
    } pairs[] = {
        {Col::Body, Col::ContentType, Col::ContentType},
        {Col::Attachment, Col::Body, Col::Body},
        {Col::BotKeyboard, Col::Detail, Col::Detail},
    };
    for (const auto& p : pairs) {
        FakeRow broken = row_of(source);
        // Both columns are broken before anything is read, so only the reader's own order decides
        // which error is reported. A content type is broken by its range, the other columns by
        // text that lacks the prefix.
        for (const Col c : {p.first, p.second}) {
            broken[c] = c == Col::ContentType ? Cell(std::int64_t{65536})
                                              : Cell(std::string("foreign blob"));
        }
        const auto result = chat_message_from_cache_row(broken, kGroup);
        ASSERT_FALSE(result) << static_cast<int>(p.failing);
        EXPECT_EQ(result.error().column, p.failing);
    }
}

TEST(MessageOrigins, EveryOriginBuildsTheSameMessage) {
    const JsonValue payload = JsonValue::parse(kImagePayload);
    JsonValue rest = JsonValue::object();
    rest["message_id"] = 9001;
    rest["message_seq"] = 12;
    rest["from_uid"] = "u7";
    rest["timestamp"] = 1700000000;
    rest["payload"] = payload;
    const ChatMessage from_rest = chat_message_from_server_json(kGroup, rest);
    // Makes sure that the reference message is filled; otherwise the comparisons below could pass
    // with these fields empty on every side.
    ASSERT_TRUE(from_rest.detail && from_rest.bot_keyboard && from_rest.attachment);

    const ChatMessage from_realtime =
        chat_message_from_realtime(kGroup, RealtimeMessage{9001, 12, "u7", 1700000000, payload});
    EXPECT_EQ(from_realtime, from_rest);

    // The content is written from the message just read, so this is a full round trip: the detail
    // and keyboard come back from the cached view, the id, sequence, sender and time from the
    // stored fields.
    const StoredMessage stored{9001,       12,    "u7",
                               1700000000, false, build_desktop_cache_content(from_rest).dump()};
    const auto from_store = chat_message_from_stored(kGroup, stored);
    ASSERT_TRUE(from_store);
    EXPECT_EQ(*from_store, from_rest);

    // The sending fields are unset in a message from the server, so the row made by row_of loses
    // nothing and full equality can be asked for.
    const auto from_cache = chat_message_from_cache_row(row_of(from_rest), kGroup);
    ASSERT_TRUE(from_cache);
    EXPECT_EQ(*from_cache, from_rest);

    // A real-time message without a time has none.
    EXPECT_FALSE(
        chat_message_from_realtime(kGroup, RealtimeMessage{1, 1, "u", 0, payload}).sent_at);
}

}  // namespace
}  // namespace mirvok::core::payload
