/*
 * Checks key storage and sealing against real key folders in temporary directories. Most tests
 * open a folder with with_key_folder, which makes the key when it is missing, then seal, open or
 * damage something and look at the result. The blob format is checked both by a fixed blob and by
 * a separate decryption written with OpenSSL. The last test changes the environment of the process
 * and puts it back.
 */
#include "platform/data_protection.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testing/file_modes.hpp"
#include "testing/processes_together.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::platform {
namespace {

using mirvok::testing::mode_of;
using mirvok::testing::run_processes_together;
using mirvok::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(DataProtection, RoundTripIsRandomisedAndKeyPersists) {
    TempDir home;
    const auto folder = home / "keys";
    auto first = DataProtection::with_key_folder(folder);
    ASSERT_TRUE(first.has_value());

    for (const std::string& text :
         {std::string(), std::string("你好, world"), std::string(5000, 'x')}) {
        auto a = first->protect(bytes_of(text));
        auto b = first->protect(bytes_of(text));
        ASSERT_TRUE(a && b);
        EXPECT_NE(*a, *b) << "two seals of one text must differ";
        auto opened = first->unprotect(*a);
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, bytes_of(text));
    }

    EXPECT_EQ(mode_of(folder), 0700);
    EXPECT_EQ(mode_of(folder / "key"), 0600);
    EXPECT_EQ(std::filesystem::file_size(folder / "key"), 32u);

    // A later object (a later run) reads the same key and opens earlier blobs.
    auto sealed = first->protect(bytes_of("kept"));
    auto second = DataProtection::with_key_folder(folder);
    ASSERT_TRUE(second && sealed);
    auto opened = second->unprotect(*sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, bytes_of("kept"));
}

TEST(DataProtection, ForeignAlteredOrTruncatedBlobsFail) {
    TempDir home;
    auto mine = DataProtection::with_key_folder(home / "mine");
    auto theirs = DataProtection::with_key_folder(home / "theirs");
    ASSERT_TRUE(mine && theirs);
    const auto sealed = mine->protect(bytes_of("secret text")).value();
    // Format byte, nonce, body and tag: 40 bytes for the 11 of text. The offsets and sizes below
    // rest on this layout.
    ASSERT_EQ(sealed.size(), 1 + 12 + 11 + 16u);

    struct Case {
        const char* what;
        Bytes blob;
    };
    std::vector<Case> cases;
    cases.push_back({"foreign key", theirs->protect(bytes_of("secret text")).value()});
    // One flipped bit in each part: the format byte at 0, the nonce (1 to 12) at 5, the body (13
    // to 23) at 20 and the last byte of the tag at 39.
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{20}, sealed.size() - 1}) {
        Bytes altered = sealed;
        altered[at] ^= 0x01;
        cases.push_back({"altered byte", altered});
    }
    // 0 and 28 fall short of the 29 bytes that even an empty text takes. 39 is long enough, but
    // its last 16 bytes are no longer the tag, so authentication has to reject it.
    for (std::size_t keep : {std::size_t{0}, std::size_t{28}, sealed.size() - 1}) {
        cases.push_back({"truncated", Bytes(sealed.begin(), sealed.begin() + keep)});
    }
    Bytes extended = sealed;
    extended.push_back(0);
    cases.push_back({"extended", extended});

    for (const auto& c : cases) {
        auto opened = mine->unprotect(c.blob);
        ASSERT_FALSE(opened.has_value()) << c.what << " size " << c.blob.size();
        EXPECT_EQ(opened.error(), ProtectionError::bad_blob) << c.what;
        // Into a buffer: nothing of a failed opening is left in it.
        Bytes buffer(c.blob.size() < 29 ? 11 : c.blob.size() - 29, 0xAA);
        // The buffer fits the blob (11 bytes for 40, 10 for 39, 12 for 41), so its size is not the
        // reason for the failure; blobs under 29 bytes have no opened size and get 11. The 0xAA
        // fill makes a buffer left unwiped show.
        auto into = mine->unprotect_into(c.blob, buffer);
        ASSERT_FALSE(into.has_value()) << c.what;
        EXPECT_EQ(into.error(), ProtectionError::bad_blob) << c.what;
        EXPECT_EQ(buffer, Bytes(buffer.size(), 0)) << c.what;
    }
    // The failures leave the object's cipher as it was: it still opens and seals.
    EXPECT_EQ(mine->unprotect(sealed).value(), bytes_of("secret text"));
    EXPECT_EQ(mine->unprotect(mine->protect(bytes_of("again")).value()).value(), bytes_of("again"));
}

