// `upload_attachment` of a 25 MiB file through the presign request and the object-storage PUT,
// against raw libcurl PUTting the same bytes to the same storage URL on one easy handle. Both
// origins are HTTPS on the scripted REST service, run in a child process so that its memory is
// not counted.
//   build/default/bin/mirvok-attachment-upload-bench
// `peak_mib` is the peak resident memory one call added, in MiB; `peak_x` the same as a multiple
// of the file size. The service keeps every body it receives, so the runs are bounded by count.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "api_storage_service.hpp"
#include "mirvok-core/media/attachment_upload.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

namespace {

using mirvok::testing::RestOrigin;

constexpr std::size_t kFileBytes = 25u << 20;
constexpr int kRuns = 12;

std::string g_api;     // https://localhost:<api port>/api
std::string g_object;  // https://localhost:<storage port>/objects/big.bin
std::string g_bundle;  // the test CA, the only trust anchor

const std::vector<std::uint8_t>& content() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kFileBytes);
        for (std::size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<std::uint8_t>(i * 131 + (i >> 13));
        }
        return b;
    }();
    return bytes;
}

void BM_UploadAttachment(benchmark::State& state) {
    mirvok::core::ApiClient client;
    if (!client.set_base_url(g_api)) {
        state.SkipWithError("base url refused");
        return;
    }
    client.set_session("u1", "tok-bench");
    const mirvok::ConversationKey key{"g1", 2};
    const auto upload = [&] {
        // The caller hands over the bytes it read; the copy stands for that read.
        return mirvok::core::upload_attachment(client, key, "big.bin", "bin", content());
    };
    for (auto _ : state) {
        const auto sent = upload();
        if (!sent) {
            state.SkipWithError(sent.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(sent->payload_json.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    mirvok::bench::record_file_peak(state, kFileBytes, mirvok::bench::peak_added_bytes([&] {
                                        benchmark::DoNotOptimize(upload());
                                    }));
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

void BM_RawCurlPut(benchmark::State& state) {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, g_object.c_str());
    curl_easy_setopt(handle, CURLOPT_CAINFO, g_bundle.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    // No "Expect: 100-continue": the service answers only once the body is in, as it does for
    // the client under test, so the baseline would otherwise wait a second for nothing.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    const auto put = [&] {
        const std::vector<std::uint8_t> body = content();
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        long status = 0;
        const bool sent = curl_easy_perform(handle) == CURLE_OK;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return sent && status == 200;
    };
    for (auto _ : state) {
        if (!put()) {
            state.SkipWithError("raw libcurl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    mirvok::bench::record_file_peak(state, kFileBytes, mirvok::bench::peak_added_bytes([&] {
                                        benchmark::DoNotOptimize(put());
                                    }));
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
}

BENCHMARK(BM_RawCurlPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);
BENCHMARK(BM_UploadAttachment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);

}  // namespace

int main(int argc, char** argv) {
    // The presign request names the storage origin's object, which takes the PUT.
    const mirvok::bench::ApiStorageService service([](mirvok::testing::FakeRestService& rest) {
        mirvok::testing::RestReply presign;
        presign.body = R"({"data":{"upload":{"url":")" +
                       rest.url(RestOrigin::Storage, "localhost") +
                       R"(/objects/big.bin","method":"PUT"},"path":"file/preview/big.bin"}})";
        rest.script(RestOrigin::Api, "POST", "/api/file/presign", presign);
        rest.script(RestOrigin::Storage, "PUT", "/objects/big.bin", {});
    });
    g_api = service.api();
    g_object = service.object();
    g_bundle = service.bundle();
    content();
    const std::string suffix = "/iterations:" + std::to_string(kRuns) + "/real_time";
    return mirvok::bench::run_with_ratios(
        argc, argv, {{"BM_UploadAttachment" + suffix, "BM_RawCurlPut" + suffix}});
}
