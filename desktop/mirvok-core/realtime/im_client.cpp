/*
 * Keeps the library's function table, one client, its callback context and an optional host
 * transport together and drives them. Creation loads the library, makes the client and registers
 * the callbacks; connecting settles the transport first and only then hands over the endpoint's
 * texts. Callbacks that fire while polling post into the event queue, which `await_line_switch`
 * drains on the same thread. Teardown follows a fixed order, because the client is given pointers
 * to the transport and the context.
 */
#include "mirvok-core/realtime/im_client.hpp"

#include <fmt/core.h>

#include <array>
#include <utility>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/realtime/im_commands.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core::realtime {

namespace {

constexpr std::uint8_t kDeviceKind = 2;
constexpr std::int64_t kConnectValue = 0;

unexpected<std::string> failure(std::string_view text) {
    return unexpected(std::string(text));
}

// {"type":1,"content":text}, "type" first.
std::string text_payload(std::string_view text) {
    JsonValue payload = JsonValue::object();
    payload["type"] = 1;
    payload["content"] = std::string(text);
    // The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw out of
    // `send`. An indent of -1 keeps the JSON on one line.
    return payload.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

}  // namespace

expected<ImClient, std::string> ImClient::create(SdkEventSender events) {
    auto path = program_sibling_path(kImLibraryFileName);
    if (!path) {
        return unexpected(std::move(path.error()));
    }
    return create_from(*path, std::move(events));
}

expected<ImClient, std::string> ImClient::create_from(const std::string& library_path,
                                                      SdkEventSender events) {
    auto api = load_im_library(library_path);
    if (!api) {
        return unexpected(std::move(api.error()));
    }
    qv_client* client = api->create();
    if (client == nullptr) {
        return failure(kCreateFailedText);  // the table goes, and the library with it
    }
    auto context = std::make_unique<ImCallbackContext>(std::move(events));
    // The raw address stays good when the context moves into the `ImClient` and when that object
    // is moved, since only the owning pointer changes hands.
    void* user_data = context.get();
    api->on_state(client, &im_on_state, user_data);
    api->on_persistent_message(client, &im_on_persistent_message, user_data);
    api->on_text_stream(client, &im_on_text_stream, user_data);
    api->on_cmd(client, &im_on_command, user_data);
    api->on_sendack(client, &im_on_sendack, user_data);
    return ImClient(std::move(*api), std::move(context), client);
}

ImClient::ImClient(ImClientApi api, std::unique_ptr<ImCallbackContext> context, qv_client* client)
    : api_(std::move(api)), context_(std::move(context)), client_(client) {}

// Nulling the source's client pointer makes its destructor skip `destroy`, so the client is
// destroyed once, by the object that ended up with it.
ImClient::ImClient(ImClient&& other) noexcept
    : uid_(std::move(other.uid_)),
      api_(std::move(other.api_)),
      context_(std::move(other.context_)),
      client_(std::exchange(other.client_, nullptr)),
      transport_(std::move(other.transport_)) {}

ImClient::~ImClient() {
    // The client goes first, while its library is still loaded and its transport and context still
    // exist. The block after it moves the library into a local, which lets go of it at the closing
    // brace.
    if (client_ != nullptr) {
        api_.destroy(client_);
    }
    { const LoadedLibrary unloaded = std::move(api_.library); }
    std::string().swap(uid_);
    transport_.reset();
    context_.reset();
}

expected<void, std::string> ImClient::connect(const ImEndpoint& endpoint) {
    // Cleared before anything can fail, so a failed attempt does not repeat the answer of the one
    // before it.
    dropped_session_ = false;
    if (!endpoint.ws_urls.empty()) {
        auto fresh = std::make_unique<transport::HostTransport>(
            transport::endpoint_lines(endpoint.tcp_host, endpoint.tcp_port, endpoint.ws_urls));
        const qv_transport record = transport::transport_record(*fresh);
        // Empty when the library lacks the export. An error from the library fails the connect
        // whatever the port; a missing export fails it only when the port is 0, since with port
        // 5100, say, the TCP line can still be tried.
        const std::optional<qv_err> outcome = set_transport(api_, client_, &record);
        if (outcome == QV_OK) {
            // Without its wake-up the library still works, asking the transport in steps.
            if (fresh->wake_descriptor() >= 0) {
                set_transport_wakeup(api_, client_, fresh->wake_descriptor());
            }
            // The library let go of the old one while installing its replacement.
            transport_.swap(fresh);
            dropped_session_ = true;
        } else if (outcome || endpoint.tcp_port == 0) {
            return failure(kWebSocketUnsupportedText);
        }
        // Without the export the library's own TCP connection carries the TCP line.
    } else if (transport_) {
        // An empty result also differs from `QV_OK`, so a library without the export fails here
        // too, and the transport is kept.
        if (set_transport(api_, client_, nullptr) != QV_OK) {
            return failure(kTcpSwitchFailedText);
        }
        transport_.reset();
        dropped_session_ = true;
    }

    uid_ = endpoint.uid;
    // Converted in this order; the first that holds a NUL ends the attempt.
    std::array<std::string, 4> texts;
    const std::array<const std::string*, 4> fields{&endpoint.tcp_host, &endpoint.uid,
                                                   &endpoint.token, &endpoint.device_id};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto converted = to_c_string(*fields[i]);
        if (!converted) {
            return unexpected(std::move(converted.error()));
        }
        texts[i] = std::move(*converted);
    }
    // The options hold bare pointers into these strings, so `texts` has to outlive the `connect`
    // call.
    const auto& [host, uid, token, device_id] = texts;
    const qv_connect_options options{host.c_str(),  endpoint.tcp_port, uid.c_str(),
                                     token.c_str(), device_id.c_str(), kDeviceKind,
                                     kConnectValue};
    const qv_err result = api_.connect(client_, &options);
    if (result != QV_OK) {
        return unexpected(fmt::format(fmt::runtime(kConnectFailedTemplate), result));
    }
    return {};
}

