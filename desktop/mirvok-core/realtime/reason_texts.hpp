// The texts of the service's reason codes, shared by send acknowledgements and connection
// closes. Codes 2 to 25 have a text except 6, 17 and 18; an acknowledgement whose reason has
// none uses `kSendRetryText`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvok::core::realtime {

inline constexpr std::uint8_t kReasonAccepted = 1;
inline constexpr std::uint8_t kReasonAuthFailed = 2;
inline constexpr std::uint8_t kReasonKickedOut = 12;
inline constexpr std::string_view kSendRetryText = "发送失败，请重试";

std::optional<std::string_view> reason_text(std::uint8_t reason);

}  // namespace mirvok::core::realtime
