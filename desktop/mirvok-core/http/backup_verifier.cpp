#include "mirvok-core/http/backup_verifier.hpp"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace mirvok::core {
namespace {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};

bool is_ip_literal(const std::string& name) {
    unsigned char address[16];
    return inet_pton(AF_INET, name.c_str(), address) == 1 ||
           inet_pton(AF_INET6, name.c_str(), address) == 1;
}

bool valid_for_name(X509* cert, const std::string& name) {
    if (is_ip_literal(name)) {
        return X509_check_ip_asc(cert, name.c_str(), 0) == 1;
    }
    return X509_check_host(
               cert, name.data(), name.size(),
               X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
               nullptr) == 1;
}

std::optional<std::int64_t> unix_seconds(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(timegm(&parts));
}

// The server name of a pinned connection, owned by its TLS context.
int server_name_index() {
    static const int index = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void*, void* name, CRYPTO_EX_DATA*, int, long, void*) {
            delete static_cast<std::string*>(name);
        });
    return index;
}

int verify_callback(X509_STORE_CTX* store, void* arg) {
    const auto* verifier = static_cast<const BackupVerifier*>(arg);
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    const auto* name = ssl == nullptr ? nullptr
                                      : static_cast<const std::string*>(SSL_CTX_get_ex_data(
                                            SSL_get_SSL_CTX(ssl), server_name_index()));
    unsigned char* der = nullptr;
    const int length = leaf == nullptr ? -1 : i2d_X509(leaf, &der);
    if (name == nullptr || length <= 0) {
        OPENSSL_free(der);
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    const auto refusal = verifier->verify_server_certificate(
        std::span<const std::uint8_t>(der, static_cast<std::size_t>(length)), *name,
        static_cast<std::int64_t>(std::time(nullptr)));
    OPENSSL_free(der);
    if (!refusal) {
        return 1;
    }
    int error = X509_V_ERR_APPLICATION_VERIFICATION;
    switch (*refusal) {
        case CertificateRefusal::Unparsable:
        case CertificateRefusal::BadEncoding:
            error = X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY;
            break;
        case CertificateRefusal::NameMismatch:
            error = X509_V_ERR_HOSTNAME_MISMATCH;
            break;
        case CertificateRefusal::NotYetValid:
            error = X509_V_ERR_CERT_NOT_YET_VALID;
            break;
        case CertificateRefusal::Expired:
            error = X509_V_ERR_CERT_HAS_EXPIRED;
            break;
        case CertificateRefusal::ApplicationVerificationFailure:
            break;
    }
    X509_STORE_CTX_set_error(store, error);
    return 0;
}

}  // namespace

std::optional<CertificateRefusal> BackupVerifier::verify_server_certificate(
    std::span<const std::uint8_t> leaf_der, std::string_view server_name, std::int64_t now) const {
    const unsigned char* cursor = leaf_der.data();
    const std::unique_ptr<X509, X509Free> cert(
        d2i_X509(nullptr, &cursor, static_cast<long>(leaf_der.size())));
    if (!cert || cursor != leaf_der.data() + leaf_der.size()) {
        return CertificateRefusal::Unparsable;
    }
    if (!valid_for_name(cert.get(), std::string(server_name))) {
        return CertificateRefusal::NameMismatch;
    }
    const auto not_before = unix_seconds(X509_get0_notBefore(cert.get()));
    const auto not_after = unix_seconds(X509_get0_notAfter(cert.get()));
    X509_PUBKEY* spki = X509_get_X509_PUBKEY(cert.get());
    unsigned char* spki_der = nullptr;
    const int spki_length = spki == nullptr ? -1 : i2d_X509_PUBKEY(spki, &spki_der);
    if (!not_before || !not_after || spki_length <= 0) {
        OPENSSL_free(spki_der);
        return CertificateRefusal::BadEncoding;
    }
    Sha256Pin digest;
    SHA256(spki_der, static_cast<std::size_t>(spki_length), digest.data());
    OPENSSL_free(spki_der);
    if (now < *not_before) {
        return CertificateRefusal::NotYetValid;
    }
    if (now > *not_after) {
        return CertificateRefusal::Expired;
    }
    if (!std::ranges::equal(digest, pin_)) {
        return CertificateRefusal::ApplicationVerificationFailure;
    }
    return std::nullopt;
}

bool BackupVerifier::install(SSL_CTX* ctx, std::string_view server_name) const {
    auto name = std::make_unique<std::string>(server_name);
    if (SSL_CTX_set_ex_data(ctx, server_name_index(), name.get()) != 1) {
        return false;
    }
    // The context's extra data owns the name from here on.
    static_cast<void>(name.release());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, verify_callback, const_cast<BackupVerifier*>(this));
    // The verifier's name argument belongs to the handshake that installed it: no renegotiation.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    return true;
}

}  // namespace mirvok::core
