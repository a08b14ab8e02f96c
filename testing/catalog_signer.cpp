#include "testing/catalog_signer.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace mirvok::testing {
namespace {

std::string der_signature(const std::string& private_key_pem, std::string_view message) {
    BIO* bio = BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    std::size_t size = 0;
    std::string der;
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    if (key != nullptr && md != nullptr &&
        EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestSign(md, nullptr, &size, data, message.size()) == 1) {
        der.resize(size);
        if (EVP_DigestSign(md, reinterpret_cast<unsigned char*>(der.data()), &size, data,
                           message.size()) == 1) {
            der.resize(size);
        } else {
            der.clear();
        }
    }
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    return der;
}

std::string raw_form(const std::string& der) {
    const auto* in = reinterpret_cast<const unsigned char*>(der.data());
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der.size()));
    std::string raw(64, '\0');
    const bool ok = sig != nullptr &&
                    BN_bn2binpad(ECDSA_SIG_get0_r(sig),
                                 reinterpret_cast<unsigned char*>(raw.data()), 32) == 32 &&
                    BN_bn2binpad(ECDSA_SIG_get0_s(sig),
                                 reinterpret_cast<unsigned char*>(raw.data()) + 32, 32) == 32;
    ECDSA_SIG_free(sig);
    return ok ? raw : std::string();
}

}  // namespace

std::string sign_p256(const std::string& private_key_pem, std::string_view message,
                      SignatureForm form) {
    const std::string der = der_signature(private_key_pem, message);
    return form == SignatureForm::Der || der.empty() ? der : raw_form(der);
}

std::string base64(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return text;
}

}  // namespace mirvok::testing
