/*
 * Converts text at the C boundary; a NUL inside the input is refused because C code would silently
 * read only the part before it.
 */
#include "mirvok-core/text_boundary.hpp"

#include "mirvok/utf8.hpp"

namespace mirvok::core {

expected<std::string, std::string> to_c_string(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return unexpected(std::string(kInvalidInputText));
    }
    return std::string(text);
}

std::string string_from_c_string(const char* text) {
    if (text == nullptr) {
        return {};
    }
    return utf8::sanitize(text);
}

}  // namespace mirvok::core
