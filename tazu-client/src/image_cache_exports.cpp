// The exported original-image cache functions. Arguments are checked before any database work,
// so an over-large image is refused without touching the store.
#include "export_guard.hpp"
#include "store/image_cache.hpp"
#include "store_handle.hpp"

namespace {

namespace image_cache = qv::im::store::image_cache;
using qv::im::store::guarded;

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_image_cache_put(tazu_store* store, const char* key, const uint8_t* data,
                                       uint32_t size) {
    if (store == nullptr || !image_cache::valid_key(key) || data == nullptr ||
        !image_cache::valid_size(size)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return image_cache::put(store->store.database(), key, {data, size});
    });
}

TAZU_API tazu_err tazu_image_cache_get(tazu_store* store, const char* key,
                                       tazu_image_bytes_fn callback, void* user_data) {
    if (store == nullptr || !image_cache::valid_key(key) || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return image_cache::get(
            store->store.database(), key, [&](std::span<const std::uint8_t> bytes) {
                callback(bytes.data(), static_cast<uint32_t>(bytes.size()), user_data);
            });
    });
}

TAZU_API tazu_err tazu_image_cache_remove(tazu_store* store, const char* key) {
    if (store == nullptr || (key != nullptr && !image_cache::valid_key(key))) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return image_cache::remove(
            store->store.database(),
            key == nullptr ? std::nullopt : std::optional<std::string_view>(key));
    });
}

}  // extern "C"
