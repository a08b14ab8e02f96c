#include "mirvok-core/worker/line_probe.hpp"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/line_catalog.hpp"

namespace mirvok::core {
namespace {

struct Measured {
    bool reachable = false;
    std::uint64_t latency_ms = 0;
};

// The reason a line did not answer is not reported.
Measured measure(const std::string& base_url) {
    ApiClient client;
    const auto latency = probe_line_latency(client, base_url);
    return latency ? Measured{true, *latency} : Measured{};
}

}  // namespace

void probe_line_worker(EventSender events, std::atomic<std::size_t>& next,
                       std::span<const std::string> lines) {
    while (!events.is_closed()) {
        const std::size_t index = next.fetch_add(1);
        if (index >= lines.size()) {
            return;
        }
        const Measured line = measure(lines[index]);
        if (!post_event(events, std::make_unique<WorkerEvent::LineProbed>(
                                    line.reachable, line.latency_ms, lines[index]))) {
            return;
        }
    }
}

void run_line_probe(LineProbeStart start) {
    std::atomic<std::size_t> next{0};
    const std::span<const std::string> lines(start.lines);
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < std::min(lines.size(), kLineProbeWorkers); ++i) {
            workers.emplace_back(probe_line_worker, start.events, std::ref(next), lines);
        }
    }  // joined here: the workers use `lines` and `next`
}

void run_catalog_download(CatalogDownloadStart start) {
    run_catalog_download_with(std::move(start), program_settings());
}

void run_catalog_download_with(CatalogDownloadStart start, const Settings& settings) {
    // Both lists travel apart: the window installs them as the process's catalogue.
    expected<CatalogDownload, std::string> lines =
        download_line_catalog(start.catalog_url, settings);
    send_event_blocking(start.events, std::make_unique<WorkerEvent::LineCatalogDownloaded>(
                                          std::move(start.catalog_url), std::move(lines)));
}

void run_connectivity_check(ConnectivityCheckStart start) {
    const Measured line = measure(start.base_url);
    send_event_blocking(start.events,
                        std::make_unique<WorkerEvent::ConnectivityChecked>(
                            line.reachable, line.latency_ms, std::move(start.base_url)));
}

}  // namespace mirvok::core
