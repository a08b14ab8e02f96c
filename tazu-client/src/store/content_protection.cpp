#include "store/content_protection.hpp"

#include <openssl/crypto.h>

#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace qv::im::store {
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
        sqlite3_result_text64(ctx, reinterpret_cast<const char*>(data), bytes.size(),
                              SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        sqlite3_result_blob64(ctx, data, bytes.size(), SQLITE_TRANSIENT);
    }
}

// Clear bytes handed to SQLite: wiped when it lets go of them.
void wipe_and_free(void* clear) {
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
    const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(argument))
                                           : sqlite3_value_blob(argument);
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

template <std::size_t I>
void call(sqlite3_context* ctx, int, sqlite3_value** argv) {
    transform(ctx, argv[0], kFunctions[I]);
}

using Callback = void (*)(sqlite3_context*, int, sqlite3_value**);
constexpr Callback kCallbacks[] = {call<0>, call<1>, call<2>, call<3>};
static_assert(std::size(kCallbacks) == std::size(kFunctions));

}  // namespace

bool register_content_functions(sqlite3* db, const DataProtection* protection) {
    void* user_data = const_cast<DataProtection*>(protection);
    for (std::size_t i = 0; i < std::size(kFunctions); ++i) {
        if (sqlite3_create_function_v2(db, kFunctions[i].name, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       user_data, kCallbacks[i], nullptr, nullptr,
                                       nullptr) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

}  // namespace qv::im::store
