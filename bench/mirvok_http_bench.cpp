// `http_execute` against a raw libcurl easy handle that reuses its connection, both over HTTPS to
// the same scripted REST service (run in a child process, so that its memory is not counted).
//   build/default/bin/mirvok-http-bench
// - Small reply: a GET of a 1 KiB JSON body.
// - Download: a GET of a 10 MiB body, the baseline into a fresh buffer reserved for it; `peak_x` is
// the
//   peak resident memory one call of `http_execute` added, as a multiple of the body size.
// - REST session: `ApiClient::post_json` of a 1 KiB JSON object answered with 1 KiB of JSON,
//   against raw libcurl POSTing the same bytes with the same headers on one easy handle. Both
//   sides do the whole call: the baseline also writes the body (the JSON library's plain dump)
//   and parses the reply into a value (its plain parse), as `post_json` hands one back.
// - JSON text: the JSON part of that call alone, without the network: the request body written
//   by `compact_json_text` and the reply read by `parse_json_bytes`, against the JSON library's
//   plain dump and parse of the same.
// Large allocations are made to go back to the system at once, so peaks are not hidden by memory
// that earlier calls left resident.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/execute.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"
#include "rest_service_child.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/test_ca.hpp"

namespace {

using mirvok::core::HttpMethod;
using mirvok::testing::RestOrigin;

constexpr std::size_t kJsonBytes = 1024;
constexpr std::size_t kDownloadBytes = 10u << 20;
constexpr std::uint64_t kLimit = 64u << 20;

std::string g_base;    // https://localhost:<port>
std::string g_bundle;  // the test CA, the only trust anchor

std::string json_body() {
    std::string body = R"({"items":[)";
    while (body.size() < kJsonBytes - 16) {
        body += R"({"id":12345},)";
    }
    body += R"({"id":0}]})";
    body.resize(kJsonBytes - 1, ' ');
    return body + "\n";
}

void run_execute(benchmark::State& state, const char* path, std::size_t expected) {
    const auto url = mirvok::parse_url(g_base + path);
    for (auto _ : state) {
        const auto response = mirvok::core::http_execute(
            false, HttpMethod::Get, *url, {}, std::nullopt, std::chrono::seconds(30), kLimit);
        if (!response || response->body.size() != expected) {
            state.SkipWithError("http_execute failed");
            return;
        }
        benchmark::DoNotOptimize(response->body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

std::size_t append(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void run_raw(benchmark::State& state, const char* path, std::size_t expected) {
    CURL* handle = curl_easy_init();
    const std::string url = g_base + path;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CAINFO, g_bundle.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append);
    for (auto _ : state) {
        // A fresh buffer per call, as `http_execute` hands one out, reserved so it never grows.
        std::string body;
        body.reserve(expected);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(handle) != CURLE_OK || body.size() != expected) {
            state.SkipWithError("raw libcurl failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(handle);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

// About 1 KiB of compact JSON, as a request body.
mirvok::JsonValue request_body() {
    mirvok::JsonValue body = mirvok::JsonValue::object();
    body["channel_id"] = "c-000000000001";
    body["text"] = std::string(900, 'm');
    body["ids"] = mirvok::JsonValue::array();
    for (int i = 0; i < 12; ++i) {
        body["ids"].push_back(100000 + i);
    }
    return body;
}

void BM_ApiPostJson(benchmark::State& state) {
    mirvok::core::ApiClient client;
    if (!client.set_base_url(g_base + "/api")) {
        state.SkipWithError("base url refused");
        return;
    }
    client.set_session("u1", "tok-bench");
    const auto body = request_body();
    for (auto _ : state) {
        const auto value = client.post_json("post", body);
        if (!value || !value->is_object()) {
            state.SkipWithError("post_json failed");
            return;
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_RawCurlPostJson(benchmark::State& state) {
    CURL* handle = curl_easy_init();
    const std::string url = g_base + "/api/post";
    const auto value = request_body();
    curl_slist* headers = curl_slist_append(nullptr, "token: tok-bench");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CAINFO, g_bundle.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append);
    for (auto _ : state) {
        const std::string body = value.dump();
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        std::string reply;
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(handle) != CURLE_OK || reply.size() != kJsonBytes) {
            state.SkipWithError("raw libcurl failed");
            break;
        }
        const auto parsed = mirvok::JsonValue::parse(reply, nullptr, false);
        if (!parsed.is_object()) {
            state.SkipWithError("raw reply not parsed");
            break;
        }
        benchmark::DoNotOptimize(parsed);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
}

void BM_JsonText(benchmark::State& state) {
    const auto body = request_body();
    const std::string reply = json_body();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(reply.data()),
                                              reply.size());
    for (auto _ : state) {
        const std::string text = mirvok::core::compact_json_text(body);
        const auto value = mirvok::parse_json_bytes(bytes);
        if (!value || !value->is_object()) {
            state.SkipWithError("reply not parsed");
            return;
        }
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(value);
    }
}

void BM_LibraryJsonText(benchmark::State& state) {
    const auto body = request_body();
    const std::string reply = json_body();
    for (auto _ : state) {
        const std::string text = body.dump();
        const auto value = mirvok::JsonValue::parse(reply, nullptr, false);
        if (!value.is_object()) {
            state.SkipWithError("reply not parsed");
            return;
        }
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(value);
    }
}

using mirvok::bench::peak_added_bytes;

void BM_ExecuteJson(benchmark::State& state) {
    run_execute(state, "/json", kJsonBytes);
}
void BM_RawCurlJson(benchmark::State& state) {
    run_raw(state, "/json", kJsonBytes);
}

void BM_ExecuteDownload(benchmark::State& state) {
    run_execute(state, "/download", kDownloadBytes);
    const auto url = mirvok::parse_url(g_base + "/download");
    const double peak = peak_added_bytes([&] {
        const auto response = mirvok::core::http_execute(
            false, HttpMethod::Get, *url, {}, std::nullopt, std::chrono::seconds(30), kLimit);
        benchmark::DoNotOptimize(response);
    });
    state.counters["peak_x"] = peak / kDownloadBytes;
}
void BM_RawCurlDownload(benchmark::State& state) {
    run_raw(state, "/download", kDownloadBytes);
}

BENCHMARK(BM_RawCurlJson)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExecuteJson)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawCurlPostJson)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ApiPostJson)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibraryJsonText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExecuteDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The service answers the three requests on one HTTPS origin.
void serve(const mirvok::testing::TestCa& ca,
           const std::function<void(const std::uint16_t&)>& ready) {
    mirvok::testing::FakeRestService service({.tls = mirvok::bench::localhost_tls(ca)});
    mirvok::testing::RestReply json;
    json.headers = {{"Content-Type", "application/json"}};
    json.body = json_body();
    service.script(RestOrigin::Api, "GET", "/json", json);
    service.script(RestOrigin::Api, "POST", "/api/post", json);
    mirvok::testing::RestReply download;
    download.body.assign(kDownloadBytes, 'x');
    service.script(RestOrigin::Api, "GET", "/download", download);
    ready(service.port(RestOrigin::Api));
}

}  // namespace

int main(int argc, char** argv) {
    const auto ca = mirvok::bench::trusted_test_ca();
    std::uint16_t port = 0;
    const pid_t service =
        mirvok::bench::start_service_child(port, [&](const auto& ready) { serve(*ca, ready); });
    // Large blocks always come from and go back to the system, so that a call's peak memory is
    // what it really allocates and not what earlier calls left resident.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
    g_base = "https://localhost:" + std::to_string(port);
    g_bundle = ca->bundle().string();
    const int rc = mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_ExecuteJson/real_time", "BM_RawCurlJson/real_time"},
         {"BM_ApiPostJson/real_time", "BM_RawCurlPostJson/real_time"},
         {"BM_JsonText", "BM_LibraryJsonText"},
         {"BM_ExecuteDownload/min_time:2.000/real_time",
          "BM_RawCurlDownload/min_time:2.000/real_time"}});
    mirvok::bench::stop_service_child(service);
    return rc;
}
