// One result row of a stepped statement, valid until the statement steps again or is reset.
// Reads are strict about storage classes: an integer read accepts INTEGER only, a text read TEXT
// only (valid UTF-8), a byte read BLOB only; NULL is accepted only by an optional read. A read of a
// narrower integer type fails when the stored value does not fit. Names compare without regard to
// ASCII case.
#pragma once

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "mirvok-core/cache/error.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

class Row {
  public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

    int column_count() const;
    // The storage class at `index`, or an error of kind column index.
    expected<StorageClass, Error> storage_class(int index) const;
    // The index of the column named `name`, or an error of kind column name.
    expected<int, Error> column_index(std::string_view name) const;
    std::string column_name(int index) const;

    // T is std::int64_t or a narrower integer, bool, std::string, std::vector<std::uint8_t>,
    // std::span<const std::uint8_t> (the blob where SQLite holds it, valid as the row is), or
    // std::optional of one of them.
    template <class T>
    expected<T, Error> get(int index) const;
    template <class T>
    expected<T, Error> get(std::string_view name) const {
        auto index = column_index(name);
        if (!index) {
            return unexpected(std::move(index.error()));
        }
        return get<T>(*index);
    }

  private:
    template <class T>
    struct IsOptional : std::false_type {};
    template <class T>
    struct IsOptional<std::optional<T>> : std::true_type {};

    // A read looks the column up once and reads its value through the value's own accessors,
    // which skip the statement's per-call checks (the statement's thread alone uses it).
    static StorageClass storage_of(sqlite3_value* value);
    Error type_error(StorageClass storage, int index) const;
    expected<std::int64_t, Error> read_integer(int index, sqlite3_value* value,
                                               StorageClass storage) const;
    expected<std::string, Error> read_text(int index, sqlite3_value* value,
                                           StorageClass storage) const;
    expected<std::span<const std::uint8_t>, Error> read_blob(int index, sqlite3_value* value,
                                                             StorageClass storage) const;
    expected<double, Error> read_real(int index, sqlite3_value* value, StorageClass storage) const;

    template <class T>
    expected<T, Error> read_present(int index, sqlite3_value* value, StorageClass storage) const;

    sqlite3_stmt* stmt_;
};

template <class T>
expected<T, Error> Row::read_present(int index, sqlite3_value* value, StorageClass storage) const {
    if constexpr (std::same_as<T, std::string>) {
        return read_text(index, value, storage);
    } else if constexpr (std::same_as<T, std::span<const std::uint8_t>>) {
        return read_blob(index, value, storage);
    } else if constexpr (std::same_as<T, std::vector<std::uint8_t>>) {
        auto blob = read_blob(index, value, storage);
        if (!blob) {
            return unexpected(std::move(blob.error()));
        }
        return std::vector<std::uint8_t>(blob->begin(), blob->end());
    } else if constexpr (std::same_as<T, double>) {
        return read_real(index, value, storage);
    } else if constexpr (std::same_as<T, bool>) {
        auto read = read_integer(index, value, storage);
        if (!read) {
            return unexpected(std::move(read.error()));
        }
        return *read != 0;
    } else {
        static_assert(std::integral<T> && sizeof(T) <= 8, "unsupported column type");
        auto read = read_integer(index, value, storage);
        if (!read) {
            return unexpected(std::move(read.error()));
        }
        if constexpr (std::same_as<T, std::int64_t>) {
            return *read;
        } else {
            const std::int64_t v = *read;
            const bool fits =
                std::signed_integral<T>
                    ? v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()
                    : v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max();
            if (!fits) {
                return unexpected(Error::integer_out_of_range(v, index));
            }
            return static_cast<T>(v);
        }
    }
}

template <class T>
expected<T, Error> Row::get(int index) const {
    if (index < 0 || index >= column_count()) {
        return unexpected(Error::column_index(index));
    }
    sqlite3_value* value = sqlite3_column_value(stmt_, index);
    const StorageClass storage = storage_of(value);
    if constexpr (IsOptional<T>::value) {
        if (storage == StorageClass::null) {
            return T{};
        }
        auto read = read_present<typename T::value_type>(index, value, storage);
        if (!read) {
            return unexpected(std::move(read.error()));
        }
        return T{std::move(*read)};
    } else {
        return read_present<T>(index, value, storage);
    }
}

}  // namespace mirvok::core::cache
