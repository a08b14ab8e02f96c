// `PreviewText`: the text a document preview gathers, at most 16,384 bytes of UTF-8. A piece that
// fits is appended whole; the first that does not is cut on a character boundary (at most 3 bytes
// before the limit), sets `truncated` and ends the gathering. A piece that ends exactly at the
// limit leaves `truncated` clear until the next non-empty piece. Pure, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvok::window {

inline constexpr std::size_t kPreviewTextBytes = 16'384;

struct PreviewText {
    std::string text;
    bool truncated = false;

    // Whether gathering may go on.
    bool append(std::string_view piece);
};

}  // namespace mirvok::window
