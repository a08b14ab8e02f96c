// The SQL functions through which content columns are written and read:
// qv_encode_content (text -> sealed blob), qv_decode_content (sealed blob -> text),
// qv_encode_blob (blob -> sealed blob), qv_decode_blob (sealed blob -> blob).
// Registered direct-only, so triggers and views cannot call them. With no protection (a plain
// store), and for NULL or an empty text or blob, each returns its argument unchanged. Otherwise
// an argument of the wrong type fails the statement with "unexpected message content format" and
// a failure to seal or open fails it with "Windows DPAPI message content protection failed".
// Opened clear bytes are wiped once SQLite has its copy.
// A fifth, qv_sealed_text_is (stored value, text), answers 1 when the stored value reads as
// exactly that text and 0 otherwise, also where it does not open (never an error); a sealed
// value it opened once is known by its bytes afterwards (by the digest of its clear text,
// never the text), so that a writer can compare a whole list with what it holds cheaply.
// `sealed_text_is` gives the same answer for a stored value read by a statement (its type code
// and bytes), through the connection's known values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/data_protection.hpp"

namespace qv::im::store {

// The sealed values a connection opened once; owned by the connection.
class SealedTexts;

// `protection` (null for a plain store) must outlive the connection's use of the functions.
// `texts` receives the connection's known values (null for a plain store).
bool register_content_functions(sqlite3* db, const mirvok::platform::DataProtection* protection,
                                SealedTexts** texts);
// What qv_sealed_text_is(stored, text) answers for a text.
bool sealed_text_is(SealedTexts* texts, int stored_type, std::span<const std::uint8_t> stored,
                    std::string_view text);

// Clear bytes reused from one value to the next; wiped before their memory is given back.
class ClearBytes {
  public:
    ClearBytes() = default;
    ClearBytes(const ClearBytes&) = delete;
    ClearBytes& operator=(const ClearBytes&) = delete;
    ~ClearBytes();
    // The first `size` bytes, their content unspecified.
    std::span<std::uint8_t> take(std::size_t size);

  private:
    std::vector<std::uint8_t> bytes_;
};

// What qv_decode_content gives for a stored value of a given type, without SQL: the value
// itself (a plain store, NULL, an empty text or blob), its clear text opened into `clear`, or
// the failure that ends the statement (a type other than a blob, a value that does not open).
struct OpenedContent {
    enum class Kind { as_stored, opened, failed } kind;
    std::span<std::uint8_t> clear;  // when opened
};
OpenedContent open_content(const mirvok::platform::DataProtection* protection, int stored_type,
                           std::span<const std::uint8_t> stored, ClearBytes& clear);

}  // namespace qv::im::store
