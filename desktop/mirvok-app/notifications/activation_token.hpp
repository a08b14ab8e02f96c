// The activation token of a toast: SipHash-1-3 keyed with the window token's two keys (key0 then
// key1, each little-endian) over the account's uid, 0xFF, the conversation id, 0xFF and the kind
// byte, written as the 64-bit value in 16 lower-case hex digits. The same account, conversation
// and window give the same token, so a newer toast of a conversation replaces the older one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mirvok-window/new_message_notice.hpp"

namespace mirvok::app {

std::uint64_t siphash_1_3(std::uint64_t key0, std::uint64_t key1,
                          std::span<const std::uint8_t> bytes);

std::string activation_token(const window::NewMessageNotice& notice);

// What a click may carry: exactly 16 hex digits, of either case (an upper-case one is looked
// up, and never found).
bool well_formed_activation_token(std::string_view text);

}  // namespace mirvok::app
