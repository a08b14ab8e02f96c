/*
 * Starts the worker's detached threads. Each starter packs its arguments into one start record and
 * hands it to `start_detached` with the matching body and the table's thread count. Record and
 * body must agree on the type, so a body paired with the wrong record does not compile. No thread
 * handle comes back: callers reach a thread through the queue ends, slots and stop flag they share
 * with it.
 */
#include "mirvok-core/threads/threads.hpp"

#include <cstdio>
#include <cstdlib>

namespace mirvok::core {

namespace {
// With 16 jobs waiting, a 17th is refused by a non-blocking send, while a blocking send waits for
// room.
constexpr std::size_t kMediaQueueCapacity = 16;
constexpr std::size_t kAvatarJobQueueCapacity = 16;
}  // namespace

namespace thread_detail {
void thread_refused(const std::system_error& error) {
    std::fprintf(stderr, "cannot start a worker thread: %s\n", error.what());
    // `start_detached` calls this from its catch block and relies on it not returning; otherwise
    // the caller would go on with a thread that does not exist.
    std::abort();
}
}  // namespace thread_detail

MediaJobSender spawn_media_worker(const WorkerBodies& bodies, std::shared_ptr<LoginSlot> login,
                                  EventSender events) {
    auto [jobs_tx, jobs_rx] = bounded<MediaJob>(kMediaQueueCapacity);
    start_detached(bodies.live_threads, bodies.media,
                   MediaWorkerStart{std::move(jobs_rx), std::move(events), std::move(login)});
    // The names of a structured binding are not moved implicitly on return, so without the
    // explicit move this would ask for a copy. The caller gets the queue's first and so far only
    // sender; once it and any copies are gone, the media thread sees its queue end.
    return std::move(jobs_tx);
}

void spawn_group_status_worker(const WorkerBodies& bodies,
                               std::shared_ptr<SharedSignInSlot> sign_in, AccountScope scope,
                               RequestReceiver group_status_requests, RealtimeSender realtime,
                               RequestSender main_requests, EventSender events,
                               SessionStopFlag session_stop) {
    // The fields follow the order of the record, not that of the parameters.
    start_detached(bodies.live_threads, bodies.group_status,
                   GroupStatusStart{std::move(scope), std::move(group_status_requests),
                                    std::move(sign_in), std::move(realtime), std::move(events),
                                    std::move(main_requests), std::move(session_stop)});
}

void spawn_avatar_workers(const WorkerBodies& bodies, std::shared_ptr<SharedSignInSlot> sign_in,
                          AccountScope scope, RequestReceiver avatar_requests,
                          RequestSender main_requests, EventSender events,
                          SessionStopFlag session_stop) {
    // The sending end goes to the cache thread alone, so the download thread's job queue ends once
    // that thread has let go of it.
    auto [jobs_tx, jobs_rx] = bounded<AvatarJob>(kAvatarJobQueueCapacity);
    // The download thread keeps a copy of the request end to see the worker shut down.
    RequestReceiver watched_requests = avatar_requests;
    // The scope, stop flag and events sender are copied here because the second record still needs
    // them; moving them already would start the download thread with emptied values.
    start_detached(bodies.live_threads, bodies.avatar_cache,
                   AvatarCacheStart{scope, std::move(avatar_requests), session_stop, events,
                                    std::move(jobs_tx)});
    start_detached(
        bodies.live_threads, bodies.avatar_download,
        AvatarDownloadStart{std::move(scope), std::move(jobs_rx), std::move(session_stop),
                            std::move(watched_requests), std::move(sign_in),
                            std::move(main_requests), std::move(events)});
}

void spawn_read_worker(const WorkerBodies& bodies, std::shared_ptr<SharedSignInSlot> sign_in,
                       AccountScope scope, RequestReceiver read_requests,
                       std::shared_ptr<ReadReceiptSettings> receipt_settings,
                       RealtimeSender realtime, EventSender events, RequestSender main_requests,
                       SessionStopFlag session_stop) {
    // The receipt settings are shared by pointer, so this thread and the other holders see the
    // same object.
    start_detached(
        bodies.live_threads, bodies.read_state,
        ReadWorkerStart{std::move(scope), std::move(read_requests), std::move(session_stop),
                        std::move(sign_in), std::move(events), std::move(receipt_settings),
                        std::move(realtime), std::move(main_requests)});
}

void spawn_history_import(const WorkerBodies& bodies, AccountScope scope, std::string db_path,
                          EventSender events) {
    // The record owns the path, so the caller's string may go as soon as this returns.
    start_detached(bodies.live_threads, bodies.history_import,
                   HistoryImportStart{std::move(scope), std::move(db_path), std::move(events)});
}

void spawn_line_probe(const WorkerBodies& bodies, std::vector<std::string> lines,
                      EventSender events) {
    // Like the two starters below, this passes on no queue end but the events sender, so results
    // can come back only as events.
    start_detached(bodies.live_threads, bodies.line_probe,
                   LineProbeStart{std::move(lines), std::move(events)});
}

void spawn_catalog_download(const WorkerBodies& bodies, std::string catalog_url,
                            EventSender events) {
    start_detached(bodies.live_threads, bodies.catalog_download,
                   CatalogDownloadStart{std::move(catalog_url), std::move(events)});
}

void spawn_connectivity_check(const WorkerBodies& bodies, std::string base_url,
                              EventSender events) {
    start_detached(bodies.live_threads, bodies.connectivity_check,
                   ConnectivityCheckStart{std::move(base_url), std::move(events)});
}

}  // namespace mirvok::core
