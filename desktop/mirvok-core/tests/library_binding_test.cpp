// Binding the two libraries from beside the test program: the real ones, variants of them
// linked without chosen exports, and small stubs that answer oddly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/tazu_binding.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

std::string beside(const std::string& file) {
    auto path = program_sibling_path(file);
    EXPECT_TRUE(path) << path.error();
    return *path;
}

// Whether the file is still mapped into the process.
bool is_loaded(const std::string& path) {
    // RTLD_NOLOAD returns a handle only for a library that is already mapped, so asking does not
    // load it.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without the dlclose this check
    // would itself keep the library loaded and spoil later checks.
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

TEST(TextBoundaryTest, ConvertsTextsBothWays) {
    const auto empty = to_c_string("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_EQ(empty->c_str()[0], '\0');
    const auto channel = to_c_string("群/😀");
    ASSERT_TRUE(channel);
    EXPECT_STREQ(channel->c_str(), "群/😀");
    // The lengths are explicit because a string built from the bare literal would end at its first
    // NUL. The NUL is tried in the middle, alone and at the end.
    for (const std::string& bad :
         {std::string("a\0b", 3), std::string("\0", 1), std::string("end\0", 4)}) {
        const auto refused = to_c_string(bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "输入包含无效字符");
    }

    struct Case {
        const char* in;
        std::string out;
    };
    // Null reads as an empty text. Each invalid byte becomes one U+FFFD, so the first two bytes of
    // a three-byte character give two of them. The literals around \xff are split because "b" is a
    // hex digit and would otherwise join the escape.
    const std::vector<Case> cases = {
        {nullptr, ""},
        {"", ""},
        {"plain", "plain"},
        {"中文", "中文"},
        {"a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xe4\xb8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(string_from_c_string(c.in), c.out) << (c.in ? c.in : "(null)");
    }
}

TEST(LibraryLoaderTest, RefusesANameWithANulBeforeLookingItUp) {
    auto library = LoadedLibrary::load(beside("libtazu.so"));
    ASSERT_TRUE(library) << library.error();
    // The nine characters are qv_poll, a NUL and an x. dlsym reads up to the NUL and would look
    // for qv_poll, a different name from the one asked for.
    const auto refused = resolve_export(library->handle(), std::string("qv_poll\0x", 9));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "输入包含无效字符");
    const auto missing = resolve_export(library->handle(), "qv_nothing");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("dlsym failed: ")) << missing.error();
}

TEST(ImLibraryTest, BindsEveryEntryOfTheRealLibrary) {
    const std::string path = beside("libtazu.so");
    auto api = load_im_library(path);
    ASSERT_TRUE(api) << api.error();
    int bound = 0;
// The export list expands this once per entry, and each non-null pointer adds one. An entry left
// unbound makes the sum fall short of the constant.
#define MIRVOK_COUNT(entry, name) bound += api->entry != nullptr;
    MIRVOK_TAZU_EXPORTS(MIRVOK_COUNT)
#undef MIRVOK_COUNT
    EXPECT_EQ(bound, kImApiEntryCount);
    qv_client* client = api->create();
    ASSERT_NE(client, nullptr);
    // A null record returns the library to its own transport.
    EXPECT_EQ(set_transport(*api, client, nullptr), std::optional<qv_err>(0));
    // Looked up and called: over its own transport the library has no descriptor to take.
    EXPECT_EQ(set_transport_wakeup(*api, client, -1), std::optional<qv_err>(QV_ERR_INVALID_ARG));
    api->destroy(client);
}

TEST(ImLibraryTest, RefusalsNameTheCauseAndLeaveNothingLoaded) {
    struct Case {
        std::string file;
        std::string expected;  // after the path and ": ", or a prefix for loader texts
        bool prefix_is_path;
    };
    // The version has to be complete and of major 1, so "1.0" is refused like 2.0.0. A null
    // version is shown as an empty one, which leaves nothing after the space.
    const std::vector<Case> cases = {
        {"libstub-tazu-2.0.0.so", "不支持的 SDK ABI 版本 2.0.0", true},
        {"libstub-tazu-1.0.so", "不支持的 SDK ABI 版本 1.0", true},
        {"libstub-tazu-null-version.so", "不支持的 SDK ABI 版本 ", true},
        {"libtazu-no-sendack.so", "qv_client_on_sendack: dlsym failed: ", false},
        {"libmissing-tazu.so", "dlopen failed: ", true},
    };
    for (const Case& c : cases) {
        const std::string path = beside(c.file);
        const auto api = load_im_library(path);
        ASSERT_FALSE(api) << c.file;
        // A missing export is reported under the name of the export, and the other causes under
        // the path of the library.
        const std::string want = c.prefix_is_path ? path + ": " + c.expected : c.expected;
        // An expected text ending in ": " is continued by the dynamic loader in its own words, so
        // only the beginning is compared.
        if (c.expected.ends_with(": ")) {
            EXPECT_TRUE(api.error().starts_with(want)) << api.error();
        } else {
            EXPECT_EQ(api.error(), want);
        }
        // The version can only be read from a loaded library, so a refusal has to close it again.
        EXPECT_FALSE(is_loaded(path)) << c.file;
    }
}

TEST(ImLibraryTest, OddButValidLibrariesBind) {
    // A newer minor version of major 1 is accepted, unlike the two versions refused above.
    auto minor = load_im_library(beside("libstub-tazu-1.9.0.so"));
    ASSERT_TRUE(minor) << minor.error();
    // A library without the wake-up export binds; naming a descriptor reports it missing.
    EXPECT_EQ(set_transport_wakeup(*minor, nullptr, -1), std::nullopt);

    // The client the library fails to create reaches the caller as null.
    auto failing = load_im_library(beside("libstub-tazu-null-create.so"));
    ASSERT_TRUE(failing) << failing.error();
    EXPECT_EQ(failing->create(), nullptr);

    // Without the transport export the table binds and installing reports it missing.
    auto no_transport = load_im_library(beside("libtazu-no-set-transport.so"));
    ASSERT_TRUE(no_transport) << no_transport.error();
    qv_client* client = no_transport->create();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(set_transport(*no_transport, client, nullptr), std::nullopt);
    no_transport->destroy(client);
}

// One reference left behind in any of the 20 rounds would keep the file mapped at the end.
TEST(ImLibraryTest, RepeatedLoadsUnloadEachTime) {
    const std::string path = beside("libtazu.so");
    for (int i = 0; i < 20; ++i) {
        auto api = load_im_library(path);
        ASSERT_TRUE(api) << api.error();
        qv_client* client = api->create();
        // The client goes first, since its code belongs to the library that api unloads at the end
        // of the round.
        api->destroy(client);
    }
    EXPECT_FALSE(is_loaded(path));
}

TEST(StoreLibraryTest, BindsEveryEntryOfTheRealLibrary) {
    auto api = bind_store_library(beside("libtazu-client.so"));
    ASSERT_TRUE(api) << api.error();
    int bound = 0;
#define MIRVOK_COUNT(name) bound += api->name != nullptr;
    MIRVOK_STORE_EXPORTS(MIRVOK_COUNT)
#undef MIRVOK_COUNT
    EXPECT_EQ(bound, kStoreApiEntryCount);
}

// The store library has its own version rule: 1.0.0 is refused here although the other library
// needs major 1, and a stub of version 2.3.1 binds further down.
TEST(StoreLibraryTest, RefusalsNameTheCauseAndLeaveNothingLoaded) {
    const std::string old = beside("libstub-store-1.0.0.so");
    const auto refused = bind_store_library(old);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), old + ": 不支持的 SDK ABI 版本 1.0.0");
    EXPECT_FALSE(is_loaded(old));

    const std::string no_open = beside("libtazu-client-no-open-protected.so");
    const auto missing = bind_store_library(no_open);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("tazu_store_open_protected: dlsym failed: "))
        << missing.error();
    EXPECT_FALSE(is_loaded(no_open));

    const std::string absent = beside("libmissing-store.so");
    const auto not_there = bind_store_library(absent);
    ASSERT_FALSE(not_there);
    EXPECT_TRUE(not_there.error().starts_with(absent + ": dlopen failed: ")) << not_there.error();
}

