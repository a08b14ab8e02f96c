/*
 * Builds a small certificate tree with OpenSSL and writes it to a fresh temporary folder.
 * TestCa::create makes the CA first, because its key signs most of the leaves, and then walks a
 * table of leaf plans. Each certificate goes through make_certificate and then describe, which
 * fills its record and writes its files. A failure travels up as a text, and the folder goes with
 * the half-built object. trusted_test_ca keeps one such object for the process and points
 * OpenSSL's environment variables at it.
 */
#include "testing/test_ca.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace mirvok::testing {

namespace {

// One deleter for several OpenSSL types: the pointer's type picks the matching free function.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

// The longest span used, 3650 * kDay, is 315,360,000 seconds and fits a 32-bit long.
constexpr long kDay = 24L * 60 * 60;
// OpenSSL's own syntax for alternative names; the last entry is the prefix "IP:" followed by the
// address ::1.
constexpr const char* kLoopbackNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

std::string openssl_error(const char* step) {
    std::string text = step;
    // Takes the oldest queued error, usually the root cause. The rest are cleared below, so that a
    // later failure does not report a stale one.
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

// Negative offsets lie in the past: {-2 * kDay, -kDay} began two days ago and ended yesterday.
struct Validity {
    long not_before;  // seconds from now
    long not_after;
};

struct LeafPlan {
    const char* name;  // file stem and common name
    std::string alt_names;
    Validity validity;
    bool self_signed;
};

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names both certificates because "hash" is computed from the subject's public key
    // and "keyid:always" from the issuer's key identifier. The key must therefore be set on `cert`
    // before its extensions are added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, Free> extension(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so `extension` still frees its own object; -1 appends.
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A certificate for `key` named `common_name`, signed with `issuer_key` under `issuer` (itself
// when null). `alt_names` empty makes a CA.
std::expected<Cert, std::string> make_certificate(EVP_PKEY* key, const char* common_name,
                                                  const std::string& alt_names, Validity validity,
                                                  X509* issuer, EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1) {
        return std::unexpected(openssl_error("X509_new"));
    }
    const std::unique_ptr<BIGNUM, Free> serial(BN_new());
    // A random 64-bit serial keeps certificates of the same issuer apart without a counter.
    if (!serial || BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        return std::unexpected(openssl_error("serial number"));
    }
    // This pointer belongs to the certificate: entries added through it land there directly, and
    // it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Mirvok tests"), -1, -1,
                                   0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                   0) != 1) {
        return std::unexpected(openssl_error("subject name"));
    }
    // Without an issuer the certificate names itself. Its subject has to be complete by now, since
    // it is copied as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), validity.not_before) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), validity.not_after) == nullptr ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return std::unexpected(openssl_error("certificate fields"));
    }
    const bool is_ca = alt_names.empty();
    // The chain stops at the first extension that fails. A self-signed leaf has alternative names
    // but no issuer, so it gets CA:FALSE and serverAuth and goes without an authority key
    // identifier.
    const bool extensions_ok =
        add_extension(cert.get(), signer, NID_basic_constraints,
                      is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
        add_extension(cert.get(), signer, NID_key_usage,
                      is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature") &&
        add_extension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
        (issuer == nullptr ||
         add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always")) &&
        (is_ca || (add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
                   add_extension(cert.get(), signer, NID_subject_alt_name, alt_names.c_str())));
    if (!extensions_ok) {
        return std::unexpected(openssl_error("certificate extensions"));
    }
    // Signing comes last because the signature covers all the fields above; a later change would
    // invalidate it. The call returns the signature's length, so 0 means failure.
    if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
        return std::unexpected(openssl_error("X509_sign"));
    }
    return cert;
}

template <class Write>
std::expected<std::string, std::string> to_pem(Write write) {
    // `write` fills a memory BIO and returns whether it succeeded.
    const std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    if (!bio || !write(bio.get())) {
        return std::unexpected(openssl_error("PEM"));
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the BIO's own buffer, so the text is copied out before the BIO is freed.
    return std::string(data, static_cast<std::size_t>(length));
}

std::string base64(const std::array<std::uint8_t, 32>& bytes) {
    // For 32 bytes this is 4 * 11 + 1 = 45: 44 characters and the terminating zero that
    // EVP_EncodeBlock writes. The resize below drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check flushes the buffer, so a write that fails only then is still
    // reported.
    out.close();
    if (!out) {
        return std::unexpected("cannot write " + path.string());
    }
    return {};
}

// Fills every field of `out` from the certificate and its key and writes both files.
std::expected<void, std::string> describe(X509* cert, EVP_PKEY* key,
                                          const std::filesystem::path& folder,
                                          const std::string& stem, TestCertificate& out) {
    auto cert_pem = to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert) == 1; });
    auto key_pem = to_pem([&](BIO* bio) {
        // With no cipher given, the key is written unencrypted and needs no passphrase to load.
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    if (!cert_pem || !key_pem) {
        return std::unexpected(!cert_pem ? cert_pem.error() : key_pem.error());
    }
    out.certificate_pem = std::move(*cert_pem);
    out.key_pem = std::move(*key_pem);

    // Starting from null makes i2d_X509 allocate the buffer, which is then ours to release with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int der_length = i2d_X509(cert, &der);
    if (der_length <= 0) {
        return std::unexpected(openssl_error("i2d_X509"));
    }
    out.certificate_der.assign(der, der + der_length);
    OPENSSL_free(der);

    unsigned char* spki = nullptr;
    // The hash covers the public key and its algorithm, not the whole certificate, so a
    // certificate reissued for the same key would keep the same value.
    const int spki_length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &spki);
    if (spki_length <= 0) {
        return std::unexpected(openssl_error("i2d_X509_PUBKEY"));
    }
    SHA256(spki, static_cast<std::size_t>(spki_length), out.spki_sha256.data());
    OPENSSL_free(spki);
    out.spki_sha256_base64 = base64(out.spki_sha256);

    // A stem of "expired" gives expired.pem and expired-key.pem.
    out.certificate_file = folder / (stem + ".pem");
    out.key_file = folder / (stem + "-key.pem");
    if (auto written = write_file(out.certificate_file, out.certificate_pem); !written) {
        return written;
    }
    return write_file(out.key_file, out.key_pem);
}

}  // namespace

