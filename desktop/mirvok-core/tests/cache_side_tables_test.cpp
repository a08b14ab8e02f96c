// Avatars, original images, the red-packet send mark and claimed packets on a real cache file,
// with the real store's image cache beside it; and the image signature check.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/cache/image_signature.hpp"
#include "mirvok-core/cache/original_images.hpp"
#include "mirvok-core/cache/red_packet_marks.hpp"
#include "mirvok-core/digest.hpp"
#include "sdk_history_test_support.hpp"

namespace mirvok::core::cache {
namespace {

using sdk_migration::test::kP1;
using Media = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

Media bytes(std::string_view text, std::size_t size = 0) {
    Media out(text.begin(), text.end());
    out.resize(std::max(size, out.size()), 0x5a);
    return out;
}

const Media kPng = bytes("\x89PNG\r\n\x1a\n image");
const Media kAmr = bytes("#!AMR\n voice");

class SideTablesTest : public sdk_migration::test::HistoryStoreTest {
  protected:
    void put_legacy(std::string_view key, const Media& media, const std::string& account = "me") {
        const auto digest = sha256(key);
        auto sealed = protect_bytes(media);
        ASSERT_TRUE(sealed);
        auto st = prepare(local.cache.connection,
                          "INSERT INTO original_image_v1 (server,account,path_digest,data) "
                          "VALUES ('s',?1,?2,?3)");
        ASSERT_TRUE(st && st->execute({account, Blob{digest}, *sealed}));
    }
    std::size_t legacy_rows(const std::string& account = "me") {
        return rows(local.cache.connection,
                    "SELECT id FROM original_image_v1 WHERE account='" + account + "'")
            .size();
    }
    // The store's entry under the hex digest of the key, read through the raw export.
    std::optional<Media> store_entry(std::string_view key) {
        auto& s = *local.sdk_store;
        Media out;
        const tazu_err code = s.api().tazu_image_cache_get(
            s.handle(), sha256_hex(key).c_str(),
            [](const std::uint8_t* data, std::uint32_t size, void* user) {
                static_cast<Media*>(user)->assign(data, data + size);
            },
            &out);
        EXPECT_TRUE(code == TAZU_OK || code == TAZU_ERR_NOT_FOUND) << code;
        return code == TAZU_OK ? std::optional(out) : std::nullopt;
    }
    std::optional<Media> load(std::string_view key) {
        auto loaded = load_original_image(db(), key);
        EXPECT_TRUE(loaded) << loaded.error();
        return loaded ? *loaded : std::nullopt;
    }
};

TEST_F(SideTablesTest, AvatarsAreReplacedWholeAndAForeignBlobReadsAsAbsent) {
    ASSERT_TRUE(store_avatar(db(), kP1, "v1", bytes("first")));
    ASSERT_TRUE(store_avatar(db(), kP1, "v2", bytes("second")));
    auto avatar = load_avatar(db(), kP1);
    ASSERT_TRUE(avatar && *avatar);
    EXPECT_EQ(**avatar, (AvatarImage{"v2", bytes("second")}));
    EXPECT_EQ(rows(local.cache.connection, "SELECT version FROM avatar_v1"), Strings{"v2"});
    EXPECT_FALSE(files_hold({cache_path(), cache_path() + "-wal"}, "second"));

    const ConversationKey group{"p1", 2};
    {
        DpapiSubstitute other_user(cache::test::protection_in(temp_.path() / "other-keys"));
        ASSERT_TRUE(store_avatar(db(), group, "", bytes("theirs")));
    }
    avatar = load_avatar(db(), group);
    ASSERT_TRUE(avatar);
    EXPECT_FALSE(*avatar);
    EXPECT_EQ(rows(local.cache.connection, "SELECT COUNT(*) FROM avatar_v1"), Strings{"2"});
    {
        DpapiSubstitute failing(platform::ProtectionError::crypto_failed);
        EXPECT_FALSE(store_avatar(db(), group, "v3", bytes("new")));
    }
    ASSERT_TRUE(delete_avatar(db(), kP1));
    ASSERT_TRUE(delete_avatar(db(), kP1));
    avatar = load_avatar(db(), kP1);
    ASSERT_TRUE(avatar);
    EXPECT_FALSE(*avatar);
}

TEST_F(SideTablesTest, ALegacyImageMovesIntoTheStoreWhileOtherEntriesStay) {
    const Media big = bytes("\x89PNG\r\n\x1a\n", kImageCacheMaxBytes + 1);
    put_legacy("media/photo", kPng);
    put_legacy("media/voice", kAmr);
    put_legacy("media/big", big);
    {
        DpapiSubstitute other_user(cache::test::protection_in(temp_.path() / "other-keys"));
        put_legacy("media/theirs", kPng);
    }

    EXPECT_EQ(load("media/photo"), kPng);
    EXPECT_EQ(store_entry("media/photo"), kPng);
    EXPECT_EQ(legacy_rows(), 3u);
    EXPECT_EQ(load("media/photo"), kPng);  // now from the store

    struct Kept {
        const char* key;
        std::optional<Media> loaded;
    };
    // Not an image, too large for the store, or unreadable here: nothing moves.
    for (const Kept& k : {Kept{"media/voice", std::nullopt}, Kept{"media/big", big},
                          Kept{"media/theirs", std::nullopt}, Kept{"media/none", std::nullopt}}) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(load(k.key), k.loaded);
        EXPECT_FALSE(store_entry(k.key));
    }
    EXPECT_EQ(legacy_rows(), 3u);
    EXPECT_FALSE(local.cache.connection.in_transaction());

