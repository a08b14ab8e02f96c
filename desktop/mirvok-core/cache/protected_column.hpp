// Protected columns: BLOBs that hold the output of `dpapi_transform` over a value's bytes (a
// text's UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/cache/row.hpp"
#include "mirvok/expected.hpp"

namespace mirvok::core::cache {

// The protected bytes of the text; a protection failure is a wrapped cause.
expected<std::vector<std::uint8_t>, Error> protect_text(std::string_view text);

// The text of a protected column: only a BLOB is accepted (else column type), its bytes must
// unprotect and be UTF-8 (else a conversion failure from Blob with the cause).
expected<std::string, Error> column_protected_text(const Row& row, int index);

}  // namespace mirvok::core::cache