std::expected<std::unique_ptr<TestCa>, std::string> TestCa::create() {
    std::unique_ptr<TestCa> ca(new TestCa());
    std::string pattern = std::filesystem::temp_directory_path() / "mirvok-ca-XXXXXX";
    // mkdtemp replaces the X characters in `pattern` in place, so the string holds the real folder
    // name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected("mkdtemp: " + std::generic_category().message(errno));
    }
    // Set as soon as the folder exists: every later early return destroys `ca`, and its destructor
    // needs both values to remove the folder.
    ca->folder_ = pattern;
    ca->owner_ = ::getpid();

    const Key ca_key(EVP_EC_gen("P-256"));
    if (!ca_key) {
        return std::unexpected(openssl_error("EVP_EC_gen"));
    }
    // Empty alternative names make this a CA, and the null issuer makes it sign itself.
    auto ca_cert = make_certificate(ca_key.get(), "Mirvok test CA", {}, {-kDay, 3650 * kDay},
                                    nullptr, nullptr);
    if (!ca_cert) {
        return std::unexpected(ca_cert.error());
    }
    if (auto done = describe(ca_cert->get(), ca_key.get(), ca->folder_, "ca", ca->ca_); !done) {
        return std::unexpected(done.error());
    }

    // The order must match TestLeaf, since leaf() uses the enumerator as an index:
    // TestLeaf::Expired is 2 and reads the result of plans[2]. A new leaf needs an enumerator, a
    // plan and a larger `leaves_` together.
    const std::array<LeafPlan, 5> plans{{
        {"localhost", kLoopbackNames, {-kDay, 30 * kDay}, false},
        {"other-host", std::string("DNS:") + kOtherHost, {-kDay, 30 * kDay}, false},
        {"expired", kLoopbackNames, {-2 * kDay, -kDay}, false},
        {"not-yet-valid", kLoopbackNames, {kDay, 2 * kDay}, false},
        {"self-signed", kLoopbackNames, {-kDay, 30 * kDay}, true},
    }};
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const LeafPlan& plan = plans[i];
        // Each leaf has its own key, so a pin on one does not match another.
        const Key key(EVP_EC_gen("P-256"));
        if (!key) {
            return std::unexpected(openssl_error("EVP_EC_gen"));
        }
        // Both issuer arguments are null or both are set; a null pair signs the leaf with its own
        // key.
        auto cert = make_certificate(key.get(), plan.name, plan.alt_names, plan.validity,
                                     plan.self_signed ? nullptr : ca_cert->get(),
                                     plan.self_signed ? nullptr : ca_key.get());
        if (!cert) {
            return std::unexpected(cert.error());
        }
        if (auto done = describe(cert->get(), key.get(), ca->folder_, plan.name, ca->leaves_[i]);
            !done) {
            return std::unexpected(done.error());
        }
    }
    return ca;
}

TestCa::~TestCa() {
    remove_folder(folder_, owner_);
}

void TestCa::remove_folder(const std::filesystem::path& folder, pid_t owner) {
    // The path is empty when create() failed before making a folder. The error_code overload keeps
    // a failed removal from throwing out of the destructor.
    if (!folder.empty() && owner == ::getpid()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

const TestCa& trusted_test_ca() {
    // A static owner, so that the folder goes with the process's exit (every test process makes
    // one, and a process-long pointer left them all behind in the temporary directory).
    static const std::unique_ptr<TestCa> ca = [] {
        auto made = TestCa::create();
        if (!made) {
            std::fprintf(stderr, "test CA: %s\n", made.error().c_str());
            std::abort();
        }
        ::setenv("SSL_CERT_FILE", (*made)->bundle().c_str(), 1);
        ::setenv("SSL_CERT_DIR", (*made)->folder().c_str(), 1);
        // quick_exit (the program's way out past threads that do not end) runs no destructor.
        static const TestCa* for_quick_exit = made->get();
        // The handler is a plain function pointer and cannot capture, hence the static pointer. A
        // normal exit runs the destructor instead, so only one of the two routes removes the
        // folder.
        std::at_quick_exit(
            [] { TestCa::remove_folder(for_quick_exit->folder_, for_quick_exit->owner_); });
        // Moving the unique_ptr leaves the TestCa at the same address, so `for_quick_exit` stays
        // valid.
        return std::move(*made);  // clients may read its files until the process exits
    }();
    return *ca;
}

}  // namespace mirvok::testing