    auto legacy = load_legacy_original_image(db(), "media/voice");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(*legacy, kAmr);
    ASSERT_TRUE(delete_legacy_original_image(db(), "media/voice"));
    EXPECT_EQ(legacy_rows(), 2u);
}

TEST_F(SideTablesTest, NewImagesGoToTheStoreOnlyAndRemovalTakesBothPlaces) {
    ASSERT_TRUE(store_original_image(db(), "media/new", kPng));
    ASSERT_TRUE(store_original_image(db(), "media/empty", {}));
    EXPECT_EQ(store_entry("media/new"), kPng);
    EXPECT_FALSE(store_entry("media/empty"));
    EXPECT_EQ(legacy_rows(), 0u);

    put_legacy("media/a", kPng);
    put_legacy("media/b", kPng);
    put_legacy("media/a", kPng, "someone");
    ASSERT_TRUE(store_original_image(db(), "media/a", kPng));

    ASSERT_TRUE(remove_original_images(db(), "media/a"));
    EXPECT_FALSE(store_entry("media/a"));
    EXPECT_EQ(store_entry("media/new"), kPng);
    EXPECT_EQ(legacy_rows(), 1u);
    EXPECT_EQ(legacy_rows("someone"), 1u);

    ASSERT_TRUE(remove_original_images(db(), std::nullopt));
    EXPECT_FALSE(store_entry("media/new"));
    EXPECT_EQ(legacy_rows(), 0u);
    EXPECT_EQ(legacy_rows("someone"), 1u);
    EXPECT_FALSE(local.cache.connection.in_transaction());
}

TEST_F(SideTablesTest, WithoutAStoreTheImageOperationsFailWithItsText) {
    put_legacy("media/photo", kPng);
    auto memory = open_database_at(":memory:", "s", "me");
    ASSERT_TRUE(memory);
    const std::string no_directory = "无法定位 SDK 账号缓存目录";
    EXPECT_EQ(load_original_image(*memory, "media/photo").error(), no_directory);
    EXPECT_EQ(store_original_image(*memory, "media/photo", kPng).error(), no_directory);
    EXPECT_EQ(remove_original_images(*memory, std::nullopt).error(), no_directory);
    EXPECT_FALSE(memory->connection.in_transaction());
}

TEST_F(SideTablesTest, ThePacketMarkIsSetOnceUntilCleared) {
    auto other = open("s", "other");
    ASSERT_TRUE(set_packet_issue_mark(other));
    EXPECT_EQ(has_packet_issue_mark(db()), false);
    EXPECT_EQ(set_packet_issue_mark(db()), true);
    EXPECT_EQ(set_packet_issue_mark(db()), false);
    EXPECT_EQ(has_packet_issue_mark(db()), true);
    ASSERT_TRUE(clear_packet_issue_mark(db()));
    ASSERT_TRUE(clear_packet_issue_mark(db()));
    EXPECT_EQ(has_packet_issue_mark(db()), false);
    EXPECT_EQ(set_packet_issue_mark(db()), true);
    EXPECT_EQ(has_packet_issue_mark(other), true);
}

TEST_F(SideTablesTest, ClaimedPacketsAreTheAccountsOwn) {
    auto none = list_claimed_red_packets(db());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    sql("INSERT INTO claimed_red_packet_v1 VALUES ('s','me','rp1'), ('s','me','rp2'),"
        " ('s','other','rp3'), ('x','me','rp4')");
    auto claimed = list_claimed_red_packets(db());
    ASSERT_TRUE(claimed);
    std::ranges::sort(*claimed);
    EXPECT_EQ(*claimed, (Strings{"rp1", "rp2"}));
    for (const auto& [packet, expected] : {std::pair{"rp1", true}, std::pair{"rp3", false},
                                           std::pair{"rp4", false}, std::pair{"", false}}) {
        EXPECT_EQ(is_red_packet_claimed(db(), packet), expected) << packet;
    }
    sql("INSERT INTO claimed_red_packet_v1 VALUES ('s','me',x'00')");
    EXPECT_FALSE(list_claimed_red_packets(db()));
}

TEST(ImageSignatureTest, TheFormatsTheReadersDecode) {
    struct Case {
        std::string_view bytes;
        bool image;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\nrest"sv, true},
        {"\xff\xd8\xff\xe0"sv, true},
        {"GIF87a.."sv, true},
        {"GIF89a.."sv, true},
        {"RIFF\x10\0\0\0WEBPVP8 "sv, true},
        {"BM\x36\0"sv, true},
        {"\0\0\1\0\1\0"sv, true},
        {"II*\0\x08\0"sv, true},
        {"MM\0*\0\0"sv, true},
        {""sv, false},
        {"\x89PNG\r\n\x1a"sv, false},  // cut short
        {"\xff\xd8"sv, false},
        {"GIF88a"sv, false},
        {"RIFF\x10\0\0\0WAVEfmt "sv, false},
        {"RIFF\x10\0\0\0WEB"sv, false},
        {"\0\0\2\0\1\0"sv, false},  // a cursor, not an icon
        {"#!AMR\n"sv, false},
        {"ID3\x03"sv, false},
        {"%PDF-1.7"sv, false},
    };
    for (const Case& c : cases) {
        const Media b(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(has_image_signature(b), c.image) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace mirvok::core::cache
