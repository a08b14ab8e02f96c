#include "proto/packets.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "testing/server_codec.hpp"

namespace qv::proto {
namespace {

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Length-prefixed text, the form pinned byte by byte in the ByteWriter tests.
Bytes text(std::string_view s) {
    Bytes out;
    ByteWriter(out).str(s);
    return out;
}

Bytes raw(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Splits an encoded packet into header and body, checking the header covers the body exactly.
Frame frame_of(const Bytes& packet) {
    const HeaderDecodeResult h = decode_fixed_header(packet);
    EXPECT_EQ(h.status, HeaderDecodeStatus::ok);
    EXPECT_EQ(h.header_length + h.header.remaining_length, packet.size());
    return {h.header, ByteView(packet).subspan(h.header_length)};
}

TEST(PacketEncoders, WriteEveryFieldInWireOrder) {
    ConnectPacket connect;
    connect.device_kind = 2;
    connect.device_id = "d";
    connect.uid = "u1";
    connect.token = "tk";
    connect.connect_value = 0x0102;
    connect.client_key = "K";
    Bytes out;
    encode_connect(connect, out);
    const Bytes connect_body = concat({bytes({5, 2}), text("d"), text("u1"), text("tk"),
                                       bytes({0, 0, 0, 0, 0, 0, 1, 2}), text("K")});
    EXPECT_EQ(out, concat({bytes({0x10, static_cast<int>(connect_body.size())}), connect_body}));

    SendPacket send;
    send.setting = kSettingBit7;
    send.client_seq = 0x01000002;
    send.client_msg_no = "n";
    send.channel_id = "";
    send.channel_type = 2;
    send.sign = "s";
    send.optional_text = "never written without bit 3";
    send.payload = "PAY";
    out.clear();
    encode_send(send, true, out);
    const Bytes send_body = concat({bytes({0x80, 1, 0, 0, 2}), text("n"), bytes({0, 0}),
                                    bytes({2, 0, 0, 0, 0}), text("s"), raw("PAY")});
    EXPECT_EQ(out, concat({bytes({0x32, static_cast<int>(send_body.size())}), send_body}));
    out.clear();
    encode_send(send, false, out);
    EXPECT_EQ(out[0], 0x30);

    out.clear();
    encode_ack({0x0A0B0C0D0E0F1011ULL, 0x12131415}, out);
    EXPECT_EQ(out, bytes({0x60, 12, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
                          0x14, 0x15}));

    SubPacket sub;
    sub.sub_no = "s1-abcdef01";
    sub.channel_id = "g";
    sub.channel_type = 2;
    sub.action = SubAction::unsubscribe;
    out.clear();
    encode_sub(sub, out);
    const Bytes sub_body =
        concat({bytes({0}), text("s1-abcdef01"), text("g"), bytes({2, 1}), text("")});
    EXPECT_EQ(out, concat({bytes({0xA0, static_cast<int>(sub_body.size())}), sub_body}));

    out.clear();
    encode_pingreq(out);
    EXPECT_EQ(out, bytes({0x70}));
}

TEST(PacketEncoders, AnOverlongTextSendsNothing) {
    ConnectPacket connect;
    connect.token = std::string(32768, 't');
    Bytes out = {0xEE};
    EXPECT_THROW(encode_connect(connect, out), std::length_error);
    EXPECT_EQ(out, bytes({0xEE}));
}

TEST(ConnackDecoder, Flag0AddsALeadingByteAndVersionAddsATrailingValue) {
    const Bytes tail =
        concat({bytes({1}), text("KEY"), text("IV"), bytes({0, 0, 0, 0, 0, 0, 0, 9})});
    const Bytes plain = concat({bytes({0, 0, 0, 0, 0, 0, 0, 7}), tail});
    FixedHeader header{2, false, false, false, false, 0};
    auto r = decode_connack(header, plain, kProtocolVersion);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.packet.leading_value, 7u);
    EXPECT_EQ(r.packet.reason, ReasonCode::Success);
    EXPECT_EQ(r.packet.server_key, "KEY");
    EXPECT_EQ(r.packet.server_iv, "IV");
    EXPECT_EQ(r.packet.trailing_value, 9u);

    header.flag0 = true;
    const Bytes with_extra = concat({bytes({0x55}), plain});
    r = decode_connack(header, with_extra, kProtocolVersion);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.packet.flag0);
    EXPECT_EQ(r.packet.extra_byte, 0x55);
    EXPECT_EQ(r.packet.leading_value, 7u);
    // Without flag0 the extra byte would shift every field.
    header.flag0 = false;
    EXPECT_NE(decode_connack(header, with_extra, kProtocolVersion).packet.leading_value, 7u);

