#include "mirvok-core/worker/read_worker.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/vocabulary/request_dispatch.hpp"
#include "mirvok-core/worker/jobs/conversation_state.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// What a batch asks for one conversation.
struct MarkedRead {
    std::vector<std::string> ids;  // first-seen order, each once
    std::unordered_set<std::string> seen;
    std::uint32_t position = 0;
};

struct Batch {
    std::map<ConversationKey, MarkedRead, ConversationKeyOrder> marks;
    bool flush_requested = false;
    bool flush_needed = false;
    std::unordered_set<ConversationKey> handled;  // filled only for a requested flush
};

void handle(Batch& batch, Owned<WorkerRequest::MarkConversationRead> request) {
    auto mark = request.take();
    MarkedRead& entry = batch.marks[mark->conversation];
    for (std::string& id : mark->message_ids) {
        if (entry.seen.insert(id).second) {
            entry.ids.push_back(std::move(id));
        }
    }
    entry.position = std::max(entry.position, mark->read_seq);
}

void handle(Batch& batch, const WorkerRequest::FlushReadReports&) {
    batch.flush_requested = true;
}

void add_to_batch(Batch& batch, RequestPtr request) {
    serve_request<RequestRoute::ReadState, void>(batch, request);
}

class ReadWorker {
  public:
    explicit ReadWorker(ReadWorkerStart start) : start_(std::move(start)) {
        if (auto opened = cache::open_database(start_.scope.server, start_.scope.account)) {
            cache_.emplace(std::move(*opened));
        }
    }

    void run() {
        while (auto first = start_.requests.receive()) {
            if (start_.session_stop->load()) {
                return;
            }
            Batch batch = collect(std::move(*first));
            if (!prepare_client(batch)) {
                continue;
            }
            ApiClient& api = *slot_.client;
            for (auto& [key, marked] : batch.marks) {
                if (api.unauthorized() || start_.session_stop->load()) {
                    break;
                }
                settle(api, batch, key, marked);
            }
            retry_owed(api, batch);
            flush(api, batch);
            if (session_rejected()) {
                start_.session_stop->store(true);
                post_request(start_.main_requests, std::make_unique<WorkerRequest::Connect>());
                return;
            }
        }
    }

  private:
    Batch collect(RequestPtr first) {
        Batch batch;
        add_to_batch(batch, std::move(first));
        for (std::size_t taken = 1; taken < kReadBatchLimit; ++taken) {
            auto next = start_.requests.try_receive();
            if (!next) {
                break;
            }
            add_to_batch(batch, std::move(*next));
        }
        return batch;
    }

    // The client for the slot's current credentials, built with a store of its own when they
    // changed. False when no client could be built: the batch is then given up.
    bool prepare_client(const Batch& batch) {
        auto current = start_.sign_in->with([](const auto& record) { return record; });
        const bool fresh = !slot_.client || slot_.record != current;
        auto client = clone_shared_api_client(slot_, current);
        if (!client) {
            for (const auto& [key, marked] : batch.marks) {
                post_event(start_.events, std::make_unique<WorkerEvent::UnreadClearFailed>(key));
            }
            post_operation_failed(start_.events, OperationScope::Read, std::move(client.error()));
            return false;
        }
        if (fresh && cache_) {
            if (auto store = open_account_sdk_store(*cache_)) {
                client->get().attach_account_store(std::move(*store));
            } else {
                // Its reports then wait in the client's memory.
                post_operation_failed(start_.events, OperationScope::Cache,
                                      std::move(store.error()));
            }
        }
        return true;
    }

    void record_owed(ApiClient& api, const ConversationKey& key, std::uint32_t position,
                     bool confirm) {
        SdkStore* store = api.account_store();
        if (store == nullptr) {
            return;
        }
        if (auto done = store->put_or_confirm_pending_unread_clear(key, position, confirm); !done) {
            post_operation_failed(start_.events, OperationScope::Cache, std::move(done.error()));
        }
    }

