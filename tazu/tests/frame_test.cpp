/*
 * Checks the fixed-header codec and the buffer that cuts a byte stream into packets. Decoding is
 * compared with a table of edge cases, encoding with exact bytes, and then the two are run against
 * each other over a range of lengths. The buffer tests build their input with packet(), append it
 * whole or in pieces, and read it back through next_frame(), directly or by way of drain(). Bodies
 * come out as views into the buffer, so tests that compare them later copy them first.
 */
#include "proto/frame.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qv::proto {
namespace {

// In rows whose status is not ok, type, length and header_length are all 0: the decoder must not
// leak a half-read header through its result.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    HeaderDecodeStatus status;
    std::uint8_t type;
    std::uint32_t length;
    std::size_t header_length;
};

TEST(FixedHeader, DecodesTheEdgesOfTheFormat) {
    using S = HeaderDecodeStatus;
    // The type is the high nibble, and each length byte carries 7 bits, lowest group first, with
    // the top bit meaning that more follow. So 0x52 0xAC 0x02 is type 5 with length 44 + 2 * 128 =
    // 300. Types 7 and 8 end after one byte, which is why the 0x05 after 0x7F stays outside the
    // header. The largest length is 0x40 * 16384 = 0x100000; one more is malformed. Type 13 is
    // refused from its first byte, before any length arrives.
    const HeaderCase cases[] = {
        {"empty", {}, S::need_more, 0, 0, 0},
        {"pingreq", {0x70}, S::ok, 7, 0, 1},
        {"pingreq with flag bits", {0x7F, 0x05}, S::ok, 7, 0, 1},
        {"pingresp", {0x80}, S::ok, 8, 0, 1},
        {"no length yet", {0x30}, S::need_more, 0, 0, 0},
        {"three continued length bytes", {0x30, 0x80, 0x80, 0x80}, S::need_more, 0, 0, 0},
        {"four continued length bytes", {0x30, 0x80, 0x80, 0x80, 0x80}, S::malformed, 0, 0, 0},
        {"largest length", {0x30, 0x80, 0x80, 0x40}, S::ok, 3, 0x100000, 4},
        {"length above 1 MiB", {0x30, 0x81, 0x80, 0x40}, S::malformed, 0, 0, 0},
        {"type 13", {0xD0}, S::malformed, 0, 0, 0},
        {"type 15", {0xF2, 0x00}, S::malformed, 0, 0, 0},
        {"type 0", {0x00, 0x00}, S::ok, 0, 0, 2},
        {"two-byte length", {0x52, 0xAC, 0x02}, S::ok, 5, 300, 3},
    };
    for (const HeaderCase& c : cases) {
        const HeaderDecodeResult r = decode_fixed_header(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.header.type, c.type) << c.name;
        EXPECT_EQ(r.header.remaining_length, c.length) << c.name;
        EXPECT_EQ(r.header_length, c.header_length) << c.name;
    }
    // The low bits of a type 7 byte are dropped, not reported as flags.
    const HeaderDecodeResult flags = decode_fixed_header(Bytes{0x7F});
    EXPECT_FALSE(flags.header.flag0 || flags.header.flag1 || flags.header.flag2 ||
                 flags.header.flag3);
    // The low nibble of 0x3A is 1010, so flag0 is the lowest bit and flag3 the highest.
    const HeaderDecodeResult send = decode_fixed_header(Bytes{0x3A, 0x00});
    EXPECT_TRUE(!send.header.flag0 && send.header.flag1 && !send.header.flag2 && send.header.flag3);
}

TEST(FixedHeader, EncodesFlagsPerType) {
    Bytes out;
    // Type 2 keeps only flag0: all four are set here, yet the low nibble comes out as 1.
    encode_fixed_header({2, true, true, true, true, 5}, out);
    EXPECT_EQ(out, (Bytes{0x21, 0x05}));

    out.clear();
    encode_fixed_header({3, false, true, false, false, 300}, out);
    EXPECT_EQ(out, (Bytes{0x32, 0xAC, 0x02}));

    out.clear();
    // Type 7 is a single byte; both the flags and the length of 99 are left out.
    encode_fixed_header({7, true, true, true, true, 99}, out);
    EXPECT_EQ(out, (Bytes{0x70}));

    out.clear();
    encode_fixed_header({12, true, false, true, true, 0}, out);
    EXPECT_EQ(out, (Bytes{0xCD, 0x00}));
}

TEST(FixedHeader, RemainingLengthRoundTrips) {
    // 127/128 and 16383/16384 straddle the points where the length field grows by a byte; 0x100000
    // still fits in three, so a header never exceeds 4 bytes here.
    for (std::uint32_t length : {0u, 1u, 127u, 128u, 16383u, 16384u, 0x100000u}) {
        Bytes out;
        encode_fixed_header({9, false, false, false, false, length}, out);
        const HeaderDecodeResult r = decode_fixed_header(out);
        ASSERT_EQ(r.status, HeaderDecodeStatus::ok) << length;
        EXPECT_EQ(r.header.remaining_length, length);
        EXPECT_EQ(r.header_length, out.size());
        EXPECT_LE(out.size(), 4u);
    }
}

