// The real-time library as the program binds it: `load_im_library` loads libtazu.so by full
// path, requires `qv_version` to report MAJOR 1 and binds the 14 entries of `ImClientApi` in
// table order, stopping at the first missing one ("<export>: dlsym failed..."). Every failure
// leaves nothing loaded. The table owns the library and unloads it once when it goes.
// `qv_client_set_transport` and `qv_client_set_transport_wakeup` are not in the table:
// `set_transport` and `set_transport_wakeup` look them up on every use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/tazu_exports.hpp"
#include "std_compat/expected.hpp"
#include "tazu.h"

namespace mirvok::core {

inline constexpr std::string_view kImLibraryFileName = "libtazu.so";
inline constexpr int kImApiEntryCount = 14;

struct ImClientApi {
#define MIRVOK_TAZU_ENTRY(entry, name) decltype(&::name) entry = nullptr;
    MIRVOK_TAZU_EXPORTS(MIRVOK_TAZU_ENTRY)
#undef MIRVOK_TAZU_ENTRY
    LoadedLibrary library;
};

expected<ImClientApi, std::string> load_im_library(const std::string& path);

// The outcome of installing (or, with null, removing) a caller transport: none when the library
// lacks the export, else the `qv_err` it returned.
std::optional<qv_err> set_transport(const ImClientApi& api, qv_client* client,
                                    const qv_transport* transport);
// The same for naming the installed transport's wake-up descriptor; a library without the
// export asks the transport in steps instead.
std::optional<qv_err> set_transport_wakeup(const ImClientApi& api, qv_client* client,
                                           std::int32_t fd);

}  // namespace mirvok::core
