/*
 * Downloads a JSON document over HTTPS, checks the ECDSA P-256 signature of its test and
 * production sections against the keys in the settings, and puts the accepted lines into the
 * catalog lists. At startup an address is chosen, `download_line_catalog` validates and fetches
 * it, and `verify_line_catalog` runs once per environment. Each signature covers the decoded
 * payload bytes, so a payload is parsed only after its signature holds. One refused section does
 * not spoil the other. The lists are replaced only after a successful download, so a failed
 * refresh leaves them as they were.
 */
#include "mirvok-core/worker/line_catalog.hpp"

#include <curl/curl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "mirvok/base64.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

// Bounds the whole transfer, connecting included. curl reads this option as a `long` through
// varargs, so the type matters.
constexpr long kCatalogTimeoutMs = 2500;
constexpr std::size_t kSignatureBytes = 64;

// The free function is a template argument, so the deleter has no state and needs no instance
// passed to each `unique_ptr`.
template <class T, void (*Free)(T*)>
struct OpenSslFree {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, OpenSslFree<ECDSA_SIG, ECDSA_SIG_free>>;

// Asked of the outer document and again of the signed payload. The type test comes before `get`,
// so "1" as a string or -1 is refused.
bool is_version_one(const JsonValue& object) {
    const auto it = object.find("version");
    return it != object.end() && it->is_number_unsigned() && it->get<std::uint64_t>() == 1;
}

// The name is both the key of the section and the value the signed payload must carry as its
// environment.
const char* section_name(CatalogEnvironment environment) {
    return environment == CatalogEnvironment::Test ? "test" : "production";
}

std::optional<std::vector<std::uint8_t>> base64_member(const JsonValue& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return base64_decode(it->get_ref<const std::string&>());
}

// Builds the key from the encoded curve point; null when OpenSSL refuses it.
PkeyPtr public_key(const P256PublicKey& point) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    char group[] = "prime256v1";
    // The parameters only borrow `group` and `point`, so both must live until `EVP_PKEY_fromdata`
    // returns. Length 0 makes OpenSSL measure the group name itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                          const_cast<std::uint8_t*>(point.data()), point.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        return nullptr;
    }
    return PkeyPtr(key);
}

// The fixed-length r||s form as OpenSSL's DER signature; none for any other length.
std::optional<std::vector<unsigned char>> der_signature(std::span<const std::uint8_t> raw) {
    if (raw.size() != kSignatureBytes) {
        return std::nullopt;
    }
    SigPtr sig(ECDSA_SIG_new());
    // Bytes 0 to 31 are r and 32 to 63 are s, both big-endian.
    BIGNUM* r = BN_bin2bn(raw.data(), kSignatureBytes / 2, nullptr);
    BIGNUM* s = BN_bin2bn(raw.data() + kSignatureBytes / 2, kSignatureBytes / 2, nullptr);
    // `ECDSA_SIG_set0` takes over r and s only when it succeeds. On each failing path they still
    // belong to this function and are freed here; `BN_free` accepts null.
    if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return std::nullopt;
    }
    // The first call only measures, as the DER length varies: a 32-byte number with its top bit
    // set needs a leading zero byte, so the signature can reach 72 bytes.
    const int size = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (size <= 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> der(static_cast<std::size_t>(size));
    // `i2d_ECDSA_SIG` advances the pointer it is given, hence a separate one.
    unsigned char* out = der.data();
    if (i2d_ECDSA_SIG(sig.get(), &out) != size) {
        return std::nullopt;
    }
    return der;
}

bool signature_holds(const P256PublicKey& point, std::span<const std::uint8_t> payload,
                     std::span<const std::uint8_t> signature) {
    const auto der = der_signature(signature);
    // A signature of the wrong length leaves the key null, and that null stops the chain below
    // before `der` is dereferenced.
    const PkeyPtr key = der ? public_key(point) : nullptr;
    MdCtxPtr md(EVP_MD_CTX_new());
    // OpenSSL answers 0 for a mismatch and may answer a negative number for an error, so only
    // exactly 1 counts.
    const bool ok =
        key && md &&
        EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestVerify(md.get(), der->data(), der->size(), payload.data(), payload.size()) == 1;
    ERR_clear_error();  // a refused signature leaves nothing behind for later OpenSSL calls
    return ok;
}

// The download's own connection.
struct CurlFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Body {
    std::string bytes;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t bytes = size * count;
    // Tested before appending, so the buffer stays within the limit; a body of exactly
    // `kMaxCatalogBytes` still passes. Returning 0 for a non-empty chunk makes curl abort the
    // transfer.
    if (body.bytes.size() + bytes > kMaxCatalogBytes) {
        body.too_large = true;
        return 0;
    }
    body.bytes.append(data, bytes);
    return bytes;
}

// The system's trust anchors (OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply).
CURLcode on_ssl_context(CURL*, void* ssl_ctx, void*) {
    const bool ok = SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ssl_ctx)) == 1;
    ERR_clear_error();
    return ok ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// The body of a 200 reply within the size limit, or none.
