/*
 * Downloads an update installer over HTTPS on a detached thread and reports progress, verification
 * and the outcome through the sink's event channel. The offer's address is checked first; then
 * curl runs one GET, plus a second if the reply is a permitted redirect. Both requests share one
 * Download, whose header callback creates the file and starts the digest on a 200, and whose body
 * callback counts, writes and hashes each chunk. The file is handed over only after its size and
 * SHA-512 match.
 */
#include "mirvok-core/desktop_update/installer_download.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <pthread.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "mirvok-core/digest.hpp"
#include "mirvok-core/http/execute.hpp"
#include "mirvok/ascii.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/data_directory.hpp"

namespace mirvok::core {
namespace {

constexpr std::string_view kAddressText = "安装包地址或 SHA-512 校验值无效";
constexpr std::string_view kRedirectText = "安装包重定向到了未经授权的地址";
constexpr std::string_view kRedirectAddressText = "安装包重定向地址无效";
constexpr std::string_view kTooLargeText = "安装包超过大小限制";
constexpr std::string_view kLargerThanToldText = "安装包大小超出预期";
constexpr std::string_view kIncompleteText = "安装包下载不完整";
constexpr std::string_view kCancelledText = "更新已取消";
constexpr std::string_view kDigestText = "SHA-512 校验失败，请重试";

constexpr long kChunkBytes = 65536;
// Counted in characters, not bytes, so a location of multi-byte characters may be longer than this
// in bytes.
constexpr std::size_t kMaxLocationChars = 4096;
// Compared with a strict "greater than", so a chunk arriving exactly 125 ms after the last offer
// already reports.
constexpr auto kProgressInterval = std::chrono::nanoseconds(124'999'999);
constexpr long kConnectTimeoutMs = 10'000;
// Together with the low-speed limit of 1 byte per second, this ends a transfer that stalls for 20
// seconds; no option limits the total duration, so a slow but steady download may finish.
constexpr long kStallSeconds = 20;

std::string installer_status_text(long status) {
    return "安装包下载失败（HTTP " + std::to_string(status) + "）";
}

// Other 3xx codes, such as 304, are not followed and end as an HTTP status failure.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The first `kMaxLocationChars` UTF-8 characters; the parser refuses what is not UTF-8.
std::string_view cut_installer_location(std::string_view text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (binary 10xxxxxx) are not counted, so the cut falls at the start of
        // character 4097 and never splits a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == kMaxLocationChars) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::string_view trim_header_value(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // For " /a\r\n" the first kept index is 1 and the last is 2, giving length 2 and "/a".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

struct InstallerCurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct InstallerDigestDeleter {
    void operator()(EVP_MD_CTX* d) const { EVP_MD_CTX_free(d); }
};

// What one download learns while curl runs its requests.
struct Download {
    Download(UpdateDownloadSink& events_sink, CURL* curl) : sink(events_sink), handle(curl) {}

    UpdateDownloadSink& sink;
    CURL* handle;
    // Null when allocation fails; run_download checks this before any request starts.
    std::unique_ptr<EVP_MD_CTX, InstallerDigestDeleter> digest{EVP_MD_CTX_new()};
    // Of the current reply.
    long status = 0;
    std::optional<std::string> location;
    // Tells a deliberate stop at a non-200 reply from a real write error, since curl reports both
    // as CURLE_WRITE_ERROR.
    bool stopped_at_headers = false;
    // Of the body.
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    // Empty until a 200 reply's headers are complete; its presence also marks that the body has
    // begun.
    std::optional<InstallerFile> file;
    std::chrono::steady_clock::time_point last_progress;
    // Set by a callback that ends the transfer.
    std::optional<std::string> failure;
    char error_buffer[CURL_ERROR_SIZE] = {};

    void offer_progress() {
        // Progress may be lost: when the channel is full the event is dropped and the receiver is
        // not woken, so a slow reader never holds up the transfer.
        if (sink.events.try_send(UpdateProgress{total, received}) && sink.wake) {
            sink.wake();
        }
        // Advanced even when the event was refused, so a full channel is tried again after the
        // interval and not on every chunk.
        last_progress = std::chrono::steady_clock::now();
    }

    // The headers of one reply are complete; false ends the transfer before its body.
    bool headers_ended() {
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) {
            location.reset();
            return true;  // an interim reply; the real one follows
        }
        if (status != 200) {
            // Covers redirects too: their bodies are never read, so file, digest and received stay
            // untouched for the second request.
            stopped_at_headers = true;
            return false;
        }
        if (file) {
            return true;  // the end of a chunked body's trailers
        }
        // curl leaves -1 when the reply states no length; total is then empty and only the overall
        // size limit applies.
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        total = length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
        if (total && *total > kMaxInstallerBytes) {
            failure = std::string(kTooLargeText);
            return false;
        }
        const auto directory = temp_directory();
        if (!directory) {
            failure = directory.error().message;
            return false;
        }
        auto made = InstallerFile::create(*directory);
        if (!made) {
            failure = std::move(made.error());
            return false;
        }
        file.emplace(std::move(*made));
        if (EVP_DigestInit_ex(digest.get(), EVP_sha512(), nullptr) != 1) {
            failure = "SHA-512 不可用";
            return false;
        }
        // Reports zero bytes with the total at once, and sets last_progress before the first chunk
        // reads it.
        offer_progress();
        return true;
    }

    bool take_chunk(const char* data, std::size_t size) {
        received += size;
        // Checked before writing, so excess bytes never reach the file: with a total of 100 and 90
        // received, a chunk of 20 makes 110 and fails.
        if (received > kMaxInstallerBytes || (total && received > *total)) {
            failure = std::string(kLargerThanToldText);
            return false;
        }
        if (auto written = file->write(data, size); !written) {
            failure = std::move(written.error());
            return false;
        }
        EVP_DigestUpdate(digest.get(), data, size);
        if (std::chrono::steady_clock::now() - last_progress > kProgressInterval) {
            offer_progress();
        }
        // Cancelling works by closing the channel, which is noticed at the next chunk.
        if (sink.events.is_closed()) {
            failure = std::string(kCancelledText);
            return false;
        }
        return true;
    }
};

// Receives one header line per call. Returning fewer bytes than were given makes curl abort, which
// is how a false from headers_ended ends the transfer. Within one reply the first Location header
// wins.
std::size_t on_installer_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& d = *static_cast<Download*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        return d.headers_ended() ? line.size() : 0;
    }
    const auto colon = line.find(':');
    if (line.starts_with("HTTP/")) {
        d.location.reset();  // a new reply
    } else if (!d.location && colon != std::string_view::npos &&
               equals_ignoring_ascii_case(line.substr(0, colon), "location")) {
        d.location = std::string(trim_header_value(line.substr(colon + 1)));
    }
    return line.size();
}

