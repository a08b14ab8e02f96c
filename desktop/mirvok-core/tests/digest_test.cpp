// The digests against the published test vectors, and the hexadecimal writing they share.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "mirvok-core/digest.hpp"

namespace mirvok::core {
namespace {

TEST(Digest, WrittenAsLowercaseHexadecimalDigits) {
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha512_hex("abc"),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(sha512_hex(""),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    const std::array<std::uint8_t, 5> bytes{0x00, 0x0f, 0xa5, 0xf0, 0xff};
    EXPECT_EQ(lower_hex(bytes), "000fa5f0ff");
    EXPECT_EQ(lower_hex({}), "");
}

}  // namespace
}  // namespace mirvok::core
