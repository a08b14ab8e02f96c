/*
 * Converts between clear values and the protected BLOBs kept in the cache, and sorts the failures
 * by kind. A column of the wrong storage class fails in the row read, before any unprotecting,
 * while bytes that do not open or are not UTF-8 become conversion errors naming the column index.
 * Callers rely on that split to treat unreadable data as absent without hiding other errors. The
 * text readers all go through `opened_text`.
 */
#include "mirvok-core/cache/protected_column.hpp"

#include <openssl/crypto.h>

#include <span>

#include "mirvok-core/cache/utf8_check.hpp"
#include "mirvok-core/user_key_protection.hpp"

namespace mirvok::core::cache {

expected<std::vector<std::uint8_t>, Error> protect_bytes(std::span<const std::uint8_t> bytes) {
    auto sealed = dpapi_transform(bytes, DpapiDirection::protect);
    if (!sealed) {
        return unexpected(box_io_error_for_sql(std::move(sealed.error().message)));
    }
    return std::move(*sealed);
}

expected<std::vector<std::uint8_t>, Error> protect_text(std::string_view text) {
    return protect_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// `bytes` only views the row's memory, whereas the result is a buffer of its own that stays valid
// after the statement moves on.
expected<std::vector<std::uint8_t>, Error> column_protected_bytes(const Row& row, int index) {
    auto bytes = row.get<std::span<const std::uint8_t>>(index);
    if (!bytes) {
        return unexpected(std::move(bytes.error()));
    }
    auto clear = dpapi_transform(*bytes, DpapiDirection::unprotect);
    if (!clear) {
        return unexpected(Error::conversion(StorageClass::blob, index, clear.error().message));
    }
    return std::move(*clear);
}

expected<std::optional<std::vector<std::uint8_t>>, Error> readable_protected_bytes(const Row& row,
                                                                                   int index) {
    auto bytes = column_protected_bytes(row, index);
    if (!bytes) {
        // Only the conversion kind is forgiven. A BLOB that does not unprotect gives none, but a
        // NULL or INTEGER in the column is a type error and is passed on.
        if (bytes.error().kind() == ErrorKind::conversion) {
            return std::optional<std::vector<std::uint8_t>>();
        }
        return unexpected(std::move(bytes.error()));
    }
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

namespace {

// Opened straight into the text: the clear bytes are neither copied nor left in a buffer.
expected<std::string, Error> opened_text(std::span<const std::uint8_t> bytes, int index) {
    auto text = dpapi_unprotect_text(bytes);
    if (!text) {
        return unexpected(Error::conversion(StorageClass::blob, index, text.error().message));
    }
    // Unprotecting proves nothing about the encoding, so the text is checked before anyone gets
    // it. The rejected clear text is wiped first, because destroying a string frees its memory
    // without zeroing it.
    if (auto invalid = utf8_error_text(*text)) {
        OPENSSL_cleanse(text->data(), text->size());
        return unexpected(Error::conversion(StorageClass::blob, index, *invalid));
    }
    return std::move(*text);
}

}  // namespace

expected<std::string, Error> column_protected_text(const Row& row, int index) {
    auto bytes = row.get<std::span<const std::uint8_t>>(index);
    if (!bytes) {
        return unexpected(std::move(bytes.error()));
    }
    return opened_text(*bytes, index);
}

expected<void, Error> read_optional_protected_text(const Row& row, int index,
                                                   std::optional<std::string>& out) {
    // Reading into an optional is what lets NULL through as none; the plain span read in
    // `column_protected_text` rejects it.
    std::optional<std::span<const std::uint8_t>> bytes;
    if (auto read = row.read(index, bytes); !read) {
        return read;
    }
    if (!bytes) {
        // `out` may still hold the text of an earlier row when the caller reuses it, so NULL has
        // to clear it explicitly.
        out.reset();
        return {};
    }
    auto text = opened_text(*bytes, index);
    if (!text) {
        out.reset();
        return unexpected(std::move(text.error()));
    }
    out = std::move(*text);
    return {};
}

// Wraps the reader above for callers that want a value; its local starts empty, so no older text
// can show through.
expected<std::optional<std::string>, Error> column_optional_protected_text(const Row& row,
                                                                           int index) {
    std::optional<std::string> text;
    if (auto read = read_optional_protected_text(row, index, text); !read) {
        return unexpected(std::move(read.error()));
    }
    return text;
}

}  // namespace mirvok::core::cache