std::size_t on_installer_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& d = *static_cast<Download*>(user);
    const std::size_t n = size * count;
    // An empty chunk returns 0, which equals its size and so counts as accepted; for a non-empty
    // one 0 aborts the transfer.
    return n == 0 || d.take_chunk(data, n) ? n : 0;
}

CURLcode on_installer_tls(CURL*, void* ssl_ctx, void*) {
    // The system's anchors, or those SSL_CERT_FILE and SSL_CERT_DIR name.
    return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ssl_ctx)) == 1
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

// Sets the options both requests share. Curl follows no redirects itself, so run_download can
// check the target first. The CA file and path are cleared, leaving the trust anchors to
// on_installer_tls.
bool configure_installer_request(CURL* h, Download& d) {
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
        // After the first refused option the rest are skipped, and the request is never sent.
        ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_ERRORBUFFER, d.error_buffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, kUpdateUserAgent.data());
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    set(CURLOPT_BUFFERSIZE, kChunkBytes);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &on_installer_tls);
    set(CURLOPT_HEADERFUNCTION, &on_installer_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&d));
    set(CURLOPT_WRITEFUNCTION, &on_installer_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&d));
    return ok;
}

// One GET; its status, or the failure's text.
expected<long, std::string> get_installer(Download& d, const Url& url) {
    d.status = 0;
    d.location.reset();
    d.stopped_at_headers = false;
    d.error_buffer[0] = '\0';
    const std::string href = url.href();
    if (curl_easy_setopt(d.handle, CURLOPT_URL, href.c_str()) != CURLE_OK) {
        return unexpected(std::string(kAddressText));
    }
    const CURLcode code = curl_easy_perform(d.handle);
    // Looked at before curl's code, because a callback's abort would otherwise surface as a
    // generic write error in place of its own text.
    if (d.failure) {
        return unexpected(*d.failure);
    }
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && d.stopped_at_headers)) {
        return d.status;
    }
    if (code == CURLE_PARTIAL_FILE) {
        return unexpected(std::string(kIncompleteText));
    }
    return unexpected(
        std::string(d.error_buffer[0] != '\0' ? d.error_buffer : curl_easy_strerror(code)));
}