TEST(StoreLibraryTest, RepeatedOpensUnloadEachTime) {
    testing::TempDir temp;
    // Declared after temp, so it is destroyed before the directory it points into.
    testing::ScopedEnv home{"XDG_DATA_HOME", (temp.path() / "home").string()};
    const std::string path = beside("libtazu-client.so");
    for (int i = 0; i < 20; ++i) {
        // Every round uses the same file, so from the second round on an existing store is opened.
        // The store leaves scope at the end of the round, and the library has to go with it.
        auto store = SdkStore::load((temp.path() / "store.sqlite3").string());
        ASSERT_TRUE(store) << store.error();
        EXPECT_TRUE(store->list_pending_drafts());
    }
    EXPECT_FALSE(is_loaded(path));
}

TEST(StoreLibraryTest, AnOpenWithoutAHandleFailsAndUnloads) {
    const std::string path = beside("libstub-store-2.3.1.so");
    auto api = bind_store_library(path);
    ASSERT_TRUE(api) << api.error();
    // The bound table is moved into open, which then holds the library. When opening fails no
    // store is left to own it, so open itself must unload it before the check below.
    const auto store = SdkStore::open(std::move(*api), ":memory:");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "SDK 待发库打开失败 (0)");
    EXPECT_FALSE(is_loaded(path));
}

}  // namespace
}  // namespace mirvok::core
