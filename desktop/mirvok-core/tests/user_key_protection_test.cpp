/*
 * Exercises the process-wide data protection that dpapi_transform and dpapi_unprotect_text go
 * through, with a DpapiSubstitute putting a chosen protection in place for its own lifetime. A
 * substitute is therefore built before the first call that should use it, and has to outlive the
 * threads that call through it. Keys live in temporary folders, so two folders act as two
 * different users. Errors are compared by message, and both functions must report the same one for
 * the same input.
 */
#include "mirvok-core/user_key_protection.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cache_test_support.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using cache::test::protection_in;

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Protecting equal input twice must give different output, so sealed blobs cannot be compared to
// find out whether their contents match.
TEST(Dpapi, RoundTripsWithRandomisedOutput) {
    testing::TempDir temp;
    DpapiSubstitute substitute(protection_in(temp / "keys"));
    // The empty string has to survive the round trip too, and 4096 bytes cover input much longer
    // than the short text.
    for (const std::string& plain :
         {std::string(), std::string("秘密 text"), std::string(4096, 'x')}) {
        auto first = dpapi_transform(bytes(plain), DpapiDirection::protect);
        auto second = dpapi_transform(bytes(plain), DpapiDirection::protect);
        ASSERT_TRUE(first && second);
        EXPECT_NE(*first, *second);
        // An empty string is found at position 0 of any text, so this search would fail for it
        // without meaning anything.
        if (!plain.empty()) {
            EXPECT_EQ(std::string(first->begin(), first->end()).find(plain), std::string::npos);
        }
        // Both blobs must open, which shows that the varying part travels inside the blob and is
        // not remembered from the last call.
        for (const auto* sealed : {&*first, &*second}) {
            auto clear = dpapi_transform(*sealed, DpapiDirection::unprotect);
            ASSERT_TRUE(clear);
            EXPECT_EQ(std::string(clear->begin(), clear->end()), plain);
            auto text = dpapi_unprotect_text(*sealed);
            ASSERT_TRUE(text);
            EXPECT_EQ(*text, plain);
        }
    }
}

// Three kinds of input end in one message: a blob sealed under another key, an own blob with one
// bit changed, and bytes that were never sealed. The caller cannot tell them apart by the text.
TEST(Dpapi, RefusesForeignAlteredAndOversizedInput) {
    testing::TempDir temp;
    auto other = protection_in(temp / "other");
    // Sealed directly through the other folder's protection and not through dpapi_transform, which
    // uses the substitute's key.
    auto foreign = other.protect(bytes("not yours"));
    ASSERT_TRUE(foreign);
    DpapiSubstitute substitute(protection_in(temp / "keys"));
    auto own = dpapi_transform(bytes("mine"), DpapiDirection::protect);
    ASSERT_TRUE(own);
    auto altered = *own;
    // Flipping a single bit in the last byte keeps the length, so only a check of the content can
    // notice it.
    altered.back() ^= 1;
    for (const auto& blob : {*foreign, altered, bytes("plain text, never protected")}) {
        auto clear = dpapi_transform(blob, DpapiDirection::unprotect);
        ASSERT_FALSE(clear);
        EXPECT_EQ(clear.error().message, "the data is not protected for this user or was altered");
        auto text = dpapi_unprotect_text(blob);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().message, clear.error().message);
    }
    // The length check comes first; 2^32 - 1 bytes are handed on.
    auto too_large = check_dpapi_input_size(std::uint64_t{1} << 32);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message, "DPAPI input too large");
    // 4294967295 is the largest length that fits in 32 bits; one byte more is the first size
    // refused.
    EXPECT_TRUE(check_dpapi_input_size((std::uint64_t{1} << 32) - 1));

    // 4 GiB of address space that faults when touched: the refusal reads none of it.
    const std::size_t four_gib = std::size_t{1} << 32;
    // PROT_NONE makes a read of these pages fault, and MAP_NORESERVE avoids setting swap aside for
    // them. A size check that came after any read would crash the test instead of failing it.
    void* reserved =
        ::mmap(nullptr, four_gib, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const std::span huge(static_cast<const std::uint8_t*>(reserved), four_gib);
    for (const auto direction : {DpapiDirection::protect, DpapiDirection::unprotect}) {
        auto refused = dpapi_transform(huge, direction);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "DPAPI input too large");
    }
    auto refused_text = dpapi_unprotect_text(huge);
    ASSERT_FALSE(refused_text);
    EXPECT_EQ(refused_text.error().message, "DPAPI input too large");
    ::munmap(reserved, four_gib);
}

