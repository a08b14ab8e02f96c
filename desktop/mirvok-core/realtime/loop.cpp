/*
 * Runs the real-time connection on one thread: `run` creates the client, starts the storage
 * thread, repeats `pass` until that returns false and then calls `shut_down`. A pass hands one
 * command to `handle_command`, collects storage results and, while polling with no further command
 * queued, polls the client, runs the timers and tries one outbox send. State lives in `Loop`,
 * which the handlers change and the timers read; an absent instant there means that timer is off.
 * Failures of the cache become events and do not end the loop. Answers to group checks count only
 * while their generation is still the current one.
 */
#include "mirvok-core/realtime/loop.hpp"

#include <system_error>
#include <utility>
#include <variant>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/realtime/connection.hpp"
#include "mirvok-core/realtime/events.hpp"
#include "mirvok-core/realtime/loop_state.hpp"
#include "mirvok-core/realtime/sends.hpp"
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"
#include "mirvok-core/synced_cache/unread.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::core::realtime {

namespace {

using namespace std::chrono_literals;

// After a flush request was accepted the next is due in 30 s; after a full queue refused it, in
// 250 ms. `kReadReportSoon` is the longest wait left once a flush is asked for soon.
constexpr auto kReadReportInterval = 30s;
constexpr auto kReadReportBusyRetry = 250ms;
constexpr auto kReadReportSoon = 1s;
// The next check is due this long after a request, unless the answer settles every queued group
// and turns the timer off first.
constexpr auto kGroupCheckInterval = 5s;
constexpr auto kGroupCheckBusyRetry = 250ms;
constexpr std::uint8_t kGroupLeftByStatus = 3;
// Bounds the work of one command. With 100 positions queued one behind the other, the first pass
// applies 64 and the next 36.
constexpr std::size_t kReadPositionBatchLimit = 64;

// The results' receiver is put in place before the thread starts, so `storage_results` can be read
// even when no thread could be created.
void start_storage(Loop& loop) {
    auto [items, queue_end] = bounded<StorageItem>(kStorageQueueCapacity);
    auto [results_end, results] = unbounded<StorageResult>();
    loop.storage_results = std::move(results);
    try {
        loop.storage_thread =
            std::jthread(store_incoming_messages, std::move(queue_end), std::move(results_end));
        // Set only after the thread exists: an engaged `storage` means that a thread was started
        // to read the queue.
        loop.storage = std::move(items);
    } catch (const std::system_error&) {
        // No thread: received messages reach the window unstored, each with a failure.
    }
}

// Waits until the storage thread has written what it was handed. A thread committing batch after
// batch holds the cache's write lock nearly all the time and SQLite's lock wait keeps no turn, so
// the opening would give up ("database is locked"). While this thread waits it does not poll:
// nothing new reaches the storage queue.
void wait_for_storage(Loop& loop) {
    // Without a storage thread there is no second writer to wait for.
    if (!loop.storage) {
        return;
    }
    // A reply channel made for this one drain. The answer is awaited only if the queue took the
    // request, since otherwise nobody would give one.
    auto [written, answered] = unbounded<std::monostate>();
    if (loop.storage->send(StorageDrain{std::move(written)})) {
        (void)answered.receive();
    }
}

// Replaces the open account. Everything kept for the earlier one is cleared first, and this holds
// even when the new cache cannot be opened: then the loop goes on with no cache, and its handlers
// must cope with that.
void open_account(Loop& loop, RealtimeCommand::OpenAccount command) {
    const LoopInstant now = loop.clock.now();
    // Must be read before the lists are cleared below; it decides from which instant a history
    // sync can settle the unanswered sends.
    const bool dropped_sends = !loop.pending_sends.empty() || !loop.expired_sends.empty();
    loop.read_receipts.clear();
    loop.timed_requests.clear();
    loop.disbanded_groups.clear();
    loop.pending_sends.clear();
    loop.expired_sends.clear();
    loop.known_groups.clear();
    loop.queued_groups.clear();
    // Online, a check of the new account's queued groups is due at once; offline the timer stays
    // off.
    loop.group_check_at = loop.online ? std::optional(now) : std::nullopt;

    // An address that does not validate clears the media base, so the client does not keep the one
    // of the earlier account.
    const auto base = validate_api_base_url(command.server);
    loop.client->context().set_media_base(base ? std::optional(base->href()) : std::nullopt);

    wait_for_storage(loop);
    auto opened = outbox::open_local_cache(command.server, command.account);
    // Raised even when the opening failed, so the number never stands for two openings.
    ++loop.storage_generation;
    if (!opened) {
        loop.fail(OperationScope::Cache, std::move(opened.error()));
        loop.cache.reset();
    } else {
        // The storage thread is given the server and account, not this thread's cache, together
        // with the generation the opening belongs to.
        if (loop.storage) {
            (void)loop.storage->send(OpenCache{.server = command.server,
                                               .account = command.account,
                                               .generation = loop.storage_generation});
        }
        // The three reads from here on fail independently: each failure is reported, and the
        // account still opens with whatever the others returned.
        if (auto disbanded = cache::list_disbanded_groups(opened->cache)) {
            loop.disbanded_groups = std::move(*disbanded);
        } else {
            fail_cache(loop, std::move(disbanded.error()));
        }
        if (auto recent = outbox::list_recent(*opened)) {
            loop.post_new<WorkerEvent::MessagesStored>(std::move(*recent));
        } else {
            fail_cache(loop, std::move(recent.error()));
        }
        // Stream ends that the cache still lists as pending become loads due now, counted from
        // attempt 0. They are not even read when no main queue exists to take the requests.
        if (loop.main_requests() != nullptr) {
            if (auto ends = cache::list_pending_stream_ends(opened->cache)) {
                for (cache::PendingStreamEnd& end : *ends) {
                    loop.timed_requests.push_back({.due = now,
                                                   .conversation = std::move(end.conversation),
                                                   .message_id = std::move(end.id),
                                                   .message_seq = end.seq,
                                                   .attempt = 0});
                }
            } else {
                fail_cache(loop, std::move(ends.error()));
            }
        }
        // Up to here `loop.cache` may still hold the earlier account's cache, which is why the
        // reads above go through `opened`.
        loop.cache.reset();
        loop.cache.emplace(std::move(*opened));
        // What an earlier run left in flight went out before any sync of this run began; what
        // was dropped here may still reach the service.
        note_unanswered_sends(loop, dropped_sends ? now : LoopInstant::min());
    }
    // Makes answers to earlier group checks stale. If a check went out with generation 4 and this
    // raises it to 5, an answer carrying 4 is ignored by `group_status_checked`.
    ++loop.group_generation;
}

// The channel is forgotten only after the mark was written, and one failure is reported for the
// pair. The group enters `disbanded_groups` even without a cache or after a failure, so
// `status_known` holds for it until the next account opening.
void group_disbanded(Loop& loop, const RealtimeCommand::GroupDisbanded& command) {
    if (loop.cache) {
        auto marked = cache::mark_group_disbanded(loop.cache->cache, command.conversation);
        if (marked) {
            marked = outbox::forget_channel(*loop.cache, command.conversation);
        }
        if (!marked) {
            fail_cache(loop, std::move(marked.error()));
        }
    }
    loop.disbanded_groups.insert(command.conversation);
}

// Raising the generation at the end discards the answer to any check still under way. That is why
// the queued groups are dropped here and, when online, a new check is made due at once.
void group_left(Loop& loop, const RealtimeCommand::GroupLeft& command) {
    loop.known_groups.insert(command.conversation);
    loop.queued_groups.clear();
    loop.group_check_at = loop.online ? std::optional(loop.clock.now()) : std::nullopt;
    if (loop.cache) {
        if (auto forgotten = outbox::forget_channel(*loop.cache, command.conversation);
            !forgotten) {
            fail_cache(loop, std::move(forgotten.error()));
        }
    }
    ++loop.group_generation;
}

// Needs an open cache. A failed query and an empty outbox both return an empty list; only `listed`
// tells them apart, and the error itself is not reported.
std::vector<ConversationKey> queued_groups_of(Loop& loop, bool& listed) {
    std::vector<ConversationKey> groups;
    auto channels = outbox::queued_group_channels(*loop.cache);
    listed = channels.has_value();
    if (listed) {
        for (std::string& channel : *channels) {
            groups.push_back({std::move(channel), kGroupConversation});
        }
    }
    return groups;
}

// `known_groups` holds groups found to be left as well as confirmed ones: it means that the status
// needs no further asking, not that the group can be written to.
bool status_known(const Loop& loop, const ConversationKey& group) {
    return loop.known_groups.contains(group) || loop.disbanded_groups.contains(group);
}

// Takes the answer to a check. It is dropped when the loop has gone offline, or when an account
// opening or a departure has raised the generation since the request.
void group_status_checked(Loop& loop, RealtimeCommand::GroupStatusChecked command) {
    if (!loop.online || command.generation != loop.group_generation) {
        return;
    }
    loop.known_groups.insert(command.confirmed.begin(), command.confirmed.end());
    for (ConversationKey& left : command.left) {
        loop.known_groups.insert(left);
        loop.queued_groups.insert(left);
        if (!loop.cache) {
            continue;
        }
        // The conversation is deleted only once its channel was forgotten, and the window hears of
        // the departure only when both worked; otherwise it gets the cache failure.
        auto removed = outbox::forget_channel(*loop.cache, left);
        if (removed) {
            removed = cache::delete_conversation(loop.cache->cache, left);
        }
        if (removed) {
            // `left` may be moved only here, after the two sets and both cache calls have used it.
            loop.post_new<WorkerEvent::GroupLeft>(std::move(left), std::nullopt, kGroupLeftByStatus,
                                                  0);
        } else {
            fail_cache(loop, std::move(removed.error()));
        }
    }
    if (loop.cache) {
        bool listed = false;
        const auto groups = queued_groups_of(loop, listed);
        // With A and B queued and only A answered, the timer stays on and B is asked for again. An
        // empty list counts as settled, while a failed query does not and leaves the timer on.
        if (listed &&
            std::ranges::all_of(groups, [&](const auto& g) { return status_known(loop, g); })) {
            loop.group_check_at.reset();
        }
    }
}

// A count of 3 gives `ReadCursorUpdated` with 3; a count of 0 gives `UnreadCleared`, so the cursor
// event never carries zero.
void post_read_position(Loop& loop, ConversationKey conversation, std::uint64_t unread) {
    if (unread > 0) {
        loop.post_new<WorkerEvent::ReadCursorUpdated>(std::move(conversation), unread);
    } else {
        loop.post_new<WorkerEvent::UnreadCleared>(std::move(conversation));
    }
}

// Posts two events: the failure text under the cache scope, then the one that names the
// conversation concerned.
void read_position_failed(Loop& loop, ConversationKey conversation, std::string text) {
    loop.fail(OperationScope::Cache, std::move(text));
    loop.post_new<WorkerEvent::UnreadClearFailed>(std::move(conversation));
}

// The read positions queued one behind the other are applied together: each in its own cache
// transaction, then one store sync for all of them (the one entry patched when a single position
// changed rows), then each one's events in queue order. A position whose rows changed shares a
// failed sync's failure, as it would have met it alone.
void apply_read_positions(Loop& loop, RealtimeCommand::ApplyReadPosition first) {
    // Without a cache the window gets the count that the command carried; with one, it gets the
    // count that the cache returned.
    if (!loop.cache) {
        post_read_position(loop, std::move(first.conversation), first.unread);
        return;
    }
    std::vector<RealtimeCommand::ApplyReadPosition> commands;
    commands.push_back(std::move(first));
    // The size is tested first, so a full batch takes nothing more from the queue. A command of
    // another kind that ends the batch stays in `waiting` and is the next one handled, which keeps
    // the queue order.
    while (commands.size() < kReadPositionBatchLimit && loop.command_waiting()) {
        auto* next = std::get_if<RealtimeCommand::ApplyReadPosition>(&loop.waiting->value);
        if (next == nullptr) {
            break;
        }
        commands.push_back(std::move(*next));
        // Empties the slot so that `command_waiting` fetches the next command instead of reporting
        // the moved-out one again.
        loop.waiting.reset();
    }
    std::vector<expected<cache::ReadPositionApplied, cache::Error>> results;
    results.reserve(commands.size());
    std::uint64_t changed = 0;
    std::size_t changing = 0;    // positions whose rows changed
    std::size_t changed_at = 0;  // the last of them
    for (const auto& command : commands) {
        results.push_back(cache::apply_read_position_unsynced(
            loop.cache->cache, command.conversation, command.unread, command.read_seq));
        if (results.back() && results.back()->changed_rows > 0) {
            changed += static_cast<std::uint64_t>(results.back()->changed_rows);
            ++changing;
            changed_at = results.size() - 1;
        }
    }
    SdkStore* store = loop.cache->sdk_store ? &*loop.cache->sdk_store : nullptr;
    // Changed rows of 0, 2 and 0 give `changing` 1 and `changed_at` 1, so only that conversation
    // is synced. Rows of 2 and 3 give one general sync for 5. `changed_at` means nothing unless
    // exactly one position changed rows.
    auto synced = changing == 1 ? cache::sync_read_position(loop.cache->cache,
                                                            commands[changed_at].conversation,
                                                            *results[changed_at], store)
                                : cache::sync_sdk_after_write(loop.cache->cache, changed, store);
    std::optional<std::string> sync_failure;
    if (!synced) {
        sync_failure = cache::sqlite_error_text(std::move(synced.error()));
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // Keys are moved out only now, because the sync above still reads them.
        ConversationKey& conversation = commands[i].conversation;
        if (!results[i]) {
            read_position_failed(loop, std::move(conversation),
                                 cache::sqlite_error_text(std::move(results[i].error())));
        } else if (sync_failure && results[i]->changed_rows > 0) {
            read_position_failed(loop, std::move(conversation), *sync_failure);
        } else {
            post_read_position(loop, std::move(conversation), results[i]->unread);
        }
    }
}

// Only ever brings the flush forward: one due in 20 s moves to 1 s from now, one due in 200 ms
// stays. A timer that is off stays off.
void flush_read_reports_soon(Loop& loop) {
    if (loop.read_report_at) {
        loop.read_report_at = std::min(*loop.read_report_at, loop.clock.now() + kReadReportSoon);
    }
}

void handle_command(Loop& loop, RealtimeCommand command) {
    // The command is this call's own: its alternative is moved out where a step keeps it.
    std::visit(
        [&loop](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, RealtimeCommand::OpenAccount>) {
                open_account(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::Connect>) {
                connect(loop, c.endpoint, false);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::ConnectWithApiBase>) {
                // The base given with this command replaces the one `open_account` derived from
                // the server address, and is set before connecting.
                loop.client->context().set_media_base(c.api_base.href());
                connect(loop, c.endpoint, true);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::SwitchLine>) {
                switch_line(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::GroupDisbanded>) {
                group_disbanded(loop, c);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::GroupLeft>) {
                group_left(loop, c);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::GroupStatusChecked>) {
                group_status_checked(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::ApplyUnreadSnapshot>) {
                apply_unread_snapshot_job(loop.cache ? &*loop.cache : nullptr, loop.inputs.events,
                                          c.conversation, c.snapshot);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::ApplyReadPosition>) {
                apply_read_positions(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::FlushReadReportsSoon>) {
                flush_read_reports_soon(loop);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::StoreStreamedMessage>) {
                store_streamed_message(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::RetryStreamMessage>) {
                retry_stream_message(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::StreamMessageGone>) {
                stream_message_gone(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::SendText>) {
                send_text(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::SetReadReceiptSetting>) {
                // Kept in memory only, the latest setting winning; opening an account forgets them
                // all.
                loop.read_receipts[c.conversation] = c.enabled;
            } else if constexpr (std::is_same_v<C, RealtimeCommand::CancelOutboxMessage>) {
                cancel_outbox_message(loop, c);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::RetryOutboxMessage>) {
                retry_outbox_message(loop, c);
            } else if constexpr (std::is_same_v<C, RealtimeCommand::ConfirmSubmitted>) {
                confirm_submitted(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::EnqueueMessage>) {
                enqueue_message(loop, std::move(c));
            } else if constexpr (std::is_same_v<C, RealtimeCommand::EnqueuePrepared>) {
                enqueue_prepared(loop, std::move(c));
            } else {
                // A command type added without a branch of its own fails to compile here instead
                // of being taken for this one.
                static_assert(std::is_same_v<C, RealtimeCommand::SettleUnansweredSends>);
                settle_unanswered_sends(loop, c);
            }
        },
        command.value);
}

void read_report_timer(Loop& loop) {
    RequestSender* reads = loop.read_requests();
    if (reads == nullptr || !loop.read_report_at) {
        return;
    }
    const LoopInstant now = loop.clock.now();
    if (now < *loop.read_report_at) {
        return;
    }
    auto posted = reads->try_send(std::make_unique<WorkerRequest::FlushReadReports>());
    if (posted) {
        loop.read_report_at = now + kReadReportInterval;
    } else if (posted.error().error == SendError::Full) {
        loop.read_report_at = now + kReadReportBusyRetry;
    } else {
        // A refusal other than a full queue turns the timer off, so the request is not tried again
        // at every pass.
        loop.read_report_at.reset();
    }
}

// Needs an open cache, which `pass` checks before the call. It asks about queued groups whose
// status is not known yet; when the query fails, the request still goes out and `queued_groups`
// stays as it was.
void group_status_check(Loop& loop) {
    RequestSender* groups = loop.group_status_requests();
    const LoopInstant now = loop.clock.now();
    if (groups == nullptr || !loop.group_check_at || now < *loop.group_check_at) {
        return;
    }
    bool listed = false;
    auto queued = queued_groups_of(loop, listed);
    if (listed) {
        loop.queued_groups.clear();
        for (ConversationKey& group : queued) {
            if (!status_known(loop, group)) {
                loop.queued_groups.insert(std::move(group));
            }
        }
        // Stays off only when nothing is left to ask; otherwise the time is set anew after the
        // request.
        loop.group_check_at.reset();
        if (loop.queued_groups.empty()) {
            return;
        }
    }
    auto posted =
        groups->try_send(std::make_unique<WorkerRequest::CheckGroupStatus>(loop.group_generation));
    const bool full = !posted && posted.error().error == SendError::Full;
    loop.group_check_at =
        now + (full ? LoopDuration(kGroupCheckBusyRetry) : LoopDuration(kGroupCheckInterval));
}

// One pass of the cycle; false once the command queue is closed and drained.
bool pass(Loop& loop) {
    // A command taken early is older than anything still queued, so it goes first. The slot is
    // left empty because handlers may call `command_waiting` themselves.
    std::optional<RealtimeCommand> command = std::exchange(loop.waiting, std::nullopt);
    if (!command) {
        // While polling, an empty queue just lets the pass go on; only a closed and drained one
        // ends the loop. Otherwise the thread sleeps in `receive`, as there is nothing to poll.
        if (loop.polling) {
            auto taken = loop.inputs.commands.try_receive();
            if (taken) {
                command = std::move(*taken);
            } else if (taken.error() == ReceiveError::Ended) {
                return false;
            }
        } else {
            command = loop.inputs.commands.receive();
            if (!command) {
                return false;
            }
        }
    }
    if (command) {
        loop.outbox_may_have_changed();
        handle_command(loop, std::move(*command));
    }
    drain_storage_results(loop);
    // Queued commands are worked off before the client is polled again, though storage results are
    // collected in every pass.
    if (!loop.polling || loop.command_waiting()) {
        return true;
    }

    // Only chooses the poll's time-out. The poll's events may change the connection or the pending
    // sends, so the conditions are tested again before the flush.
    const bool may_send = loop.outbox_ready && loop.online && loop.cache &&
                          loop.pending_sends.size() < kMaxPendingSends;
    const bool awaiting = !loop.pending_sends.empty();
    const bool polled = loop.client->poll(may_send ? 0 : kPollTimeoutMs);
    handle_sdk_events(loop);
    post_connect_request(loop);
    read_report_timer(loop);
    post_timed_requests(loop);
    check_reconnect_deadline(loop);
    expire_pending_sends(loop);
    loop.connection_lost = false;  // a loss counts once, at the first expiry after it
    bool sent = false;
    // A command that arrived during the poll is handled before another item goes out, since it may
    // cancel a message or change the account.
    if (loop.online && loop.cache && !loop.command_waiting()) {
        group_status_check(loop);
        // With the pending list full, `outbox_ready` keeps its value, so the wish to send is still
        // there once an acknowledgement makes room.
        if (loop.pending_sends.size() < kMaxPendingSends) {
            sent = flush_one(loop);
            loop.outbox_ready = sent;
        }
    }
    // While sends are under way (awaited before or after the poll) the pass goes on at once when
    // it sent or its poll did anything: each pass polls before it sends one item, so reading and
    // sending take turns, and the acknowledgements awaited pace the sends. Every other pass
    // pauses, so received data still gathers for one poll and an idle loop does not spin.
    if (!sent && !(polled && (awaiting || !loop.pending_sends.empty()))) {
        loop.clock.sleep_for(kPassPause);
    }
    return true;
}

// The sender goes before the join because closing its queue is what lets the storage thread
// finish; joining first could wait for ever. The thread is not joinable when it could not be
// started, and joining it then would throw.
void shut_down(Loop& loop) {
    loop.storage.reset();
    if (loop.storage_thread.joinable()) {
        loop.storage_thread.join();
    }
    loop.pending_sends.clear();
    loop.expired_sends.clear();
    loop.disbanded_groups.clear();
    loop.known_groups.clear();
    loop.queued_groups.clear();
    loop.read_receipts.clear();
    loop.timed_requests.clear();
    loop.switch_events.clear();
    loop.cache.reset();
    loop.endpoint.reset();
    loop.storage_results = {};
    // The client is released while the queue that its callbacks post into still exists.
    loop.client.reset();
    loop.sdk_events = {};
    loop.sdk_sender = {};
    // Last, so that whoever sees these queue ends close finds the cache and the client already
    // released.
    loop.inputs = {};
}

}  // namespace

// The clock is kept by reference and must outlive the loop; everything else is moved in.
Loop::Loop(RealtimeStart start, LoopClock& loop_clock, ImClient im_client, EventSender sdk,
           SdkEventReceiver sdk_receiver)
    : inputs(std::move(start)),
      clock(loop_clock),
      client(std::move(im_client)),
      sdk_sender(std::move(sdk)),
      sdk_events(std::move(sdk_receiver)) {}

void Loop::post(EventPtr event) {
    (void)post_event(inputs.events, std::move(event));
}

void fail_cache(Loop& loop, cache::Error failure) {
    loop.fail(OperationScope::Cache, cache::sqlite_error_text(std::move(failure)));
}

void Loop::fail(OperationScope scope, std::string text) {
    post_new<WorkerEvent::OperationFailed>(std::move(text), scope);
}

namespace {
// The pointer leads into `inputs`, so it must not be kept past `shut_down`. Callers skip their
// step on null.
RequestSender* present(RequestSender& sender) {
    return sender.sender_count() > 0 ? &sender : nullptr;
}
}  // namespace

RequestSender* Loop::main_requests() {
    return present(inputs.main_requests);
}
RequestSender* Loop::group_status_requests() {
    return present(inputs.group_status_requests);
}
RequestSender* Loop::read_requests() {
    return present(inputs.read_requests);
}

// Never waits and never replaces a command already held. An empty and a closed queue both give
// false; the next pass finds out about the closing itself.
bool Loop::command_waiting() {
    if (!waiting) {
        if (auto taken = inputs.commands.try_receive()) {
            waiting = std::move(*taken);
        }
    }
    return waiting.has_value();
}

void run(RealtimeStart start, LoopSeams seams) {
    LoopClock& clock = seams.clock != nullptr ? *seams.clock : steady_loop_clock();
    auto [sdk_sender, sdk_receiver] = unbounded<EventPtr>();
    auto client = seams.library_path.empty()
                      ? ImClient::create(sdk_sender)
                      : ImClient::create_from(seams.library_path, sdk_sender);
    // No `Loop` exists yet, so the failure is posted straight through `start`, which must not be
    // moved from before this point.
    if (!client) {
        (void)post_event(start.events, std::make_unique<WorkerEvent::OperationFailed>(
                                           std::move(client.error()), OperationScope::Connect));
        return;
    }
    Loop loop(std::move(start), clock, std::move(*client), std::move(sdk_sender),
              std::move(sdk_receiver));
    start_storage(loop);
    while (pass(loop)) {
    }
    shut_down(loop);
}

}  // namespace mirvok::core::realtime

namespace mirvok::core {

// Uses the default seams: the steady clock and an empty library path.
void run_realtime_loop(RealtimeStart start) {
    realtime::run(std::move(start));
}

}  // namespace mirvok::core
