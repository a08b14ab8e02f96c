// `download_update_installer` of a 64 MiB installer from the update service's download route over
// HTTPS on loopback, against raw libcurl fetching the same address on one easy handle into a file
// of its own, with EVP SHA-512 fed in its write callback, the digest compared and the file flushed
// to disk as the updater does. The service is the scripted REST service with the test CA, run in
// a child process so that its memory is not counted. Both write into a temporary folder of the
// run (TMPDIR), and each call's file is deleted after it.
//   build/default/bin/mirvok-update-download-bench --benchmark_repetitions=5
// `peak_mib` is the peak resident memory one call added, in MiB; `peak_x` the same as a multiple
// of the installer's size (flat: the body goes to the file, not to memory).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/desktop_update/installer_download.hpp"
#include "mirvok-core/digest.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"
#include "rest_service_child.hpp"
#include "testing/fake_rest_service.hpp"

namespace {

namespace core = mirvok::core;
using mirvok::testing::RestOrigin;

constexpr std::size_t kInstallerBytes = 64u << 20;
constexpr const char* kChannel = "bench";
constexpr const char* kRoute = "/v1/file/preview/download/windows/bench/MIRVOK-bench-setup.exe";

std::string g_url;     // the download route on https://localhost:<port>
std::string g_bundle;  // the test CA, the only trust anchor
std::string g_sha512;  // the installer's digest, as the offer gives it
std::filesystem::path g_folder;

std::string installer_bytes() {
    std::string bytes(kInstallerBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    return bytes;
}

void BM_DownloadUpdateInstaller(benchmark::State& state) {
    core::UpdateInfo offer;
    offer.app_version = "2.0.1";
    offer.download_url = g_url;
    offer.sha512 = g_sha512;
    const std::optional<core::UpdateService> service =
        core::UpdateService{"localhost", 443, kChannel};
    const std::vector<mirvok::CatalogLine> lines = {
        {"bench", g_url.substr(0, g_url.find("/v1/")) + "/v1"}};
    const auto fetch = [&] {
        // The window's queue, drained as its listener drains it.
        auto [sender, receiver] = core::make_channel<core::UpdateDownloadEvent>(4);
        core::UpdateDownloadSink sink{std::move(sender), [&receiver] {
                                          while (receiver.try_receive()) {
                                          }
                                      }};
        return core::download_update_installer(offer, service, lines, sink);
    };
    for (auto _ : state) {
        const auto installer = fetch();
        if (!installer) {
            state.SkipWithError(installer.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(installer->descriptor());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
    mirvok::bench::record_file_peak(state, kInstallerBytes, mirvok::bench::peak_added_bytes([&] {
                                        benchmark::DoNotOptimize(fetch());
                                    }));
}

// The baseline's file and digest while curl writes.
struct RawInstaller {
    int fd = -1;
    EVP_MD_CTX* digest = nullptr;
    std::size_t received = 0;
};

std::size_t write_and_hash(char* data, std::size_t size, std::size_t count, void* user) {
    auto& raw = *static_cast<RawInstaller*>(user);
    const std::size_t n = size * count;
    for (std::size_t done = 0; done < n;) {
        const ssize_t written = ::write(raw.fd, data + done, n - done);
        if (written <= 0) {
            return 0;
        }
        done += static_cast<std::size_t>(written);
    }
    EVP_DigestUpdate(raw.digest, data, n);
    raw.received += n;
    return n;
}

void BM_RawCurlFileAndSha512(benchmark::State& state) {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, g_url.c_str());
    curl_easy_setopt(handle, CURLOPT_CAINFO, g_bundle.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_and_hash);
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> expected{};
    unsigned expected_size = EVP_MAX_MD_SIZE;
    const std::string path = (g_folder / "raw-installer.exe").string();
    const auto fetch = [&] {
        RawInstaller raw{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700),
                         digest};
        EVP_DigestInit_ex(digest, EVP_sha512(), nullptr);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &raw);
        std::array<std::uint8_t, EVP_MAX_MD_SIZE> got{};
        unsigned got_size = 0;
        const bool ok =
            raw.fd >= 0 && curl_easy_perform(handle) == CURLE_OK &&
            raw.received == kInstallerBytes &&
            EVP_DigestFinal_ex(digest, got.data(), &got_size) == 1 && got_size == expected_size &&
            std::memcmp(got.data(), expected.data(), got_size) == 0 && ::fsync(raw.fd) == 0;
        if (raw.fd >= 0) {
            ::close(raw.fd);
        }
        ::unlink(path.c_str());
        return ok;
    };
    const std::string bytes = installer_bytes();
    EVP_Digest(bytes.data(), bytes.size(), expected.data(), &expected_size, EVP_sha512(), nullptr);
    for (auto _ : state) {
        if (!fetch()) {
            state.SkipWithError("raw libcurl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
    mirvok::bench::record_file_peak(state, kInstallerBytes, mirvok::bench::peak_added_bytes([&] {
                                        benchmark::DoNotOptimize(fetch());
                                    }));
    EVP_MD_CTX_free(digest);
    curl_easy_cleanup(handle);
}

BENCHMARK(BM_RawCurlFileAndSha512)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DownloadUpdateInstaller)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    const auto ca = mirvok::bench::trusted_test_ca();
    mirvok::bench::ApiStoragePorts ports;
    const pid_t child = mirvok::bench::start_service_child(ports, [&](const auto& ready) {
        const auto identity = mirvok::bench::localhost_tls(*ca);
        mirvok::testing::FakeRestService rest({.tls = identity}, {.tls = identity});
        mirvok::testing::RestReply installer;
        installer.body = installer_bytes();
        rest.script(RestOrigin::Api, "GET", kRoute, installer);
        ready(mirvok::bench::ApiStoragePorts{rest.port(RestOrigin::Api),
                                             rest.port(RestOrigin::Storage)});
    });
    g_url = "https://localhost:" + std::to_string(ports.api) + kRoute;
    g_bundle = ca->bundle().string();
    g_sha512 = core::sha512_hex(installer_bytes());
    // The updater's files go to the temporary directory: a folder of this run's own.
    std::string folder = (std::filesystem::temp_directory_path() / "mirvok-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        return 1;
    }
    g_folder = folder;
    ::setenv("TMPDIR", folder.c_str(), 1);
    // Large allocations go back to the system at once, so a call's peak is not hidden by memory
    // that earlier calls left resident.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
    const int result =
        mirvok::bench::run_with_ratios(argc, argv,
                                       {{"BM_DownloadUpdateInstaller/min_time:3.000/real_time",
                                         "BM_RawCurlFileAndSha512/min_time:3.000/real_time"}});
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    mirvok::bench::stop_service_child(child);
    return result;
}
