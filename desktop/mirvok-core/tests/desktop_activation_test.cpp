/*
 * Checks how a notice's tag leads back to a user and a conversation, through a sealed file that
 * belongs to one saved sign-in. The fixture saves a sign-in in a temporary data home; the tests
 * record notices, look them up by tag, and read the file or replace it with bytes of their own.
 * The helpers seal and unseal with the protection then in force, so a test can compare the plain
 * document or plant a damaged one. The scope in the document ties it to the session.
 */
#include "mirvok-core/saved_sign_in/desktop_activation.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <iterator>

#include "cache_test_support.hpp"
#include "mirvok-core/user_key_protection.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using mirvok::testing::file_bytes;

namespace fs = std::filesystem;
using cache::test::protection_in;
using desktop_activation::find_notice;
using desktop_activation::notice_scope;
using desktop_activation::record_notice;

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The DpapiSubstitute in force at the call decides the key. A failure is reported with EXPECT, as
// ASSERT cannot stand in a function that returns a value, and the result is then empty.
std::string seal(std::string_view plain) {
    const auto sealed = dpapi_transform(bytes_of(plain), DpapiDirection::protect);
    EXPECT_TRUE(sealed);
    return sealed ? std::string(sealed->begin(), sealed->end()) : std::string();
}

std::string unseal(std::string_view sealed) {
    const auto plain = dpapi_transform(bytes_of(sealed), DpapiDirection::unprotect);
    EXPECT_TRUE(plain);
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

desktop_activation::NoticeScope digest_of(std::string_view text) {
    desktop_activation::NoticeScope digest;
    ::SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// Writes the digest as a JSON array of numbers, as the document holds it: bytes 7 and 255 would
// give [7,255]. A size above 1 means that a number already follows the bracket, so a comma is due.
std::string scope_text(const SavedCredentials& record) {
    std::string text = "[";
    for (const std::uint8_t byte : notice_scope(record)) {
        text += (text.size() > 1 ? "," : "") + std::to_string(byte);
    }
    return text + "]";
}

using Found = std::optional<std::pair<std::string, ConversationKey>>;

Found found(const std::string& uid, const std::string& id, std::uint8_t kind) {
    return std::pair(uid, ConversationKey{id, kind});
}

// A saved sign-in in a temporary data directory, protected with a key folder of the test's own.
class DesktopActivationTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(save_credentials(record_, session_)); }

    std::string plain_notices() const { return unseal(file_bytes(notices_)); }
    std::string notices_json(const std::string& notices) const {
        return R"({"scope":)" + scope_text(record_) + R"(,"notices":[)" + notices + "]}";
    }

    // The order matters: the members below take their paths from temp_ while they are built, and
    // they are destroyed before it, so the changed environment and key folder are given up before
    // the directory goes.
    testing::TempDir temp_;
    testing::ScopedEnv home_{"XDG_DATA_HOME", (temp_ / "home").string()};
    DpapiSubstitute protection_{protection_in(temp_ / "keys")};
    fs::path data_ = temp_ / "home" / "MIRVOK-DESKTOP";
    fs::path session_ = data_ / std::string(kSavedCredentialsFileName);
    fs::path notices_ = data_ / std::string(kNoticeRecordsFileName);
    SavedCredentials record_{"https://api.example.com/v1", "u-7", "小明", "tok-1", std::nullopt};
};

TEST_F(DesktopActivationTest, WritesTheCompactDocumentAndFindsTheRecord) {
    record_notice("toast-1", "u-7", {"g-42", 2});
    EXPECT_EQ(plain_notices(), notices_json(R"({"tag":"toast-1","id":"g-42","kind":2})"));
    // The document holds no user id; the one found here comes from the saved sign-in.
    EXPECT_EQ(find_notice("toast-1"), found("u-7", "g-42", 2));
    EXPECT_EQ(find_notice("Toast-1"), std::nullopt);
    EXPECT_EQ(find_toast_notice("toast-1"), found("u-7", "g-42", 2));
    // Only the file and the record beside it are left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), {}), 2);
}

