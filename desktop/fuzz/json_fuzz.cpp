// Feeds arbitrary bytes to the JSON text entry points, the detail and keyboard decoders and the
// payload readers. Anything that reads must write back a text that reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/message_detail_json.hpp"

namespace {

// Non-finite floats (a single-precision overflow) are written as null and do not read back;
// everything else must read back equal, in both forms alike.
void check_round_trip(const mirvok::MessageDetail& detail) {
    const auto from_text =
        mirvok::decode_message_detail(mirvok::serialize_message_detail_json(detail));
    const auto from_value =
        mirvok::message_detail_from_value(mirvok::serialize_message_detail_value(detail));
    if (from_text.has_value() != from_value.has_value()) {
        __builtin_trap();
    }
    if (from_text && (!(*from_text == detail) || !(*from_value == detail))) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto detail = mirvok::decode_message_detail(text)) {
        check_round_trip(*detail);
    }
    if (const auto rows = mirvok::decode_bot_keyboard(text)) {
        if (!(mirvok::decode_bot_keyboard(mirvok::serialize_bot_keyboard_json(*rows)).value() ==
              *rows)) {
            __builtin_trap();
        }
    }

    const auto value = mirvok::parse_json_bytes({data, size});
    if (!value) {
        return 0;
    }
    if (const auto detail = mirvok::message_detail_from_value(*value)) {
        check_round_trip(*detail);
    }
    (void)mirvok::bot_keyboard_from_value(*value);
    (void)mirvok::core::payload::payload_preview_text(*value);
    (void)mirvok::core::payload::parse_inline_keyboard(*value);
    if (const auto detail = mirvok::core::payload::parse_message_detail(*value)) {
        check_round_trip(*detail);
    }
    return 0;
}
