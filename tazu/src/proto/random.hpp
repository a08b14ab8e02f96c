// Random bytes from a CTR-DRBG seeded afresh from the operating system's entropy source
// (getrandom) on every call.
// Seeding failure throws std::runtime_error("drbg seed failed").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "proto/byte_io.hpp"

namespace qv::proto {

// `personalization` tells the generator which use draws the bytes.
void random_fill(std::span<std::uint8_t> out, std::string_view personalization);

// 2n lowercase hexadecimal characters of n random bytes (client message and subscription numbers).
std::string random_hex(std::size_t n);

}  // namespace qv::proto