// The inner substitute fails on purpose, so the outer one must answer again once the block ends.
TEST(Dpapi, SubstitutesNestAndPutThePreviousBack) {
    testing::TempDir temp;
    DpapiSubstitute outer(protection_in(temp / "keys"));
    auto sealed = dpapi_transform(bytes("kept"), DpapiDirection::protect);
    ASSERT_TRUE(sealed);
    {
        DpapiSubstitute failing(platform::ProtectionError::key_io_failed);
        auto failed = dpapi_transform(bytes("x"), DpapiDirection::protect);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message,
                  "the user's data-protection key cannot be read or created");
        // The blob is good, but the failing protection is the one in force, so it does not open
        // here.
        EXPECT_FALSE(dpapi_transform(*sealed, DpapiDirection::unprotect));
        auto text = dpapi_unprotect_text(*sealed);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().message, failed.error().message);
    }
    // The same blob opens again, which shows that the outer protection came back with its key and
    // was not built anew.
    EXPECT_TRUE(dpapi_transform(*sealed, DpapiDirection::unprotect));
    EXPECT_EQ(dpapi_unprotect_text(*sealed).value_or(""), "kept");
}

TEST(Dpapi, LoadsTheCurrentUsersKeyOnFirstUseAndKeepsIt) {
    testing::TempDir temp;
    // Held in an optional so that the variable can be changed halfway: emplace destroys the first
    // setting before it makes the second.
    std::optional<testing::ScopedEnv> home;
    home.emplace("XDG_DATA_HOME", (temp / "first").string());
    auto substitute = DpapiSubstitute::loaded_on_first_use();
    EXPECT_FALSE(std::filesystem::exists(temp / "first"));  // nothing before the first use
    auto sealed = dpapi_transform(bytes("x"), DpapiDirection::protect);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(std::filesystem::exists(temp / "first" / "mirvok-data-protection" / "key"));

    // The key is already loaded, so the new folder must be ignored: a process keeps one key even
    // if its environment changes.
    home.emplace("XDG_DATA_HOME", (temp / "second").string());
    ASSERT_TRUE(dpapi_transform(bytes("y"), DpapiDirection::protect));
    EXPECT_FALSE(std::filesystem::exists(temp / "second"));
    // Opening the blob with a protection made from the first folder proves that the key on disk is
    // the one that was used.
    auto clear = protection_in(temp / "first" / "mirvok-data-protection").unprotect(*sealed);
    ASSERT_TRUE(clear);
    EXPECT_EQ(*clear, bytes("x"));
}

// A failure to load must not be kept the way a loaded key is, or one passing problem would last as
// long as the process.
TEST(Dpapi, AFailedLoadIsTriedAgain) {
    testing::TempDir temp;
    // Without XDG_DATA_HOME the data folder is .local/share under HOME, which is where the blocker
    // goes.
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv home("HOME", (temp / "h").string());
    // The key folder's place is taken by a plain file: the load fails until it is gone.
    const auto blocker = temp / "h" / ".local" / "share" / "mirvok-data-protection";
    std::filesystem::create_directories(blocker.parent_path());
    { std::ofstream(blocker) << "x"; }
    auto substitute = DpapiSubstitute::loaded_on_first_use();
    auto failed = dpapi_transform(bytes("x"), DpapiDirection::protect);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "the user's data-protection key is not private to the user");
    // Nothing else changes between the two calls, so the second succeeds just because the load is
    // tried anew.
    std::filesystem::remove(blocker);
    EXPECT_TRUE(dpapi_transform(bytes("x"), DpapiDirection::protect));
    EXPECT_TRUE(std::filesystem::exists(blocker / "key"));
}

// Many threads protect and unprotect at once through the one process-wide protection.
TEST(Dpapi, ServesManyThreadsAtOnce) {
    testing::TempDir temp;
    DpapiSubstitute substitute(protection_in(temp / "keys"));
    // One counter for each thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(8, 0);
    {
        // The jthreads join when this block ends, before the counters are read and while the
        // substitute still exists.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t, &failures] {
                const auto plain = bytes("thread " + std::to_string(t));
                for (int i = 0; i < 200; ++i) {
                    auto sealed = dpapi_transform(plain, DpapiDirection::protect);
                    auto clear =
                        sealed ? dpapi_transform(*sealed, DpapiDirection::unprotect) : sealed;
                    // A failed protect is passed along as the result, so it counts here just like
                    // a failed unprotect or a wrong text. Each thread can reach at most 200.
                    failures[static_cast<std::size_t>(t)] += !clear || *clear != plain;
                }
            });
        }
    }
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace mirvok::core
