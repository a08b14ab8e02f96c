// The test CA's files as a TLS client sees them: each leaf read back from its PEM file and
// verified by OpenSSL against the bundle alone, for a host name or an address.
#include "testing/test_ca.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace mirvok::testing {
namespace {

struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(std::FILE* p) const { std::fclose(p); }
};

std::unique_ptr<X509, Free> read_certificate(const std::filesystem::path& file) {
    const std::unique_ptr<std::FILE, Free> in(std::fopen(file.c_str(), "rb"));
    return std::unique_ptr<X509, Free>(in ? PEM_read_X509(in.get(), nullptr, nullptr, nullptr)
                                          : nullptr);
}

// OpenSSL's verdict on `leaf` for `name` (a host name, or an address when `address` is set),
// trusting only the bundle.
int verify(const TestCa& ca, TestLeaf leaf, const std::string& name, bool address = false) {
    const auto cert = read_certificate(ca.leaf(leaf).certificate_file);
    EXPECT_TRUE(cert);
    const std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());
    EXPECT_EQ(X509_STORE_load_file(store.get(), ca.bundle().c_str()), 1);
    const std::unique_ptr<X509_STORE_CTX, Free> ctx(X509_STORE_CTX_new());
    EXPECT_EQ(X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr), 1);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (address) {
        EXPECT_EQ(X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()), 1);
    } else {
        EXPECT_EQ(X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0), 1);
    }
    X509_verify_cert(ctx.get());
    return X509_STORE_CTX_get_error(ctx.get());
}

TEST(TestCa, EachLeafGetsTheVerdictItIsMadeFor) {
    auto ca = TestCa::create();
    ASSERT_TRUE(ca) << ca.error();
    const struct {
        TestLeaf leaf;
        std::string name;
        bool address;
        int verdict;
    } cases[] = {
        {TestLeaf::Localhost, "localhost", false, X509_V_OK},
        {TestLeaf::Localhost, "127.0.0.1", true, X509_V_OK},
        {TestLeaf::Localhost, "::1", true, X509_V_OK},
        {TestLeaf::Localhost, kOtherHost, false, X509_V_ERR_HOSTNAME_MISMATCH},
        {TestLeaf::OtherHost, kOtherHost, false, X509_V_OK},
        {TestLeaf::OtherHost, "localhost", false, X509_V_ERR_HOSTNAME_MISMATCH},
        {TestLeaf::OtherHost, "127.0.0.1", true, X509_V_ERR_IP_ADDRESS_MISMATCH},
        {TestLeaf::Expired, "localhost", false, X509_V_ERR_CERT_HAS_EXPIRED},
        {TestLeaf::NotYetValid, "localhost", false, X509_V_ERR_CERT_NOT_YET_VALID},
        {TestLeaf::SelfSigned, "localhost", false, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify(**ca, c.leaf, c.name, c.address), c.verdict)
            << "leaf " << static_cast<int>(c.leaf) << " for " << c.name;
    }
}

TEST(TestCa, KeysPinsAndFilesBelongToTheirCertificates) {
    auto ca = TestCa::create();
    ASSERT_TRUE(ca) << ca.error();
    const std::filesystem::path folder = (*ca)->folder();
    for (const TestLeaf leaf : {TestLeaf::Localhost, TestLeaf::OtherHost, TestLeaf::Expired,
                                TestLeaf::NotYetValid, TestLeaf::SelfSigned}) {
        const TestCertificate& c = (*ca)->leaf(leaf);
        const auto cert = read_certificate(c.certificate_file);
        ASSERT_TRUE(cert);
        const std::unique_ptr<std::FILE, Free> key_in(std::fopen(c.key_file.c_str(), "rb"));
        ASSERT_TRUE(key_in);
        const std::unique_ptr<EVP_PKEY, Free> key(
            PEM_read_PrivateKey(key_in.get(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(key);
        EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1);

        // The pin is the digest of the public key's DER form, reached here from the key file.
        unsigned char* spki = nullptr;
        const int length = i2d_PUBKEY(key.get(), &spki);
        ASSERT_GT(length, 0);
        std::array<std::uint8_t, 32> digest{};
        SHA256(spki, static_cast<std::size_t>(length), digest.data());
        OPENSSL_free(spki);
        EXPECT_EQ(c.spki_sha256, digest);
        EXPECT_EQ(c.spki_sha256_base64.size(), 44u);

        unsigned char* der = nullptr;
        const int der_length = i2d_X509(cert.get(), &der);
        EXPECT_EQ(std::vector<std::uint8_t>(der, der + der_length), c.certificate_der);
        OPENSSL_free(der);
    }
    EXPECT_NE((*ca)->leaf(TestLeaf::Localhost).spki_sha256,
              (*ca)->leaf(TestLeaf::OtherHost).spki_sha256);
    ca->reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Waits for the child and gives its exit status, or -1 when it did not exit by itself.
int exit_status_of(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every test process makes the trusted CA; its folder must not outlive the process, whether it
// exits or quick-exits (as the program does past threads that do not end), or each run of the
// suite leaves hundreds behind in the temporary directory.
TEST(TestCa, TheTrustedCaFolderGoesWhenItsProcessExits) {
    const struct {
        const char* way;
        void (*leave)(int);
    } ways[] = {{"exit", [](int code) { std::exit(code); }},
                {"quick_exit", [](int code) { std::quick_exit(code); }}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            const std::string folder = trusted_test_ca().folder().string();
            const bool written = ::write(fds[1], folder.data(), folder.size()) ==
                                 static_cast<ssize_t>(folder.size());
            ::close(fds[1]);
            way.leave(written && std::filesystem::exists(folder) ? 0 : 1);
        }
        ::close(fds[1]);
        std::string folder;
        char buffer[256];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            folder.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        ASSERT_EQ(exit_status_of(child), 0);
        ASSERT_FALSE(folder.empty());
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    }
}

// A forked child that leaves through exit() destroys its copies of the parent's objects: the
// parent's certificates must stay.
TEST(TestCa, AForkedChildLeavesItsParentsFolder) {
    auto ca = TestCa::create();
    ASSERT_TRUE(ca) << ca.error();
    const std::filesystem::path folder = (*ca)->folder();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ca->reset();
        ::_exit(0);
    }
    ASSERT_EQ(exit_status_of(child), 0);
    EXPECT_TRUE(std::filesystem::exists((*ca)->bundle()));
    ca->reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace mirvok::testing
