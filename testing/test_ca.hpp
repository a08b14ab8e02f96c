// A certificate authority for tests, made fresh with OpenSSL in a private temporary folder that
// goes with the object (removed by the process that made it only: a forked child that leaves
// through exit() keeps its parent's files).
//
// The CA signs leaves for the loopback names (DNS localhost, IP 127.0.0.1 and ::1), for another
// host name, and two loopback leaves outside their validity (expired, not yet valid); a further
// loopback leaf signs itself. Every certificate and key is written as a PEM file; `bundle()` holds
// the CA certificate alone, for SSL_CERT_FILE or a client's CA file. Keys are P-256. Each
// certificate also gives the SHA-256 of its DER SubjectPublicKeyInfo, raw and in Base64, as pins
// name it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace mirvok::testing {

enum class TestLeaf {
    Localhost,    // DNS localhost, IP 127.0.0.1, IP ::1; valid now; signed by the CA
    OtherHost,    // DNS kOtherHost only; valid now; signed by the CA
    Expired,      // the loopback names; ended yesterday; signed by the CA
    NotYetValid,  // the loopback names; starts tomorrow; signed by the CA
    SelfSigned,   // the loopback names; valid now; signed by its own key
};

inline constexpr const char* kOtherHost = "other-host.mirvok.test";

struct TestCertificate {
    std::filesystem::path certificate_file;  // PEM, the certificate alone
    std::filesystem::path key_file;          // PEM, PKCS#8 private key
    std::string certificate_pem;
    std::string key_pem;
    std::vector<std::uint8_t> certificate_der;
    std::array<std::uint8_t, 32> spki_sha256{};
    std::string spki_sha256_base64;
};

class TestCa {
  public:
    // Makes the CA and every leaf and writes them out. Fails with OpenSSL's or the file
    // system's text.
    static std::expected<std::unique_ptr<TestCa>, std::string> create();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // The CA certificate in PEM: the only root a test client should trust.
    const std::filesystem::path& bundle() const { return ca_.certificate_file; }
    const TestCertificate& ca() const { return ca_; }
    const TestCertificate& leaf(TestLeaf which) const {
        return leaves_[static_cast<std::size_t>(which)];
    }

  private:
    friend const TestCa& trusted_test_ca();
    TestCa() = default;
    // Removes the folder when the calling process is its owner.
    static void remove_folder(const std::filesystem::path& folder, pid_t owner);

    std::filesystem::path folder_;
    pid_t owner_ = 0;
    TestCertificate ca_;
    std::array<TestCertificate, 5> leaves_;
};

// The process's test CA, made on first use and kept to the end, and made the only trust anchor
// (SSL_CERT_FILE and SSL_CERT_DIR) before any TLS client reads them: call it before building one.
// Its folder goes when the process exits or quick-exits. Ends the process with the reason when
// the CA cannot be made.
const TestCa& trusted_test_ca();

}  // namespace mirvok::testing
