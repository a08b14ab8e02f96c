// A portable copy of the real program: the program, both libraries and a settings file in a
// folder of its own, so its data directory is "data" beside it and nothing of the build tree's
// copy is touched.
#pragma once

#include <filesystem>
#include <string>
#include "testing/build_paths.hpp"

namespace mirvok::testing {

class PortableProgram {
  public:
    PortableProgram(const std::filesystem::path& folder, const std::filesystem::path& settings_file)
        : folder_(folder) {
        std::filesystem::create_directories(folder_ / "data");
        for (const char* name : {"mirvok-desktop", "libtazu.so", "libtazu-client.so"}) {
            std::filesystem::copy_file(bin_dir() / name, folder_ / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::copy_file(settings_file, folder_ / "mirvok-settings.json",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::path program() const { return folder_ / "mirvok-desktop"; }
    std::filesystem::path data() const { return folder_ / "data"; }

  private:
    std::filesystem::path folder_;
};

}  // namespace mirvok::testing
