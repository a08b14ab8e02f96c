/*
 * Opens shared libraries with dlopen, looks up their exports and finds files next to the running
 * program. LoadedLibrary owns the handle, and load_versioned builds on load and resolve_export to
 * reject a library of the wrong major version. The loader keeps its last error in state of its
 * own, so each call clears that state first and reads it right after a failure. A pointer from
 * resolve_export is usable only while the library stays loaded.
 */
#include "mirvok-core/library_loader.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "mirvok-core/text_boundary.hpp"
#include "mirvok/semver.hpp"

namespace mirvok::core {

namespace {

// dlerror's text for the call that just failed.
std::string loader_error(std::string_view call) {
    std::string text(call);
    text += " failed";
    if (const char* detail = ::dlerror(); detail != nullptr) {
        text += ": ";
        text += detail;
    } else {
        text += ", but system did not report the error";
    }
    return text;
}

}  // namespace

expected<LoadedLibrary, std::string> LoadedLibrary::load(const std::string& path) {
    ::dlerror();  // a stale text must not be taken for this call's
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return unexpected(path + ": " + loader_error("dlopen"));
    }
    return LoadedLibrary(handle);
}

expected<LoadedLibrary, std::string> LoadedLibrary::load_versioned(const std::string& path,
                                                                   const char* version_export,
                                                                   unsigned long major) {
    auto library = load(path);
    if (!library) {
        // Returned as it is, so the caller sees the same text as from load.
        return library;
    }
    const auto symbol = resolve_export(library->handle(), version_export);
    if (!symbol) {
        return unexpected(std::string(version_export) + ": " + symbol.error());
    }
    using VersionFn = const char* (*)();
    // The cast relies on the export being a function that takes nothing and returns a C string;
    // the loader cannot check this.
    const std::string version = string_from_c_string(reinterpret_cast<VersionFn>(*symbol)());
    const auto parsed = SemVer::parse(version);
    // With major 3, "3.1.0" passes, while "4.0.0" and text that is not a semantic version are
    // refused. On each early return the local library object is destroyed, which unloads the file.
    if (!parsed || parsed->major != major) {
        return unexpected(path + ": 不支持的 SDK ABI 版本 " + version);
    }
    return library;
}

LoadedLibrary& LoadedLibrary::operator=(LoadedLibrary&& other) noexcept {
    if (this != &other) {
        // The library held so far is unloaded before the new handle is taken, so pointers into it
        // end here. The self-assignment test keeps an object from closing the handle it is about
        // to keep.
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

LoadedLibrary::~LoadedLibrary() {
    // A moved-from object holds null and closes nothing.
    if (handle_ != nullptr) {
        ::dlclose(handle_);  // its result is of no use to anyone
    }
}

expected<void*, std::string> resolve_export(void* library, std::string_view name) {
    const auto c_name = to_c_string(name);
    if (!c_name) {
        return unexpected(c_name.error());
    }
    ::dlerror();
    void* symbol = ::dlsym(library, c_name->c_str());
    // An export whose address is null is treated as not found too; dlerror may then have no text
    // to give.
    if (symbol == nullptr) {
        return unexpected(loader_error("dlsym"));
    }
    return symbol;
}

expected<void*, std::string> resolve_set_transport_symbol(void* library) {
    return resolve_export(library, "qv_client_set_transport");
}

expected<std::string, std::string> program_sibling_path(std::string_view file_name) {
    std::error_code error;
    // Reading the link gives the program's own location whatever the working directory is.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return unexpected(error.message());
    }
    if (!program.has_parent_path()) {
        return unexpected(std::string("无法定位程序目录"));
    }
    return (program.parent_path() / file_name).string();
}

}  // namespace mirvok::core
