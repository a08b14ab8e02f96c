// `download_update_installer`: fetches an offered installer over HTTPS into an `InstallerFile`,
// on the calling thread (the updater's own thread), and checks its SHA-512 against the offer.
//
// - Only an address `desktop_update_url_allowed` admits, at its own port; one redirect, only
//   where `update_redirect_allowed` says; any other reply but 200 fails with its status.
// - Status and length are read when the headers end, before any body byte is written; a 3xx
//   body is never written. A known length over 300 MiB fails before reading; the body is read in
//   chunks of at most 64 KiB, each counted, written and hashed.
// - Messages go to `events`: `Progress` at the start and at most every 125 ms, offered without
//   waiting (lost when the queue is full); `Verifying` waits for room. `wake` runs after every
//   message taken. A closed queue stops the download ("更新已取消") at the next chunk.
// - Connect time-out 10 s, a stall of 20 s ends it, no overall limit; the peer is verified
//   against the system's trust (SSL_CERT_FILE and SSL_CERT_DIR apply); curl's https_proxy and
//   no_proxy apply.
// Every failure is one text for the user, and the installer file is gone by then.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/desktop_update/installer_file.hpp"
#include "mirvok-core/desktop_update/update_address.hpp"

namespace mirvok::core {

inline constexpr std::uint64_t kMaxInstallerBytes = 314'572'800;
inline constexpr std::string_view kUpdateUserAgent = "MIRVOK Windows Update";

struct UpdateProgress {
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
};
struct UpdateVerifying {};
struct UpdateFinished {
    expected<InstallerFile, std::string> result;
};
using UpdateDownloadEvent = std::variant<UpdateProgress, UpdateVerifying, UpdateFinished>;

struct UpdateDownloadSink {
    Sender<UpdateDownloadEvent> events;
    std::function<void()> wake;  // may be empty
};

expected<InstallerFile, std::string> download_update_installer(
    const UpdateInfo& offer, const std::optional<UpdateService>& service,
    std::span<const CatalogLine> test_lines, UpdateDownloadSink& sink);

// Starts the thread "desktop-update": it downloads against the program's settings and the
// process's test lines, then sends `Finished`, waiting for room (a refused send deletes the
// file). The error is the system's text when no thread can be started.
expected<void, std::string> spawn_update_download_thread(UpdateInfo offer, UpdateDownloadSink sink);

}  // namespace mirvok::core