    const Bytes old = concat({bytes({0, 0, 0, 0, 0, 0, 0, 7, 1}), text("KEY"), text("IV")});
    EXPECT_TRUE(decode_connack(header, old, 3).ok);
    EXPECT_FALSE(decode_connack(header, old, kProtocolVersion).ok);
}

TEST(ConnackDecoder, ACutBodyFailsButKeepsTheReasonRead) {
    const Bytes cut = bytes({0, 0, 0, 0, 0, 0, 0, 0, 12});
    const auto r = decode_connack({2, false, false, false, false, 0}, cut, kProtocolVersion);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.packet.reason, ReasonCode::SignedInElsewhere);
}

TEST(MessageDecoder, ReadsFieldsFlagsAndTheOptionalText) {
    MessagePacket m;
    m.flag0 = true;
    m.setting = kSettingBit7 | kSettingStream | kSettingBit5;
    m.message_key = "mk";
    m.from_uid = "alice";
    m.channel_id = "bob";
    m.channel_type = 1;
    m.extra32 = 3;
    m.client_msg_no = "c";
    m.message_id = 0xFFFFFFFFFFFFFFFFULL;
    m.message_seq = 77;
    m.timestamp = 0xF0000000u;
    m.payload = "encrypted";
    Bytes out;
    testing::encode_message(m, out);
    const Frame f = frame_of(out);
    auto r = decode_message(f.header, f.body);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.packet.not_persisted());
    EXPECT_TRUE(r.packet.setting_bit7() && r.packet.stream() && r.packet.setting_bit5());
    EXPECT_EQ(r.packet.from_uid, "alice");
    EXPECT_EQ(r.packet.channel_id, "bob");
    EXPECT_EQ(r.packet.client_msg_no, "c");
    EXPECT_EQ(r.packet.message_id, m.message_id);
    EXPECT_EQ(r.packet.message_seq, 77u);
    EXPECT_EQ(r.packet.timestamp, 0xF0000000u);
    EXPECT_EQ(r.packet.payload, "encrypted");

    // Setting bit 3 takes a text before the payload; without it those bytes are payload.
    const Bytes fixed =
        concat({bytes({0x08}), text(""), text("a"), text("b"), bytes({1, 0, 0, 0, 0}), text(""),
                bytes({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3})});
    const Bytes with_text = concat({fixed, text("opt"), raw("P")});
    r = decode_message({5, false, false, false, false, 0}, with_text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.packet.optional_text, "opt");
    EXPECT_EQ(r.packet.payload, "P");
    Bytes without = with_text;
    without[0] = 0x00;
    r = decode_message({5, false, false, false, false, 0}, without);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Bytes(r.packet.payload.begin(), r.packet.payload.end()),
              concat({text("opt"), raw("P")}));

    // A body that ends right after the timestamp is a message with an empty payload.
    Bytes bare = fixed;
    bare[0] = 0x00;
    r = decode_message({5, false, false, false, false, 0}, bare);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.packet.payload, "");
}

