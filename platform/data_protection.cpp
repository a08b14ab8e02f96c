#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/user_dirs.hpp"

namespace mirvok::platform {
namespace {

constexpr std::uint8_t kFormat = 1;  // first byte of every sealed blob; also its additional data
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kOverhead = 1 + kNonceSize + kTagSize;
constexpr const char* kFolderName = "mirvok-data-protection";
constexpr const char* kKeyName = "key";

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Only the owner may reach what the folder or file holds.
bool owned_and_private(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Creates the folders above the key folder the way XDG asks for new ones (0700).
void make_parents(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    for (const auto& part : folder.parent_path()) {
        prefix /= part;
        ::mkdir(prefix.c_str(), 0700);
    }
}

mirvok::expected<Fd, ProtectionError> open_key_folder(const std::filesystem::path& folder) {
    make_parents(folder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return mirvok::unexpected(ProtectionError::key_io_failed);
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) {
        return mirvok::unexpected(errno == ELOOP || errno == ENOTDIR
                                      ? ProtectionError::unsafe_key_file
                                      : ProtectionError::key_io_failed);
    }
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) {
        return mirvok::unexpected(ProtectionError::key_io_failed);
    }
    if (!S_ISDIR(st.st_mode) || !owned_and_private(st)) {
        return mirvok::unexpected(ProtectionError::unsafe_key_file);
    }
    return dir;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes a fresh key under a unique temporary name and links it into place. A process that
// loses the race to another finds the winner's key on its next read.
mirvok::expected<void, ProtectionError> create_key(int dir) {
    std::array<std::uint8_t, 8> suffix{};
    std::array<std::uint8_t, 32> key{};
    if (RAND_bytes(suffix.data(), suffix.size()) != 1 || RAND_bytes(key.data(), key.size()) != 1) {
        return mirvok::unexpected(ProtectionError::crypto_failed);
    }
    std::string temp = "key.tmp.";
    for (std::uint8_t b : suffix) {
        temp += "0123456789abcdef"[b >> 4];
        temp += "0123456789abcdef"[b & 15];
    }
    bool written = false;
    {
        Fd file(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
        written = file.valid() && write_all(file.get(), key) && ::fsync(file.get()) == 0;
    }
    OPENSSL_cleanse(key.data(), key.size());
    const bool linked =
        written && (::linkat(dir, temp.c_str(), dir, kKeyName, 0) == 0 || errno == EEXIST);
    ::unlinkat(dir, temp.c_str(), 0);
    if (!linked) {
        return mirvok::unexpected(ProtectionError::key_io_failed);
    }
    return {};
}

mirvok::expected<std::array<std::uint8_t, 32>, ProtectionError> read_key(int dir) {
    const auto open_key = [dir] {
        return Fd(::openat(dir, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    };
    Fd file = open_key();
    if (!file.valid() && errno == ENOENT) {
        if (auto created = create_key(dir); !created) {
            return mirvok::unexpected(created.error());
        }
        file = open_key();
    }
    if (!file.valid()) {
        return mirvok::unexpected(errno == ELOOP ? ProtectionError::unsafe_key_file
                                                 : ProtectionError::key_io_failed);
    }
    const int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return mirvok::unexpected(ProtectionError::key_io_failed);
    }
    std::array<std::uint8_t, 32> key{};
    if (!S_ISREG(st.st_mode) || !owned_and_private(st) ||
        st.st_size != static_cast<off_t>(key.size())) {
        return mirvok::unexpected(ProtectionError::unsafe_key_file);
    }
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            OPENSSL_cleanse(key.data(), key.size());
            return mirvok::unexpected(ProtectionError::key_io_failed);
        }
        got += static_cast<std::size_t>(n);
    }
    return key;
}

}  // namespace

// The cipher fetched once and a context per direction keyed once: a call then sets only its
// nonce, where fetching the cipher and setting up the key for every call cost more than sealing
// or opening a short text. Freeing a context wipes its key state.
struct DataProtection::Cipher {
    struct AesFree {
        void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
    };
    struct CipherCtxFree {
        void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
    };
    using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
    std::unique_ptr<EVP_CIPHER, AesFree> aes;
    CipherCtx seal;
    CipherCtx open;

