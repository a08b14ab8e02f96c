/*
 * Opens a shared library beside the running program and fills a table of function pointers from it
 * by name. A load gives either an object with every listed export bound, or a text and no open
 * handle. The object then owns the dlopen handle: a move hands it over and the destructor closes
 * it, so pointers copied out of the table must not be called afterwards.
 */
#include "testing/tazu_library.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

namespace qv::testing {

namespace {

std::string dl_error() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown dl error";
}

}  // namespace

mirvok::expected<TazuLibrary, std::string> TazuLibrary::load(const std::string& file_name) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return mirvok::unexpected("cannot read /proc/self/exe: " + error.message());
    }
    // The joined path holds a slash, so dlopen opens that very file and skips its library search.
    const std::string path = (program.parent_path() / file_name).string();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return mirvok::unexpected(dl_error());
    }
    TazuApi api;
    int bound = 0;
    std::string missing;
#define QV_TAZU_BIND(name)                                          \
    if (void* symbol = ::dlsym(handle, #name); symbol != nullptr) { \
        api.name = reinterpret_cast<decltype(&::name)>(symbol);     \
        ++bound;                                                    \
    } else {                                                        \
        missing += missing.empty() ? #name : ", " #name;            \
    }
    // Gathers all absent names before failing, as in "lacks qv_client_close, qv_poll".
    QV_TAZU_EXPORTS(QV_TAZU_BIND)
#undef QV_TAZU_BIND
    if (!missing.empty()) {
        ::dlclose(handle);
        return mirvok::unexpected(path + " lacks " + missing);
    }
    return TazuLibrary(handle, api, bound);
}

// A null handle left in `other` keeps its destructor from closing the library.
TazuLibrary::TazuLibrary(TazuLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), api_(other.api_), bound_(other.bound_) {}

TazuLibrary& TazuLibrary::operator=(TazuLibrary&& other) noexcept {
    // Self-assignment would otherwise close the handle it goes on to keep.
    if (this != &other) {
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
        api_ = other.api_;
        bound_ = other.bound_;
    }
    return *this;
}

TazuLibrary::~TazuLibrary() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

}  // namespace qv::testing
