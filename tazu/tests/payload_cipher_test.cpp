#include "proto/payload_cipher.hpp"

#include <gtest/gtest.h>

#include "openssl_oracle.hpp"
#include "proto/encoding.hpp"
#include "proto/message_sign.hpp"

namespace qv::proto {
namespace {

const std::string kKey = "0123456789abcdef";
const std::string kIv = "fedcba9876543210";

std::string oracle_seal(std::string_view plain, std::string_view key16, std::string_view iv16) {
    return oracle::base64(oracle::aes128_cbc_encrypt(plain, key16, iv16, true));
}

TEST(PayloadCipher, AgreesWithOpenSslAcrossBlockBoundaries) {
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        std::string plain(n, '\0');
        for (std::size_t i = 0; i < n; ++i) {
            plain[i] = static_cast<char>(i * 37 + 11);
        }
        const std::string sealed = encrypt_payload(plain, kKey, kIv);
        EXPECT_EQ(sealed, oracle_seal(plain, kKey, kIv)) << n;
        const DecryptResult opened = decrypt_payload(sealed, kKey, kIv);
        EXPECT_TRUE(opened.ok);
        EXPECT_EQ(opened.plain, plain);
    }
    EXPECT_EQ(encrypt_payload("", kKey, kIv).size(), 24u);
    EXPECT_EQ(encrypt_payload(std::string(15, 'a'), kKey, kIv).size(), 24u);
    EXPECT_EQ(encrypt_payload(std::string(16, 'a'), kKey, kIv).size(), 44u);
}

TEST(PayloadCipher, KeyAndIvTextsAreCutOrZeroPadded) {
    const std::string zeros(16, '\0');
    const std::string iv20 = "abcdefghijklmnopqrst";
    EXPECT_EQ(encrypt_payload("x", kKey, iv20), oracle_seal("x", kKey, iv20.substr(0, 16)));
    EXPECT_EQ(encrypt_payload("x", kKey, "abcde"),
              oracle_seal("x", kKey, std::string("abcde") + std::string(11, '\0')));
    EXPECT_EQ(encrypt_payload("x", kKey, ""), oracle_seal("x", kKey, zeros));
    EXPECT_EQ(encrypt_payload("x", "short", kIv),
              oracle_seal("x", std::string("short") + std::string(11, '\0'), kIv));
}

TEST(PayloadCipher, DecryptRefusesMalformedInput) {
    auto raw_block = [](char last) {
        std::string block(16, 'z');
        block.back() = last;
        return oracle::base64(oracle::aes128_cbc_encrypt(block, kKey, kIv, false));
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not base64", "@@@@"},
        {"empty", ""},
        {"20 bytes", base64_encode(std::string(20, 'q'))},
        {"pad byte 0x00", raw_block('\x00')},
        {"pad byte 0x11", raw_block('\x11')},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decrypt_payload(c.text, kKey, kIv).ok) << c.name;
    }

    // Only the last byte decides the padding; the bytes before it are not compared.
    const DecryptResult one = decrypt_payload(raw_block('\x01'), kKey, kIv);
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.plain, std::string(15, 'z'));
    const DecryptResult sixteen = decrypt_payload(raw_block('\x10'), kKey, kIv);
    ASSERT_TRUE(sixteen.ok);
    EXPECT_EQ(sixteen.plain, "");
}

TEST(MessageSign, IsMd5OfTheEncryptedConcatenation) {
    SendPacket packet;
    packet.client_seq = 7;
    packet.client_msg_no = "m1";
    packet.channel_id = "c9";
    packet.channel_type = 2;
    packet.payload = "P";
    EXPECT_EQ(compute_sign(packet, kKey, kIv), oracle::md5_hex(oracle_seal("7m1c92P", kKey, kIv)));

    // An empty channel id still leaves the channel type in the signed text.
    packet.client_seq = 0;
    packet.channel_id = "";
    packet.channel_type = 1;
    EXPECT_EQ(compute_sign(packet, kKey, kIv), oracle::md5_hex(oracle_seal("0m11P", kKey, kIv)));
}

TEST(MessageSign, SealEncryptsThenSignsTheCiphertext) {
    SendPacket packet;
    packet.client_seq = 42;
    packet.client_msg_no = std::string(32, 'a');
    packet.channel_id = "u1";
    packet.channel_type = 1;
    const std::string content = R"({"content":"你好","type":1})";
    seal_send(packet, content, kKey, kIv);
    EXPECT_EQ(packet.payload, oracle_seal(content, kKey, kIv));
    const std::string signed_text = "42" + packet.client_msg_no + "u11" + packet.payload;
    EXPECT_EQ(packet.sign, oracle::md5_hex(oracle_seal(signed_text, kKey, kIv)));
    EXPECT_EQ(decrypt_payload(packet.payload, kKey, kIv).plain, content);
}

}  // namespace
}  // namespace qv::proto