expected<std::uint32_t, std::string> ImClient::send(std::string_view channel_id,
                                                    std::uint8_t channel_type,
                                                    std::string_view content, SendContent kind,
                                                    std::optional<std::string_view> client_msg_no,
                                                    std::uint8_t send_flag) {
    auto channel = to_c_string(channel_id);
    if (!channel) {
        return unexpected(std::move(channel.error()));
    }
    std::uint32_t client_seq = 0;
    if (client_msg_no) {
        auto number = to_c_string(*client_msg_no);
        if (!number) {
            return unexpected(std::move(number.error()));
        }
        auto payload =
            to_c_string(kind == SendContent::Text ? text_payload(content) : std::string(content));
        if (!payload) {
            return unexpected(std::move(payload.error()));
        }
        client_seq = api_.send_content_with_id(client_, channel->c_str(), channel_type,
                                               payload->c_str(), send_flag, number->c_str());
    } else {
        auto text = to_c_string(content);
        if (!text) {
            return unexpected(std::move(text.error()));
        }
        client_seq =
            kind == SendContent::Payload
                ? api_.send_content(client_, channel->c_str(), channel_type, text->c_str(),
                                    send_flag)
                : api_.send_text(client_, channel->c_str(), channel_type, text->c_str(), send_flag);
    }
    // Both branches signal failure with a seq of 0, so 0 is never returned as a result.
    if (client_seq == 0) {
        return failure(kSendFailedText);
    }
    return client_seq;
}

expected<void, std::string> ImClient::await_line_switch(
    SdkEventReceiver& events, const Receiver<RealtimeCommand>& commands,
    std::vector<std::unique_ptr<WorkerEvent>>& deferred, const SteadyNow& now) {
    const auto deadline = now() + kLineSwitchWait;
    // The clock is checked between polls, so the wait can overrun by about one poll. With 20 ms
    // polls that each wait in full, 3 s allows about 150 rounds. Closed `commands` also end in the
    // timeout text.
    while (now() < deadline && !commands.is_closed()) {
        api_.poll(client_, kLineSwitchPollMs);
        // A return from inside this loop leaves later events in the queue, so the order holds when
        // the caller handles `deferred` before the queue.
        while (auto event = events.try_receive()) {
            const auto* state = as<WorkerEvent::ConnectionState>(**event);
            // Events of other types count as -1. The event is deferred before its state is judged,
            // so the deciding report reaches the caller as well.
            const std::int32_t reported = state == nullptr ? -1 : state->state;
            deferred.push_back(std::move(*event));
            if (reported == QV_STATE_CONNECTED) {
                return {};
            }
            if (reported == QV_STATE_RECONNECTING || reported == QV_STATE_CLOSED) {
                return failure(kLineRefusedText);
            }
        }
    }
    return failure(kLineTimeoutText);
}

void ImClient::close() {
    api_.close(client_);
}

std::uint8_t ImClient::last_reason() const {
    // The cast keeps the low eight bits: 260 would come out as 4.
    return static_cast<std::uint8_t>(api_.last_reason(client_));
}

bool ImClient::poll(std::int32_t timeout_ms) {
    return api_.poll(client_, timeout_ms) != 0;
}

}  // namespace mirvok::core::realtime
