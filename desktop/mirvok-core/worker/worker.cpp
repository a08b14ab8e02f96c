/*
 * Builds the worker's threads with the queues and slots that join them, and gives the window one
 * handle holding the sending ends. A request goes from `submit` through the router onto a queue,
 * and its results come back as events on the one event queue. The login slot, the account scope
 * and the set of in-flight attachments are shared by pointer, so the threads and the handle see
 * the same state. On exit the window saves its drafts through the handle, and shutting down closes
 * the queues before the senders are released.
 */
#include "mirvok-core/worker/worker.hpp"

#include <system_error>
#include <utility>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/worker/router.hpp"
#include "mirvok/data_directory.hpp"

namespace mirvok::core {

namespace {

// These bounds decide when a request is refused instead of queued; the voice and QR queues get
// their bound of 1 where `spawn_worker` creates them.
constexpr std::size_t kMainQueueCapacity = 64;
constexpr std::size_t kReadQueueCapacity = 64;
constexpr std::size_t kLocalJobQueueCapacity = 16;
constexpr std::size_t kAvatarQueueCapacity = 16;
constexpr std::size_t kGroupStatusQueueCapacity = 1;
constexpr std::size_t kRealtimeQueueCapacity = 64;
constexpr std::size_t kAttachmentQueueCapacity = 4;

// Every draft as a pending draft of the account's store; the cache connection and the store are
// closed again when this returns, also after the first failure.
expected<void, std::string> store_pending_drafts(const AccountScope& scope,
                                                 const ConversationDrafts& drafts) {
    // The database is declared before the store built on it, so on every return path the store is
    // destroyed first.
    auto cache = cache::open_database(scope.server, scope.account);
    if (!cache) {
        return unexpected(std::move(cache.error()));
    }
    auto store = open_account_sdk_store(*cache);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    // The map has no defined order, and drafts put before a failing one are not taken back here.
    // After an error some drafts may therefore be stored already, and which ones cannot be told.
    for (const auto& [conversation, text] : drafts) {
        if (auto put = store->put_or_confirm_pending_draft(conversation, text, false); !put) {
            return unexpected(std::move(put.error()));
        }
    }
    return {};
}

// The window's side of the queues. Dropping it is not enough to stop the threads, since some of
// them hold senders too; `shutdown` has to close the queues explicitly.
class QueueWorkerHandle final : public WorkerHandle {
  public:
    QueueWorkerHandle(CompletionReceiver completion, RouterEnds ends,
                      AttachmentJobSender attachments,
                      std::shared_ptr<AccountScopeSlot> account_scope)
        : completion_(std::move(completion)),
          ends_(std::move(ends)),
          attachments_(std::move(attachments)),
          account_scope_(std::move(account_scope)) {}

    // `shutdown` must run first: it still locks the in-flight set and waits on the completion
    // signal, both of which are let go below.
    ~QueueWorkerHandle() override {
        shutdown();
        // In the order of the handle's fields (a queue whose last sender goes ends), then the
        // completion signal.
        ends_.main_requests = {};
        ends_.read_requests = {};
        account_scope_.reset();
        ends_.local_jobs = {};
        ends_.avatar_requests = {};
        ends_.group_status_requests = {};
        ends_.qr_poll = {};
        ends_.media_a = {};
        ends_.login.reset();
        ends_.media_b = {};
        ends_.voice = {};
        attachments_ = {};
        ends_.in_flight.reset();
        ends_.realtime = {};
        completion_ = {};
    }

    bool submit(std::unique_ptr<WorkerRequest> request) override {
        return route_request(ends_, std::move(request));
    }

    // The slot stays locked for the whole save, so no draft save of the main dispatch loop
    // interleaves with it.
    expected<void, std::string> save_drafts(const ConversationDrafts& drafts) override {
        // `drafts_saved_for_exit` is set only after an empty map or a complete save. A failure
        // returns before that, so the main loop's draft saves are not switched off and the window
        // can call again.
        return account_scope_->with([&](AccountScopeState& state) -> expected<void, std::string> {
            if (drafts.empty()) {
                state.drafts_saved_for_exit = true;
                return {};
            }
            if (!state.scope) {
                return unexpected(std::string(kNoDraftCacheText));
            }
            if (auto stored = store_pending_drafts(*state.scope, drafts); !stored) {
                return stored;
            }
            state.drafts_saved_for_exit = true;
            return {};
        });
    }

