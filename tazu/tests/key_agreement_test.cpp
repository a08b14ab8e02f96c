/*
 * Checks X25519 key pairs, the base64 form of public keys, the session key derived from a shared
 * secret, and the random source. Curve and digest results are compared with the OpenSSL-backed
 * oracle, while agreement is checked by running both sides and comparing their keys. Refused input
 * shows up as an empty result, not an exception.
 */
#include "proto/key_agreement.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "openssl_oracle.hpp"
#include "proto/encoding.hpp"
#include "proto/random.hpp"

namespace qv::proto {
namespace {

std::string base64_of_bytes(std::size_t n, char fill) {
    return base64_encode(std::string(n, fill));
}

TEST(KeyAgreement, KeyPairsAreFreshAndConsistent) {
    const KeyPair a = generate_x25519_keypair();
    const KeyPair b = generate_x25519_keypair();
    EXPECT_NE(a.private_key, b.private_key);
    EXPECT_EQ(a.public_key, x25519_base(a.private_key));
    // 9 is the u-coordinate of the X25519 base point, so a general multiplication by it must
    // reproduce the public key.
    EXPECT_EQ(a.public_key, oracle::x25519(a.private_key, oracle::key_from_hex("09")));
}

TEST(KeyAgreement, PublicKeyTextForms) {
    const KeyPair pair = generate_x25519_keypair();
    const std::string text = encode_public_key(pair.public_key);
    // 32 bytes make ten groups of 3 and one of 2, which gives 11 * 4 = 44 characters with a single
    // '=' at the end.
    EXPECT_EQ(text.size(), 44u);
    EXPECT_EQ(text.back(), '=');
    EXPECT_EQ(decode_public_key(text), pair.public_key);

    // Surplus bytes are tolerated: 33 sevens decode to a key of 32 sevens, while 31 bytes are too
    // few and refused.
    const auto longer = decode_public_key(base64_of_bytes(33, '\x07'));
    ASSERT_TRUE(longer);
    X25519Key sevens;
    sevens.fill(7);
    EXPECT_EQ(*longer, sevens);
    EXPECT_FALSE(decode_public_key(base64_of_bytes(31, '\x07')));
    EXPECT_FALSE(decode_public_key("not*base64"));
    EXPECT_FALSE(decode_public_key(""));
}

TEST(KeyAgreement, SessionKeyIsMd5OfBase64Secret) {
    const X25519Key secret =
        oracle::key_from_hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // The digest is taken over the base64 text of the secret, not its raw bytes, and the key is
    // the first 16 hex characters of it, not 16 binary bytes.
    const std::string expected =
        oracle::md5_hex(oracle::base64(std::string(secret.begin(), secret.end()))).substr(0, 16);
    EXPECT_EQ(derive_session_key(secret), expected);
    EXPECT_EQ(expected.size(), 16u);
}

TEST(KeyAgreement, BothSidesAgree) {
    const KeyPair client = generate_x25519_keypair();
    const KeyPair server = generate_x25519_keypair();
    const auto client_key =
        agree_session_key(client.private_key, encode_public_key(server.public_key));
    const auto server_key =
        agree_session_key(server.private_key, encode_public_key(client.public_key));
    // Needed before the comparison: two failed agreements would also be equal.
    ASSERT_TRUE(client_key);
    EXPECT_EQ(client_key, server_key);
    EXPECT_EQ(client_key, derive_session_key(x25519(client.private_key, server.public_key)));
}

// A low-order server key would give every client the same, public, session key.
TEST(KeyAgreement, RefusesZeroSharedSecretLikeAnUndecodableKey) {
    const KeyPair client = generate_x25519_keypair();
    X25519Key zero{};
    X25519Key one{};
    one[0] = 1;
    EXPECT_FALSE(agree_session_key(client.private_key, encode_public_key(zero)));
    EXPECT_FALSE(agree_session_key(client.private_key, encode_public_key(one)));
    EXPECT_FALSE(agree_session_key(client.private_key, "%%%"));
}

TEST(RandomHex, LowercaseHexOfTheAskedLength) {
    const std::string a = random_hex(16);
    const std::string b = random_hex(16);
    // The argument counts bytes, and each becomes two digits.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(random_hex(4).size(), 8u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

// Every call seeds its own generator from the system: no two draws of a run repeat, whatever
// the use.
TEST(RandomFill, EveryCallDrawsNewBytes) {
    // One set serves both uses, so a draw repeated across them is caught as well as one within a
    // use.
    std::set<Bytes> seen;
    for (const std::string_view use : {"use-a", "use-b"}) {
        for (int i = 0; i < 200; ++i) {
            Bytes bytes(32);
            random_fill(bytes, use);
            EXPECT_TRUE(seen.insert(bytes).second) << "a repeated draw for " << use;
        }
    }
    // A fresh Bytes(32) is all zeros; finding it in the set would mean a call left its buffer
    // unfilled.
    EXPECT_EQ(seen.count(Bytes(32)), 0u);
}

}  // namespace
}  // namespace qv::proto
