// A positional value bound to a cache statement: NULL, an INTEGER, a REAL, a UTF-8 TEXT or a
// BLOB. Texts and blobs are borrowed; SQLite copies them when they are bound.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirvok::core::cache {

// Bytes to be bound as a BLOB (a text is bound as TEXT).
struct Blob {
    std::span<const std::uint8_t> bytes;
};

class Value {
  public:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string_view, Blob>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool flag) : storage_(std::int64_t{flag ? 1 : 0}) {}
    // Every integer that fits a signed 64-bit number; unsigned 64-bit values must be converted by
    // the caller, who knows what a value above the signed range means.
    template <std::integral T>
    requires(!std::same_as<T, bool> && (std::signed_integral<T> || sizeof(T) < 8)) Value(T number)
        : storage_(static_cast<std::int64_t>(number)) {}
    Value(double number) : storage_(number) {}
    Value(std::string_view text) : storage_(text) {}
    Value(const std::string& text) : storage_(std::string_view(text)) {}
    Value(const char* text) : storage_(std::string_view(text)) {}
    Value(Blob blob) : storage_(blob) {}
    Value(const std::vector<std::uint8_t>& bytes) : storage_(Blob{bytes}) {}
    // An absent optional value is NULL.
    template <class T>
    Value(const std::optional<T>& value) {
        if (value) {
            *this = Value(*value);
        }
    }

    const Storage& storage() const { return storage_; }

  private:
    Storage storage_;
};

}  // namespace mirvok::core::cache
