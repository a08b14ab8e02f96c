// Protected columns: BLOBs that hold the output of `dpapi_transform` over a value's bytes (a
// text's UTF-8).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/cache/row.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

// The protected bytes of the text; a protection failure is a wrapped cause.
expected<std::vector<std::uint8_t>, Error> protect_text(std::string_view text);
expected<std::vector<std::uint8_t>, Error> protect_bytes(std::span<const std::uint8_t> bytes);

// The text of a protected column: only a BLOB is accepted (else column type), its bytes must
// unprotect and be UTF-8 (else a conversion failure from Blob with the cause).
expected<std::string, Error> column_protected_text(const Row& row, int index);
// The same for a column that may hold NULL, which reads as none.
expected<std::optional<std::string>, Error> column_optional_protected_text(const Row& row,
                                                                           int index);
// The same into the caller's value, for row readers that fill their own fields; on failure `out`
// is unspecified and holds no clear bytes.
expected<void, Error> read_optional_protected_text(const Row& row, int index,
                                                   std::optional<std::string>& out);
// The bytes of a protected column: only a BLOB is accepted (else column type); bytes that do not
// unprotect are a conversion failure from Blob with the cause.
expected<std::vector<std::uint8_t>, Error> column_protected_bytes(const Row& row, int index);
// The same, but bytes protected for someone else (or damaged) read as absent.
expected<std::optional<std::vector<std::uint8_t>>, Error> readable_protected_bytes(const Row& row,
                                                                                   int index);

}  // namespace mirvok::core::cache
