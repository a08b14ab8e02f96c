// `launch_update_installer`: starts the checked installer for a silent in-place installation
// and leaves it running on its own.
//
// The file started is the inode that was downloaded and hashed, never a path: it is reopened
// read-only through the download's own descriptor, must be the same regular file, and is run
// with fexecve after the write descriptor is closed. Working folder: the running program's;
// arguments "/SP-", "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCANCEL",
// "/NOCLOSEAPPLICATIONS", "/NORESTARTAPPLICATIONS", "/QVUPDATEPID=<pid>", "/DIR=<folder>", and
// in portable mode "/QVPORTABLE=1" and "/NOICONS". An exec failure comes back as the system's
// text. On success the file stays in the temporary directory; on failure it is deleted.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mirvok-core/desktop_update/installer_file.hpp"

namespace mirvok::core {

std::vector<std::string> installer_arguments(const std::filesystem::path& folder, bool portable);

expected<void, std::string> launch_update_installer(InstallerFile file);

}  // namespace mirvok::core
