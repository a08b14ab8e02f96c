/*
 * Checks the sign-in record kept on disk: a compact JSON object, sealed with dpapi_transform and
 * written to one file. Tests go through save, read and delete, and also seal texts of their own to
 * put content behind valid protection that the writer would refuse. Both directions apply the same
 * rules for members and size and report the same format error. A missing file is not an error,
 * while a record sealed under another key is. A failed save must leave the former record and its
 * directory as they were.
 */
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/user_key_protection.hpp"
#include "mirvok/atomic_file.hpp"
#include "mirvok/json_text.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using mirvok::testing::file_bytes;

namespace fs = std::filesystem;
using cache::test::protection_in;

// The parent directory must exist, since a file stream doesn't create one. The temporary stream
// closes at the end of the statement, so the bytes are in the file before a caller reads it.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Seals any text, valid JSON or not, so that a later read gets past the protection and fails, if
// it does, on the content. When sealing fails, the expectation is reported and the result is
// empty.
std::vector<std::uint8_t> sealed_bytes(std::string_view json) {
    auto sealed =
        dpapi_transform(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                        DpapiDirection::protect);
    EXPECT_TRUE(sealed);
    return sealed ? *sealed : std::vector<std::uint8_t>{};
}

// A valid record with all members set. The test of failed writes compares against this token
// literally, so change both together.
SavedCredentials sample() {
    return SavedCredentials{"https://api.example.com/v1", "u-1042", "小明", "tok-secret-77",
                            "https://cache.example.com"};
}

// The protection key lives under XDG_DATA_HOME, here a temporary folder of the test's own.
class SavedCredentialsTest : public ::testing::Test {
  protected:
    // The order of these members matters: home_ takes its path from temp_, and the variable has to
    // be set before protection_ first loads its key.
    testing::TempDir temp_;
    testing::ScopedEnv home_{"XDG_DATA_HOME", (temp_ / "home").string()};
    DpapiSubstitute protection_ = DpapiSubstitute::loaded_on_first_use();
    // Neither data nor nested exists at first, so a first save has to create both.
    fs::path file_ = temp_ / "data" / "nested" / "session.dpapi";
};

TEST_F(SavedCredentialsTest, RoundTripsSealedIntoANewDirectory) {
    const auto none = read_saved_credentials(file_);
    ASSERT_TRUE(none);
    // Reading has three outcomes: an error, success without a record, and success with one. A
    // missing file is the second.
    EXPECT_FALSE(*none);
    // The second record is saved over the first. It has an empty name and no cache endpoint, and
    // shows that plain http is accepted for the loopback address [::1].
    for (auto record :
         {sample(),
          SavedCredentials{"http://[::1]:8080", "uid-second-77", "", "tok-second-secret", {}}}) {
        ASSERT_TRUE(save_credentials(record, file_));
        const std::string stored = file_bytes(file_);
        EXPECT_EQ(stored.find(record.token), std::string::npos);
        EXPECT_EQ(stored.find(record.uid), std::string::npos);
        // The stored bytes must not parse as JSON, so the object is not written in the open.
        EXPECT_FALSE(mirvok::parse_json_str(stored));
        const auto read = read_saved_credentials(file_);
        ASSERT_TRUE(read && *read);
        EXPECT_EQ(**read, record);
    }
    // Nothing else stays in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), {}), 1);
}

