#include "proto/payload_cipher.hpp"

#include <mbedtls/aes.h>

#include <algorithm>
#include <array>

#include "proto/encoding.hpp"

namespace qv::proto {

namespace {

constexpr std::size_t kBlock = 16;
using Block = std::array<unsigned char, kBlock>;

Block first_16_bytes(std::string_view text) {
    Block block{};
    std::copy_n(text.begin(), std::min(text.size(), kBlock), block.begin());
    return block;
}

class Aes {
  public:
    Aes() { mbedtls_aes_init(&ctx_); }
    ~Aes() { mbedtls_aes_free(&ctx_); }
    Aes(const Aes&) = delete;
    Aes& operator=(const Aes&) = delete;

    // In place; `data` holds whole blocks.
    void cbc(int mode, std::string_view key, std::string_view iv_text, std::string& data) {
        const Block key_bytes = first_16_bytes(key);
        Block iv = first_16_bytes(iv_text);
        if (mode == MBEDTLS_AES_ENCRYPT) {
            mbedtls_aes_setkey_enc(&ctx_, key_bytes.data(), 128);
        } else {
            mbedtls_aes_setkey_dec(&ctx_, key_bytes.data(), 128);
        }
        auto* bytes = reinterpret_cast<unsigned char*>(data.data());
        mbedtls_aes_crypt_cbc(&ctx_, mode, data.size(), iv.data(), bytes, bytes);
    }

  private:
    mbedtls_aes_context ctx_;
};

}  // namespace

std::string encrypt_payload(std::string_view plain, std::string_view session_key,
                            std::string_view session_iv) {
    const std::size_t pad = kBlock - plain.size() % kBlock;
    std::string data;
    data.reserve(plain.size() + pad);
    data.append(plain);
    data.append(pad, static_cast<char>(pad));
    Aes().cbc(MBEDTLS_AES_ENCRYPT, session_key, session_iv, data);
    return base64_encode(data);
}

DecryptResult decrypt_payload(std::string_view base64_text, std::string_view session_key,
                              std::string_view session_iv) {
    std::optional<std::string> data = base64_decode(base64_text);
    if (!data || data->empty() || data->size() % kBlock != 0) {
        return {};
    }
    Aes().cbc(MBEDTLS_AES_DECRYPT, session_key, session_iv, *data);
    const auto pad = static_cast<unsigned char>(data->back());
    if (pad < 1 || pad > kBlock) {
        return {};
    }
    data->resize(data->size() - pad);
    return {std::move(*data), true};
}

}  // namespace qv::proto
