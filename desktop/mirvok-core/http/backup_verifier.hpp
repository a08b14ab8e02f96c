// `BackupVerifier`: the certificate check of the pinned client. It accepts exactly one server key
// and builds no chain: no trust anchors, intermediates or OCSP are consulted. The checks run in
// this order and the first that fails decides: the leaf parses; it is valid for the server name
// (a DNS name matches a DNS subject alternative name, a wildcard only as the whole leftmost label;
// an IP address equals an IP entry; the common name is never used); its validity period can be
// read; the current time lies within it, both bounds included; the SHA-256 of its DER
// SubjectPublicKeyInfo equals the pin. Handshake signatures are left to OpenSSL's standard
// verification. The verifier is immutable, so any thread may use one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirvok-core/settings.hpp"

using SSL_CTX = struct ssl_ctx_st;

namespace mirvok::core {

enum class CertificateRefusal : std::uint8_t {
    Unparsable,
    NameMismatch,
    BadEncoding,
    NotYetValid,
    Expired,
    ApplicationVerificationFailure,  // the key is not the pinned one
};

class BackupVerifier {
  public:
    explicit BackupVerifier(const Sha256Pin& pin) : pin_(pin) {}

    static constexpr std::string_view name() { return "BackupVerifier"; }

    // `server_name` is a DNS name or an IP address literal (IPv6 without brackets); `now` is in
    // Unix seconds.
    std::optional<CertificateRefusal> verify_server_certificate(
        std::span<const std::uint8_t> leaf_der, std::string_view server_name,
        std::int64_t now) const;

    // Makes this verifier the only certificate check of connections made with `ctx` to
    // `server_name`. The verifier must outlive the context. False when OpenSSL refuses.
    bool install(SSL_CTX* ctx, std::string_view server_name) const;

  private:
    Sha256Pin pin_;
};

}  // namespace mirvok::core
