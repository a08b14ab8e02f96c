// The worker's threads: what each one is started with, the table of their bodies, and the
// starters of the threads that begin after the worker start.
//
// Each thread receives one start record by value and owns it; everything it shares with other
// threads is shared by reference count, so a detached thread never outlives what it uses.
// `WorkerBodies` holds the body of every thread, the program's own by default; tests pass bodies
// of their own.
// Every thread started with one table is counted in its `live_threads` until it has let go of
// everything it held.
//
// The starters start detached threads and return at once. A thread the system refuses to create
// stops the program: no partly started worker exists.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "mirvok-core/threads/live_threads.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/vocabulary/jobs.hpp"

namespace mirvok::core {

struct WorkerBodies;

inline constexpr std::chrono::milliseconds kSendAcknowledgementTimeout{30000};

// The main dispatch loop.
struct DispatchContext {
    std::optional<std::filesystem::path>
        session_record;  // "session.dpapi", when a data directory exists
    RequestReceiver main_requests;
    SessionStopFlag session_stop;
    EventSender events;
    AttachmentJobSender attachments;
    MediaJobSender media_a;
    MediaJobSender media_b;
    VoiceQueue voice;
    std::shared_ptr<AccountScopeSlot> account_scope;
    std::shared_ptr<LoginSlot> login;
    LocalJobSender local_jobs;
    RealtimeSender realtime;
    // Handed to the threads a sign-in starts.
    RequestReceiver group_status_receiver;
    RequestReceiver avatar_receiver;
    RequestReceiver read_receiver;
    RequestSender main_sender;  // for those threads' request 36
    RequestSender read_requests;
    RequestSender avatar_requests;
    RequestSender group_status_requests;
    std::shared_ptr<InFlightAttachments> in_flight;
    // The bodies of the threads this loop starts.
    std::shared_ptr<const WorkerBodies> bodies;
};

struct RealtimeStart {
    CompletionSender completion;  // dropped as the loop's last step
    EventSender events;
    RealtimeReceiver commands;
    RequestSender main_requests;
    RequestSender group_status_requests;
    RequestSender read_requests;
    std::chrono::milliseconds ack_timeout = kSendAcknowledgementTimeout;
};

struct LocalHistoryStart {
    LocalJobReceiver jobs;
    EventSender events;
    RequestSender main_requests;
};

struct MediaWorkerStart {
    MediaJobReceiver jobs;
    EventSender events;
    std::shared_ptr<LoginSlot> login;
};

struct VoiceWorkerStart {
    VoiceReceiver clips;
    EventSender events;
    std::shared_ptr<LoginSlot> login;
};

struct QrPollStart {
    QrPollReceiver jobs;  // shared by both QR poll threads
    EventSender events;
};

struct AttachmentWorkerStart {
    AttachmentJobReceiver jobs;
    std::shared_ptr<InFlightAttachments> in_flight;
    RealtimeSender realtime;
    EventSender events;
};

// Threads started at sign-in.
struct ReadWorkerStart {
    AccountScope scope;
    RequestReceiver requests;
    SessionStopFlag session_stop;
    std::shared_ptr<SharedSignInSlot> sign_in;
    EventSender events;
    std::shared_ptr<ReadReceiptSettings> receipt_settings;
    RealtimeSender realtime;
    RequestSender main_requests;
};

struct AvatarCacheStart {
    AccountScope scope;
    RequestReceiver requests;
    SessionStopFlag session_stop;
    EventSender events;
    AvatarJobSender jobs;
};

struct AvatarDownloadStart {
    AccountScope scope;
    AvatarJobReceiver jobs;
    SessionStopFlag session_stop;
    RequestReceiver requests;  // only to see that no sender is left
    std::shared_ptr<SharedSignInSlot> sign_in;
    RequestSender main_requests;
    EventSender events;
};

struct GroupStatusStart {
    AccountScope scope;
    RequestReceiver requests;
    std::shared_ptr<SharedSignInSlot> sign_in;
    RealtimeSender realtime;
    EventSender events;
    RequestSender main_requests;
    SessionStopFlag session_stop;
};

struct HistoryImportStart {
    AccountScope scope;
    std::string db_path;
    EventSender events;
};

// Threads started for one request.
struct LineProbeStart {
    std::vector<std::string> lines;
    EventSender events;
};

struct CatalogDownloadStart {
    std::string catalog_url;
    EventSender events;
};

struct ConnectivityCheckStart {
    std::string base_url;
    EventSender events;
};

// The program's thread bodies, each specified in its own header: the main dispatch loop
// (dispatch.hpp), the real-time loop with the program's clock and libtazu.so (realtime/loop.hpp),
// local_history.hpp, media_workers.hpp, qr_poll.hpp, attachment_worker.hpp, read_worker.hpp,
// avatar_workers.hpp, group_status_worker.hpp, history_import.hpp and line_probe.hpp.
void run_dispatch_loop(DispatchContext start);
void run_realtime_loop(RealtimeStart start);
void run_local_history(LocalHistoryStart start);
void run_media_worker(MediaWorkerStart start);
void run_voice_worker(VoiceWorkerStart start);
void run_qr_poll_worker(QrPollStart start);
void run_attachment_worker(AttachmentWorkerStart start);
void run_read_worker(ReadWorkerStart start);
void run_avatar_cache_worker(AvatarCacheStart start);
void run_avatar_download_worker(AvatarDownloadStart start);
void run_group_status_worker(GroupStatusStart start);
void run_history_import(HistoryImportStart start);
void run_line_probe(LineProbeStart start);
void run_catalog_download(CatalogDownloadStart start);
void run_connectivity_check(ConnectivityCheckStart start);

struct WorkerBodies {
    std::function<void(DispatchContext)> dispatch = run_dispatch_loop;
    std::function<void(RealtimeStart)> realtime = run_realtime_loop;
    std::function<void(LocalHistoryStart)> local_history = run_local_history;
    std::function<void(MediaWorkerStart)> media = run_media_worker;
    std::function<void(VoiceWorkerStart)> voice = run_voice_worker;
    std::function<void(QrPollStart)> qr_poll = run_qr_poll_worker;
    std::function<void(AttachmentWorkerStart)> attachment = run_attachment_worker;
    std::function<void(ReadWorkerStart)> read_state = run_read_worker;
    std::function<void(AvatarCacheStart)> avatar_cache = run_avatar_cache_worker;
    std::function<void(AvatarDownloadStart)> avatar_download = run_avatar_download_worker;
    std::function<void(GroupStatusStart)> group_status = run_group_status_worker;
    std::function<void(HistoryImportStart)> history_import = run_history_import;
    std::function<void(LineProbeStart)> line_probe = run_line_probe;
    std::function<void(CatalogDownloadStart)> catalog_download = run_catalog_download;
    std::function<void(ConnectivityCheckStart)> connectivity_check = run_connectivity_check;
    // The threads started with these bodies; a worker's start gives its table a count of its own.
    std::shared_ptr<LiveThreads> live_threads = std::make_shared<LiveThreads>();
};

namespace thread_detail {
[[noreturn]] void thread_refused(const std::system_error& error);
}

// Starts `body` with `start` on a detached thread of its own, which owns both and is counted in
// `live` until both are gone.
template <class Start>
void start_detached(const std::shared_ptr<LiveThreads>& live,
                    const std::function<void(Start)>& body, Start start) {
    try {
        std::thread([counted = LiveThreads::Token(live), body = std::function<void(Start)>(body),
                     start = std::optional<Start>(std::move(start))]() mutable {
            body(std::move(*start));
            start.reset();
            body = nullptr;
            counted.leave();
        }).detach();
    } catch (const std::system_error& error) {
        thread_detail::thread_refused(error);
    }
}

// Creates one media queue (16), starts a media thread on it and answers its sending end.
MediaJobSender spawn_media_worker(const WorkerBodies& bodies, std::shared_ptr<LoginSlot> login,
                                  EventSender events);

// Started by the main dispatch loop at sign-in.
void spawn_group_status_worker(const WorkerBodies& bodies,
                               std::shared_ptr<SharedSignInSlot> sign_in, AccountScope scope,
                               RequestReceiver group_status_requests, RealtimeSender realtime,
                               RequestSender main_requests, EventSender events,
                               SessionStopFlag session_stop);
// Also creates the avatar job queue (16) between the cache and the download thread.
void spawn_avatar_workers(const WorkerBodies& bodies, std::shared_ptr<SharedSignInSlot> sign_in,
                          AccountScope scope, RequestReceiver avatar_requests,
                          RequestSender main_requests, EventSender events,
                          SessionStopFlag session_stop);
void spawn_read_worker(const WorkerBodies& bodies, std::shared_ptr<SharedSignInSlot> sign_in,
                       AccountScope scope, RequestReceiver read_requests,
                       std::shared_ptr<ReadReceiptSettings> receipt_settings,
                       RealtimeSender realtime, EventSender events, RequestSender main_requests,
                       SessionStopFlag session_stop);
void spawn_history_import(const WorkerBodies& bodies, AccountScope scope, std::string db_path,
                          EventSender events);

// Started by the main dispatch loop for requests 16, 17 and 18.
void spawn_line_probe(const WorkerBodies& bodies, std::vector<std::string> lines,
                      EventSender events);
void spawn_catalog_download(const WorkerBodies& bodies, std::string catalog_url,
                            EventSender events);
void spawn_connectivity_check(const WorkerBodies& bodies, std::string base_url, EventSender events);

}  // namespace mirvok::core
