// The exported original-image cache functions. Arguments are checked before any database work,
// so an over-large image is refused without touching the store.
#include <optional>
#include <span>
#include <string_view>

#include "export_call.hpp"
#include "store/image_cache.hpp"

namespace {

namespace image_cache = qv::im::store::image_cache;
using qv::im::store::call;
using qv::im::store::code_of;

bool valid_key(const char* key) {
    return key != nullptr && image_cache::valid_key(key);
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_image_cache_put(tazu_store* store, const char* key, const uint8_t* data,
                                       uint32_t size) {
    if (!valid_key(key) || data == nullptr || !image_cache::valid_size(size)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(image_cache::put(handle.store.database(), key, {data, size}));
    });
}

TAZU_API tazu_err tazu_image_cache_get(tazu_store* store, const char* key,
                                       tazu_image_bytes_fn callback, void* user_data) {
    if (!valid_key(key) || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(image_cache::get(
            handle.store.database(), key, [&](std::span<const std::uint8_t> bytes) {
                qv::im::store::deliver_row(handle, callback, bytes.data(),
                                           static_cast<uint32_t>(bytes.size()), user_data);
            }));
    });
}

TAZU_API tazu_err tazu_image_cache_remove(tazu_store* store, const char* key) {
    if (key != nullptr && !valid_key(key)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(image_cache::remove(
            handle.store.database(),
            key == nullptr ? std::nullopt : std::optional<std::string_view>(key)));
    });
}

}  // extern "C"
