// The original-image cache through the exported interface, on real files, plain and protected:
// key and size checks, least-recently-used eviction within 8 entries and 64 MiB of stored bytes,
// replacement, removal and sealing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store_handle.hpp"
#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreDir;
using testing::StoreFileTest;

constexpr std::uint32_t kMaxImage = 26214400;

// A valid key: 64 lowercase hexadecimal characters ending in the letter c.
std::string key(char c) {
    return std::string(63, '0') + c;
}

std::vector<std::uint8_t> image(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    }
    return bytes;
}

struct Got {
    int calls = 0;
    std::vector<std::uint8_t> bytes;
};

void collect_bytes(const std::uint8_t* data, std::uint32_t size, void* out) {
    auto* got = static_cast<Got*>(out);
    ++got->calls;
    got->bytes.assign(data, data + size);
}

class ImageCache : public StoreFileTest {
  protected:
    tazu_err put(const std::string& k, const std::vector<std::uint8_t>& bytes) {
        return tazu_image_cache_put(store(), k.c_str(), bytes.data(),
                                    static_cast<std::uint32_t>(bytes.size()));
    }
    tazu_err put_small(char c) { return put(key(c), image(100, static_cast<std::uint8_t>(c))); }
    Got get(const std::string& k, tazu_err expected = TAZU_OK) {
        Got got;
        EXPECT_EQ(tazu_image_cache_get(store(), k.c_str(), collect_bytes, &got), expected) << k;
        EXPECT_EQ(got.calls, expected == TAZU_OK ? 1 : 0) << k;
        return got;
    }
    // The cached keys' last characters, oldest first.
    std::string order() {
        std::string out;
        for (const std::string& k :
             raw().column("SELECT i.cache_key FROM original_images i JOIN original_image_access "
                          "a USING (cache_key) ORDER BY a.access_order")) {
            out += k.back();
        }
        return out;
    }
    std::int64_t access_order(char c) {
        return raw().number("SELECT access_order FROM original_image_access WHERE cache_key = '" +
                            key(c) + "'");
    }
};

