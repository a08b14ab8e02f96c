#include "mirvok-core/tazu_binding.hpp"

namespace mirvok::core {

expected<ImClientApi, std::string> load_im_library(const std::string& path) {
    auto library = LoadedLibrary::load_versioned(path, "qv_version", 1);
    if (!library) {
        return unexpected(std::move(library.error()));
    }
    ImClientApi api{.library = std::move(*library)};
#define MIRVOK_TAZU_BIND(entry, name)                                         \
    if (auto symbol = resolve_export(api.library.handle(), #name); !symbol) { \
        return unexpected(#name ": " + symbol.error());                       \
    } else {                                                                  \
        api.entry = reinterpret_cast<decltype(&::name)>(*symbol);             \
    }
    MIRVOK_TAZU_EXPORTS(MIRVOK_TAZU_BIND)
#undef MIRVOK_TAZU_BIND
    return api;
}

std::optional<qv_err> set_transport(const ImClientApi& api, qv_client* client,
                                    const qv_transport* transport) {
    const auto symbol = resolve_set_transport_symbol(api.library.handle());
    if (!symbol) {
        return std::nullopt;
    }
    return reinterpret_cast<decltype(&::qv_client_set_transport)>(*symbol)(client, transport);
}

std::optional<qv_err> set_transport_wakeup(const ImClientApi& api, qv_client* client,
                                           std::int32_t fd) {
    const auto symbol = resolve_export(api.library.handle(), "qv_client_set_transport_wakeup");
    if (!symbol) {
        return std::nullopt;
    }
    return reinterpret_cast<decltype(&::qv_client_set_transport_wakeup)>(*symbol)(client, fd);
}

}  // namespace mirvok::core