    bool release_tracked_attachment(std::uint64_t attachment_id) override {
        // The lookup and the removal happen under one lock, and a second release of the same id
        // answers false because `erase` then removes nothing.
        return ends_.in_flight->with([attachment_id](std::unordered_set<std::uint64_t>& ids) {
            return ids.erase(attachment_id) > 0;
        });
    }

    void shutdown() override {
        ends_.main_requests.close();
        ends_.read_requests.close();
        ends_.local_jobs.close();
        ends_.avatar_requests.close();
        ends_.group_status_requests.close();
        ends_.qr_poll.close();
        ends_.media_a.close();
        ends_.media_b.close();
        ends_.voice.close();
        attachments_.close();
        // Forgets the tracked ids, so releasing an attachment after shutdown answers false.
        ends_.in_flight->with([](std::unordered_set<std::uint64_t>& ids) { ids.clear(); });
        // The wait depends on `close` answering true, so the destructor's call after an explicit
        // `shutdown` does not wait a second time.
        if (ends_.realtime.close()) {
            // Ends when the real-time loop drops its sender; its outcome does not matter.
            (void)completion_.receive_until(std::chrono::steady_clock::now() +
                                            kRealtimeShutdownWait);
        }
    }

  private:
    // Left to itself, C++ would destroy these fields in reverse order, starting with the account
    // scope. The destructor body therefore empties them by hand, and nothing is left for the
    // implicit destruction to release.
    CompletionReceiver completion_;
    RouterEnds ends_;
    AttachmentJobSender attachments_;
    std::shared_ptr<AccountScopeSlot> account_scope_;
};

}  // namespace

StartedWorker spawn_worker(WorkerBodies bodies_value,
                           std::optional<std::filesystem::path> session_record) {
    // The counter has to be set before the bodies become shared and const. It replaces whatever
    // the caller passed, so each worker counts its own threads.
    bodies_value.live_threads = std::make_shared<LiveThreads>();
    auto bodies = std::make_shared<const WorkerBodies>(std::move(bodies_value));

    auto [main_tx, main_rx] = bounded<RequestPtr>(kMainQueueCapacity);
    auto [read_tx, read_rx] = bounded<RequestPtr>(kReadQueueCapacity);
    // Waits there until the main dispatch loop starts; no thread runs yet.
    if (session_record) {
        post_request(main_tx, std::make_unique<WorkerRequest::RestoreSession>());
    }

    // Being unbounded, this queue never makes a thread wait for the window to catch up. The local
    // sender goes away when this function returns, which leaves only the copies given to threads.
    auto [events_tx, events_rx] = unbounded<EventPtr>();

    auto [local_tx, local_rx] = bounded<LocalJob>(kLocalJobQueueCapacity);
    start_detached(bodies->live_threads, bodies->local_history,
                   LocalHistoryStart{std::move(local_rx), events_tx, main_tx});

    auto login = std::make_shared<LoginSlot>();

    // The two media workers have separate job queues but share the login slot and the event queue.
    MediaJobSender media_a = spawn_media_worker(*bodies, login, events_tx);
    MediaJobSender media_b = spawn_media_worker(*bodies, login, events_tx);

    auto [voice_tx, voice_rx] = bounded<VoiceKey>(1);
    start_detached(bodies->live_threads, bodies->voice,
                   VoiceWorkerStart{std::move(voice_rx), events_tx, login});

    auto [qr_tx, qr_rx] = bounded<QrPollJob>(1);
    // The first thread gets a copy of the receiver and the second the original, so both take jobs
    // from one queue. The copying start must stay first, because the move empties `qr_rx`.
    start_detached(bodies->live_threads, bodies->qr_poll, QrPollStart{qr_rx, events_tx});
    start_detached(bodies->live_threads, bodies->qr_poll, QrPollStart{std::move(qr_rx), events_tx});

    // Created ahead of their threads because several start records below need the sending ends.
    // The receivers of the avatar and group-status queues go to the main dispatch loop's context.
    auto [realtime_tx, realtime_rx] = bounded<RealtimeCommand>(kRealtimeQueueCapacity);
    auto [avatar_tx, avatar_rx] = bounded<RequestPtr>(kAvatarQueueCapacity);
    auto [group_status_tx, group_status_rx] = bounded<RequestPtr>(kGroupStatusQueueCapacity);
    SessionStopFlag session_stop = std::make_shared<std::atomic<bool>>(false);

    // The sender is moved, not copied, so the real-time thread is its sole holder. Nothing is sent
    // on it for `shutdown` to read; a copy kept elsewhere would make `shutdown` wait its full 2
    // seconds.
    auto [completion_tx, completion_rx] = bounded<std::monostate>(1);
    start_detached(bodies->live_threads, bodies->realtime,
                   RealtimeStart{std::move(completion_tx), events_tx, std::move(realtime_rx),
                                 main_tx, group_status_tx, read_tx, kSendAcknowledgementTimeout});

    // One set for the attachment worker, the dispatch loop and the handle, so an id released by
    // the window is gone for all three.
    auto in_flight = std::make_shared<InFlightAttachments>();
    auto [attachment_tx, attachment_rx] = bounded<AttachmentJob>(kAttachmentQueueCapacity);
    start_detached(
        bodies->live_threads, bodies->attachment,
        AttachmentWorkerStart{std::move(attachment_rx), in_flight, realtime_tx, events_tx});

    auto account_scope = std::make_shared<AccountScopeSlot>();

    // The dispatch loop gets senders to its own main, read, avatar and group-status queues besides
    // their receivers. Those queues therefore do not end when the handle drops its senders, only
    // when they are closed.
    start_detached(bodies->live_threads, bodies->dispatch,
                   DispatchContext{std::move(session_record),
                                   std::move(main_rx),
                                   session_stop,
                                   events_tx,
                                   attachment_tx,
                                   media_a,
                                   media_b,
                                   VoiceQueue(voice_tx),
                                   account_scope,
                                   login,
                                   local_tx,
                                   realtime_tx,
                                   std::move(group_status_rx),
                                   std::move(avatar_rx),
                                   std::move(read_rx),
                                   main_tx,
                                   read_tx,
                                   avatar_tx,
                                   group_status_tx,
                                   in_flight,
                                   bodies});

    // The originals are moved only here, after the last start record has taken its copies. The
    // list is positional and several senders have the same type, so two swapped entries would
    // still compile and send requests to the wrong queue.
    RouterEnds ends{
        std::move(main_tx),     std::move(read_tx),         std::move(local_tx),
        std::move(avatar_tx),   std::move(group_status_tx), QrPollPool(std::move(qr_tx)),
        std::move(media_a),     std::move(media_b),         VoiceQueue(std::move(voice_tx)),
        std::move(realtime_tx), std::move(login),           std::move(in_flight)};
    return {std::make_unique<QueueWorkerHandle>(std::move(completion_rx), std::move(ends),
                                                std::move(attachment_tx), std::move(account_scope)),
            std::move(events_rx), bodies->live_threads};
}

StartedWorker start_worker(WorkerBodies bodies) {
    std::optional<std::filesystem::path> session_record;
    // Whether the file exists is not checked here: a known directory is enough to queue
    // `RestoreSession`. Without a directory the record stays empty and no restore is queued.
    if (auto directory = data_directory()) {
        session_record = *directory / kSavedCredentialsFileName;
    }
    return spawn_worker(std::move(bodies), std::move(session_record));
}

StartedWorker start_worker_factory() {
    return start_worker();
}

bool saved_session_exists(const std::optional<std::filesystem::path>& data_directory) {
    if (!data_directory) {
        return false;
    }
    // The overload with an error code does not throw, so an unreadable path becomes a plain false.
    std::error_code error;
    const bool file =
        std::filesystem::is_regular_file(*data_directory / kSavedCredentialsFileName, error);
    return file && !error;
}

bool saved_session_exists() {
    return saved_session_exists(data_directory());
}

}  // namespace mirvok::core
