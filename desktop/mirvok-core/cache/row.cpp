#include "mirvok-core/cache/row.hpp"

#include <cstring>

#include "mirvok-core/cache/utf8_check.hpp"

namespace mirvok::core::cache {
namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int Row::column_count() const {
    return sqlite3_column_count(stmt_);
}

expected<StorageClass, Error> Row::storage_class(int index) const {
    if (index < 0 || index >= column_count()) {
        return unexpected(Error::column_index(index));
    }
    return storage_of(sqlite3_column_value(stmt_, index));
}

StorageClass Row::storage_of(sqlite3_value* value) {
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

expected<int, Error> Row::column_index(std::string_view name) const {
    const int count = column_count();
    for (int i = 0; i < count; ++i) {
        if (ascii_iequal(column_name(i), name)) {
            return i;
        }
    }
    return unexpected(Error::column_name(name));
}

std::string Row::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name != nullptr ? std::string(name) : std::string();
}

Error Row::type_error(StorageClass storage, int index) const {
    return Error::column_type(storage, index, column_name(index));
}

expected<std::int64_t, Error> Row::read_integer(int index, sqlite3_value* value,
                                                StorageClass storage) const {
    if (storage != StorageClass::integer) {
        return unexpected(type_error(storage, index));
    }
    return static_cast<std::int64_t>(sqlite3_value_int64(value));
}

expected<double, Error> Row::read_real(int index, sqlite3_value* value,
                                       StorageClass storage) const {
    if (storage == StorageClass::integer) {
        return static_cast<double>(sqlite3_value_int64(value));
    }
    if (storage != StorageClass::real) {
        return unexpected(type_error(storage, index));
    }
    return sqlite3_value_double(value);
}

expected<std::string, Error> Row::read_text(int index, sqlite3_value* value,
                                            StorageClass storage) const {
    if (storage != StorageClass::text) {
        return unexpected(type_error(storage, index));
    }
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    std::string text(data != nullptr ? data : "",
                     static_cast<std::size_t>(sqlite3_value_bytes(value)));
    if (auto invalid = utf8_error_text(text)) {
        return unexpected(Error::conversion(storage, index, *invalid));
    }
    return text;
}

expected<std::span<const std::uint8_t>, Error> Row::read_blob(int index, sqlite3_value* value,
                                                              StorageClass storage) const {
    if (storage != StorageClass::blob) {
        return unexpected(type_error(storage, index));
    }
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    return data != nullptr ? std::span(data, size) : std::span<const std::uint8_t>();
}

}  // namespace mirvok::core::cache
