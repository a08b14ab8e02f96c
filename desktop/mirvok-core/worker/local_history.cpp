#include "mirvok-core/worker/local_history.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mirvok-core/cache/connection.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/kept_account_store.hpp"
#include "mirvok-core/synced_cache/local_search.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {
namespace {

// The existing cache file only: a missing one is not created.
std::optional<cache::CacheDb> open_existing_cache(const LocalJob::OpenCache& job) {
    auto connection = cache::Connection::open(job.db_path, cache::OpenMode::existing_only);
    if (!connection || !connection->set_busy_timeout(kLocalCacheBusyTimeout)) {
        return std::nullopt;
    }
    return cache::CacheDb{job.scope.server, job.scope.account, std::move(*connection), false};
}

// The event carries the hits as messages: what a hit holds besides its title.
std::vector<ChatMessage> hits_as_messages(std::vector<MessageSearchHit> hits) {
    std::vector<ChatMessage> messages;
    messages.reserve(hits.size());
    for (MessageSearchHit& hit : hits) {
        ChatMessage message;
        message.conversation = std::move(hit.conversation);
        message.id = std::move(hit.id);
        message.sender = std::move(hit.sender);
        message.text = std::move(hit.text);
        message.seq = hit.seq;
        messages.push_back(std::move(message));
    }
    return messages;
}

class LocalHistory {
  public:
    explicit LocalHistory(LocalHistoryStart start) : start_(std::move(start)) {}

    void run() {
        while (auto job = start_.jobs.receive()) {
            if (start_.jobs.sender_count() == 0) {
                return;
            }
            std::visit([this](auto& j) { serve(j); }, job->value);
        }
    }

  private:
    void serve(const LocalJob::OpenCache& job) {
        cache_.reset();
        cache_ = open_existing_cache(job);
    }

    void serve(LocalJob::LoadHistory& job) {
        if (cache_ && load_cached_history(*cache_, store_, job.conversation, start_.events)) {
            return;
        }
        if (!post_request(start_.main_requests,
                          std::make_unique<WorkerRequest::LoadHistory>(job.conversation))) {
            post_event(start_.events,
                       std::make_unique<WorkerEvent::HistoryLoadFailed>(
                           std::move(job.conversation), std::string(kHistoryForwardRefusedText)));
        }
    }

    void serve(LocalJob::LoadOlderHistory& job) {
        if (cache_ && load_older_cached_history(*cache_, store_, job.conversation, job.before_seq,
                                                start_.events)) {
            return;
        }
        if (!post_request(start_.main_requests,
                          std::make_unique<WorkerRequest::LoadOlderHistory>(
                              job.conversation, job.before_seq, job.local_bound))) {
            post_event(start_.events,
                       std::make_unique<WorkerEvent::OlderHistoryLoadFailed>(
                           std::move(job.conversation),
                           std::string(kOlderHistoryForwardRefusedText), job.before_seq));
        }
    }

    void serve(LocalJob::SearchLocalMessages& job) {
        if (!cache_) {
            post_operation_failed(start_.events, OperationScope::LocalMessageSearch,
                                  std::string(kLocalCacheUnavailableText));
            return;
        }
        auto found =
            sdk_migration::search_local_messages(*cache_, job.conversation, job.keyword, job.page);
        if (!found) {
            post_operation_failed(start_.events, OperationScope::LocalMessageSearch,
                                  std::move(found.error()));
            return;
        }
        post_event(start_.events,
                   std::make_unique<WorkerEvent::LocalSearchResults>(
                       std::move(job.keyword), hits_as_messages(std::move(found->hits)),
                       std::move(job.conversation), job.page, found->has_more));
    }

    void serve(LocalJob::LocateMessageLocally& job) {
        if (!cache_) {
            post_event(start_.events, std::make_unique<WorkerEvent::MessageLocatedLocally>(
                                          unexpected(std::string(kLocalCacheUnavailableText)),
                                          std::move(job.conversation), job.message_seq));
            return;
        }
        locate_cached_message(*cache_, store_, job.conversation, job.message_seq, start_.events);
    }

    LocalHistoryStart start_;
    std::optional<cache::CacheDb> cache_;
    // Kept for the thread's life; it closes when the thread's body returns.
    KeptAccountStore store_;
};

}  // namespace

void run_local_history(LocalHistoryStart start) {
    LocalHistory(std::move(start)).run();
}

}  // namespace mirvok::core
