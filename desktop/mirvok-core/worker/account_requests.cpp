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

OperationScope scope_of(const WorkerRequest& request) {
    if (const auto* save = as<WorkerRequest::SaveProfileName>(request)) {
        return std::holds_alternative<ProfileNameChange>(save->change) ? OperationScope::ProfileName
                                                                       : OperationScope::Profile;
    }
    if (as<WorkerRequest::LoadOwnQrCode>(request)) {
        return OperationScope::ProfileQr;
    }
    if (as<WorkerRequest::CheckForUpdate>(request)) {
        return OperationScope::DesktopUpdate;
    }
    if (as<WorkerRequest::LoadLoginDevices>(request) ||
        as<WorkerRequest::RevokeLoginDevice>(request)) {
        return OperationScope::Devices;
    }
    return OperationScope::Profile;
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

}  // namespace

std::optional<Outcome> serve_account_request(DispatchState& state, const WorkerRequest& request) {
    const OperationScope scope = scope_of(request);
    if (!state.client) {
        return Outcome{scope, unexpected(std::string(kSignInFirstText))};
    }
    ApiClient& client = *state.client;
    if (as<WorkerRequest::LoadOwnProfile>(request)) {
        return outcome_of(scope, fetch_user_profile(client), profile_event);
    }
    if (const auto* save = as<WorkerRequest::SaveProfileName>(request)) {
        return outcome_of(scope, update_own_profile(client, save->change), profile_event);
    }
    if (as<WorkerRequest::LoadOwnQrCode>(request)) {
        return outcome_of(scope, fetch_own_qrcode(client), [](std::string text) {
            return std::make_unique<WorkerEvent::OwnQrCodeLoaded>(std::move(text));
        });
    }
    if (as<WorkerRequest::CheckForUpdate>(request)) {
        return outcome_of(
            scope, check_app_update_for_line(client), [](std::optional<UpdateInfo> update) {
                return std::make_unique<WorkerEvent::UpdateCheckResult>(std::move(update));
            });
    }
    if (const auto* revoke = as<WorkerRequest::RevokeLoginDevice>(request)) {
        return revoke_device(state, client, revoke->device_id);
    }
    return outcome_of(scope, fetch_login_devices(client), devices_event);
}

}  // namespace mirvok::core