    bool reports_read(const ConversationKey& key) {
        if (key.kind == kGroupConversation) {
            return true;
        }
        if (key.kind != kPersonConversation) {
            return false;
        }
        return start_.receipt_settings->with([&](const auto& settings) {
            const auto found = settings.find(key);
            return found != settings.end() && found->second;
        });
    }

    void settle(ApiClient& api, Batch& batch, const ConversationKey& key, MarkedRead& marked) {
        std::uint32_t position = marked.position;
        if (auto owed = pending_.extract(key)) {
            position = std::max(position, owed.mapped());
        }
        if (position != 0) {
            record_owed(api, key, position, false);
        }
        if (queue_ended(start_.requests)) {
            return;
        }
        if (reports_read(key)) {
            auto queued = queue_read_reports(api, key, marked.ids, position);
            if (!queued) {
                post_operation_failed(start_.events, OperationScope::Read,
                                      std::move(queued.error()));
            } else if (*queued) {
                batch.flush_needed = true;
            }
        }
        auto cleared = clear_unread_on_server(api, start_.realtime, key, position, start_.events);
        if (batch.flush_requested) {
            batch.handled.insert(key);
        }
        if (position != 0) {
            if (!cleared && cleared.error().retryable) {
                pending_[key] = position;
                post_realtime_command(start_.realtime,
                                      RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}});
            } else if (!api.unauthorized()) {
                record_owed(api, key, position, true);
            }
        }
        if (!cleared) {
            post_event(start_.events, std::make_unique<WorkerEvent::UnreadClearFailed>(key));
            post_operation_failed(start_.events, OperationScope::Read,
                                  std::move(cleared.error().message));
        }
    }

    bool may_reach_service(const ApiClient& api, bool wanted) const {
        return wanted && !queue_ended(start_.requests) && !api.unauthorized();
    }

    void retry_owed(ApiClient& api, const Batch& batch) {
        if (!may_reach_service(api, batch.flush_requested)) {
            return;
        }
        if (SdkStore* store = api.account_store()) {
            if (auto listed = store->list_pending_unread_clears()) {
                for (const auto& row : *listed) {
                    const ConversationKey key{row.channel_id,
                                              static_cast<std::uint8_t>(row.channel_type)};
                    auto [entry, added] = pending_.try_emplace(key, row.read_through);
                    if (!added) {
                        entry->second = std::max(entry->second, row.read_through);
                    }
                }
            } else {
                post_operation_failed(start_.events, OperationScope::Cache,
                                      std::move(listed.error()));
            }
        }
        sync_unread_state(pending_, batch.handled, start_.requests, api, start_.realtime,
                          start_.events);
    }

    void flush(ApiClient& api, const Batch& batch) {
        if (!may_reach_service(api, batch.flush_needed || batch.flush_requested)) {
            return;
        }
        auto flushed = flush_read_reports(api);
        if (flushed) {
            return;
        }
        if (!flushed.error().retryable) {
            post_operation_failed(start_.events, OperationScope::Read,
                                  std::move(flushed.error().message));
        } else if (!batch.flush_requested) {
            // A requested flush comes again with the loop's timer anyway.
            post_realtime_command(start_.realtime,
                                  RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}});
        }
    }

    // A 401 counts only while the slot still holds what the client was built from: one met
    // after a line switch belongs to credentials nobody uses any more.
    bool session_rejected() {
        return start_.sign_in->with([&](const auto& record) {
            return record == slot_.record && slot_.client->unauthorized();
        });
    }

    ReadWorkerStart start_;
    std::optional<cache::CacheDb> cache_;
    ApiClientThreadSlot slot_;
    PendingUnreadClears pending_;
};

}  // namespace

void run_read_worker(ReadWorkerStart start) {
    ReadWorker(std::move(start)).run();
}

}  // namespace mirvok::core
