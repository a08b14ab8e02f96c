/*
 * Builds the failure text out of line, apart from the inline check.
 */
#include "mirvok-core/cache/utf8_check.hpp"

namespace mirvok::core::cache {

std::string utf8_error_at(std::size_t valid) {
    return "invalid utf-8 sequence from index " + std::to_string(valid);
}

}  // namespace mirvok::core::cache
