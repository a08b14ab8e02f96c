/*
 * Computes reference results with OpenSSL for tests to compare against: AES-128-CBC, base64, MD5
 * and X25519, along with helpers that turn hex text into bytes and keys. OpenSSL return codes
 * passed to check() become exceptions, so a failed setup ends a test instead of yielding a wrong
 * expected value. Contexts and keys are held by unique_ptr and are freed on that path too.
 */
#include "openssl_oracle.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace qv::oracle {

namespace {

const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// EVP calls report success as a positive value and failure as 0 or a negative one, so testing for
// 0 alone would miss some errors.
void check(int rc, const char* what) {
    if (rc <= 0) {
        throw std::runtime_error(what);
    }
}

}  // namespace

// key16 and iv16 must each hold at least 16 bytes, because only their pointers reach OpenSSL. With
// pad false, data must be a multiple of 16 bytes long, or the final step fails and throws.
std::string aes128_cbc_encrypt(std::string_view data, std::string_view key16, std::string_view iv16,
                               bool pad) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    check(
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes_of(key16), bytes_of(iv16)),
        "init");
    EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0);
    // Padding adds 1 to 16 bytes, so one extra block is always enough: 5 bytes become 16, and 16
    // become 32. The resize below trims the rest.
    std::string out(data.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    check(EVP_EncryptUpdate(ctx.get(), dst, &n1, bytes_of(data), static_cast<int>(data.size())),
          "update");
    check(EVP_EncryptFinal_ex(ctx.get(), dst + n1, &n2), "final");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

std::string base64(std::string_view bytes) {
    // The extra byte takes the terminating NUL that EVP_EncodeBlock writes but does not count: 4
    // input bytes need 4 * 2 + 1 = 9 here, and n is 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes_of(bytes),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string md5_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr), "md5");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0x4a becomes "4a".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

Key32 x25519(const Key32& scalar, const Key32& u) {
    using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    Pkey priv(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), 32),
              EVP_PKEY_free);
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u.data(), 32), EVP_PKEY_free);
    // The constructors signal failure with a null pointer, not a code, so both are turned into one
    // here.
    check(priv && peer ? 1 : 0, "keys");
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(priv.get(), nullptr), EVP_PKEY_CTX_free);
    check(EVP_PKEY_derive_init(ctx.get()), "derive init");
    check(EVP_PKEY_derive_set_peer(ctx.get(), peer.get()), "peer");
    Key32 out{};
    // Passed in as the room available and set by the call to the bytes written.
    std::size_t length = out.size();
    check(EVP_PKEY_derive(ctx.get(), out.data(), &length), "derive");
    return out;
}

std::string from_hex(std::string_view hex) {
    std::string out;
    // Takes digits in pairs and ignores an odd one at the end: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Short input fills the front and leaves the rest zero, so "09" is a 9 followed by 31 zero bytes;
// bytes past 32 are dropped.
Key32 key_from_hex(std::string_view hex) {
    const std::string bytes = from_hex(hex);
    Key32 key{};
    for (std::size_t i = 0; i < key.size() && i < bytes.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return key;
}

}  // namespace qv::oracle
