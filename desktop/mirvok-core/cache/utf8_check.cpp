#include "mirvok-core/cache/utf8_check.hpp"

#include "mirvok/utf8.hpp"

namespace mirvok::core::cache {

std::optional<std::string> utf8_error_text(std::string_view bytes) {
    const std::size_t valid = utf8::valid_prefix(bytes);
    if (valid != bytes.size()) {
        return "invalid utf-8 sequence from index " + std::to_string(valid);
    }
    return std::nullopt;
}

}  // namespace mirvok::core::cache
