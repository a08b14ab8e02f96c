// Feeds arbitrary text to the URL parser. Whatever it accepts, it writes in a form that it reads
// back to the same URL and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mirvok/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<mirvok::Url> url =
        mirvok::parse_url(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) {
        return 0;
    }
    const std::string href = url->href();
    const std::optional<mirvok::Url> again = mirvok::parse_url(href);
    if (!again || again->href() != href || *again != *url) {
        std::abort();
    }
    return 0;
}
