#include "mirvok-core/cache/protected_column.hpp"

#include <openssl/crypto.h>

#include <span>

#include "mirvok-core/cache/utf8_check.hpp"
#include "mirvok-core/dpapi.hpp"

namespace mirvok::core::cache {

expected<std::vector<std::uint8_t>, Error> protect_text(std::string_view text) {
    auto sealed = dpapi_transform(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        DpapiDirection::protect);
    if (!sealed) {
        return unexpected(box_io_error_for_sql(std::move(sealed.error().message)));
    }
    return std::move(*sealed);
}

expected<std::string, Error> column_protected_text(const Row& row, int index) {
    auto bytes = row.get<std::vector<std::uint8_t>>(index);
    if (!bytes) {
        return unexpected(std::move(bytes.error()));
    }
    auto clear = dpapi_transform(*bytes, DpapiDirection::unprotect);
    if (!clear) {
        return unexpected(Error::conversion(StorageClass::blob, index, clear.error().message));
    }
    std::string text(clear->begin(), clear->end());
    OPENSSL_cleanse(clear->data(), clear->size());
    if (auto invalid = utf8_error_text(text)) {
        OPENSSL_cleanse(text.data(), text.size());
        return unexpected(Error::conversion(StorageClass::blob, index, *invalid));
    }
    return text;
}

}  // namespace mirvok::core::cache