    // None when the cipher cannot be set up.
    static std::unique_ptr<Cipher> keyed(const std::array<std::uint8_t, 32>& key) {
        auto cipher = std::make_unique<Cipher>();
        cipher->aes.reset(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
        cipher->seal.reset(EVP_CIPHER_CTX_new());
        cipher->open.reset(EVP_CIPHER_CTX_new());
        if (!cipher->aes || !cipher->seal || !cipher->open ||
            EVP_EncryptInit_ex2(cipher->seal.get(), cipher->aes.get(), key.data(), nullptr,
                                nullptr) != 1 ||
            EVP_DecryptInit_ex2(cipher->open.get(), cipher->aes.get(), key.data(), nullptr,
                                nullptr) != 1) {
            return nullptr;
        }
        return cipher;
    }
};

mirvok::expected<std::filesystem::path, ProtectionError> DataProtection::default_key_folder() {
    // The key belongs to the user account, so it is found even when the environment names no
    // home folder.
    auto data_home = user_data_home();
    if (!data_home) {
        return mirvok::unexpected(ProtectionError::no_key_folder);
    }
    return *data_home / kFolderName;
}

mirvok::expected<DataProtection, ProtectionError> DataProtection::for_current_user() {
    auto folder = default_key_folder();
    if (!folder) {
        return mirvok::unexpected(folder.error());
    }
    return with_key_folder(*folder);
}

mirvok::expected<DataProtection, ProtectionError> DataProtection::with_key_folder(
    const std::filesystem::path& key_folder) {
    auto dir = open_key_folder(key_folder);
    if (!dir) {
        return mirvok::unexpected(dir.error());
    }
    auto key = read_key(dir->get());
    if (!key) {
        return mirvok::unexpected(key.error());
    }
    auto cipher = Cipher::keyed(*key);
    OPENSSL_cleanse(key->data(), key->size());
    if (!cipher) {
        return mirvok::unexpected(ProtectionError::crypto_failed);
    }
    return DataProtection(std::move(cipher));
}

DataProtection::DataProtection(std::unique_ptr<Cipher> cipher) : cipher_(std::move(cipher)) {}

DataProtection::DataProtection(DataProtection&& other) noexcept = default;

DataProtection& DataProtection::operator=(DataProtection&& other) noexcept = default;

DataProtection::~DataProtection() = default;

mirvok::expected<std::vector<std::uint8_t>, ProtectionError> DataProtection::protect(
    std::span<const std::uint8_t> plain) const {
    if (plain.size() > static_cast<std::size_t>(INT32_MAX) - kOverhead || !cipher_) {
        return mirvok::unexpected(ProtectionError::crypto_failed);
    }
    std::vector<std::uint8_t> out(kOverhead + plain.size());
    out[0] = kFormat;
    std::uint8_t* nonce = out.data() + 1;
    std::uint8_t* body = nonce + kNonceSize;
    std::uint8_t* tag = body + plain.size();
    if (RAND_bytes(nonce, kNonceSize) != 1) {
        return mirvok::unexpected(ProtectionError::crypto_failed);
    }
    EVP_CIPHER_CTX* ctx = cipher_->seal.get();
    int len = 0;
    const bool ok =
        EVP_EncryptInit_ex2(ctx, nullptr, nullptr, nonce, nullptr) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &len, &kFormat, 1) == 1 &&
        EVP_EncryptUpdate(ctx, body, &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, body + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    if (!ok) {
        return mirvok::unexpected(ProtectionError::crypto_failed);
    }
    return out;
}

mirvok::expected<std::size_t, ProtectionError> DataProtection::opened_size(
    std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kOverhead || sealed[0] != kFormat ||
        sealed.size() > static_cast<std::size_t>(INT32_MAX)) {
        return mirvok::unexpected(ProtectionError::bad_blob);
    }
    return sealed.size() - kOverhead;
}

mirvok::expected<std::vector<std::uint8_t>, ProtectionError> DataProtection::unprotect(
    std::span<const std::uint8_t> sealed) const {
    const auto size = opened_size(sealed);
    if (!size) {
        return mirvok::unexpected(size.error());
    }
    std::vector<std::uint8_t> out(*size);
    if (auto opened = unprotect_into(sealed, out); !opened) {
        return mirvok::unexpected(opened.error());
    }
    return out;
}

mirvok::expected<void, ProtectionError> DataProtection::unprotect_into(
    std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) const {
    const auto body_size = opened_size(sealed);
    if (!body_size || *body_size != out.size()) {
        OPENSSL_cleanse(out.data(), out.size());
        return mirvok::unexpected(ProtectionError::bad_blob);
    }
    const std::uint8_t* nonce = sealed.data() + 1;
    const std::uint8_t* body = nonce + kNonceSize;
    // The tag control wants a writable buffer.
    std::array<std::uint8_t, kTagSize> tag{};
    std::copy_n(body + *body_size, kTagSize, tag.begin());

    int len = 0;
    EVP_CIPHER_CTX* ctx = cipher_ ? cipher_->open.get() : nullptr;
    if (ctx == nullptr || EVP_DecryptInit_ex2(ctx, nullptr, nullptr, nonce, nullptr) != 1 ||
        EVP_DecryptUpdate(ctx, nullptr, &len, &kFormat, 1) != 1 ||
        EVP_DecryptUpdate(ctx, out.data(), &len, body, static_cast<int>(*body_size)) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return mirvok::unexpected(ProtectionError::crypto_failed);
    }
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx, out.data() + len, &len) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return mirvok::unexpected(ProtectionError::bad_blob);
    }
    return {};
}

}  // namespace mirvok::platform