// Dereferences the parsed address and the offer's digest unchecked, so it may run only once
// desktop_update_url_allowed has accepted the offer.
expected<InstallerFile, std::string> run_download(const UpdateInfo& offer,
                                                  const UpdateService& service,
                                                  UpdateDownloadSink& sink) {
    const auto url = parse_url(offer.download_url);
    init_curl_once();
    const std::unique_ptr<CURL, InstallerCurlDeleter> handle(curl_easy_init());
    Download d(sink, handle.get());
    if (!handle || !d.digest || !configure_installer_request(handle.get(), d)) {
        return unexpected(std::string("无法创建下载请求"));
    }
    auto status = get_installer(d, *url);
    if (status && is_redirect(*status)) {
        const auto target =
            d.location ? parse_url(cut_installer_location(*d.location)) : std::nullopt;
        if (!target) {
            return unexpected(std::string(kRedirectAddressText));
        }
        // The target is judged against the offer's address and the service before anything is sent
        // to it.
        if (!update_redirect_allowed(*url, *target, service)) {
            return unexpected(std::string(kRedirectText));
        }
        // Only one redirect is followed; a second one, say a 302, falls through to the status
        // check and fails as HTTP 302.
        status = get_installer(d, *target);
    }
    if (!status) {
        return unexpected(std::move(status.error()));
    }
    if (*status != 200) {
        return unexpected(installer_status_text(*status));
    }
    // An empty body fails even when the reply announced a length of 0.
    if (d.received == 0 || (d.total && *d.total != d.received)) {
        return unexpected(std::string(kIncompleteText));
    }
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned digest_size = 0;
    EVP_DigestFinal_ex(d.digest.get(), digest, &digest_size);
    // Uses the waiting send, unlike progress, so this event is not dropped on a full channel; a
    // refusal means the receiving side is gone and counts as cancelled.
    if (!sink.events.send(UpdateVerifying{})) {
        return unexpected(std::string(kCancelledText));
    }
    if (sink.wake) {
        sink.wake();
    }
    // The 64 digest bytes become 128 lowercase hex digits, so the offer's value must be lowercase
    // too in order to match.
    if (lower_hex(std::span(digest, digest_size)) != *offer.sha512) {
        return unexpected(std::string(kDigestText));
    }
    if (auto flushed = d.file->flush(); !flushed) {
        return unexpected(std::move(flushed.error()));
    }
    return std::move(*d.file);
}

}  // namespace

expected<InstallerFile, std::string> download_update_installer(
    const UpdateInfo& offer, const std::optional<UpdateService>& service,
    std::span<const CatalogLine> test_lines, UpdateDownloadSink& sink) {
    // Must come first: run_download relies on it, and service is dereferenced right after.
    if (!desktop_update_url_allowed(offer, service, test_lines)) {
        return unexpected(std::string(kAddressText));
    }
    return run_download(offer, *service, sink);
}

// An error returned here means the thread never started and no event will come. Otherwise the
// outcome, good or bad, travels only as UpdateFinished, and sink.wake is called on the new thread.
expected<void, std::string> spawn_update_download_thread(UpdateInfo offer,
                                                         UpdateDownloadSink sink) {
    try {
        std::thread([offer = std::move(offer), sink = std::move(sink)]() mutable {
            // Linux allows thread names of at most 15 characters; this one has 14.
            pthread_setname_np(pthread_self(), "desktop-update");
            const auto lines = catalog_lines(CatalogEnvironment::Test);
            auto result =
                download_update_installer(offer, update_service(program_settings()), lines, sink);
            // A refused send hands the file back, and it is deleted here.
            if (sink.events.send(UpdateFinished{std::move(result)}) && sink.wake) {
                sink.wake();
            }
        }).detach();
    } catch (const std::system_error& error) {
        return unexpected(std::string(error.what()));
    }
    return {};
}

}  // namespace mirvok::core