TEST_F(DesktopActivationTest, KeepsTheNewestEightAndMovesARepeatedTagToTheEnd) {
    for (int i = 1; i <= 9; ++i) {
        record_toast_notice("t" + std::to_string(i), "u-7", {"c" + std::to_string(i), 1});
    }
    EXPECT_EQ(find_notice("t1"), std::nullopt);
    EXPECT_EQ(find_notice("t2"), found("u-7", "c2", 1));
    EXPECT_EQ(find_notice("t9"), found("u-7", "c9", 1));

    record_notice("t3", "u-7", {"again", 2});
    std::string expected;
    // Nine records in eight places pushed t1 out. Recording t3 again takes it from its old place
    // before adding it at the end, so the count stays at eight and t2 remains.
    for (const int i : {2, 4, 5, 6, 7, 8, 9}) {
        expected += R"({"tag":"t)" + std::to_string(i) + R"(","id":"c)" + std::to_string(i) +
                    R"(","kind":1},)";
    }
    expected += R"({"tag":"t3","id":"again","kind":2})";
    EXPECT_EQ(plain_notices(), notices_json(expected));
    EXPECT_EQ(find_notice("t3"), found("u-7", "again", 2));
}

TEST_F(DesktopActivationTest, RefusesRecordsThatCannotBeFound) {
    record_notice("kept", "u-7", {"c", 1});
    const std::string before = file_bytes(notices_);
    // The reasons in turn: a user who is not the one signed in, an empty id, an id over 256 bytes,
    // and the kinds just outside 1 and 2. The file must stay the same byte for byte, so a refusal
    // may not drop "kept" either.
    const std::pair<std::string, ConversationKey> refused[] = {
        {"u-8", {"c", 1}}, {"u-7", {"", 1}},  {"u-7", {std::string(257, 'x'), 1}},
        {"u-7", {"c", 0}}, {"u-7", {"c", 3}},
    };
    for (const auto& [uid, key] : refused) {
        record_notice("new", uid, key);
        EXPECT_EQ(file_bytes(notices_), before)
            << uid << " " << key.channel_id.size() << " " << int(key.kind);
    }
    record_notice("long", "u-7", {std::string(256, 'x'), 2});
    EXPECT_EQ(find_notice("long"), found("u-7", std::string(256, 'x'), 2));
}

TEST_F(DesktopActivationTest, ANewSessionHidesTheOldRecords) {
    record_notice("old-1", "u-7", {"c1", 1});
    record_notice("old-2", "u-7", {"c2", 1});
    // Another token gives another scope, and the next record starts a fresh document without old-1
    // and old-2. The change is made in record_ itself because notices_json works out the expected
    // scope from it.
    record_.token = "tok-2";
    ASSERT_TRUE(save_credentials(record_, session_));
    EXPECT_EQ(find_notice("old-1"), std::nullopt);
    record_notice("new", "u-7", {"c3", 2});
    EXPECT_EQ(plain_notices(), notices_json(R"({"tag":"new","id":"c3","kind":2})"));
}

TEST_F(DesktopActivationTest, WithoutASavedSignInNothingIsKept) {
    ASSERT_TRUE(delete_saved_credentials(session_));
    record_notice("t", "u-7", {"c", 1});
    EXPECT_FALSE(fs::exists(notices_));
    EXPECT_EQ(find_notice("t"), std::nullopt);

    // Deleting the sign-in deletes the records, also when there are none.
    ASSERT_TRUE(save_credentials(record_, session_));
    record_notice("t", "u-7", {"c", 1});
    ASSERT_TRUE(fs::exists(notices_));
    ASSERT_TRUE(delete_saved_credentials(session_));
    EXPECT_FALSE(fs::exists(notices_));
    ASSERT_TRUE(delete_saved_credentials(session_));
}

