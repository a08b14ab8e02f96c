// The worker's start and `WorkerHandle`, the window's only handle on it.
//
// `spawn_worker` creates every queue and shared slot, starts the threads that live as long as the
// worker (the main dispatch loop last, with the saved sign-in's `RestoreSession` already waiting
// on its queue) and answers the handle with the event queue's receiving end, which the window's
// event pump owns. `start_worker` finds the saved sign-in record in the data directory;
// `start_worker_factory` is what the window calls. Every thread of one worker is counted in the
// worker's `threads` until it has let go of everything it held.
//
// The handle is used from the window's thread. `submit` routes a request to its thread's queue
// and never waits: false means it was refused and released (a full or closed queue, or a tracked
// attachment already in flight). `shutdown` closes every request queue and waits at most 2 s for
// the real-time loop; a second call returns at once. Releasing the handle shuts down, then lets go
// of its senders and slots in the order of its fields and, last, the completion signal.
//
// `saved_session_exists` needs no worker: the shell asks it before any window exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kNoDraftCacheText = "无法定位草稿缓存";
// What the window shows when `submit` refuses a request.
inline constexpr std::string_view kWorkerBusyText = "后台任务繁忙，请稍后重试";
inline constexpr std::chrono::milliseconds kRealtimeShutdownWait{2000};

using ConversationDrafts = std::unordered_map<ConversationKey, std::string>;

class WorkerHandle {
  public:
    WorkerHandle() = default;
    WorkerHandle(const WorkerHandle&) = delete;
    WorkerHandle& operator=(const WorkerHandle&) = delete;
    virtual ~WorkerHandle() = default;

    // True when the request (or what was built from it) was accepted; request 106 with nobody
    // signed in: whether "请先登录" reached its reply slot.
    virtual bool submit(std::unique_ptr<WorkerRequest> request) = 0;
    // Stores every draft as a pending draft of the signed-in account's store, for exit; then
    // later draft saves do nothing. An empty map succeeds without a store.
    virtual expected<void, std::string> save_drafts(const ConversationDrafts& drafts) = 0;
    // Whether the id was in flight; it is not any more.
    virtual bool release_tracked_attachment(std::uint64_t attachment_id) = 0;
    virtual void shutdown() = 0;
};

struct StartedWorker {
    std::unique_ptr<WorkerHandle> handle;
    EventReceiver events;
    std::shared_ptr<const LiveThreads> threads;
};

StartedWorker spawn_worker(WorkerBodies bodies,
                           std::optional<std::filesystem::path> session_record);

// With the data directory's "session.dpapi" as the saved sign-in record, or none without one.
StartedWorker start_worker(WorkerBodies bodies = {});

StartedWorker start_worker_factory();

// True only when the data directory is known and its "session.dpapi" is a regular file; a
// directory of that name, a missing file or any error gives false.
bool saved_session_exists(const std::optional<std::filesystem::path>& data_directory);
// The same for the program's data directory.
bool saved_session_exists();

}  // namespace mirvok::core
