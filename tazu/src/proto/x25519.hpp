// X25519 as RFC 7748 defines it: clamped scalar, top bit of u masked, constant-time Montgomery
// ladder over bits 254 to 0. The result is returned as is, all-zero for low-order inputs; callers
// that agree keys must refuse that.
#pragma once

#include <array>
#include <cstdint>

namespace qv::proto {

using X25519Key = std::array<std::uint8_t, 32>;

X25519Key x25519(const X25519Key& scalar, const X25519Key& u_coordinate);
X25519Key x25519_base(const X25519Key& scalar);  // u = 9

}  // namespace qv::proto