TEST_F(DesktopActivationTest, UnreadableFilesReadAsEmptyAndAreOverwritten) {
    record_notice("t", "u-7", {"c", 1});
    const std::string good = file_bytes(notices_);
    std::string foreign;
    {
        // The braces end this substitute before the array below is built. So `foreign` has the
        // right content under the wrong key, while the entries sealed below use the fixture's key
        // and fail by their content.
        DpapiSubstitute other{protection_in(temp_ / "other-keys")};
        foreign = seal(notices_json(R"({"tag":"t","id":"c","kind":1})"));
    }
    const std::string damaged[] = {
        foreign,
        good.substr(0, good.size() - 1),
        std::string(32769, 'x'),
        seal(R"({"notices":[{"tag":"t","id":"c","kind":1}]})"),
        seal(R"({"scope":)" + scope_text(record_) + R"(,"notices":{}})"),
        seal("not json"),
    };
    for (const auto& bytes : damaged) {
        write_file(notices_, bytes);
        EXPECT_EQ(find_notice("t"), std::nullopt) << bytes.size();
        record_notice("next", "u-7", {"n", 2});
        EXPECT_EQ(plain_notices(), notices_json(R"({"tag":"next","id":"n","kind":2})"));
    }
}

TEST_F(DesktopActivationTest, ReadsAFileOfExactlyTheLimit) {
    // Pads the document with white space so that the sealed file has the size wanted.
    const std::string document = notices_json(R"({"tag":"t","id":"c","kind":1})");
    // Counts on the protection adding the same number of bytes to a longer text; the ASSERT on the
    // sealed size catches it if that stops being true. The limit applies to the sealed file, not
    // to the document: 32768 bytes are read, 32769 are not.
    const std::size_t overhead = seal(document).size() - document.size();
    for (const std::size_t size : {std::size_t{32768}, std::size_t{32769}}) {
        const std::string padded = document + std::string(size - overhead - document.size(), ' ');
        const std::string sealed = seal(padded);
        ASSERT_EQ(sealed.size(), size);
        write_file(notices_, sealed);
        EXPECT_EQ(find_notice("t").has_value(), size == 32768) << size;
    }
}

TEST_F(DesktopActivationTest, TheFirstRecordWithTheTagDecides) {
    // A record with the tag ends the search even when its id or kind is invalid, so the good "y"
    // after it is not reached. The 7 and the record with a number as its tag do not match and are
    // passed over. The kind must be a JSON integer: "1" and 1.0 are refused.
    const std::pair<std::string, Found> stored[] = {
        {R"({"tag":"t","id":"x","kind":3},{"tag":"t","id":"y","kind":1})", std::nullopt},
        {R"({"tag":"t","id":"","kind":1},{"tag":"t","id":"y","kind":1})", std::nullopt},
        {R"({"tag":"t","id":"x","kind":"1"})", std::nullopt},
        {R"({"tag":"t","id":"x","kind":1.0})", std::nullopt},
        {R"({"tag":"t","id":"x"})", std::nullopt},
        {R"(7,{"tag":1,"id":"z","kind":1},{"tag":"t","id":"y","kind":1})", found("u-7", "y", 1)},
    };
    for (const auto& [notices, result] : stored) {
        write_file(notices_, seal(notices_json(notices)));
        EXPECT_EQ(find_notice("t"), result) << notices;
    }
}

// The digested text is a compact JSON array of address, user id and token. A cache address takes
// the place of the API address, and the third field, "n", is left out. Control characters are
// escaped, in the short form where JSON has one, while 0x7f and "令" stay raw. If this text
// changes, records already on disk no longer match their session.
TEST(NoticeScope, IsTheDigestOfTheSessionWrittenOut) {
    const SavedCredentials with_cache{"https://api.example.com/v1", "u\"1\\", "n",
                                      "t\x01\x1f\b\t\n\f\r\x7f 令", "https://cache.example.com"};
    EXPECT_EQ(notice_scope(with_cache),
              digest_of(R"(["https://cache.example.com","u\"1\\","t\u0001\u001f\b\t\n\f\r)"
                        "\x7f 令\"]"));
    const SavedCredentials without{"https://api.example.com/v1", "u", "n", "t", std::nullopt};
    EXPECT_EQ(notice_scope(without), digest_of(R"(["https://api.example.com/v1","u","t"])"));
}

}  // namespace
}  // namespace mirvok::core