TEST_P(ImageCache, KeysAndSizesAreCheckedBeforeAnyDatabaseWork) {
    const auto bytes = image(10, 1);
    const std::string bad_keys[] = {std::string(63, '0') + 'A', std::string(63, '0') + 'g',
                                    std::string(63, 'a'), std::string(65, 'a'), ""};
    for (const std::string& k : bad_keys) {
        EXPECT_EQ(tazu_image_cache_put(store(), k.c_str(), bytes.data(), 10),
                  TAZU_ERR_INVALID_ARGUMENT)
            << k;
        EXPECT_EQ(tazu_image_cache_get(store(), k.c_str(), collect_bytes, nullptr),
                  TAZU_ERR_INVALID_ARGUMENT)
            << k;
        EXPECT_EQ(tazu_image_cache_remove(store(), k.c_str()), TAZU_ERR_INVALID_ARGUMENT) << k;
    }
    const std::string k = key('a');
    EXPECT_EQ(tazu_image_cache_put(store(), nullptr, bytes.data(), 10), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_get(store(), nullptr, collect_bytes, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_get(store(), k.c_str(), nullptr, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_put(store(), k.c_str(), nullptr, 10), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_put(store(), k.c_str(), bytes.data(), 0), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_put(nullptr, k.c_str(), bytes.data(), 10),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_get(nullptr, k.c_str(), collect_bytes, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_remove(nullptr, nullptr), TAZU_ERR_INVALID_ARGUMENT);

    // The size limit holds exactly: 25 MiB is stored, one byte more is refused.
    const auto largest = image(kMaxImage + 1, 2);
    EXPECT_EQ(tazu_image_cache_put(store(), k.c_str(), largest.data(), kMaxImage + 1),
              TAZU_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(tazu_image_cache_put(store(), k.c_str(), largest.data(), kMaxImage), TAZU_OK);
    const Got got = get(k);
    EXPECT_EQ(got.bytes.size(), kMaxImage);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), largest.begin()));

    // With the connection gone a valid put fails, but a refused one never reached it.
    tazu_store* closed = nullptr;
    ASSERT_EQ(open_store(":memory:", &closed, GetParam()), TAZU_OK);
    closed->store.database().close();
    EXPECT_EQ(tazu_image_cache_put(closed, k.c_str(), bytes.data(), 10), TAZU_ERR_FAILED);
    EXPECT_EQ(tazu_image_cache_put(closed, k.c_str(), largest.data(), kMaxImage + 1),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_image_cache_get(closed, k.c_str(), collect_bytes, nullptr), TAZU_ERR_FAILED);
    EXPECT_EQ(tazu_image_cache_remove(closed, nullptr), TAZU_ERR_FAILED);
    tazu_store_close(closed);
}

TEST_P(ImageCache, KeepsTheEightMostRecentlyUsedEntries) {
    for (char c : std::string("123456789")) {
        ASSERT_EQ(put_small(c), TAZU_OK) << c;
    }
    EXPECT_EQ(order(), "23456789");
    get(key('1'), TAZU_ERR_NOT_FOUND);
    for (char c : std::string("23456789")) {
        EXPECT_EQ(get(key(c)).bytes, image(100, static_cast<std::uint8_t>(c))) << c;
    }

    // Reading moves an entry to the front, so the next put evicts the oldest unread one.
    ASSERT_EQ(tazu_image_cache_remove(store(), nullptr), TAZU_OK);
    for (char c : std::string("12345678")) {
        ASSERT_EQ(put_small(c), TAZU_OK);
    }
    get(key('1'));
    ASSERT_EQ(put_small('9'), TAZU_OK);
    EXPECT_EQ(order(), "34567819");
    get(key('2'), TAZU_ERR_NOT_FOUND);

    // The newest entry keeps its place when read; an older one goes one above the highest.
    const std::int64_t newest = access_order('9');
    get(key('9'));
    EXPECT_EQ(access_order('9'), newest);
    get(key('3'));
    EXPECT_EQ(access_order('3'), newest + 1);

    // A put of a cached key replaces its bytes and makes it the newest, without a new entry.
    ASSERT_EQ(put(key('4'), image(50, 7)), TAZU_OK);
    EXPECT_EQ(order(), "56781934");
    EXPECT_EQ(get(key('4')).bytes, image(50, 7));

    // The cache lives in the file.
    reopen();
    EXPECT_EQ(get(key('5')).bytes, image(100, '5'));
}

TEST_P(ImageCache, KeepsTheNewestRunWithinSixtyFourMebibytesOfStoredBytes) {
    for (char c : std::string("abc")) {
        ASSERT_EQ(put(key(c), image(kMaxImage, static_cast<std::uint8_t>(c))), TAZU_OK);
    }
    EXPECT_EQ(order(), "bc");

    // Two largest images and one that fills 64 MiB exactly: all three fit as plain bytes, but
    // sealing makes each stored entry a little larger, so the oldest goes in a protected store.
    ASSERT_EQ(tazu_image_cache_remove(store(), nullptr), TAZU_OK);
    ASSERT_EQ(put(key('a'), image(kMaxImage, 1)), TAZU_OK);
    ASSERT_EQ(put(key('b'), image(kMaxImage, 2)), TAZU_OK);
    ASSERT_EQ(put(key('c'), image(67108864 - 2 * kMaxImage, 3)), TAZU_OK);
    EXPECT_EQ(order(), GetParam() ? "bc" : "abc");
    EXPECT_LE(raw().number("SELECT sum(length(data)) FROM original_images"), 67108864);

    // Small entries after them push out only as many as the byte limit needs.
    ASSERT_EQ(put_small('d'), TAZU_OK);
    EXPECT_EQ(order(), "bcd");
}

TEST_P(ImageCache, RemovesOneOrEveryEntry) {
    for (char c : std::string("abc")) {
        ASSERT_EQ(put_small(c), TAZU_OK);
    }
    EXPECT_EQ(tazu_image_cache_remove(store(), key('f').c_str()), TAZU_OK) << "not cached";
    EXPECT_EQ(tazu_image_cache_remove(store(), key('b').c_str()), TAZU_OK);
    EXPECT_EQ(order(), "ac");
    EXPECT_EQ(raw().number("SELECT count(*) FROM original_image_access"), 2);
    EXPECT_EQ(tazu_image_cache_remove(store(), nullptr), TAZU_OK);
    for (char c : std::string("abc")) {
        get(key(c), TAZU_ERR_NOT_FOUND);
    }
    EXPECT_EQ(raw().number("SELECT count(*) FROM original_image_access"), 0);
}

TEST_P(ImageCache, StoredBytesAreSealedInAProtectedStoreAndCheckedOnRead) {
    const auto bytes = image(1000, 5);
    ASSERT_EQ(put(key('a'), bytes), TAZU_OK);
    ASSERT_EQ(put(key('b'), bytes), TAZU_OK);
    const std::string clear_hex = raw().text("SELECT hex(x'" + [&] {
        std::string hex;
        for (std::uint8_t b : bytes) {
            hex += "0123456789ABCDEF"[b >> 4];
            hex += "0123456789ABCDEF"[b & 15];
        }
        return hex;
    }() + "')");
    const std::string stored_hex =
        raw().text("SELECT hex(data) FROM original_images WHERE cache_key = '" + key('a') + "'");
    if (GetParam()) {
        EXPECT_EQ(stored_hex.find(clear_hex.substr(0, 64)), std::string::npos);
    } else {
        EXPECT_EQ(stored_hex, clear_hex);
    }

    // Bytes that cannot be opened (altered in a protected store, empty in a plain one) give 7
    // without a callback, and the entry stays.
    raw().must(std::string("UPDATE original_images SET data = ") +
               (GetParam() ? "randomblob(1100)" : "x''") + " WHERE cache_key = '" + key('a') + "'");
    get(key('a'), TAZU_ERR_FAILED);
    EXPECT_EQ(order(), "ab");
    EXPECT_EQ(get(key('b')).bytes, bytes);
}

INSTANTIATE_TEST_SUITE_P(Modes, ImageCache, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store
