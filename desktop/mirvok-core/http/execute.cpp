#include "mirvok-core/http/execute.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "mirvok-core/http/backup_verifier.hpp"
#include "mirvok/ascii.hpp"

namespace mirvok::core {
namespace {

constexpr long kMaxConnectionsPerHandle = 4;
constexpr std::size_t kMaxIdleHandles = 8;

// One process-wide client: its certificate check and its pool of easy handles. A handle is used
// by one call at a time and keeps its connections between calls.
class HttpClient {
  public:
    explicit HttpClient(X509_STORE* trust) : trust_(trust) {}
    explicit HttpClient(const Sha256Pin& pin) : verifier_(std::in_place, pin) {}
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    CURL* acquire() {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURL* handle = idle_.back();
                idle_.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void release(CURL* handle) {
        {
            const std::lock_guard lock(mutex_);
            if (idle_.size() < kMaxIdleHandles) {
                idle_.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }

    // Sets up the TLS context of a new connection to `server_name`.
    bool prepare_tls(SSL_CTX* ctx, std::string_view server_name) const {
        if (verifier_) {
            return verifier_->install(ctx, server_name);
        }
        SSL_CTX_set1_cert_store(ctx, trust_);
        return true;
    }

  private:
    X509_STORE* trust_ = nullptr;  // the default client's anchors, kept for the whole run
    std::optional<BackupVerifier> verifier_;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

using Slot = expected<HttpClient*, std::string>;

// The pin handed over for the pinned client, and whether that client was built.
struct PinCell {
    std::mutex mutex;
    std::optional<Sha256Pin> pin;
    bool taken = false;
};

PinCell& pin_cell() {
    static PinCell* cell = new PinCell;
    return *cell;
}

std::string openssl_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return std::string(kHttpClientBuildText);
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

Slot build_default_client() {
    init_curl_once();
    X509_STORE* trust = X509_STORE_new();
    if (trust == nullptr || X509_STORE_set_default_paths(trust) != 1) {
        X509_STORE_free(trust);
        ERR_clear_error();
        return unexpected(std::string(kHttpClientBuildText));
    }
    return new HttpClient(trust);
}

Slot build_pinned_client() {
    init_curl_once();
    std::optional<Sha256Pin> pin;
    {
        PinCell& cell = pin_cell();
        const std::lock_guard lock(cell.mutex);
        cell.taken = true;
        pin = cell.pin;
    }
    if (!pin) {
        return unexpected(std::string(kHttpClientBuildText));
    }
    // The pinned client's TLS set-up must hold with TLS 1.2 and 1.3 before it is used.
    SSL_CTX* probe = SSL_CTX_new(TLS_client_method());
    const bool usable = probe != nullptr &&
                        SSL_CTX_set_min_proto_version(probe, TLS1_2_VERSION) == 1 &&
                        SSL_CTX_set_max_proto_version(probe, TLS1_3_VERSION) == 1 &&
                        SSL_CTX_get_ciphers(probe) != nullptr;
    SSL_CTX_free(probe);
    if (!usable) {
        return unexpected(openssl_error_text());
    }
    return new HttpClient(*pin);
}

// Slots are filled once, under the static initialisation lock, and never destroyed.
const Slot& slot(bool pinned) {
    if (pinned) {
        static const Slot* pinned_slot = new Slot(build_pinned_client());
        return *pinned_slot;
    }
    static const Slot* default_slot = new Slot(build_default_client());
    return *default_slot;
}

enum class Stop : std::uint8_t { None, Redirect, TooLarge };

// What one call learns while curl runs it.
struct Transfer {
    HttpClient* client = nullptr;
    std::string server_name;
    std::uint64_t limit = 0;
    bool headers_done = false;
    std::uint16_t status = 0;
    bool location_seen = false;
    std::optional<std::string> location;
    std::optional<std::uint64_t> content_length;
    Stop stop = Stop::None;
    std::vector<std::uint8_t> body;
};

bool is_usable_header_byte(unsigned char c) {
    return (c >= 0x20 && c <= 0x7E) || c == '\t';
}

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// A status line starts each reply, interim (1xx) ones included; only the final reply's headers
// count.
void start_reply(Transfer& t, std::string_view line) {
    t.status = 0;
    t.location_seen = false;
    t.location.reset();
    t.content_length.reset();
    const auto space = line.find(' ');
    if (space != std::string_view::npos && line.size() >= space + 4) {
        std::uint16_t status = 0;
        const char* first = line.data() + space + 1;
        if (std::from_chars(first, first + 3, status).ptr == first + 3) {
            t.status = status;
        }
    }
}

// Returns false to stop the transfer before its body.
bool finish_headers(Transfer& t) {
    if (t.status >= 100 && t.status < 200) {
        return true;
    }
    t.headers_done = true;
    if (t.status >= 300 && t.status <= 399 && t.location) {
        t.stop = Stop::Redirect;
        return false;
    }
    if (t.content_length && *t.content_length > t.limit) {
        t.stop = Stop::TooLarge;
        return false;
    }
    if (t.content_length) {
        t.body.reserve(static_cast<std::size_t>(*t.content_length));
    }
    return true;
}

void read_header(Transfer& t, std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (equals_ignoring_ascii_case(name, "location") && !t.location_seen) {
        t.location_seen = true;
        if (std::ranges::all_of(value, [](char c) {
                return is_usable_header_byte(static_cast<unsigned char>(c));
            })) {
            t.location = std::string(value);
        }
    } else if (equals_ignoring_ascii_case(name, "content-length")) {
        std::uint64_t length = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && end == value.data() + value.size()) {
            t.content_length = length;
        }
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        start_reply(t, line);
    } else if (line == "\r\n" || line == "\n") {
        if (!finish_headers(t)) {
            return 0;
        }
    } else {
        read_header(t, line);
    }
    return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t.body.size() + bytes > t.limit) {
        t.stop = Stop::TooLarge;
        return 0;
    }
    // Same element type on both sides, so the copy is one memmove.
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    t.body.insert(t.body.end(), first, first + bytes);
    return bytes;
}

CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    return t.client->prepare_tls(static_cast<SSL_CTX*>(ssl_ctx), t.server_name)
               ? CURLE_OK
               : CURLE_SSL_CERTPROBLEM;
}

bool is_token_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool is_valid_header(const std::pair<std::string, std::string>& header) {
    const auto& [name, value] = header;
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return is_token_char(static_cast<unsigned char>(c));
    }) && std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

bool append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    // The grown list holds every entry, the old head among them: own it once.
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
    return std::ranges::any_of(
        headers, [&](const auto& h) { return equals_ignoring_ascii_case(h.first, name); });
}

// The caller's headers as curl takes them, plus what stops curl adding its own.
std::optional<HeaderList> header_list(const HttpHeaders& headers, bool has_body) {
    HeaderList list;
    for (const auto& [name, value] : headers) {
        // "Name:" would remove the header; "Name;" sends it with an empty value.
        if (!append(list, value.empty() ? name + ";" : name + ": " + value)) {
            return std::nullopt;
        }
    }
    if (!has_header(headers, "expect") && !append(list, "Expect:")) {
        return std::nullopt;
    }
    if (has_body && !has_header(headers, "content-type") && !append(list, "Content-Type:")) {
        return std::nullopt;
    }
    return list;
}

std::string server_name_of(const Url& url) {
    if (!url.host) {
        return {};
    }
    const std::string& host = url.host->text;
    if (url.host->kind == UrlHostKind::Ipv6 && host.size() >= 2) {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

const char* method_name(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get:
            return "GET";
        case HttpMethod::Post:
            return "POST";
        case HttpMethod::Put:
            return "PUT";
        case HttpMethod::Delete:
            return "DELETE";
    }
    return "GET";
}

bool is_certificate_failure(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
           code == CURLE_SSL_INVALIDCERTSTATUS || code == CURLE_SSL_ISSUER_ERROR;
}

bool is_malformed_request(CURLcode code) {
    return code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL ||
           code == CURLE_BAD_FUNCTION_ARGUMENT;
}

// A failure before the reply's headers were complete.
HttpError send_failure(CURLcode code) {
    std::string_view text = kHttpConnectionText;
    if (code == CURLE_OPERATION_TIMEDOUT) {
        text = kHttpTimeoutText;
    } else if (is_certificate_failure(code)) {
        text = kHttpCertificateText;
    }
    return HttpError{std::string(text), !is_malformed_request(code)};
}

HttpError malformed_request() {
    return HttpError{std::string(kHttpConnectionText), false};
}

bool configure(CURL* h, Transfer& t, HttpMethod method, const Url& url, const HeaderList& headers,
               const std::optional<std::span<const std::uint8_t>>& body,
               std::chrono::nanoseconds timeout, char* error_buffer) {
    const auto timeout_ms =
        std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
    const std::string href = url.href();
    bool ok = curl_easy_setopt(h, CURLOPT_URL, href.c_str()) == CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(kHttpConnectTimeout).count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<long long>(timeout_ms, LONG_MAX)));
    set(CURLOPT_MAXCONNECTS, kMaxConnectionsPerHandle);
    set(CURLOPT_MAXAGE_CONN, static_cast<long>(kHttpIdleConnectionAge.count()));
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&t));
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(CURLOPT_HTTPHEADER, headers.get());
    static const char kEmpty[] = "";
    if (body) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        set(CURLOPT_POSTFIELDS,
            body->empty() ? kEmpty : reinterpret_cast<const char*>(body->data()));
    } else if (method == HttpMethod::Post || method == HttpMethod::Put) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        set(CURLOPT_POSTFIELDS, kEmpty);
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    if (method != HttpMethod::Get || body) {
        set(CURLOPT_CUSTOMREQUEST, method_name(method));
    }
    return ok;
}

}  // namespace

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool provide_backup_key_pin(const Sha256Pin& pin) {
    PinCell& cell = pin_cell();
    const std::lock_guard lock(cell.mutex);
    if (cell.pin || cell.taken) {
        return false;
    }
    cell.pin = pin;
    return true;
}

