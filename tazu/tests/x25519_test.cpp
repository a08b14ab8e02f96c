#include "proto/x25519.hpp"

#include <gtest/gtest.h>

#include <random>

#include "openssl_oracle.hpp"
#include "proto/encoding.hpp"

namespace qv::proto {
namespace {

using oracle::key_from_hex;

std::string hex(const X25519Key& key) {
    return to_hex(key);
}

TEST(X25519, RfcFunctionVectors) {
    struct Case {
        const char* scalar;
        const char* u;
        const char* out;
    };
    const Case cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(x25519(key_from_hex(c.scalar), key_from_hex(c.u))), c.out) << c.scalar;
        EXPECT_EQ(hex(oracle::x25519(key_from_hex(c.scalar), key_from_hex(c.u))), c.out)
            << c.scalar;
    }
}

TEST(X25519, RfcIteratedVector) {
    X25519Key k{}, u{};
    k[0] = 9;
    u[0] = 9;
    for (int i = 1; i <= 1000; ++i) {
        const X25519Key next = x25519(k, u);
        u = k;
        k = next;
        if (i == 1) {
            EXPECT_EQ(hex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(hex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(X25519, RfcKeyAgreement) {
    const X25519Key alice =
        key_from_hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const X25519Key bob =
        key_from_hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const X25519Key alice_public = x25519_base(alice);
    const X25519Key bob_public = x25519_base(bob);
    EXPECT_EQ(hex(alice_public),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hex(bob_public), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(hex(x25519(alice, bob_public)), shared);
    EXPECT_EQ(hex(x25519(bob, alice_public)), shared);
}

// Random scalars and coordinates, including ones with the top bit set and values of p and
// above, which must be reduced rather than refused.
TEST(X25519, AgreesWithOpenSsl) {
    std::mt19937_64 rng(20261216);
    auto random_key = [&] {
        X25519Key key;
        for (auto& b : key) {
            b = static_cast<std::uint8_t>(rng());
        }
        return key;
    };
    for (int i = 0; i < 200; ++i) {
        const X25519Key scalar = random_key();
        X25519Key u = random_key();
        if (i % 4 == 0) {  // non-canonical: p + 2 to p + 17 with the top bit set
            u.fill(0xFF);
            u[0] = static_cast<std::uint8_t>(0xEF + (i / 4) % 16);
        }
        ASSERT_EQ(x25519(scalar, u), oracle::x25519(scalar, u)) << "case " << i;
    }
}

TEST(X25519, LowOrderPointsGiveZero) {
    const char* points[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
        "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    };
    const X25519Key scalar =
        key_from_hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    for (const char* point : points) {
        EXPECT_EQ(x25519(scalar, key_from_hex(point)), X25519Key{}) << point;
    }
}

}  // namespace
}  // namespace qv::proto
