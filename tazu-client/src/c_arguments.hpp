// How the exported functions read their C arguments, the one rule for all of them: a null text
// counts as an empty one, and a pointer with a count is a list when the count is not negative and
// the pointer is given whenever the count is above 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::im::store {

inline std::string_view text_or_empty(const char* text) {
    return std::string_view(text == nullptr ? "" : text);
}

inline bool has_text(const char* text) {
    return text != nullptr && *text != '\0';
}

// Nothing when the pair breaks the rule above.
template <class Item>
std::optional<std::span<const Item>> list_of(const Item* items, std::int32_t count) {
    if (count < 0 || (count > 0 && items == nullptr)) {
        return std::nullopt;
    }
    if (count == 0) {
        return std::span<const Item>();
    }
    return std::span<const Item>(items, static_cast<std::size_t>(count));
}

}  // namespace qv::im::store
