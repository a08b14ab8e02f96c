/*
 * Fixes the byte layout that ByteWriter appends to a caller's buffer, then checks that ByteReader
 * takes the same layout apart in the same order. The failure cases cover a text too long to write
 * and input that ends too early.
 */
#include "proto/byte_io.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv::proto {
namespace {

TEST(ByteWriter, WritesBigEndianIntegersAndLengthPrefixedTexts) {
    Bytes out;
    ByteWriter w(out);
    w.u8(0xAB);
    w.u32(0x01020304);
    w.u64(0x1122334455667788ULL);
    w.str("hi");
    w.str("");
    w.bytes(std::string_view("raw"));
    // Each text has a two-byte length, so "hi" starts with 0, 2 and the empty text is just 0, 0;
    // raw bytes get no prefix.
    const Bytes expected = {0xAB, 1,    2, 3, 4,   0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                            0x77, 0x88, 0, 2, 'h', 'i',  0,    0,    'r',  'a',  'w'};
    EXPECT_EQ(out, expected);
}

TEST(ByteWriter, TextLimitIsTheLargestSigned16BitValue) {
    Bytes out;
    ByteWriter w(out);
    w.str(std::string(32767, 'x'));
    ASSERT_EQ(out.size(), 2u + 32767u);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[1], 0xFF);

    out.clear();
    try {
        w.str(std::string(32768, 'x'));
        FAIL() << "no length error";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "ByteWriter::str: string length exceeds Int16 max (32767)");
    }
    // The length is checked before anything is appended: not even a prefix is left behind.
    EXPECT_TRUE(out.empty());
}

TEST(ByteReader, ReadsWhatTheWriterWrote) {
    Bytes data;
    ByteWriter w(data);
    w.u8(9);
    w.u32(0xFFFFFFFF);
    w.u64(0x8000000000000001ULL);
    w.str("text");
    w.bytes(std::string_view("tail"));
    ByteReader r(data);
    EXPECT_EQ(r.u8(), 9);
    EXPECT_EQ(r.u32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.u64(), 0x8000000000000001ULL);
    EXPECT_EQ(r.str(), "text");
    EXPECT_EQ(r.rest(), "tail");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.rest(), "");
}

TEST(ByteReader, AShortReadFailsEverythingAfterIt) {
    const Bytes three = {1, 2, 3};
    ByteReader r(three);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);  // the bytes are still there, but the reader stays failed
    EXPECT_EQ(r.rest(), "");

    // The prefix promises five bytes but two follow; the reader yields an empty text, not the
    // partial "ab".
    const Bytes cut_text = {0, 5, 'a', 'b'};
    ByteReader t(cut_text);
    EXPECT_EQ(t.str(), "");
    EXPECT_FALSE(t.ok());
}

}  // namespace
}  // namespace qv::proto
