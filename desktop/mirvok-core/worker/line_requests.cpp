#include "mirvok-core/worker/line_requests.hpp"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/worker/handover.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::core {

namespace {

Outcome switch_failure(std::string text) {
    return Outcome{OperationScope::LineSwitch, unexpected(std::move(text))};
}

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::optional<Outcome> login_qr_code(DispatchState& state,
                                     const WorkerRequest::RequestLoginQrCode& request) {
    if (state.client) {
        return std::nullopt;
    }
    QrLoginStatus status = [&]() -> QrLoginStatus {
        ApiClient client;
        auto ticket = request_login_qrcode(client, request.line_url);
        if (!ticket) {
            return qr_login::Failed{std::move(ticket.error())};
        }
        return qr_login::Issued{std::move(ticket->uuid), std::move(ticket->qrcode)};
    }();
    return Outcome{OperationScope::Login, std::make_unique<WorkerEvent::QrLoginStatus>(
                                              std::move(status), request.generation)};
}

std::optional<Outcome> check_connectivity(DispatchState& state) {
    if (!state.client || !state.client->base_url()) {
        return Outcome{OperationScope::LineSwitch,
                       std::make_unique<WorkerEvent::ConnectivityChecked>(false, 0, std::string())};
    }
    spawn_connectivity_check(*state.context.bodies, state.client->base_url()->href(),
                             state.context.events);
    return std::nullopt;
}

// Steps up to the real-time loop's answer change nothing; the caller commits.
Outcome switch_line(DispatchState& state, std::string_view requested) {
    if (!state.client) {
        return switch_failure(std::string(kSignInFirstText));
    }
    auto credentials = to_credentials(*state.client);
    if (!credentials) {
        return switch_failure(std::move(credentials.error()));
    }
    auto checked = validate_api_base_url(requested);
    if (!checked) {
        return switch_failure(std::string(checked.error()));
    }
    const std::string line_url = without_trailing_slashes(checked->href());
    if (!catalog_urls_share_environment(credentials->endpoint, line_url)) {
        return switch_failure(std::string(kOtherEnvironmentLineText));
    }
    credentials->endpoint = line_url;
    credentials->cache_endpoint = state.cache_endpoint;

    auto built = ApiClient::from_credentials(*credentials);
    if (!built) {
        return switch_failure(std::move(built.error()));
    }
    ApiClient& client = *built;
    auto profile = fetch_user_profile(client);
    if (!profile) {
        return switch_failure(std::move(profile.error()));
    }
    credentials->name = std::move(profile->name);
    auto endpoint = fetch_own_im_endpoint(client);
    if (!endpoint) {
        return switch_failure(std::move(endpoint.error()));
    }

    auto [reply, answered] = bounded<expected<void, std::string>>(1);
    auto [commit, committed] = bounded<std::monostate>(1);
    if (!send_realtime_command_blocking(
            state.context.realtime,
            RealtimeCommand{RealtimeCommand::SwitchLine{std::move(reply), std::move(committed),
                                                        std::move(*endpoint), *checked}})) {
        return switch_failure(realtime_unavailable_text());
    }
    auto connected = answered.receive();
    if (!connected) {
        return switch_failure(realtime_unavailable_text());
    }
    if (!*connected) {
        return switch_failure(std::move(connected->error()));
    }
    if (const auto& path = state.context.session_record) {
        if (auto saved = save_credentials(*credentials, *path); !saved) {
            return switch_failure(line_save_error_text(saved.error()));
        }
    }
    if (!commit.try_send(std::monostate{})) {
        return switch_failure(realtime_unavailable_text());
    }

    if (state.sign_in) {
        auto shared = std::make_shared<const SavedCredentials>(std::move(*credentials));
        state.sign_in->with([&](std::shared_ptr<const SavedCredentials>& slot) {
            slot = std::move(shared);
            state.context.session_stop->store(false);
        });
    }
    state.client->replace(std::move(client));
    auto current = to_credentials(*state.client);
    std::optional<AccountScope> scope;
    if (state.cache) {
        scope = clone_account_scope(
            AccountScope{state.cache->cache.server, state.cache->cache.account});
    }
    auto login = std::make_shared<const LoginSession>(
        LoginSession{line_url, current ? current->token : std::string(), std::move(scope)});
    state.context.login->with([&](LoginSessionRef& slot) { slot = std::move(login); });
    return Outcome{OperationScope::LineSwitch,
                   std::make_unique<WorkerEvent::LineConfirmed>(line_url)};
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::RequestLoginQrCode& qr) {
    return login_qr_code(state, qr);
}

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::ProbeLines> request) {
    auto probe = request.take();
    spawn_line_probe(*state.context.bodies, std::move(probe->base_urls), state.context.events);
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state,
                              Owned<WorkerRequest::DownloadLineCatalog> request) {
    auto catalog = request.take();
    if (!state.client) {
        spawn_catalog_download(*state.context.bodies, std::move(catalog->catalog_url),
                               state.context.events);
    }
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::CheckConnectivity&) {
    return check_connectivity(state);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SwitchLine& line) {
    return switch_line(state, line.line_url);
}

}  // namespace mirvok::core
