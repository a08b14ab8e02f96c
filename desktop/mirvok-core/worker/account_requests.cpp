#include "mirvok-core/worker/account_requests.hpp"

#include <string>
#include <utility>

#include "mirvok-core/http/account.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

template <class Value, class Make>
Outcome outcome_of(OperationScope scope, expected<Value, std::string> result, Make make) {
    if (!result) {
        return Outcome{scope, unexpected(std::move(result.error()))};
    }
    return Outcome{scope, EventPtr(make(std::move(*result)))};
}

EventPtr profile_event(UserProfile profile) {
    return std::make_unique<WorkerEvent::OwnProfileLoaded>(
        std::move(profile.name), std::move(profile.short_no),
        profile.sex ? std::uint64_t{*profile.sex} : kUnknownSexCode);
}

EventPtr devices_event(std::vector<LoginDevice> devices) {
    return std::make_unique<WorkerEvent::LoginDevicesLoaded>(std::move(devices));
}

Outcome revoke_device(DispatchState& state, ApiClient& client, const std::string& device_id) {
    if (auto revoked = revoke_login_device(client, device_id); !revoked) {
        return Outcome{OperationScope::Devices, unexpected(std::move(revoked.error()))};
    }
    post_event(state.context.events, std::make_unique<WorkerEvent::LoginDeviceRevoked>(device_id));
    auto devices = fetch_login_devices(client);
    if (!devices) {
        return Outcome{OperationScope::Devices,
                       unexpected(std::string(kDeviceListRefreshFailedPrefix) + devices.error())};
    }
    return Outcome{OperationScope::Devices, devices_event(std::move(*devices))};
}

// Without a signed-in client every account request fails with "请先登录" under its scope.
template <class Serve>
std::optional<Outcome> signed_in_only(DispatchState& state, OperationScope scope, Serve serve) {
    if (!state.client) {
        return Outcome{scope, unexpected(std::string(kSignInFirstText))};
    }
    return serve(*state.client);
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadOwnProfile&) {
    return signed_in_only(state, OperationScope::Profile, [](ApiClient& client) {
        return outcome_of(OperationScope::Profile, fetch_user_profile(client), profile_event);
    });
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SaveProfileName& save) {
    const OperationScope scope = std::holds_alternative<ProfileNameChange>(save.change)
                                     ? OperationScope::ProfileName
                                     : OperationScope::Profile;
    return signed_in_only(state, scope, [&](ApiClient& client) {
        return outcome_of(scope, update_own_profile(client, save.change), profile_event);
    });
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadOwnQrCode&) {
    constexpr auto scope = OperationScope::ProfileQr;
    return signed_in_only(state, scope, [](ApiClient& client) {
        return outcome_of(scope, fetch_own_qrcode(client), [](std::string text) {
            return std::make_unique<WorkerEvent::OwnQrCodeLoaded>(std::move(text));
        });
    });
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::CheckForUpdate&) {
    constexpr auto scope = OperationScope::DesktopUpdate;
    return signed_in_only(state, scope, [](ApiClient& client) {
        return outcome_of(
            scope, check_app_update_for_line(client), [](std::optional<UpdateInfo> update) {
                return std::make_unique<WorkerEvent::UpdateCheckResult>(std::move(update));
            });
    });
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadLoginDevices&) {
    return signed_in_only(state, OperationScope::Devices, [](ApiClient& client) {
        return outcome_of(OperationScope::Devices, fetch_login_devices(client), devices_event);
    });
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::RevokeLoginDevice& revoke) {
    return signed_in_only(state, OperationScope::Devices, [&](ApiClient& client) {
        return revoke_device(state, client, revoke.device_id);
    });
}

}  // namespace mirvok::core
