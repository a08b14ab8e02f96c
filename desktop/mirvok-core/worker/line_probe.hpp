// The short-lived threads of the login screen's line tools, one per request, none signed in.
//
// - `run_line_probe` measures every line once with min(lines, 4) workers that draw indices from
//   one shared counter, so answers (`LineProbed`) come in completion order; it returns only after
//   its workers, which use the list it owns. An empty list starts none. A worker stops before its
//   next line once the event queue is closed, and when a post is refused.
// - `run_catalog_download` answers `LineCatalogDownloaded` with the lines or the download's
//   error text; `run_connectivity_check` answers `ConnectivityChecked`. Both wait for room to
//   post and drop the answer when the queue is closed.
// A line that does not answer is reported unreachable, without its reason.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <string>

#include "mirvok-core/settings.hpp"
#include "mirvok-core/threads/queues.hpp"

namespace mirvok::core {

struct LineProbeStart;
struct CatalogDownloadStart;
struct ConnectivityCheckStart;

inline constexpr std::size_t kLineProbeWorkers = 4;

void run_line_probe(LineProbeStart start);
// Measures lines until none is left, the queue is closed or a post is refused.
void probe_line_worker(EventSender events, std::atomic<std::size_t>& next,
                       std::span<const std::string> lines);

// With the program's settings.
void run_catalog_download(CatalogDownloadStart start);
void run_catalog_download_with(CatalogDownloadStart start, const Settings& settings);

void run_connectivity_check(ConnectivityCheckStart start);

}  // namespace mirvok::core
