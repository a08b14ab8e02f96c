#include "mirvok-core/http/backup_verifier.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>

#include "testing/test_ca.hpp"

namespace mirvok::core {
namespace {

using mirvok::testing::TestCa;
using mirvok::testing::TestLeaf;

class BackupVerifierTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto made = TestCa::create();
        ASSERT_TRUE(made) << made.error();
        ca_ = std::move(*made).release();
    }
    static void TearDownTestSuite() {
        delete ca_;
        ca_ = nullptr;
    }
    static const mirvok::testing::TestCertificate& leaf(TestLeaf which) { return ca_->leaf(which); }
    static std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

    static inline TestCa* ca_ = nullptr;
};

TEST_F(BackupVerifierTest, AcceptsThePinnedKeyForEachLoopbackName) {
    const auto& self = leaf(TestLeaf::SelfSigned);
    const BackupVerifier verifier(self.spki_sha256);
    EXPECT_EQ(BackupVerifier::name(), "BackupVerifier");
    for (const char* name : {"localhost", "127.0.0.1", "::1"}) {
        EXPECT_EQ(verifier.verify_server_certificate(self.certificate_der, name, now()),
                  std::nullopt)
            << name;
    }
}

// Each refusal is tested with the pin of the certificate's own key, so that only the check under
// test can refuse it.
TEST_F(BackupVerifierTest, RefusesAtTheFirstFailingCheck) {
    struct Case {
        TestLeaf leaf;
        const char* name;
        CertificateRefusal refusal;
    };
    const Case cases[] = {
        {TestLeaf::OtherHost, "localhost", CertificateRefusal::NameMismatch},
        {TestLeaf::OtherHost, "127.0.0.1", CertificateRefusal::NameMismatch},
        {TestLeaf::OtherHost, "x.other-host.mirvok.test", CertificateRefusal::NameMismatch},
        {TestLeaf::OtherHost, "other-host", CertificateRefusal::NameMismatch},  // its common name
        {TestLeaf::Localhost, "127.0.0.2", CertificateRefusal::NameMismatch},
        {TestLeaf::Localhost, "::2", CertificateRefusal::NameMismatch},
        {TestLeaf::Localhost, "localhost.", CertificateRefusal::NameMismatch},
        {TestLeaf::Expired, "localhost", CertificateRefusal::Expired},
        {TestLeaf::NotYetValid, "127.0.0.1", CertificateRefusal::NotYetValid},
        // The name check comes before the time check.
        {TestLeaf::Expired, "other-host.mirvok.test", CertificateRefusal::NameMismatch},
    };
    for (const auto& c : cases) {
        const auto& cert = leaf(c.leaf);
        const BackupVerifier verifier(cert.spki_sha256);
        EXPECT_EQ(verifier.verify_server_certificate(cert.certificate_der, c.name, now()),
                  c.refusal)
            << static_cast<int>(c.leaf) << " " << c.name;
    }
    EXPECT_EQ(BackupVerifier(leaf(TestLeaf::OtherHost).spki_sha256)
                  .verify_server_certificate(leaf(TestLeaf::OtherHost).certificate_der,
                                             "OTHER-HOST.mirvok.test", now()),
              std::nullopt);
}

TEST_F(BackupVerifierTest, RefusesAnotherKeyAndBytesThatAreNoCertificate) {
    const BackupVerifier verifier(leaf(TestLeaf::SelfSigned).spki_sha256);
    EXPECT_EQ(verifier.verify_server_certificate(leaf(TestLeaf::Localhost).certificate_der,
                                                 "localhost", now()),
              CertificateRefusal::ApplicationVerificationFailure);
    auto der = leaf(TestLeaf::SelfSigned).certificate_der;
    der.push_back(0);
    EXPECT_EQ(verifier.verify_server_certificate(der, "localhost", now()),
              CertificateRefusal::Unparsable);
    der.resize(der.size() / 2);
    EXPECT_EQ(verifier.verify_server_certificate(der, "localhost", now()),
              CertificateRefusal::Unparsable);
    EXPECT_EQ(verifier.verify_server_certificate({}, "localhost", now()),
              CertificateRefusal::Unparsable);
}

std::int64_t seconds_of(const ASN1_TIME* time) {
    std::tm parts{};
    EXPECT_EQ(ASN1_TIME_to_tm(time, &parts), 1);
    return static_cast<std::int64_t>(timegm(&parts));
}

TEST_F(BackupVerifierTest, CountsBothValidityBoundsAsValid) {
    const auto& self = leaf(TestLeaf::SelfSigned);
    const unsigned char* cursor = self.certificate_der.data();
    X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(self.certificate_der.size()));
    ASSERT_NE(cert, nullptr);
    const std::int64_t not_before = seconds_of(X509_get0_notBefore(cert));
    const std::int64_t not_after = seconds_of(X509_get0_notAfter(cert));
    X509_free(cert);

    const BackupVerifier verifier(self.spki_sha256);
    const std::pair<std::int64_t, std::optional<CertificateRefusal>> cases[] = {
        {not_before - 1, CertificateRefusal::NotYetValid},
        {not_before, std::nullopt},
        {not_after, std::nullopt},
        {not_after + 1, CertificateRefusal::Expired},
    };
    for (const auto& [at, refusal] : cases) {
        EXPECT_EQ(verifier.verify_server_certificate(self.certificate_der, "127.0.0.1", at),
                  refusal)
            << at;
    }
}

}  // namespace
}  // namespace mirvok::core
