// The signed server-line catalogue: a small JSON document whose "production" and "test" sections
// each carry a Base64 payload and an ECDSA P-256/SHA-256 signature in the fixed 64-byte r||s form,
// checked with that section's own public key from the settings file.
//
// A section counts only when every check holds (top-level "version" the unsigned integer 1, the
// signature over exactly the payload bytes, the payload's version 1 and own environment, 1 to 8
// lines that all keep `CatalogLine`'s rules); otherwise it is dropped whole and silently. A key or
// address absent from the settings makes its section, or the download, fail.
//
// Everything here blocks its calling thread: the download takes at most 2.5 s of network time
// on a connection of its own (ordinary certificate check, no pin, no proxy, no redirect).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/settings.hpp"
#include "mirvok/catalog_line.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kCatalogDownloadFailedText = "无法下载线路配置";
inline constexpr std::string_view kNoVerifiedCatalogText = "没有找到通过验签的线路配置";
inline constexpr std::string_view kCustomCatalogFileName = "login-catalog.txt";
inline constexpr std::size_t kMaxCatalogBytes = 16384;

// One section's lines; none when any check fails.
std::optional<std::vector<CatalogLine>> verify_line_catalog(
    const JsonValue& document, CatalogEnvironment environment,
    const Settings& settings = program_settings());

// Fetches and verifies the catalogue at `address`. Production lines whose url is also a test
// line's are left to the test list. Fails with `validate_catalog_url`'s text, the download text
// or, when neither section yields a line, `kNoVerifiedCatalogText`.
expected<CatalogDownload, std::string> download_line_catalog(
    std::string_view address, const Settings& settings = program_settings());

// At program start: the address in "login-catalog.txt" in the data directory (read whole), else
// the settings' catalogue address; on success both process-wide line lists are replaced at
// once. A failure changes nothing, is not retried with the other address and is not reported.
void refresh_line_catalog_at_startup(const Settings& settings = program_settings());

// Whether MIRVOK_INSTALL_SMOKE holds exactly "1": the install smoke test, which starts without
// refreshing the catalogue.
bool is_install_smoke_test();

}  // namespace mirvok::core
