#include "mirvok-window/red_packets/packet_validation.hpp"

#include <algorithm>
#include <limits>

#include "mirvok-core/messages/red_packet_send.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

constexpr std::size_t kPasswordDigits = 6;

bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::uint16_t> read_packet_count(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, ascii_digit)) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > std::numeric_limits<std::uint16_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<ValidRedPacket> validate_red_packet_form(const RedPacketFormInput& input) {
    if (!input.count || !input.amount) {
        return std::nullopt;
    }
    const std::uint16_t count = *input.count;
    const std::uint64_t amount = *input.amount;
    if (count < 1 || count > core::kRedPacketMaxCount || amount < count) {
        return std::nullopt;
    }
    if (input.kind != core::RedPacketKind::Random && amount % count != 0) {
        return std::nullopt;
    }
    if (utf8::count(input.greeting) > core::kRedPacketGreetingMaxChars) {
        return std::nullopt;
    }
    if (input.password.size() != kPasswordDigits ||
        !std::ranges::all_of(input.password, ascii_digit)) {
        return std::nullopt;
    }
    return ValidRedPacket{count, amount};
}

}  // namespace mirvok::window