expected<HttpResponse, HttpError> http_execute(bool pinned, HttpMethod method, const Url& url,
                                               HttpHeaders headers,
                                               std::optional<std::span<const std::uint8_t>> body,
                                               std::chrono::nanoseconds timeout,
                                               std::uint64_t limit) {
    const Slot& client = slot(pinned);
    if (!client) {
        return unexpected(HttpError{client.error(), false});
    }
    if (!std::ranges::all_of(headers, is_valid_header)) {
        return unexpected(malformed_request());
    }
    auto list = header_list(
        headers, body.has_value() || method == HttpMethod::Post || method == HttpMethod::Put);
    if (!list) {
        return unexpected(malformed_request());
    }

    Transfer t;
    t.client = *client;
    t.server_name = server_name_of(url);
    t.limit = limit;
    CURL* handle = (*client)->acquire();
    if (handle == nullptr) {
        return unexpected(malformed_request());
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURLcode code = CURLE_BAD_FUNCTION_ARGUMENT;
    if (configure(handle, t, method, url, *list, body, timeout, error_buffer)) {
        code = curl_easy_perform(handle);
    }
    // Keeps the live connections; drops every pointer into this call.
    curl_easy_reset(handle);
    (*client)->release(handle);

    switch (t.stop) {
        case Stop::Redirect:
            return HttpResponse{{}, std::move(t.location), t.status};
        case Stop::TooLarge:
            return unexpected(HttpError{std::string(kHttpTooLargeText), false});
        case Stop::None:
            break;
    }
    if (code == CURLE_OK) {
        return HttpResponse{std::move(t.body), std::move(t.location), t.status};
    }
    if (!t.headers_done) {
        return unexpected(send_failure(code));
    }
    const std::string_view reason =
        error_buffer[0] != '\0' ? std::string_view(error_buffer) : curl_easy_strerror(code);
    return unexpected(HttpError{body_error_text(reason), true});
}

std::string body_error_text(std::string_view error) {
    std::string lower(error);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const auto contains = [&](std::string_view part) {
        return lower.find(part) != std::string::npos;
    };
    if (contains("timeout") || contains("timed out")) {
        return std::string(kHttpTimeoutText);
    }
    if (contains("exceeds download limit")) {
        return std::string(kBodyTooLargeText);
    }
    if (contains("certificate")) {
        return std::string(kHttpCertificateText);
    }
    return std::string(kHttpConnectionText);
}

}  // namespace mirvok::core
