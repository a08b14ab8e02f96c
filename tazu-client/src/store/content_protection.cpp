/*
 * Seals and opens column values inside SQLite calls, and compares sealed values with clear texts
 * without opening the same value each time. The four encode and decode functions share
 * `transform`, steered by their row of kFunctions; opening writes straight into memory handed to
 * SQLite, while sealing goes through a vector. The SQL comparison and `sealed_text_is` use one
 * SealedTexts object, created at registration, which remembers digests. Registration has to come
 * before a statement naming these functions is prepared. `open_content` follows the same decoding
 * rules for values already read by a statement.
 */
#include "store/content_protection.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::im::store {

// Whether sealed values open to given texts. A value opened once is known by its bytes (only
// the clear text's digest is kept), so checking an unchanged list again opens nothing.
class SealedTexts {
  public:
    // A failed fetch or allocation leaves a null pointer here rather than an error; digest() then
    // gives nothing and opens_to answers false. The protection is held by reference and must
    // outlive this object.
    explicit SealedTexts(const mirvok::platform::DataProtection& protection)
        : protection_(protection),
          sha256_(EVP_MD_fetch(nullptr, "SHA256", nullptr)),
          context_(EVP_MD_CTX_new()) {}
    SealedTexts(const SealedTexts&) = delete;
    SealedTexts& operator=(const SealedTexts&) = delete;
    ~SealedTexts() {
        EVP_MD_CTX_free(context_);
        EVP_MD_free(sha256_);
    }

    // Compares lengths first, which needs no opening: a sealed value that opens to 12 bytes cannot
    // equal a text of 5. After that only SHA-256 digests are compared, the remembered one if these
    // sealed bytes were opened before, otherwise one taken by opening them now.
    bool opens_to(std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> text) {
        const auto size = mirvok::platform::DataProtection::opened_size(sealed);
        if (!size || *size != text.size()) {
            return false;
        }
        const std::string_view key(reinterpret_cast<const char*>(sealed.data()), sealed.size());
        const auto wanted = digest(text);
        if (!wanted) {
            return false;
        }
        if (const auto known = opened_.find(key); known != opened_.end()) {
            return known->second == *wanted;
        }
        std::vector<std::uint8_t> clear(*size);
        if (!protection_.unprotect_into(sealed, clear)) {
            return false;
        }
        const auto opened = digest(clear);
        // Wiped before the digest is checked, so the clear copy is gone on each path that follows.
        OPENSSL_cleanse(clear.data(), clear.size());
        if (!opened) {
            return false;
        }
        // A full map is dropped whole instead of evicting one entry: with 4096 values known, the
        // next new one clears them and becomes the only entry. Forgotten values are simply opened
        // again when next asked for.
        if (opened_.size() >= kMaxKnown) {
            opened_.clear();
        }
        // Kept even when the texts differ, because the digest belongs to the sealed bytes and not
        // to the text asked about; a later check against another text is then answered from the
        // map.
        opened_.emplace(std::string(key), *opened);
        return *opened == *wanted;
    }

  private:
    using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;
    static constexpr std::size_t kMaxKnown = 4096;

    // With the digest fetched once: fetching it per call costs more than hashing a short text.
    std::optional<Digest> digest(std::span<const std::uint8_t> bytes) {
        // Initialising the context again discards its previous state, so one context serves call
        // after call.
        Digest out{};
        if (sha256_ == nullptr || context_ == nullptr ||
            EVP_DigestInit_ex2(context_, sha256_, nullptr) != 1 ||
            EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1 ||
            EVP_DigestFinal_ex(context_, out.data(), nullptr) != 1) {
            return std::nullopt;
        }
        return out;
    }

    // Looked up by the stored bytes in place: a known value costs no copy of them.
    struct BytesHash : std::hash<std::string_view> {
        using is_transparent = void;
    };

    const mirvok::platform::DataProtection& protection_;
    EVP_MD* sha256_;
    // The context and the map below are changed by each check without a lock, so calls on one
    // object must not overlap.
    EVP_MD_CTX* context_;
    std::unordered_map<std::string, Digest, BytesHash, std::equal_to<>> opened_;
};

