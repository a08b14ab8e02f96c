#include "mirvok-core/worker/runtime_self_test.hpp"

#include <cstdio>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/tazu_binding.hpp"

namespace mirvok::core {

expected<void, std::string> run_runtime_self_test() {
    auto im_path = program_sibling_path(kImLibraryFileName);
    if (!im_path) {
        return unexpected(std::move(im_path.error()));
    }
    const auto im = load_im_library(*im_path);
    if (!im) {
        return unexpected(im.error());
    }
    auto store_path = program_sibling_path(kStoreLibraryFileName);
    if (!store_path) {
        return unexpected(std::move(store_path.error()));
    }
    // Declared after the real-time library, so the store library is released first.
    const auto store_api = bind_store_library(*store_path);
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
