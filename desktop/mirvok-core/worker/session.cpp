#include "mirvok-core/worker/session.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/red_packet_marks.hpp"
#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/settings.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/worker/handover.hpp"
#include "mirvok-core/worker/jobs/conversation_state.hpp"
#include "mirvok-core/worker/jobs/conversation_sync.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"
#include "mirvok/catalog_lists.hpp"

namespace mirvok::core {

namespace {

constexpr std::uint8_t kPersonKind = 1;

std::string_view without_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

bool is_catalogue_line(std::string_view endpoint) {
    const std::string_view wanted = without_trailing_slashes(endpoint);
    for (const auto environment : {CatalogEnvironment::Production, CatalogEnvironment::Test}) {
        for (const CatalogLine& line : catalog_lines(environment)) {
            if (line.url == wanted) {
                return true;
            }
        }
    }
    return false;
}

Outcome login_failure(std::string text) {
    return Outcome{OperationScope::Login, unexpected(std::move(text))};
}

void post_failure(DispatchState& state, OperationScope scope, std::string text) {
    post_operation_failed(state.context.events, scope, std::move(text));
}

// What the signed-in session is filed under and how it came about.
struct Established {
    ApiClient client;
    LoginIdentity identity;
    std::string endpoint;
    std::string cache_endpoint;
    bool restored = false;
};

void prime_from_cache(DispatchState& state, const std::string& uid) {
    EventSender& events = state.context.events;
    cache::CacheDb& cache = state.cache->cache;
    if (auto drafts = load_pending_drafts(cache); !drafts) {
        post_failure(state, OperationScope::ConversationDrafts, std::move(drafts.error()));
    } else if (!drafts->empty()) {
        post_event(events, std::make_unique<WorkerEvent::PendingDraftsLoaded>(std::move(*drafts)));
    }
    if (auto claimed = cache::list_claimed_red_packets(cache); !claimed) {
        report_cache_error(unexpected(std::move(claimed.error())), events);
    } else if (!claimed->empty()) {
        post_event(events,
                   std::make_unique<WorkerEvent::ClaimedRedPacketsLoaded>(std::move(*claimed)));
    }
    if (auto disbanded = cache::list_disbanded_groups(cache); !disbanded) {
        report_cache_error(unexpected(std::move(disbanded.error())), events);
    } else {
        for (const ConversationKey& group : *disbanded) {
            post_event(events, std::make_unique<WorkerEvent::GroupLeft>(group, std::nullopt,
                                                                        kGroupActionDisband, 0));
        }
    }
    if (cache.legacy_wal_busy) {
        post_failure(state, OperationScope::Cache, std::string(kLegacyJournalBusyText));
    }
    if (auto clears = cache::list_history_clears(cache); !clears) {
        post_failure(state, OperationScope::Cache, clears.error().text());
    } else if (!clears->empty()) {
        std::vector<HistoryClear> loaded;
        loaded.reserve(clears->size());
        for (auto& row : *clears) {
            loaded.push_back(HistoryClear{std::move(row.conversation), row.through_seq});
        }
        post_event(events, std::make_unique<WorkerEvent::HistoryClearsLoaded>(std::move(loaded)));
    }
    if (auto rows = cache::load_conversation_list(cache); rows && !rows->empty()) {
        std::size_t walked = 0;
        for (const ConversationSummary& row : *rows) {
            if (walked++ == kSyncAvatarRows) {
                break;
            }
            if (row.key.kind == kPersonKind && row.key.channel_id == uid) {
                continue;
            }
            load_cached_avatar(&cache, row.key, events);
        }
        post_event(events,
                   std::make_unique<WorkerEvent::ConversationListSnapshot>(std::move(*rows)));
    }
}

expected<void, std::string> hand_over_realtime(ApiClient& client, const std::string& endpoint,
                                               RealtimeSender& realtime) {
    auto im = fetch_own_im_endpoint(client);
    if (!im) {
        return unexpected(std::move(im.error()));
    }
    return request_realtime_connect_to(endpoint, realtime, std::move(*im));
}

Outcome establish_session(DispatchState& state, Established session) {
    DispatchContext& context = state.context;
    EventSender& events = context.events;
    const WorkerBodies& bodies = *context.bodies;
    ApiClient& client = session.client;
    const std::string& uid = session.identity.uid;

    state.message_extras.clear();
    state.receipt_settings->with([](auto& table) { table.clear(); });

    state.cache_endpoint = session.cache_endpoint;
    const AccountScope scope{std::string(without_trailing_slashes(state.cache_endpoint)), uid};

    state.cache.reset();
    if (auto opened = cache::open_database(scope.server, scope.account); !opened) {
        post_failure(state, OperationScope::Cache,
                     std::string(kCacheUnavailablePrefix) + opened.error());
    } else {
        state.cache.emplace(outbox::LocalCache{std::nullopt, std::move(*opened)});
    }
    const std::optional<AccountScope> cache_scope =
        state.cache ? std::optional<AccountScope>(scope) : std::nullopt;
    context.account_scope->with([&](AccountScopeState& slot) { slot.scope = cache_scope; });

    if (state.cache) {
        if (auto attached = open_account_store(client, *state.cache); !attached) {
            post_failure(state, OperationScope::Cache, std::move(attached.error()));
        }
    }

    auto credentials = to_credentials(client);
    auto login = std::make_shared<const LoginSession>(LoginSession{
        session.endpoint, credentials ? credentials->token : std::string(), cache_scope});
    context.login->with([&](LoginSessionRef& slot) { slot = std::move(login); });

    std::optional<std::string> db_path;
    if (state.cache) {
        db_path = cache::database_file_name(state.cache->cache.connection);
    }
    if (db_path) {
        // A closed queue drops the job: the local history thread is gone.
        (void)context.local_jobs.send(LocalJob{LocalJob::OpenCache{scope, *db_path}});
    }

    post_realtime_command(context.realtime, RealtimeCommand{RealtimeCommand::OpenAccount{
                                                scope.server, scope.account}});

    bool threads_started = false;
    if (credentials) {
        state.sign_in = std::make_shared<SharedSignInSlot>(
            std::make_shared<const SavedCredentials>(std::move(*credentials)));
        spawn_group_status_worker(bodies, state.sign_in, scope,
                                  std::move(context.group_status_receiver), context.realtime,
                                  context.main_sender, events, context.session_stop);
        spawn_avatar_workers(bodies, state.sign_in, scope, std::move(context.avatar_receiver),
                             context.main_sender, events, context.session_stop);
        spawn_read_worker(bodies, state.sign_in, scope, std::move(context.read_receiver),
                          state.receipt_settings, context.realtime, events, context.main_sender,
                          context.session_stop);
        threads_started = true;
    }

    if (!session.restored && context.session_record) {
        const SavedCredentials record =
            make_saved_credentials(session.endpoint, client, session.identity.name);
        if (auto saved = save_credentials(record, *context.session_record); !saved) {
            post_failure(state, OperationScope::Session,
                         std::string(kSaveSignInFailedPrefix) + error_text(saved.error()));
        }
    }

    cache::CacheDb* cache = state.cache ? &state.cache->cache : nullptr;
    load_cached_avatar(cache, ConversationKey{uid, kPersonKind}, events);
    post_event(events, std::make_unique<WorkerEvent::LineConfirmed>(session.endpoint));
    post_event(events, std::make_unique<WorkerEvent::LoggedIn>(uid, session.identity.name));
    if (state.cache) {
        prime_from_cache(state, uid);
    }

    if (threads_started) {
        post_request(context.read_requests, std::make_unique<WorkerRequest::FlushReadReports>());
    }

    if (auto handed = hand_over_realtime(client, session.endpoint, context.realtime); !handed) {
        post_event(events, std::make_unique<WorkerEvent::RealtimeUnavailable>(true));
        post_failure(state, OperationScope::Connect, std::move(handed.error()));
    }

    if (db_path) {
        spawn_history_import(bodies, clone_account_scope(scope), *db_path, events);
    }

    state.client.emplace(std::move(client));

    auto synced = conversation_sync(&*state.client, cache, context.realtime, events, false);
    if (!synced) {
        return Outcome{OperationScope::Sync, unexpected(std::move(synced.error()))};
    }
    return Outcome{OperationScope::Sync, EventPtr(std::move(*synced))};
}

// One of the three sign-ins on its line, unless a client is already present: `login` asks the
// service with the fresh client.
template <class Login>
std::optional<Outcome> sign_in(DispatchState& state, const std::string& line_url, Login login) {
    if (state.client) {
        return std::nullopt;
    }
    ApiClient client;
    expected<LoginIdentity, std::string> identity = login(client);
    if (!identity) {
        return login_failure(std::move(identity.error()));
    }
    return establish_session(
        state, Established{std::move(client), std::move(*identity), line_url, line_url, false});
}

}  // namespace

std::optional<Outcome> handle(DispatchState&, const WorkerRequest::RequestLoginCaptcha& request) {
    auto captcha = [&] {
        ApiClient client;
        return fetch_login_captcha(client, request.line_url);
    }();
    return Outcome{OperationScope::Login, std::make_unique<WorkerEvent::LoginCaptcha>(
                                              request.line_url, std::move(captcha))};
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::RestoreSession&) {
    const auto& path = state.context.session_record;
    if (state.client || !path) {
        return std::nullopt;
    }
    auto read = read_saved_credentials(*path);
    if (!read) {
        return login_failure(std::string(kSavedSignInUnreadableText));
    }
    if (!*read || !is_catalogue_line((*read)->endpoint)) {
        post_event(state.context.events, std::make_unique<WorkerEvent::SignInRequired>());
        return std::nullopt;
    }
    const SavedCredentials& record = **read;

    ApiClient client;
    auto identity = restore_session(client, record);
    if (!identity) {
        if (!client.unauthorized()) {
            return login_failure(std::move(identity.error()));
        }
        auto deleted = delete_saved_credentials(*path);
        return login_failure(deleted ? std::string(kSignInExpiredText)
                                     : error_text(deleted.error()));
    }
    return establish_session(state,
                             Established{std::move(client), std::move(*identity), record.endpoint,
                                         record.cache_endpoint.value_or(record.endpoint), true});
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoginWithQrCode& request) {
    return sign_in(state, request.line_url, [&](ApiClient& client) {
        return login_with_auth_code(client, request.line_url, request.auth_code);
    });
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoginWithPassword& request) {
    return sign_in(state, request.line_url, [&](ApiClient& client) {
        return login_with_password(client, request.line_url, request.account, request.password,
                                   std::nullopt);
    });
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoginWithPasswordAndCaptcha& request) {
    return sign_in(state, request.line_url, [&](ApiClient& client) {
        return login_with_password(client, request.line_url, request.account, request.password,
                                   CaptchaAnswer{request.captcha_id, request.slider_offset});
    });
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::Logout&) {
    DispatchContext& context = state.context;
    if (context.session_record) {
        if (auto deleted = delete_saved_credentials(*context.session_record); !deleted) {
            post_failure(state, OperationScope::Logout,
                         std::string(kClearSignInFailedPrefix) + error_text(deleted.error()));
            return std::nullopt;
        }
    }
    if (state.client) {
        if (auto revoked =
                logout_session(*state.client, program_settings().desktop_session_token_prefix);
            !revoked) {
            const std::string line = std::string(kRevokeFailedPrefix) + revoked.error() + "\n";
            std::fputs(line.c_str(), stderr);
        }
    }
    context.attachments.close();
    context.media_a.close();
    context.media_b.close();
    context.voice.close();
    post_event(context.events, std::make_unique<WorkerEvent::LoggedOut>());
    state.ended = true;
    return std::nullopt;
}

}  // namespace mirvok::core
