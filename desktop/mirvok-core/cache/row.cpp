/*
 * Reads columns of the current row with strict typing: the stored class decides, and SQLite's own
 * conversions between text, numbers and blobs are not used. Failures carry the column's index, and
 * type errors its name too.
 */
#include "mirvok-core/cache/row.hpp"

#include <cstring>

#include "mirvok-core/cache/utf8_check.hpp"

namespace mirvok::core::cache {
namespace {

// Folds only A to Z, independent of the locale: "SEQ" equals "seq", while bytes outside ASCII must
// match exactly.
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

expected<StorageClass, Error> Row::storage_class(int index) const {
    // SQLite leaves the result undefined for an index out of range, so it is refused before the
    // call.
    if (index < 0 || index >= column_count()) {
        return unexpected(Error::column_index(index));
    }
    return storage_of(sqlite3_column_value(stmt_, index));
}

// When several columns share a name, the leftmost one wins.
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
    // SQLite may return null here, for instance when out of memory, and a `std::string` must not
    // be built from null.
    return name != nullptr ? std::string(name) : std::string();
}

Error Row::type_error(StorageClass storage, int index) const {
    return Error::column_type(storage, index, column_name(index));
}

expected<void, Error> Row::read_real(int index, sqlite3_value* value, StorageClass storage,
                                     double& out) const {
    // The one widening allowed. Integers beyond 2^53 may be rounded: 9007199254740993 reads as
    // 9007199254740992.
    if (storage == StorageClass::integer) {
        out = static_cast<double>(sqlite3_value_int64(value));
        return {};
    }
    if (storage != StorageClass::real) {
        return unexpected(type_error(storage, index));
    }
    out = sqlite3_value_double(value);
    return {};
}

expected<void, Error> Row::read_text(int index, sqlite3_value* value, StorageClass storage,
                                     std::string& out) const {
    if (storage != StorageClass::text) {
        return unexpected(type_error(storage, index));
    }
    // The text is fetched before its length, so the byte count belongs to the UTF-8 form; taking
    // the length from SQLite also keeps embedded zero bytes.
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const std::string_view text(data != nullptr ? data : "",
                                static_cast<std::size_t>(sqlite3_value_bytes(value)));
    // SQLite does not check that stored text is valid UTF-8. `out` is assigned only after this
    // test, so a failure leaves it unchanged.
    if (auto invalid = utf8_error_text(text)) {
        return unexpected(Error::conversion(storage, index, *invalid));
    }
    out.assign(text);
    return {};
}

}  // namespace mirvok::core::cache
