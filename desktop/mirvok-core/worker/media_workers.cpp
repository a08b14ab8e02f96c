#include "mirvok-core/worker/media_workers.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/original_images.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/jobs/media_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {
namespace {

using DownloadResult = expected<Bytes, std::string>;

std::optional<AccountScope> signed_in_scope(LoginSlot& login) {
    return login.with([](const LoginSessionRef& session) -> std::optional<AccountScope> {
        return session ? session->scope : std::nullopt;
    });
}

DownloadResult transfer(const LoginSession& session, const std::string& file_key) {
    ApiClient client;
    if (auto set = client.set_base_url(session.endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    return download_attachment(client, file_key, session.token);
}

DownloadResult download_for(LoginSlot& login, const MediaJob::Download& job) {
    if (!job.session || !login_slot_holds(login, job.session)) {
        return unexpected(std::string(kLoginChangedText));
    }
    auto result = transfer(*job.session, job.file_key);
    if (!login_slot_holds(login, job.session)) {
        return unexpected(std::string(kLoginChangedText));
    }
    return result;
}

// The account's cached originals: all of them without a key.
expected<void, std::string> remove_originals(const AccountScope& scope,
                                             std::optional<std::string_view> key) {
    auto cache = cache::open_database(scope.server, scope.account);
    if (!cache) {
        return unexpected(std::move(cache.error()));
    }
    return cache::remove_original_images(*cache, key);
}

class MediaWorker {
  public:
    explicit MediaWorker(MediaWorkerStart& start) : start_(start) {}

    void serve(const MediaJob::Fetch& job) {
        fetch_and_cache_media(*start_.login, job.key, job.policy, start_.events, start_.jobs);
    }

    void serve(MediaJob::Download& job) {
        if (job.reply.receiver_count() == 0) {
            return;
        }
        reply_download(job.reply, download_for(*start_.login, job));
    }

    void serve(const MediaJob::ClearCache&) {
        std::optional<std::string> failure;
        if (const auto scope = signed_in_scope(*start_.login); !scope) {
            failure = std::string(kOriginalImageCacheUnavailableText);
        } else if (auto removed = remove_originals(*scope, std::nullopt); !removed) {
            failure = std::move(removed.error());
        }
        post_event(start_.events, std::make_unique<WorkerEvent::MediaCacheCleared>(failure));
    }

    void serve(const MediaJob::Discard& job) {
        const auto scope = signed_in_scope(*start_.login);
        if (!scope) {
            return;
        }
        if (auto removed = remove_originals(*scope, job.key); !removed) {
            post_operation_failed(start_.events, OperationScope::Cache, std::move(removed.error()));
        }
    }

  private:
    MediaWorkerStart& start_;
};

}  // namespace

bool login_slot_holds(LoginSlot& login, const LoginSessionRef& session) {
    return login.with(
        [&](const LoginSessionRef& current) { return current && current == session; });
}

void run_media_worker(MediaWorkerStart start) {
    MediaWorker worker(start);
    while (auto job = start.jobs.receive()) {
        if (start.jobs.sender_count() == 0 || start.events.is_closed()) {
            return;
        }
        std::visit([&](auto& j) { worker.serve(j); }, job->value);
    }
}

void run_voice_worker(VoiceWorkerStart start) {
    while (auto key = start.clips.receive()) {
        if (start.clips.sender_count() == 0 || start.events.is_closed()) {
            return;
        }
        if (key->expired()) {
            continue;  // the window let go of the clip
        }
        fetch_and_cache_voice_clip(*start.login, start.events, start.clips, *key);
    }
}

}  // namespace mirvok::core
