#include "mirvok-core/worker/runtime_self_test.hpp"

#include <cstdio>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/tazu_binding.hpp"

namespace mirvok::core {
namespace {

// The binder's table for the named library beside the program, or the first failure's text.
template <class Binder>
auto bind_beside(std::string_view file_name, Binder bind) -> decltype(bind(std::string())) {
    auto path = program_sibling_path(file_name);
    if (!path) {
        return unexpected(std::move(path.error()));
    }
    return bind(*path);
}

}  // namespace

expected<void, std::string> run_runtime_self_test() {
    const auto im = bind_beside(kImLibraryFileName, load_im_library);
    if (!im) {
        return unexpected(im.error());
    }
    // Declared after the real-time library, so the store library is released first.
    const auto store_api = bind_beside(kStoreLibraryFileName, bind_store_library);
    if (!store_api) {
        return unexpected(store_api.error());
    }
    tazu_store* store = nullptr;
    const tazu_err result = store_api->tazu_store_open_protected(":memory:", &store);
    if (store != nullptr) {
        store_api->tazu_store_close(store);
    }
    if (result != TAZU_OK || store == nullptr) {
        return unexpected(std::string(kStoreLibraryFileName) + ": SDK 存储初始化失败 (" +
                          std::to_string(static_cast<int>(result)) + ")");
    }
    return {};
}

std::optional<int> run_check_runtime_switch(std::span<const char* const> argv) {
    if (argv.size() < 2 || argv[1] == nullptr || std::string_view(argv[1]) != kCheckRuntimeSwitch) {
        return std::nullopt;
    }
    const auto checked = run_runtime_self_test();
    if (checked) {
        return 0;
    }
    const std::string line = std::string(kRuntimeFailurePrefix) + checked.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace mirvok::core
