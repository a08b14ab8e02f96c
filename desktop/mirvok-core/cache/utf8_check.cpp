#include "mirvok-core/cache/utf8_check.hpp"

#include "mirvok/utf8.hpp"

namespace mirvok::core::cache {

std::optional<std::string> utf8_error_text(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!utf8::decode(bytes, pos)) {
            return "invalid utf-8 sequence from index " + std::to_string(pos);
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::core::cache
