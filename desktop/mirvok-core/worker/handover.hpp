// Handing the account's real-time endpoint to the real-time loop, and the fixed answer texts the
// main dispatch loop's handlers share. Nothing here waits or posts an event; every failure is a
// text for the caller, and whatever was handed in and not passed on is released.
//
// - request_realtime_connect: "请先登录" when the client has no base URL.
// - request_realtime_connect_to: the base URL's check text ("API 地址无效", or the HTTPS text)
//   when it is refused.
// Both post `ConnectWithApiBase` without waiting; a full or closed queue gives "实时服务不可用".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/vocabulary/jobs.hpp"
#include "mirvok/data_directory.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kRealtimeUnavailableText = "实时服务不可用";
inline constexpr std::string_view kRedPacketUnconfirmedText =
    "红包已创建，消息入队结果待确认，请核对钱包和聊天记录";
inline constexpr std::string_view kLineSavePrefix = "无法保存线路：";

expected<void, std::string> request_realtime_connect(const ApiClient& client,
                                                     RealtimeSender& realtime, ImEndpoint endpoint);
expected<void, std::string> request_realtime_connect_to(std::string_view api_base,
                                                        RealtimeSender& realtime,
                                                        ImEndpoint endpoint);

std::string realtime_unavailable_text(std::optional<RealtimeCommand> refused = std::nullopt);
std::string red_packet_unconfirmed_text(
    std::variant<std::monostate, RealtimeCommand, std::string> released = {});
std::string line_save_error_text(const IoError& error);
std::string error_text(const IoError& error);

AccountScope clone_account_scope(const AccountScope& scope);

}  // namespace mirvok::core
