// Loading a shared library of the program at run time: always by full path (never a name the
// loader searches for), with RTLD_NOW | RTLD_LOCAL, and unloaded exactly once by its owner.
// Failures come back as the loader's text: "dlopen failed" or "dlsym failed", then ": " and
// dlerror's text, or ", but system did not report the error" when it gives none.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "std_compat/expected.hpp"

namespace mirvok::core {

class LoadedLibrary {
  public:
    // Loads the file; the error text is the path, ": " and the loader's text.
    static expected<LoadedLibrary, std::string> load(const std::string& path);
    // Loads the file and checks the version that `version_export` reports: it must parse as a
    // semantic version of MAJOR `major`, else the path, ": 不支持的 SDK ABI 版本 " and the
    // version as read. A failure after the load unloads the library again.
    static expected<LoadedLibrary, std::string> load_versioned(const std::string& path,
                                                               const char* version_export,
                                                               unsigned long major);

    LoadedLibrary(LoadedLibrary&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary();

    void* handle() const { return handle_; }

  private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// Looks an export up by name; the error is the loader's text alone. A name holding a NUL is
// refused without a lookup.
expected<void*, std::string> resolve_export(void* library, std::string_view name);

// Looks up `qv_client_set_transport` in the library, on every call.
expected<void*, std::string> resolve_set_transport_symbol(void* library);

// The path of the named file in the running program's folder; the system's text when the
// program's path cannot be read, "无法定位程序目录" when it has no folder.
expected<std::string, std::string> program_sibling_path(std::string_view file_name);

}  // namespace mirvok::core