// A key folder holding the key 00 01 .. 1f, as the key file's bytes.
std::filesystem::path known_key_folder(const TempDir& home) {
    const auto folder = home / "known";
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Bytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(i);
    }
    std::ofstream(folder / "key", std::ios::binary)
        .write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
    // A new file gets its mode from the umask, often 0644, and a key that the group can read is
    // refused.
    std::filesystem::permissions(
        folder / "key", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return folder;
}

// AES-256-GCM as the blob format defines it, written out apart from the class: format byte 1,
// then nonce, body and tag, with the format byte as additional data.
std::optional<Bytes> open_by_format(const Bytes& key, const Bytes& blob) {
    // 29 is 1 format byte, 12 of nonce and 16 of tag. The check also keeps the sizes and iterators
    // below in range.
    if (blob.size() < 29 || blob[0] != 1) {
        return std::nullopt;
    }
    Bytes clear(blob.size() - 29);
    Bytes tag(blob.end() - 16, blob.end());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    const std::uint8_t aad = 1;
    // The order matters to GCM: key and nonce, additional data (no output buffer), body, then the
    // expected tag before the final step, which succeeds only if the tag matches. The nonce length
    // needs no call because 12 bytes is OpenSSL's default for GCM.
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), &blob[1]) &&
        EVP_DecryptUpdate(ctx, nullptr, &len, &aad, 1) &&
        EVP_DecryptUpdate(ctx, clear.data(), &len, &blob[13], static_cast<int>(clear.size())) &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) &&
        EVP_DecryptFinal_ex(ctx, clear.data() + len, &len);
    EVP_CIPHER_CTX_free(ctx);
    return ok ? std::optional(clear) : std::nullopt;
}

TEST(DataProtection, BlobsKeepTheirFormat) {
    TempDir home;
    auto protection = DataProtection::with_key_folder(known_key_folder(home));
    ASSERT_TRUE(protection);

    // Sealed by an AES-GCM of another library with the nonce 64 65 .. 6f.
    const Bytes known = {0x01, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e,
                         0x6f, 0x23, 0x75, 0xb1, 0x11, 0x17, 0xc9, 0x22, 0xfb, 0x46, 0x16, 0x7f,
                         0x0d, 0x6d, 0xd7, 0x8d, 0x62, 0xe7, 0x1b, 0xcc, 0x29, 0x11, 0x78, 0xae,
                         0x21, 0xdb, 0xb8, 0x74, 0xe1, 0x44, 0x35, 0xb6, 0x58, 0xc2};
    // 46 bytes less 29 leave the 17 of the text: 11 ASCII and two characters of 3 bytes each in
    // UTF-8. A change to the layout, the additional data or the cipher fails here, as it would for
    // blobs sealed earlier.
    EXPECT_EQ(protection->unprotect(known).value(), bytes_of("known text 已知"));

    // The same bytes as known_key_folder writes; the two must stay equal.
    Bytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(i);
    }
    // Seals and opens in turn on the one object, each seal in the format.
    for (const std::string& text : {std::string("first"), std::string(), std::string(300, 'z')}) {
        const Bytes sealed = protection->protect(bytes_of(text)).value();
        EXPECT_EQ(open_by_format(key, sealed), bytes_of(text)) << text.size();
        // Opening the fixed blob after each seal shows that the seal's nonce and data do not
        // linger in the object's cipher state.
        EXPECT_EQ(protection->unprotect(known).value(), bytes_of("known text 已知"));
    }
}

TEST(DataProtection, OpensIntoABufferOfTheOpenedSizeOnly) {
    TempDir home;
    auto protection = DataProtection::with_key_folder(home / "keys");
    ASSERT_TRUE(protection);
    const auto sealed = protection->protect(bytes_of("secret text")).value();
    ASSERT_EQ(DataProtection::opened_size(sealed).value(), 11u);
    // One byte below the smallest blob. It starts with the right format byte, so the length alone
    // is at fault.
    EXPECT_FALSE(DataProtection::opened_size(Bytes(28, 1)).has_value());

    Bytes exact(11);
    ASSERT_TRUE(protection->unprotect_into(sealed, exact).has_value());
    EXPECT_EQ(exact, bytes_of("secret text"));
    // One byte either side of 11. The blob is genuine, yet the buffer must still come back all
    // zero.
    for (const std::size_t size : {std::size_t{10}, std::size_t{12}}) {
        Bytes wrong(size, 0xAA);
        EXPECT_FALSE(protection->unprotect_into(sealed, wrong).has_value()) << size;
        EXPECT_EQ(wrong, Bytes(size, 0)) << size;
    }
}