namespace {

using mirvok::platform::DataProtection;

constexpr const char* kWrongFormat = "unexpected message content format";
constexpr const char* kProtectionFailed = "Windows DPAPI message content protection failed";

enum class Direction { seal, open };

struct ContentFunction {
    const char* name;
    int argument_type;  // SQLITE_TEXT or SQLITE_BLOB
    Direction direction;
    bool text_result;
};

constexpr ContentFunction kFunctions[] = {
    {"qv_encode_content", SQLITE_TEXT, Direction::seal, false},
    {"qv_decode_content", SQLITE_BLOB, Direction::open, true},
    {"qv_encode_blob", SQLITE_BLOB, Direction::seal, false},
    {"qv_decode_blob", SQLITE_BLOB, Direction::open, false},
};

void set_result(sqlite3_context* ctx, const std::vector<std::uint8_t>& bytes, bool text) {
    // Null data would read as NULL rather than as an empty value.
    static const std::uint8_t empty = 0;
    const std::uint8_t* data = bytes.empty() ? &empty : bytes.data();
    if (text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's vector
        // may be destroyed straight afterwards.
        sqlite3_result_text64(ctx, reinterpret_cast<const char*>(data), bytes.size(),
                              SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        sqlite3_result_blob64(ctx, data, bytes.size(), SQLITE_TRANSIENT);
    }
}

// Clear bytes handed to SQLite: wiped when it lets go of them.
void wipe_and_free(void* clear) {
    // SQLite passes only the pointer, so the length comes from its allocator. It may exceed the
    // size asked for, which wipes the spare bytes too. The pointer must therefore come from
    // sqlite3_malloc64 or its relatives.
    OPENSSL_cleanse(clear, static_cast<std::size_t>(sqlite3_msize(clear)));
    sqlite3_free(clear);
}

// Opens straight into memory that the result then owns: a large value is neither filled first
// nor copied after.
void open_into_result(sqlite3_context* ctx, const DataProtection& protection,
                      std::span<const std::uint8_t> sealed, bool text) {
    const auto size = DataProtection::opened_size(sealed);
    if (!size) {
        sqlite3_result_error(ctx, kProtectionFailed, -1);
        return;
    }
    // sqlite3_malloc64 returns null for a size of 0, which would be reported below as out of
    // memory, so an empty result is set here instead.
    if (*size == 0) {
        set_result(ctx, {}, text);
        return;
    }
    auto* clear = static_cast<std::uint8_t*>(sqlite3_malloc64(*size));
    if (clear == nullptr) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!protection.unprotect_into(sealed, std::span(clear, *size))) {
        sqlite3_free(clear);  // already wiped
        sqlite3_result_error(ctx, kProtectionFailed, -1);
        return;
    }
    // Either call hands the memory to SQLite, which runs wipe_and_free even if it refuses the
    // value as too large; `clear` must not be touched or freed here afterwards.
    if (text) {
        sqlite3_result_text64(ctx, reinterpret_cast<const char*>(clear), *size, wipe_and_free,
                              SQLITE_UTF8);
    } else {
        sqlite3_result_blob64(ctx, clear, *size, wipe_and_free);
    }
}

void transform(sqlite3_context* ctx, sqlite3_value* argument, const ContentFunction& function) {
    const auto* protection = static_cast<const DataProtection*>(sqlite3_user_data(ctx));
    // The type is read before the length, which may convert the value.
    const int type = sqlite3_value_type(argument);
    // Numbers never count as empty: with protection present, an integer 5 goes on to the type
    // check and fails there, while NULL and '' are returned as they are.
    const bool empty = type == SQLITE_NULL || ((type == SQLITE_TEXT || type == SQLITE_BLOB) &&
                                               sqlite3_value_bytes(argument) == 0);
    if (protection == nullptr || empty) {
        sqlite3_result_value(ctx, argument);
        return;
    }
    if (type != function.argument_type) {
        sqlite3_result_error(ctx, kWrongFormat, -1);
        return;
    }
    // The pointer is fetched before the length used below, because reading a text as UTF-8 may
    // convert it and change its byte count.
    const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(argument))
                                           : sqlite3_value_blob(argument);
    // Empty values have already left above, so null here means that SQLite could not allocate
    // memory.
    if (data == nullptr) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const std::span<const std::uint8_t> input(
        static_cast<const std::uint8_t*>(data),
        static_cast<std::size_t>(sqlite3_value_bytes(argument)));
    if (function.direction == Direction::open) {
        open_into_result(ctx, *protection, input, function.text_result);
        return;
    }
    // A C++ exception must not unwind through SQLite's C code, so a failed vector allocation
    // becomes an SQL error.
    try {
        const auto output = protection->protect(input);
        if (!output) {
            sqlite3_result_error(ctx, kProtectionFailed, -1);
            return;
        }
        set_result(ctx, *output, function.text_result);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

// The span points into SQLite's own value, so it may not be kept after the callback returns or
// used once the value has been converted.
std::span<const std::uint8_t> value_bytes(sqlite3_value* value, int type) {
    const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                           : sqlite3_value_blob(value);
    return {static_cast<const std::uint8_t*>(data),
            data == nullptr ? 0 : static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// qv_sealed_text_is(stored, text): what `qv_decode_content(stored) IS text` answers, with 0 where
// the stored value does not open.
void sealed_text_is_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* texts = static_cast<SealedTexts*>(sqlite3_user_data(ctx));
    const int stored_type = sqlite3_value_type(argv[0]);
    const int text_type = sqlite3_value_type(argv[1]);
    bool same = false;
    // NULL follows IS, not =: two NULLs give 1, and a NULL beside a text gives 0.
    if (stored_type == SQLITE_NULL || text_type == SQLITE_NULL) {
        same = stored_type == text_type;
    } else if (text_type == SQLITE_TEXT) {
        // Its bytes only for a text or a blob, which is all it may match.
        const bool bytes = stored_type == SQLITE_TEXT || stored_type == SQLITE_BLOB;
        const auto text = value_bytes(argv[1], text_type);
        same = bytes && sealed_text_is(texts, stored_type, value_bytes(argv[0], stored_type),
                                       std::string_view(reinterpret_cast<const char*>(text.data()),
                                                        text.size()));
    }
    sqlite3_result_int(ctx, same ? 1 : 0);
}

void delete_sealed_texts(void* texts) {
    delete static_cast<SealedTexts*>(texts);
}

template <std::size_t I>
void call(sqlite3_context* ctx, int, sqlite3_value** argv) {
    transform(ctx, argv[0], kFunctions[I]);
}

using Callback = void (*)(sqlite3_context*, int, sqlite3_value**);
// Entry i must be call<i>, because registration pairs this table with kFunctions by index while
// call<I> reads row I. The assertion below compares the counts, not the order.
constexpr Callback kCallbacks[] = {call<0>, call<1>, call<2>, call<3>};
static_assert(std::size(kCallbacks) == std::size(kFunctions));

}  // namespace

bool sealed_text_is(SealedTexts* texts, int type, std::span<const std::uint8_t> bytes,
                    std::string_view text) {
    const std::span<const std::uint8_t> clear(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    // A plain store compares the bytes directly. With protection only an empty text is
    // legitimately held as text, so a stored '' matches just ''; a non-empty stored text falls
    // through to false, as decoding it would fail.
    if (type == SQLITE_TEXT && (texts == nullptr || bytes.empty())) {
        return std::ranges::equal(bytes, clear);  // kept as it was given
    }
    // An empty blob never matches, not even '': decoding returns it unchanged as a blob, and in
    // SQLite a blob is not equal to a text.
    return type == SQLITE_BLOB && texts != nullptr && !bytes.empty() &&
           texts->opens_to(bytes, clear);
}

ClearBytes::~ClearBytes() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

std::span<std::uint8_t> ClearBytes::take(std::size_t size) {
    // Growth at least doubles: holding 100 bytes, a request for 120 gives 200 and one for 500
    // gives 500. The old buffer is wiped first because the assignment frees it, and its content is
    // not carried over, so spans taken earlier become invalid.
    if (size > bytes_.size()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_ = std::vector<std::uint8_t>(std::max(size, 2 * bytes_.size()));
    }
    return std::span(bytes_).first(size);
}

OpenedContent open_content(const DataProtection* protection, int type,
                           std::span<const std::uint8_t> stored, ClearBytes& clear) {
    const bool empty =
        type == SQLITE_NULL || ((type == SQLITE_TEXT || type == SQLITE_BLOB) && stored.empty());
    if (protection == nullptr || empty) {
        return {OpenedContent::Kind::as_stored, {}};
    }
    const auto size = DataProtection::opened_size(stored);
    // Anything but a blob fails at this point, as it does in SQL, including a non-empty text.
    if (type != SQLITE_BLOB || !size) {
        return {OpenedContent::Kind::failed, {}};
    }
    const std::span<std::uint8_t> out = clear.take(*size);
    if (!protection->unprotect_into(stored, out)) {
        return {OpenedContent::Kind::failed, {}};
    }
    // The result is a view into `clear`: the next value opened into the same buffer overwrites or
    // frees it, so it has to be consumed first.
    return {OpenedContent::Kind::opened, out};
}

// `*texts_out` is written only on success, and the pointer is borrowed. Registering again on the
// same connection replaces the function, and SQLite then deletes the object handed out before.
bool register_content_functions(sqlite3* db, const DataProtection* protection,
                                SealedTexts** texts_out) {
    // SQLite takes user data as a plain void pointer; `transform` casts it back to const, so the
    // object is not modified through it.
    void* user_data = const_cast<DataProtection*>(protection);
    for (std::size_t i = 0; i < std::size(kFunctions); ++i) {
        if (sqlite3_create_function_v2(db, kFunctions[i].name, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       user_data, kCallbacks[i], nullptr, nullptr,
                                       nullptr) != SQLITE_OK) {
            return false;
        }
    }
    // SQLite owns the check and deletes it with the connection (also when registering fails).
    SealedTexts* texts =
        protection == nullptr ? nullptr : new (std::nothrow) SealedTexts(*protection);
    if (protection != nullptr && texts == nullptr) {
        return false;
    }
    if (sqlite3_create_function_v2(db, "qv_sealed_text_is", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   texts, sealed_text_is_function, nullptr, nullptr,
                                   texts == nullptr ? nullptr : delete_sealed_texts) != SQLITE_OK) {
        return false;
    }
    *texts_out = texts;
    return true;
}

}  // namespace qv::im::store