// The body is body_size copies of fill. Types 7 and 8 decode without a length, so they need a
// body_size of 0, or the body would be read as the next header.
Bytes packet(std::uint8_t type, std::size_t body_size, std::uint8_t fill) {
    Bytes out;
    encode_fixed_header({type, false, false, false, false, static_cast<std::uint32_t>(body_size)},
                        out);
    out.insert(out.end(), body_size, fill);
    return out;
}

// Owns a copy of the body, so it stays valid while the buffer takes in more data.
struct Seen {
    std::uint8_t type;
    Bytes body;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Reads until no whole packet is left. A malformed result fails the expectation but still ends the
// loop, so a broken stream cannot hang the test.
std::vector<Seen> drain(FrameBuffer& buffer) {
    std::vector<Seen> seen;
    for (;;) {
        const FrameResult r = buffer.next_frame();
        if (r.status != FrameStatus::frame) {
            EXPECT_EQ(r.status, FrameStatus::need_more);
            return seen;
        }
        seen.push_back({r.frame.header.type, Bytes(r.frame.body.begin(), r.frame.body.end())});
    }
}

TEST(FrameBuffer, CutsAnySplitOfAStreamIntoTheSamePackets) {
    Bytes stream;
    std::vector<Seen> expected;
    // Sizes 300 and 129 need two length bytes, so a split can fall inside the length itself; the
    // sizes of 0 cover packets that end with their header. The fill depends on the type, so a body
    // cut at the wrong place shows up as a mismatch.
    const std::pair<std::uint8_t, std::size_t> shapes[] = {{5, 40},   {8, 0}, {4, 17},
                                                           {12, 300}, {2, 0}, {11, 129}};
    for (const auto& [type, size] : shapes) {
        const Bytes p = packet(type, size, static_cast<std::uint8_t>(type * 3));
        stream.insert(stream.end(), p.begin(), p.end());
        expected.push_back({type, Bytes(size, static_cast<std::uint8_t>(type * 3))});
    }

    // The fixed seed makes every run use the same splits.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        FrameBuffer buffer;
        std::vector<Seen> seen;
        std::size_t at = 0;
        while (at < stream.size()) {
            // The first 20 rounds feed 1 or 2 bytes at a time, the others 1 to 400, so chunks
            // range from part of a header to several packets. The minimum keeps the last chunk
            // within the stream.
            const std::size_t n =
                std::min<std::size_t>(stream.size() - at, 1 + rng() % (round < 20 ? 2 : 400));
            buffer.append(ByteView(stream).subspan(at, n));
            at += n;
            for (Seen& s : drain(buffer)) {
                seen.push_back(std::move(s));
            }
        }
        ASSERT_EQ(seen, expected) << "round " << round;
        EXPECT_EQ(buffer.unread(), 0u);
    }
}

TEST(FrameBuffer, HandsOutWholePacketsThenWaitsForTheRest) {
    const Bytes a = packet(5, 10, 1), b = packet(4, 3, 2), c = packet(12, 50, 3);
    Bytes burst = a;
    burst.insert(burst.end(), b.begin(), b.end());
    // Packet c is 52 bytes long; these 20 are its 2 header bytes and 18 of its 50 body bytes.
    burst.insert(burst.end(), c.begin(), c.begin() + 20);

    FrameBuffer buffer;
    buffer.append(burst);
    const FrameResult first = buffer.next_frame();
    const FrameResult second = buffer.next_frame();
    ASSERT_EQ(first.status, FrameStatus::frame);
    ASSERT_EQ(second.status, FrameStatus::frame);
    // Whole packets come out in place: the second body follows the first in the same memory.
    EXPECT_EQ(second.frame.body.data(), first.frame.body.data() + 10 + 2);
    EXPECT_EQ(buffer.next_frame().status, FrameStatus::need_more);
    // The header of an incomplete packet still counts as unread, hence 20 and not 18.
    EXPECT_EQ(buffer.unread(), 20u);

    buffer.append(ByteView(c).subspan(20));
    const FrameResult third = buffer.next_frame();
    ASSERT_EQ(third.status, FrameStatus::frame);
    EXPECT_EQ(third.frame.header.type, 12);
    EXPECT_EQ(Bytes(third.frame.body.begin(), third.frame.body.end()), Bytes(50, 3));
    EXPECT_EQ(buffer.next_frame().status, FrameStatus::need_more);
}

TEST(FrameBuffer, MalformedStreamStaysMalformed) {
    FrameBuffer buffer;
    const Bytes good = packet(5, 4, 9);
    buffer.append(good);
    // A good packet ahead of the bad bytes is still delivered; the error appears only when reading
    // reaches type 14.
    buffer.append(Bytes{0xE0, 0x00});
    EXPECT_EQ(buffer.next_frame().status, FrameStatus::frame);
    EXPECT_EQ(buffer.next_frame().status, FrameStatus::malformed);
    EXPECT_EQ(buffer.next_frame().status, FrameStatus::malformed);
    // The two bad bytes are not consumed.
    EXPECT_EQ(buffer.unread(), 2u);
}

}  // namespace
}  // namespace qv::proto