TEST(DataProtection, RefusesKeyLocationsOthersCanReach) {
    TempDir home;
    struct Case {
        const char* what;
        void (*spoil)(const std::filesystem::path& folder);
    };
    const Case cases[] = {
        {"folder readable by others",
         [](const std::filesystem::path& f) { ::chmod(f.c_str(), 0755); }},
        {"key readable by group",
         [](const std::filesystem::path& f) { ::chmod((f / "key").c_str(), 0640); }},
        {"key is a link",
         [](const std::filesystem::path& f) {
             // The link leads to the untouched key, whose owner, mode and size are still right, so
             // the link itself must be what is refused.
             std::filesystem::rename(f / "key", f / "real");
             std::filesystem::create_symlink(f / "real", f / "key");
         }},
        {"key has the wrong size",
         [](const std::filesystem::path& f) { std::ofstream(f / "key", std::ios::app) << 'x'; }},
        {"folder is a link",
         [](const std::filesystem::path& f) {
             std::filesystem::rename(f, f.string() + ".real");
             std::filesystem::create_directory_symlink(f.string() + ".real", f);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto folder = home / ("keys" + std::to_string(n++));
        // Makes the key and shows that the folder is accepted before the damage. A fresh folder
        // per case keeps one case from affecting the next.
        ASSERT_TRUE(DataProtection::with_key_folder(folder).has_value()) << c.what;
        c.spoil(folder);
        auto refused = DataProtection::with_key_folder(folder);
        ASSERT_FALSE(refused.has_value()) << c.what;
        EXPECT_EQ(refused.error(), ProtectionError::unsafe_key_file) << c.what;
    }
}

TEST(DataProtection, RefusesAKeyOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand a file to another user";
    }
    TempDir home;
    const auto folder = home / "keys";
    ASSERT_TRUE(DataProtection::with_key_folder(folder).has_value());
    ASSERT_EQ(::chown((folder / "key").c_str(), 65534, 65534), 0);
    EXPECT_EQ(DataProtection::with_key_folder(folder).error(), ProtectionError::unsafe_key_file);
    // Back to root, so that the second refusal can come only from the owner of the folder.
    ASSERT_EQ(::chown((folder / "key").c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(DataProtection::with_key_folder(folder).error(), ProtectionError::unsafe_key_file);
}

TEST(DataProtection, ProcessesRacingOnFirstUseShareOneKey) {
    TempDir home;
    // Neither a nor b exists yet, so the processes race to make the parents as well as the key.
    const auto folder = home / "a" / "b" / "keys";
    constexpr int kProcesses = 8;
    // Status 0 means the blob was written, 2 that the key was not obtained and 3 that writing
    // failed.
    const std::vector<int> statuses = run_processes_together(kProcesses, [&](int i) {
        auto protection = DataProtection::with_key_folder(folder);
        if (!protection) {
            return 2;
        }
        auto sealed = protection->protect(bytes_of("from child"));
        std::ofstream out(home / ("blob" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(sealed->data()),
                  static_cast<std::streamsize>(sealed->size()));
        // Closing flushes the stream, so a late write error still turns into status 3.
        out.close();
        return out ? 0 : 3;
    });
    ASSERT_EQ(statuses, std::vector<int>(kProcesses, 0));

    auto protection = DataProtection::with_key_folder(folder);
    ASSERT_TRUE(protection.has_value());
    // This object holds the one key kept in the folder; a blob sealed under another key would fail
    // to open here.
    for (int i = 0; i < kProcesses; ++i) {
        std::ifstream in(home / ("blob" + std::to_string(i)), std::ios::binary);
        Bytes blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto opened = protection->unprotect(blob);
        ASSERT_TRUE(opened.has_value()) << "child " << i << " used another key";
        EXPECT_EQ(*opened, bytes_of("from child"));
    }
    // No temporary key files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(DataProtection, KeyFolderFollowsTheUsersDataHome) {
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate the pointer from getenv. Afterwards saved_xdg only
    // tells a variable that was unset from one that was empty.
    const std::string saved = saved_xdg ? saved_xdg : "";
    const char* home = std::getenv("HOME");

    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(DataProtection::default_key_folder().value(), "/srv/data/mirvok-data-protection");
    if (home != nullptr && home[0] == '/') {
        ::setenv("XDG_DATA_HOME", "relative/data", 1);  // XDG says to ignore a relative value
        EXPECT_EQ(DataProtection::default_key_folder().value(),
                  std::filesystem::path(home) / ".local/share/mirvok-data-protection");
    }
    // Later tests in the same process see this environment, so the variable goes back to its value
    // or to being unset.
    if (saved_xdg) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace mirvok::platform
