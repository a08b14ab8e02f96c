// Quitting while a worker thread is inside a slow request, as the window does at exit: a worker
// whose media thread downloads from a service that answers late is shut down, and `main` returns
// while that thread still waits. When the service goes with `main`'s locals the thread wakes and
// finishes during the process's exit. The program must end with 0 and no sanitizer report.
//
// OpenSSL frees its process-wide state at exit unless told not to, while a thread inside a request
// may still use it (seen here as leaked OpenSSL allocations now and then); this program tells it
// not to, as any process that quits with such threads must, before anything else uses OpenSSL.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "../rest_fake_support.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/worker/process_exit.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using namespace mirvok::core;
using namespace mirvok::core::rest_test;

constexpr const char* kSlowPath = "/api/file/preview/slow.png";

// A media thread that downloads each fetched key and answers with an event.
WorkerBodies downloading_bodies(std::string base_url) {
    WorkerBodies bodies;
    bodies.media = [base_url = std::move(base_url)](MediaWorkerStart start) {
        while (auto job = start.jobs.receive()) {
            const auto* fetch = std::get_if<MediaJob::Fetch>(&job->value);
            if (!fetch) {
                continue;
            }
            ApiClient client;
            if (!client.set_base_url(base_url)) {
                continue;
            }
            auto bytes = download_bytes(client, "/api/" + fetch->key, std::nullopt, 1 << 20, 15s);
            EventPtr event;
            if (bytes) {
                event = std::make_unique<WorkerEvent::MediaReady>(fetch->key, std::move(*bytes));
            } else {
                event = std::make_unique<WorkerEvent::MediaFailed>(fetch->key, bytes.error());
            }
            (void)post_event(start.events, std::move(event));
        }
    };
    return bodies;
}

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

}  // namespace

int main() {
    mirvok::core::keep_shared_state_until_exit();
    mirvok::testing::TempDir home;
    mirvok::testing::use_data_home(home.path());
    (void)trusted_test_ca();  // the HTTP clients trust the test CA only

    FakeRestService service({.tls = localhost_identity()});
    RestReply late = reply(200, "late");
    late.delay_before_headers = 10s;
    service.script(RestOrigin::Api, "GET", kSlowPath, late);

    auto worker = spawn_worker(
        downloading_bodies(service.url(RestOrigin::Api, "localhost") + "/api/"), std::nullopt);
    if (!worker.handle->submit(
            std::make_unique<WorkerRequest::FetchMedia>("file/preview/slow.png"))) {
        return fail("the fetch was refused");
    }
    // The service has the request: the media thread is inside the download.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (service.requests(RestOrigin::Api).empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return fail("the download never reached the service");
        }
        std::this_thread::sleep_for(10ms);
    }
    worker.handle->shutdown();
    if (worker.threads->count() == 0) {
        return fail("the media thread ended before the quit");
    }
    return 0;
}