TEST_F(SavedCredentialsTest, WritesTheCompactObjectInItsOrder) {
    ASSERT_TRUE(save_credentials(SavedCredentials{"https://a.example", "u", "名", "t", {}}, file_));
    const std::string sealed = file_bytes(file_);
    // Unseals the file directly instead of using the reader, which accepts members in any order
    // and would not notice a change of layout.
    const auto plain = dpapi_transform(
        std::span(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()),
        DpapiDirection::unprotect);
    ASSERT_TRUE(plain);
    // An absent cache endpoint is written as null rather than left out, and the name stays in
    // UTF-8 without escapes.
    EXPECT_EQ(
        std::string(plain->begin(), plain->end()),
        R"({"version":1,"endpoint":"https://a.example","cache_endpoint":null,"uid":"u","name":"名","token":"t"})");
}

TEST_F(SavedCredentialsTest, ReadsUpToTheLimitOfProtectedBytes) {
    fs::create_directories(file_.parent_path());
    // The protection adds a fixed overhead; pad the name so the sealed form hits the size.
    const std::string empty_name =
        R"({"version":1,"endpoint":"https://a.example","uid":"u","token":"t","name":""})";
    // The size that sealing adds, measured on the record with an empty name.
    const std::size_t overhead = sealed_bytes(empty_name).size() - empty_name.size();
    for (const std::size_t size : {kSavedCredentialsLimit, kSavedCredentialsLimit + 1}) {
        std::string json = empty_name;
        // The text ends in two quotes and a brace, so two from the end lies between the quotes of
        // the name. Sealed size is overhead plus the empty record plus the name, so a name of size
        // minus the other two lands exactly on the wanted size. Each 'n' is one byte and needs no
        // escape.
        json.insert(json.size() - 2, std::string(size - overhead - empty_name.size(), 'n'));
        const auto sealed = sealed_bytes(json);
        ASSERT_EQ(sealed.size(), size);
        write_file(file_, sealed);
        const auto read = read_saved_credentials(file_);
        // A sealed file of exactly the limit is read in full; one byte more is refused, although
        // its content is just as valid.
        if (size == kSavedCredentialsLimit) {
            ASSERT_TRUE(read && *read);
            EXPECT_EQ((*read)->name.size(), size - overhead - empty_name.size());
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message, kSavedCredentialsFormatText);
            EXPECT_EQ(read.error().code, std::errc::invalid_argument);
        }
    }
    // The writer refuses a record whose sealed form would pass the limit, before writing.
    SavedCredentials big = sample();
    big.name.assign(kSavedCredentialsLimit, 'n');
    const auto refused = save_credentials(big, temp_ / "other" / "session.dpapi");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kSavedCredentialsFormatText);
    // The directory must be missing too, so the size is checked before any directory is created.
    EXPECT_FALSE(fs::exists(temp_ / "other"));
}

TEST_F(SavedCredentialsTest, RefusesBadMembersWithTheFormatError) {
    fs::create_directories(file_.parent_path());
    // Each text breaks one rule. The version must be the integer 1, not "1" or 1.0. The endpoint
    // can't be empty or plain http to an ordinary host, and uid and token must be non-empty
    // strings. An empty cache endpoint is refused although null is fine, and nothing may follow
    // the object.
    const char* const bad[] = {
        R"({"endpoint":"https://a.example","uid":"u","token":"t"})",
        R"({"version":2,"endpoint":"https://a.example","uid":"u","token":"t"})",
        R"({"version":"1","endpoint":"https://a.example","uid":"u","token":"t"})",
        R"({"version":1.0,"endpoint":"https://a.example","uid":"u","token":"t"})",
        R"({"version":1,"endpoint":"","uid":"u","token":"t"})",
        R"({"version":1,"endpoint":"http://example.com","uid":"u","token":"t"})",
        R"({"version":1,"endpoint":"https://a.example","uid":"","token":"t"})",
        R"({"version":1,"endpoint":"https://a.example","uid":7,"token":"t"})",
        R"({"version":1,"endpoint":"https://a.example","uid":"u","token":""})",
        R"({"version":1,"endpoint":"https://a.example","uid":"u"})",
        R"({"version":1,"endpoint":"https://a.example","uid":"u","token":"t","cache_endpoint":""})",
        R"({"version":1,"endpoint":"https://a.example","uid":"u","token":"t"} x)",
        R"([1])",
        "not json",
    };
    for (const char* json : bad) {
        write_file(file_, sealed_bytes(json));
        const auto read = read_saved_credentials(file_);
        ASSERT_FALSE(read) << json;
        EXPECT_EQ(read.error().message, kSavedCredentialsFormatText) << json;
    }
    // Lenient members: any order, unknown members, a non-string name or cache endpoint.
    write_file(file_,
               sealed_bytes(R"( {"token":"t","extra":[1],"uid":"u","name":5,"cache_endpoint":null,
                               "endpoint":"https://a.example","version":1} )"));
    const auto read = read_saved_credentials(file_);
    ASSERT_TRUE(read && *read);
    // The number given as name reads as an empty name, and the null cache endpoint as none.
    EXPECT_EQ(**read, (SavedCredentials{"https://a.example", "u", "", "t", {}}));

    for (const auto& record : {SavedCredentials{"http://example.com", "u", "", "t", {}},
                               SavedCredentials{"https://a.example", "", "", "t", {}},
                               SavedCredentials{"https://a.example", "u", "", "", {}},
                               SavedCredentials{"https://a.example", "u", "", "t", ""},
                               SavedCredentials{"https://a.example", "u", "", "t", {}}}) {
        // The first four records each have a bad member and go to a directory that must not
        // appear. The fifth is valid, so it gets a bare file name instead: a path without a parent
        // directory is refused with the same text.
        const auto path = record.uid.empty() || record.token.empty() || record.cache_endpoint ||
                                  record.endpoint.starts_with("http:")
                              ? temp_ / "never" / "session.dpapi"
                              : fs::path("session.dpapi");
        const auto saved = save_credentials(record, path);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message, kSavedCredentialsFormatText);
    }
    EXPECT_FALSE(fs::exists(temp_ / "never"));
}

