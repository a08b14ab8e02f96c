// `ImClient`: the real-time thread's owner of the one libtazu.so client of a run. Only that
// thread creates, uses and drops it; every library call, and so every callback, runs there.
//
// - create: binds libtazu.so beside the program, creates the client and registers the five
//   callbacks (im_callbacks.hpp, im_commands.hpp) with one context whose address never changes.
// - connect: installs a host transport when the endpoint has WebSocket addresses (its TCP line
//   first when the port is not 0), or returns to the library's own TCP connection, then starts
//   the connection; it comes up later, reported through the state callback while polling.
//   A failed switch keeps the transport installed before; a replaced one is freed only after
//   its successor is installed. `uid` follows every attempt that got past the transport step.
//   Installing or removing a transport discards the library's session without a state report:
//   `dropped_session` tells whether the last connect did so, whatever its outcome.
// - close, last_reason: the library's own, on this client.
// - send: one message through the library; the result is the client seq its acknowledgement
//   will carry.
// - await_line_switch: polls a newly connected line for up to 3 s until it reports connected,
//   reconnecting or closed; every event taken meanwhile is kept, in order, for the loop.
// Dropping it destroys the client (no close first), unloads the library, then releases the uid,
// the installed transport and the context, in that order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/realtime/im_callbacks.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/tazu_binding.hpp"
#include "mirvok-core/transport/host_transport.hpp"
#include "mirvok-core/vocabulary/realtime_command.hpp"
#include "std_compat/expected.hpp"
#include "tazu.h"

namespace mirvok::core::realtime {

inline constexpr std::string_view kCreateFailedText = "无法创建 IM 客户端";
inline constexpr std::string_view kWebSocketUnsupportedText = "当前 IM SDK 无法接入 WS/WSS 线路";
inline constexpr std::string_view kTcpSwitchFailedText = "无法切换到 IM TCP 线路";
inline constexpr std::string_view kConnectFailedTemplate = "IM 连接失败（{}）";
inline constexpr std::string_view kSendFailedText = "发送失败，请检查 IM 连接";
inline constexpr std::string_view kLineRefusedText = "目标线路无法连接 IM，已保留原线路";
inline constexpr std::string_view kLineTimeoutText = "目标线路连接 IM 超时，已保留原线路";

inline constexpr std::chrono::seconds kLineSwitchWait{3};
inline constexpr std::int32_t kLineSwitchPollMs = 20;

// One address the host transport may dial: a TCP host and port, or a WebSocket URL.
using TransportTarget = transport::TransportLine;

// What `send` hands over: text that goes out as a text payload, or a payload's JSON as it is.
enum class SendContent : std::uint8_t { Text, Payload };

// The clock of `await_line_switch`, replaceable by tests.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

class ImClient {
  public:
    // From libtazu.so beside the running program.
    static expected<ImClient, std::string> create(SdkEventSender events);
    // From the library file at `library_path`.
    static expected<ImClient, std::string> create_from(const std::string& library_path,
                                                       SdkEventSender events);

    ImClient(ImClient&& other) noexcept;
    ImClient& operator=(ImClient&&) = delete;
    ImClient(const ImClient&) = delete;
    ImClient& operator=(const ImClient&) = delete;
    ~ImClient();

    expected<void, std::string> connect(const ImEndpoint& endpoint);
    bool dropped_session() const { return dropped_session_; }
    void close();
    std::uint8_t last_reason() const;

    // Text with a client message number goes out as {"type":1,"content":text}; without one,
    // through the library's own text wrapping. Texts holding a NUL are refused.
    expected<std::uint32_t, std::string> send(std::string_view channel_id,
                                              std::uint8_t channel_type, std::string_view content,
                                              SendContent kind,
                                              std::optional<std::string_view> client_msg_no,
                                              std::uint8_t send_flag);

    // `commands` is only looked at to see whether it was closed, which ends the wait.
    expected<void, std::string> await_line_switch(
        SdkEventReceiver& events, const Receiver<RealtimeCommand>& commands,
        std::vector<std::unique_ptr<WorkerEvent>>& deferred,
        const SteadyNow& now = &std::chrono::steady_clock::now);

    // Runs the client's timers, I/O and callbacks, waiting at most `timeout_ms` for I/O; true
    // when anything was done.
    bool poll(std::int32_t timeout_ms);

    const std::string& uid() const { return uid_; }
    ImCallbackContext& context() { return *context_; }
    // The installed host transport, or null while the library's own TCP connection is used.
    transport::HostTransport* transport() { return transport_.get(); }

  private:
    ImClient(ImClientApi api, std::unique_ptr<ImCallbackContext> context, qv_client* client);

    std::string uid_;
    bool dropped_session_ = false;
    ImClientApi api_;
    std::unique_ptr<ImCallbackContext> context_;
    qv_client* client_ = nullptr;
    std::unique_ptr<transport::HostTransport> transport_;
};

}  // namespace mirvok::core::realtime