TEST(PacketDecoders, ReadTheServiceRecords) {
    Bytes out;
    testing::encode_sendack({0x1122334455667788ULL, 5, 6, ReasonCode::Success}, out);
    Frame f = frame_of(out);
    const auto ack = decode_sendack(f.header, f.body);
    ASSERT_TRUE(ack.ok);
    EXPECT_EQ(ack.packet.message_id, 0x1122334455667788ULL);
    EXPECT_EQ(ack.packet.client_seq, 5u);
    EXPECT_EQ(ack.packet.message_seq, 6u);
    EXPECT_EQ(out, bytes({0x40, 17, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 5, 0,
                          0, 0, 6, 1}));

    const Bytes disconnect = concat({bytes({12}), text("elsewhere")});
    const auto d = decode_disconnect({9, false, false, false, false, 0}, disconnect);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.packet.reason, ReasonCode::SignedInElsewhere);
    EXPECT_EQ(d.packet.reason_text, "elsewhere");

    const Bytes suback = concat({text("s1"), text("g"), bytes({2, 0, 3})});
    const auto s = decode_suback({11, false, false, false, false, 0}, suback);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.packet.sub_no, "s1");
    EXPECT_EQ(s.packet.channel_type, 2);
    EXPECT_EQ(s.packet.action, 0);
    EXPECT_EQ(s.packet.reason, ReasonCode::NotMemberOrFriend);

    const Bytes event = concat(
        {text("id"), text("___TextMessageContent"), bytes({0, 0, 0, 0, 0, 0, 1, 0}), raw("data")});
    const auto e = decode_event({12, false, true, false, false, 0}, event);
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(e.packet.flag1);
    EXPECT_EQ(e.packet.id, "id");
    EXPECT_EQ(e.packet.type, "___TextMessageContent");
    EXPECT_EQ(e.packet.number, 256u);
    EXPECT_EQ(e.packet.data, "data");
}

// Every decoder refuses every proper prefix of a body that lacks its payload, and accepts the
// whole body.
TEST(PacketDecoders, RefuseEveryTruncatedBody) {
    using Decoder = std::function<bool(ByteView)>;
    const FixedHeader h{};
    const struct {
        const char* name;
        Bytes body;
        Decoder decode;
    } cases[] = {
        {"connack",
         concat({bytes({0, 0, 0, 0, 0, 0, 0, 0, 1}), text("k"), text("iv"),
                 bytes({0, 0, 0, 0, 0, 0, 0, 0})}),
         [&](ByteView b) { return decode_connack(h, b, kProtocolVersion).ok; }},
        {"sendack", bytes({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 1}),
         [&](ByteView b) { return decode_sendack(h, b).ok; }},
        {"message",
         concat({bytes({0x08}), text("k"), text("a"), text("b"), bytes({1, 0, 0, 0, 0}), text("c"),
                 bytes({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}), text("o")}),
         [&](ByteView b) { return decode_message(h, b).ok; }},
        {"disconnect", concat({bytes({7}), text("bye")}),
         [&](ByteView b) { return decode_disconnect(h, b).ok; }},
        {"suback", concat({text("s"), text("c"), bytes({1, 0, 1})}),
         [&](ByteView b) { return decode_suback(h, b).ok; }},
        {"event", concat({text("i"), text("t"), bytes({0, 0, 0, 0, 0, 0, 0, 9})}),
         [&](ByteView b) { return decode_event(h, b).ok; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.decode(c.body)) << c.name;
        for (std::size_t n = 0; n < c.body.size(); ++n) {
            EXPECT_FALSE(c.decode(ByteView(c.body).first(n))) << c.name << " cut at " << n;
        }
    }
}

TEST(ReasonCodes, FinalReasonsEndTheSession) {
    for (int value = 0; value < 256; ++value) {
        const bool final_reason = value == 2 || value == 4 || value == 12 || value == 13 ||
                                  value == 14 || value == 19 || value == 21 || value == 24 ||
                                  value == 25;
        EXPECT_EQ(ends_session(static_cast<ReasonCode>(value)), final_reason) << value;
    }
}

// The test server's decoders read what the client's encoders write.
TEST(ServerCodec, ReadsTheClientPackets) {
    ConnectPacket connect;
    connect.device_kind = 2;
    connect.uid = "u";
    connect.token = "t";
    connect.client_key = "key";
    Bytes out;
    encode_connect(connect, out);
    Frame f = frame_of(out);
    const auto c = testing::decode_connect(f.body);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.packet.version, 5);
    EXPECT_EQ(c.packet.uid, "u");
    EXPECT_EQ(c.packet.client_key, "key");

    SendPacket send;
    send.client_seq = 3;
    send.channel_id = "c";
    send.payload = "p";
    out.clear();
    encode_send(send, true, out);
    f = frame_of(out);
    const auto s = testing::decode_send(f.header, f.body);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.packet.flag1);
    EXPECT_EQ(s.packet.packet.client_seq, 3u);
    EXPECT_EQ(s.packet.packet.payload, "p");
}

}  // namespace
}  // namespace qv::proto
