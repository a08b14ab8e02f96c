#include "mirvok-core/sdk_store.hpp"

#include "mirvok-core/text_boundary.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {

expected<SdkStoreApi, std::string> bind_store_library(const std::string& path) {
    auto library = LoadedLibrary::load_versioned(path, "tazu_version", 2);
    if (!library) {
        return unexpected(std::move(library.error()));
    }
    SdkStoreApi api{.library = std::move(*library)};
#define MIRVOK_STORE_BIND(name)                                               \
    if (auto symbol = resolve_export(api.library.handle(), #name); !symbol) { \
        return unexpected(#name ": " + symbol.error());                       \
    } else {                                                                  \
        api.name = reinterpret_cast<decltype(&::name)>(*symbol);              \
    }
    MIRVOK_STORE_EXPORTS(MIRVOK_STORE_BIND)
#undef MIRVOK_STORE_BIND
    return api;
}

expected<SdkStore, std::string> SdkStore::load(std::string_view db_path) {
    auto library_path = program_sibling_path(kStoreLibraryFileName);
    if (!library_path) {
        return unexpected(std::move(library_path.error()));
    }
    auto api = bind_store_library(*library_path);
    if (!api) {
        return unexpected(std::move(api.error()));
    }
    return open(std::move(*api), db_path);
}

expected<SdkStore, std::string> SdkStore::open(SdkStoreApi api, std::string_view db_path) {
    // A failure here drops `api`, which unloads the library.
    if (utf8::sanitize(db_path) != db_path) {
        return unexpected(std::string("SDK 缓存路径无法编码"));
    }
    const auto path = to_c_string(db_path);
    if (!path) {
        return unexpected(path.error());
    }
    tazu_store* store = nullptr;
    const tazu_err result = api.tazu_store_open_protected(path->c_str(), &store);
    if (result != TAZU_OK || store == nullptr) {
        return unexpected("SDK 待发库打开失败 (" + std::to_string(static_cast<int>(result)) + ")");
    }
    return SdkStore(std::move(api), store);
}

SdkStore& SdkStore::operator=(SdkStore&& other) noexcept {
    if (this != &other) {
        if (store_ != nullptr) {
            api_.tazu_store_close(store_);
        }
        store_ = std::exchange(other.store_, nullptr);
        api_ = std::move(other.api_);
    }
    return *this;
}

SdkStore::~SdkStore() {
    if (store_ != nullptr) {
        api_.tazu_store_close(store_);
    }
    // The library goes with `api_`, after the store is closed.
}

}  // namespace mirvok::core
