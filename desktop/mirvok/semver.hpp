// Semantic versions as Semantic Versioning 2.0.0 writes them: MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+". Parsing is strict: no leading
// "v", no missing part, no leading zero in a number or a numeric pre-release identifier, no empty
// identifier, and numbers that fit 64 bits. Precedence ignores build metadata.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvok {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers between the dots
    std::vector<std::string> build;

    static std::optional<SemVer> parse(std::string_view text);

    // Precedence: numbers first, then a version with a pre-release below one without, then the
    // identifiers in turn (numeric ones by value and below alphanumeric ones, those in ASCII
    // order), then the shorter list below the longer.
    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    // Equal precedence; build metadata does not count.
    friend bool operator==(const SemVer& a, const SemVer& b) {
        return (a <=> b) == std::strong_ordering::equal;
    }
};

}  // namespace mirvok
