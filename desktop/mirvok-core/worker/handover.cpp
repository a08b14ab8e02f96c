/*
 * Pairs an endpoint with a base URL, either the client's own or one checked on the spot, and
 * queues both as one command for the real-time loop. The remaining functions turn refused commands
 * and IO errors into texts.
 */
#include "mirvok-core/worker/handover.hpp"

#include <utility>

#include "mirvok/input_checks.hpp"

namespace mirvok::core {

namespace {

expected<void, std::string> post_connect(const Url& api_base, RealtimeSender& realtime,
                                         ImEndpoint endpoint) {
    // The endpoint moves into the command, so a refused post loses it; a caller that wants to try
    // again must keep a copy.
    RealtimeCommand command{RealtimeCommand::ConnectWithApiBase{std::move(endpoint), api_base}};
    if (!post_realtime_command(realtime, std::move(command))) {
        return unexpected(realtime_unavailable_text());
    }
    return {};
}

}  // namespace

expected<void, std::string> request_realtime_connect(const ApiClient& client,
                                                     RealtimeSender& realtime,
                                                     ImEndpoint endpoint) {
    if (!client.base_url()) {
        return unexpected(std::string(kSignInFirstText));
    }
    return post_connect(*client.base_url(), realtime, std::move(endpoint));
}

// The check comes before the post, so a refused address leaves the real-time queue untouched.
expected<void, std::string> request_realtime_connect_to(std::string_view api_base,
                                                        RealtimeSender& realtime,
                                                        ImEndpoint endpoint) {
    auto url = validate_api_base_url(api_base);
    if (!url) {
        return unexpected(std::string(url.error()));
    }
    return post_connect(*url, realtime, std::move(endpoint));
}

std::string realtime_unavailable_text(std::optional<RealtimeCommand> /*refused*/) {
    return std::string(kRealtimeUnavailableText);
}

// The parameter is taken by value and never read: whatever is moved in ends with the call, and the
// text is the same for every alternative.
std::string red_packet_unconfirmed_text(
    std::variant<std::monostate, RealtimeCommand, std::string> /*released*/) {
    return std::string(kRedPacketUnconfirmedText);
}

std::string line_save_error_text(const IoError& error) {
    return std::string(kLineSavePrefix) + error_text(error);
}

std::string error_text(const IoError& error) {
    return error.message;
}

AccountScope clone_account_scope(const AccountScope& scope) {
    return scope;
}

}  // namespace mirvok::core