std::optional<std::string> fetch(const Url& url) {
    const std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    if (!handle) {
        return std::nullopt;
    }
    // curl keeps only the pointer to this list, so it must outlive the transfer.
    std::unique_ptr<curl_slist, SlistFree> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (!headers) {
        return std::nullopt;
    }
    CURL* h = handle.get();
    Body body;
    const std::string href = url.href();
    bool ok = true;
    // After the first refused option the rest are skipped and no transfer starts, so a curl build
    // lacking one of them yields no body instead of a request with fewer restrictions. Values are
    // passed on unconverted and must already have the type curl expects.
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, href.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_TIMEOUT_MS, kCatalogTimeoutMs);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&body));
    if (!ok || curl_easy_perform(h) != CURLE_OK || body.too_large) {
        return std::nullopt;
    }
    long status = 0;
    // Redirects are not followed, so a 301 ends here just like a 404.
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
        return std::nullopt;
    }
    return std::move(body.bytes);
}

// The whole file as UTF-8 text, or none.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Sanitizing leaves valid UTF-8 unchanged, so any difference means the file held invalid
    // bytes.
    if (in.bad() || utf8::sanitize(text) != text) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::vector<CatalogLine>> verify_line_catalog(const JsonValue& document,
                                                            CatalogEnvironment environment,
                                                            const Settings& settings) {
    if (!document.is_object() || !is_version_one(document)) {
        return std::nullopt;
    }
    const char* name = section_name(environment);
    const auto section = document.find(name);
    if (section == document.end() || !section->is_object()) {
        return std::nullopt;
    }
    const auto payload = base64_member(*section, "payload");
    const auto signature = base64_member(*section, "signature");
    const auto& key = environment == CatalogEnvironment::Test ? settings.catalog_test_key
                                                              : settings.catalog_production_key;
    // An environment without a configured key is refused like one with a bad signature.
    if (!payload || !signature || !key || !signature_holds(*key, *payload, *signature)) {
        return std::nullopt;
    }
    const auto body = parse_json_bytes(*payload);
    // The outer version is not covered by the signature, so the signed one is checked too.
    if (!body || !body->is_object() || !is_version_one(*body)) {
        return std::nullopt;
    }
    const auto env = body->find("environment");
    const auto lines = body->find("lines");
    // The signed name ties the payload to its section: one signed as "test" is refused under
    // "production" even if both keys were equal.
    if (env == body->end() || !env->is_string() || env->get_ref<const std::string&>() != name ||
        lines == body->end() || !lines->is_array() || lines->empty()) {
        return std::nullopt;
    }
    return catalog_lines_from_json(lines->get_ref<const JsonValue::array_t&>(), environment);
}

expected<CatalogDownload, std::string> download_line_catalog(std::string_view address,
                                                             const Settings& settings) {
    const auto url = validate_catalog_url(address);
    if (!url) {
        return unexpected(std::string(url.error()));
    }
    const auto body = fetch(*url);
    if (!body) {
        return unexpected(std::string(kCatalogDownloadFailedText));
    }
    const auto document = parse_json_str(*body);
    if (!document) {
        return unexpected(std::string(kCatalogDownloadFailedText));
    }
    CatalogDownload lines;
    // A refused section becomes an empty list, so the other can still be used.
    lines.test = verify_line_catalog(*document, CatalogEnvironment::Test, settings)
                     .value_or(std::vector<CatalogLine>{});
    lines.production = verify_line_catalog(*document, CatalogEnvironment::Production, settings)
                           .value_or(std::vector<CatalogLine>{});
    // An address in both lists stays only in the test list: test {A} with production {A, B} leaves
    // test {A} and production {B}.
    std::erase_if(lines.production, [&](const CatalogLine& line) {
        return std::ranges::any_of(lines.test,
                                   [&](const CatalogLine& t) { return t.url == line.url; });
    });
    if (lines.production.empty() && lines.test.empty()) {
        return unexpected(std::string(kNoVerifiedCatalogText));
    }
    return lines;
}

// Runs the download on the calling thread and drops any error text.
void refresh_line_catalog_at_startup(const Settings& settings) {
    std::optional<std::string> address;
    if (const auto folder = data_directory()) {
        address = read_utf8_file(*folder / kCustomCatalogFileName);
    }
    // The settings' address serves only when the file gives no text. Once the file was read, its
    // address is used even if validation or the download then fails.
    if (!address) {
        address = settings.catalog_url;
    }
    if (!address) {
        return;
    }
    auto lines = download_line_catalog(*address, settings);
    if (lines) {
        replace_catalog_lines(std::move(lines->production), std::move(lines->test));
    }
}

// Only the exact value "1" counts; unset, empty or "true" give false.
bool is_install_smoke_test() {
    const char* value = std::getenv("MIRVOK_INSTALL_SMOKE");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace mirvok::core
