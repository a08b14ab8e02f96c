// `InstallerFile`: the downloaded installer, "MIRVOK-update-XXXXXX.exe" (six random letters or
// digits) in a fresh folder of its own (0700) under the temporary directory, made exclusively
// with mode 0700 and held open for writing. Dropping it deletes the file and its folder unless
// `keep` was called (the launch has taken it over). Move-only; one owner.
#pragma once

#include <filesystem>
#include <string>

#include "std_compat/expected.hpp"

namespace mirvok::core {

class InstallerFile {
  public:
    // In `directory`; the error is the system's text.
    static expected<InstallerFile, std::string> create(const std::filesystem::path& directory);

    InstallerFile(InstallerFile&& other) noexcept;
    InstallerFile& operator=(InstallerFile&& other) noexcept;
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;
    ~InstallerFile();

    const std::filesystem::path& path() const { return path_; }
    // The write descriptor, or -1 once closed.
    int descriptor() const { return descriptor_; }

    // Writes every byte (the system's text on failure).
    expected<void, std::string> write(const char* data, std::size_t size);
    // Flushes the file's bytes to disk.
    expected<void, std::string> flush();
    // Closes the write descriptor: an executable held open for writing cannot be started.
    void close_descriptor();
    // The file stays behind when this object goes.
    void keep() { kept_ = true; }

  private:
    InstallerFile(std::filesystem::path folder, std::filesystem::path path, int descriptor)
        : folder_(std::move(folder)), path_(std::move(path)), descriptor_(descriptor) {}
    void release();

    std::filesystem::path folder_;
    std::filesystem::path path_;
    int descriptor_ = -1;
    bool kept_ = false;
};

}  // namespace mirvok::core
