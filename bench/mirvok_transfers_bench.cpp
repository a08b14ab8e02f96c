// `download_attachment` of a 25 MiB file through one redirect from the API origin to the object
// storage origin, against raw libcurl fetching the final URL on one easy handle into a buffer
// reserved for it. Both origins are HTTPS on the scripted REST service, run in a child process
// so that its memory is not counted.
//   build/default/bin/mirvok-transfers-bench
// `peak_mib` is the peak resident memory one call added, in MiB; `peak_x` the same as a multiple
// of the file size. Large allocations go back to the system at once, so a peak is not hidden by
// memory that earlier calls left resident.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "api_storage_service.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"
#include "testing/fake_rest_service.hpp"

namespace {

using mirvok::testing::RestOrigin;

constexpr std::size_t kFileBytes = 25u << 20;
constexpr const char* kAttachment = "file/preview/big.bin";

std::string g_api;     // https://localhost:<api port>/api
std::string g_object;  // https://localhost:<storage port>/objects/big.bin
std::string g_bundle;  // the test CA, the only trust anchor

void BM_DownloadAttachment(benchmark::State& state) {
    mirvok::core::ApiClient client;
    if (!client.set_base_url(g_api)) {
        state.SkipWithError("base url refused");
        return;
    }
    client.set_session("u1", "tok-bench");
    const auto fetch = [&] {
        return mirvok::core::download_attachment(client, kAttachment, "tok-bench");
    };
    for (auto _ : state) {
        const auto body = fetch();
        if (!body || body->size() != kFileBytes) {
            state.SkipWithError(body ? "short download" : body.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(body->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    mirvok::bench::record_file_peak(state, kFileBytes, mirvok::bench::peak_added_bytes([&] {
                                        benchmark::DoNotOptimize(fetch());
                                    }));
}

std::size_t append(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_RawCurlFinalUrl(benchmark::State& state) {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, g_object.c_str());
    curl_easy_setopt(handle, CURLOPT_CAINFO, g_bundle.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append);
    const auto fetch = [&](std::string& body) {
        body.reserve(kFileBytes);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        return curl_easy_perform(handle) == CURLE_OK && body.size() == kFileBytes;
    };
    for (auto _ : state) {
        std::string body;
        if (!fetch(body)) {
            state.SkipWithError("raw libcurl failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    mirvok::bench::record_file_peak(state, kFileBytes, mirvok::bench::peak_added_bytes([&] {
                                        std::string body;
                                        benchmark::DoNotOptimize(fetch(body));
                                    }));
    curl_easy_cleanup(handle);
}

BENCHMARK(BM_RawCurlFinalUrl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DownloadAttachment)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    // The API origin redirects the attachment to the storage origin, which serves the file.
    const mirvok::bench::ApiStorageService service([](mirvok::testing::FakeRestService& rest) {
        mirvok::testing::RestReply redirect;
        redirect.status = 302;
        redirect.headers = {
            {"Location", rest.url(RestOrigin::Storage, "localhost") + "/objects/big.bin"}};
        rest.script(RestOrigin::Api, "GET", std::string("/api/") + kAttachment, redirect);
        mirvok::testing::RestReply file;
        file.body.assign(kFileBytes, 'x');
        rest.script(RestOrigin::Storage, "GET", "/objects/big.bin", file);
    });
    g_api = service.api();
    g_object = service.object();
    g_bundle = service.bundle();
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_DownloadAttachment/min_time:3.000/real_time",
                                            "BM_RawCurlFinalUrl/min_time:3.000/real_time"}});
}
