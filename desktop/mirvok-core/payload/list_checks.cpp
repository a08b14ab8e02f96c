#include "mirvok-core/payload/list_checks.hpp"

#include "mirvok-core/payload/message_id.hpp"

namespace mirvok::core::payload {

expected<std::int64_t, std::string> parse_message_id_item(std::string_view text) {
    if (const auto id = positive_message_id(text)) {
        return *id;
    }
    return unexpected(std::string(kInvalidMessageIdText));
}

}  // namespace mirvok::core::payload