TEST_F(SavedCredentialsTest, ARecordOfAnotherKeyFailsWithTheProtectionError) {
    fs::create_directories(file_.parent_path());
    {
        // The block ends this substitute's life before the read, so the record is sealed with the
        // key of other-user and opened with the test's own.
        DpapiSubstitute other(protection_in(temp_ / "other-user"));
        ASSERT_TRUE(save_credentials(sample(), file_));
    }
    const auto read = read_saved_credentials(file_);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "the data is not protected for this user or was altered");
}

TEST_F(SavedCredentialsTest, AFailedWriteOrRenameKeepsTheOldRecord) {
    ASSERT_TRUE(save_credentials(sample(), file_));
    const std::string before = file_bytes(file_);
    // These steps come before the new file takes the old one's place, so a failure in any of them
    // must leave the old bytes. The fault lives for one round only.
    for (const auto step : {AtomicFileStep::Write, AtomicFileStep::Sync, AtomicFileStep::Rename}) {
        AtomicFileFault fault(step);
        auto changed = sample();
        changed.token = "tok-new";
        const auto saved = save_credentials(changed, file_);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().code, std::error_code(EIO, std::system_category()));
        EXPECT_EQ(file_bytes(file_), before);
        // One entry means that the unfinished file was removed as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), {}), 1);
    }
    const auto read = read_saved_credentials(file_);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->token, "tok-secret-77");
}

TEST_F(SavedCredentialsTest, DeleteRemovesTheNoticeRecordsWithOrWithoutARecord) {
    const auto notices = file_.parent_path() / kNoticeRecordsFileName;
    // The order matters: the first round creates the directory through the save and deletes the
    // record, so the second finds the directory but no record. Deleting must still succeed then
    // and remove the notice records.
    for (const bool with_record : {true, false}) {
        if (with_record) {
            ASSERT_TRUE(save_credentials(sample(), file_));
        }
        write_file(notices, {1, 2, 3});
        ASSERT_TRUE(delete_saved_credentials(file_));
        EXPECT_FALSE(fs::exists(file_));
        EXPECT_FALSE(fs::exists(notices));
    }
    // A record that cannot be removed is an error, and the notice records stay.
    const fs::path blocked = file_.parent_path() / "blocked";
    // A directory with something in it stands where the record should be, so removing it as a file
    // fails.
    fs::create_directories(blocked / "session.dpapi" / "inside");
    write_file(blocked / kNoticeRecordsFileName, {1});
    const auto failed = delete_saved_credentials(blocked / "session.dpapi");
    ASSERT_FALSE(failed);
    // The notice records go only after the record itself is gone.
    EXPECT_TRUE(fs::exists(blocked / kNoticeRecordsFileName));
}

}  // namespace
}  // namespace mirvok::core
