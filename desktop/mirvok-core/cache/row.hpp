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
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt), columns_(sqlite3_column_count(stmt)) {}

    int column_count() const { return columns_; }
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
    // The same read into the caller's value, for readers that fill their own fields: on success
    // `out` holds the value (a text reuses the string's buffer), on failure it is unspecified.
    template <class T>
    expected<void, Error> read(int index, T& out) const;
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
    // which skip the statement's per-call checks (the statement's thread alone uses it). The
    // reads a page makes for every column are inline; only their failures are calls.
    static StorageClass storage_of(sqlite3_value* value) {
        switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                return StorageClass::integer;
            case SQLITE_FLOAT:
                return StorageClass::real;
            case SQLITE_TEXT:
                return StorageClass::text;
            case SQLITE_BLOB:
                return StorageClass::blob;
            default:
                return StorageClass::null;
        }
    }
    Error type_error(StorageClass storage, int index) const;
    expected<void, Error> read_integer(int index, sqlite3_value* value, StorageClass storage,
                                       std::int64_t& out) const {
        if (storage != StorageClass::integer) {
            return unexpected(type_error(storage, index));
        }
        out = static_cast<std::int64_t>(sqlite3_value_int64(value));
        return {};
    }
    expected<void, Error> read_text(int index, sqlite3_value* value, StorageClass storage,
                                    std::string& out) const;
    expected<void, Error> read_blob(int index, sqlite3_value* value, StorageClass storage,
                                    std::span<const std::uint8_t>& out) const {
        if (storage != StorageClass::blob) {
            return unexpected(type_error(storage, index));
        }
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
        out = data != nullptr ? std::span(data, size) : std::span<const std::uint8_t>();
        return {};
    }
    expected<void, Error> read_real(int index, sqlite3_value* value, StorageClass storage,
                                    double& out) const;

    template <class T>
    expected<void, Error> read_present(int index, sqlite3_value* value, StorageClass storage,
                                       T& out) const;

    sqlite3_stmt* stmt_;
    int columns_;  // fixed for the statement, so read once per row and not once per column
};

template <class T>
expected<void, Error> Row::read_present(int index, sqlite3_value* value, StorageClass storage,
                                        T& out) const {
    if constexpr (std::same_as<T, std::string>) {
        return read_text(index, value, storage, out);
    } else if constexpr (std::same_as<T, std::span<const std::uint8_t>>) {
        return read_blob(index, value, storage, out);
    } else if constexpr (std::same_as<T, std::vector<std::uint8_t>>) {
        std::span<const std::uint8_t> blob;
        if (auto read = read_blob(index, value, storage, blob); !read) {
            return read;
        }
        out.assign(blob.begin(), blob.end());
        return {};
    } else if constexpr (std::same_as<T, double>) {
        return read_real(index, value, storage, out);
    } else {
        static_assert(std::integral<T> && sizeof(T) <= 8, "unsupported column type");
        std::int64_t v = 0;
        if (auto read = read_integer(index, value, storage, v); !read) {
            return read;
        }
        if constexpr (std::same_as<T, bool>) {
            out = v != 0;
        } else if constexpr (std::same_as<T, std::int64_t>) {
            out = v;
        } else {
            const bool fits =
                std::signed_integral<T>
                    ? v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()
                    : v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max();
            if (!fits) {
                return unexpected(Error::integer_out_of_range(v, index));
            }
            out = static_cast<T>(v);
        }
        return {};
    }
}

template <class T>
expected<void, Error> Row::read(int index, T& out) const {
    if (index < 0 || index >= column_count()) {
        return unexpected(Error::column_index(index));
    }
    sqlite3_value* value = sqlite3_column_value(stmt_, index);
    const StorageClass storage = storage_of(value);
    if constexpr (IsOptional<T>::value) {
        if (storage == StorageClass::null) {
            out.reset();
            return {};
        }
        if (!out) {
            out.emplace();
        }
        return read_present(index, value, storage, *out);
    } else {
        return read_present(index, value, storage, out);
    }
}

template <class T>
expected<T, Error> Row::get(int index) const {
    T out{};
    if (auto read = this->read(index, out); !read) {
        return unexpected(std::move(read.error()));
    }
    return out;
}

}  // namespace mirvok::core::cache
