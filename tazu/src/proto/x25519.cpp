// Field arithmetic modulo p = 2^255 - 19 in five 51-bit limbs. No branch or memory index depends
// on secret data: the ladder swaps with masks and the inversion is a fixed exponentiation.
#include "proto/x25519.hpp"

namespace qv::proto {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;
using Fe = std::array<u64, 5>;

// Limb i has weight 2^(51i), so five limbs span 255 bits and the 13 spare bits of each u64 absorb
// sums until a carry.
constexpr u64 kMask51 = (u64{1} << 51) - 1;

// Propagates carries so that every limb is below 2^51 plus a small excess.
void carry(Fe& h) {
    for (int i = 0; i < 4; ++i) {
        h[i + 1] += h[i] >> 51;
        h[i] &= kMask51;
    }
    // Overflow of the top limb has weight 2^255, which equals 19 modulo p, so it returns to limb 0
    // times 19. It is not carried further, hence the small excess in h[0].
    h[0] += 19 * (h[4] >> 51);
    h[4] &= kMask51;
}

Fe add(const Fe& a, const Fe& b) {
    Fe r;
    for (int i = 0; i < 5; ++i) {
        r[i] = a[i] + b[i];
    }
    carry(r);
    return r;
}

// a - b computed as a + 4p - b, which stays non-negative for carried inputs.
Fe sub(const Fe& a, const Fe& b) {
    // The limbs of 4p are close to 2^53, larger than any carried limb of b, so the unsigned
    // subtraction cannot wrap.
    constexpr u64 kFourP0 = 4 * ((u64{1} << 51) - 19);
    constexpr u64 kFourPi = 4 * kMask51;
    Fe r;
    r[0] = a[0] + kFourP0 - b[0];
    for (int i = 1; i < 5; ++i) {
        r[i] = a[i] + kFourPi - b[i];
    }
    carry(r);
    return r;
}

// Turns five column sums into carried limbs. With carried factors a column stays below about
// 2^109, so the part above bit 51 fits the u64 casts. Larger, uncarried limbs would eat into that
// margin.
Fe reduce_wide(u128 r0, u128 r1, u128 r2, u128 r3, u128 r4) {
    r1 += static_cast<u64>(r0 >> 51);
    r2 += static_cast<u64>(r1 >> 51);
    r3 += static_cast<u64>(r2 >> 51);
    r4 += static_cast<u64>(r3 >> 51);
    Fe h{static_cast<u64>(r0) & kMask51, static_cast<u64>(r1) & kMask51,
         static_cast<u64>(r2) & kMask51, static_cast<u64>(r3) & kMask51,
         static_cast<u64>(r4) & kMask51};
    h[0] += 19 * static_cast<u64>(r4 >> 51);
    h[1] += h[0] >> 51;
    h[0] &= kMask51;
    return h;
}

Fe mul(const Fe& a, const Fe& b) {
    // A product a[i] * b[j] with i + j >= 5 returns 19-fold to column i + j - 5: a[1] * b[4] has
    // weight 2^(51 + 204) = 2^255 and lands in r0.
    const u64 b1 = 19 * b[1], b2 = 19 * b[2], b3 = 19 * b[3], b4 = 19 * b[4];
    const u128 r0 =
        u128{a[0]} * b[0] + u128{a[1]} * b4 + u128{a[2]} * b3 + u128{a[3]} * b2 + u128{a[4]} * b1;
    const u128 r1 =
        u128{a[0]} * b[1] + u128{a[1]} * b[0] + u128{a[2]} * b4 + u128{a[3]} * b3 + u128{a[4]} * b2;
    const u128 r2 = u128{a[0]} * b[2] + u128{a[1]} * b[1] + u128{a[2]} * b[0] + u128{a[3]} * b4 +
                    u128{a[4]} * b3;
    const u128 r3 = u128{a[0]} * b[3] + u128{a[1]} * b[2] + u128{a[2]} * b[1] + u128{a[3]} * b[0] +
                    u128{a[4]} * b4;
    const u128 r4 = u128{a[0]} * b[4] + u128{a[1]} * b[3] + u128{a[2]} * b[2] + u128{a[3]} * b[1] +
                    u128{a[4]} * b[0];
    return reduce_wide(r0, r1, r2, r3, r4);
}

Fe square(const Fe& a) {
    return mul(a, a);
}

Fe square_times(Fe a, int times) {
    for (int i = 0; i < times; ++i) {
        a = square(a);
    }
    return a;
}

Fe mul_small(const Fe& a, u64 k) {
    return reduce_wide(u128{a[0]} * k, u128{a[1]} * k, u128{a[2]} * k, u128{a[3]} * k,
                       u128{a[4]} * k);
}

// z^(p-2) by the usual addition chain.
Fe invert(const Fe& z) {
    const Fe z2 = square(z);
    const Fe z9 = mul(square_times(z2, 2), z);
    const Fe z11 = mul(z9, z2);
    const Fe z_5_0 = mul(square(z11), z9);                 // z^(2^5 - 1)
    // Squaring m times shifts the exponent left by m bits, and the product fills the gap with
    // ones: 31 * 32 + 31 = 1023. The steps below grow the run to 250 ones.
    const Fe z_10_0 = mul(square_times(z_5_0, 5), z_5_0);  // z^(2^10 - 1)
    const Fe z_20_0 = mul(square_times(z_10_0, 10), z_10_0);
    const Fe z_40_0 = mul(square_times(z_20_0, 20), z_20_0);
    const Fe z_50_0 = mul(square_times(z_40_0, 10), z_10_0);
    const Fe z_100_0 = mul(square_times(z_50_0, 50), z_50_0);
    const Fe z_200_0 = mul(square_times(z_100_0, 100), z_100_0);
    const Fe z_250_0 = mul(square_times(z_200_0, 50), z_50_0);
    // (2^250 - 1) * 32 + 11 = 2^255 - 21, which is p - 2. Zero has no inverse and comes out as
    // zero.
    return mul(square_times(z_250_0, 5), z11);  // z^(2^255 - 21)
}

void conditional_swap(Fe& a, Fe& b, u64 swap) {
    // swap must be 0 or 1: 1 gives a mask of all ones and exchanges the limbs, 0 gives zero and
    // changes nothing, with the same operations either way.
    const u64 mask = u64{0} - swap;
    for (int i = 0; i < 5; ++i) {
        const u64 x = mask & (a[i] ^ b[i]);
        a[i] ^= x;
        b[i] ^= x;
    }
}

u64 load64_le(const std::uint8_t* p) {
    u64 v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Reads a u-coordinate, masking bit 255; values of p and above are accepted as they reduce.
Fe from_bytes(const X25519Key& s) {
    const u64 w0 = load64_le(s.data()), w1 = load64_le(s.data() + 8), w2 = load64_le(s.data() + 16),
              w3 = load64_le(s.data() + 24);
    // The limbs start at bits 0, 51, 102, 153 and 204, the last four being bit 51 of w0, 38 of w1,
    // 25 of w2 and 12 of w3.
    return Fe{w0 & kMask51, ((w0 >> 51) | (w1 << 13)) & kMask51,
              ((w1 >> 38) | (w2 << 26)) & kMask51, ((w2 >> 25) | (w3 << 39)) & kMask51,
              (w3 >> 12) & kMask51};
}

// Writes the canonical value in [0, p).
X25519Key to_bytes(Fe h) {
    carry(h);
    carry(h);
    // h < 2^255 now. Adding 19 carries out of bit 255 exactly when h >= p.
    h[0] += 19;
    carry(h);
    // Add 2^255 - 19 and drop bit 255: subtracts p when h was >= p, and undoes the +19 otherwise.
    h[0] += (u64{1} << 51) - 19;
    for (int i = 1; i < 5; ++i) {
        h[i] += kMask51;
    }
    // Unlike in carry, the top overflow is not folded back, since bit 255 must fall away. For h =
    // p + 1 the earlier +19 wrapped to 20, adding 2^255 - 19 gives 2^255 + 1, and 1 remains.
    for (int i = 0; i < 4; ++i) {
        h[i + 1] += h[i] >> 51;
        h[i] &= kMask51;
    }
    h[4] &= kMask51;

    const u64 w[4] = {h[0] | (h[1] << 51), (h[1] >> 13) | (h[2] << 38), (h[2] >> 26) | (h[3] << 25),
                      (h[3] >> 39) | (h[4] << 12)};
    X25519Key out{};
    for (int i = 0; i < 32; ++i) {
        out[i] = static_cast<std::uint8_t>(w[i / 8] >> (8 * (i % 8)));
    }
    return out;
}

}  // namespace

X25519Key x25519(const X25519Key& scalar, const X25519Key& u_coordinate) {
    X25519Key k = scalar;
    // Clamping makes the scalar a multiple of 8, clears bit 255 and sets bit 254: a last byte of
    // 0xFF becomes 0x7F, and 0x00 becomes 0x40.
    k[0] &= 248;
    k[31] &= 127;
    k[31] |= 64;

    const Fe x1 = from_bytes(u_coordinate);
    Fe x2{1, 0, 0, 0, 0}, z2{0, 0, 0, 0, 0};
    Fe x3 = x1, z3{1, 0, 0, 0, 0};
    u64 swap = 0;
    for (int t = 254; t >= 0; --t) {
        const u64 bit = (k[static_cast<std::size_t>(t >> 3)] >> (t & 7)) & 1;
        // Undoing the previous round's swap and doing this one's are merged, so the pairs move
        // only when neighbouring bits differ: for bits 1, 1 the second round gets 1 ^ 1 = 0.
        swap ^= bit;
        conditional_swap(x2, x3, swap);
        conditional_swap(z2, z3, swap);
        swap = bit;

        const Fe a = add(x2, z2);
        const Fe aa = square(a);
        const Fe b = sub(x2, z2);
        const Fe bb = square(b);
        const Fe e = sub(aa, bb);
        const Fe c = add(x3, z3);
        const Fe d = sub(x3, z3);
        const Fe da = mul(d, a);
        const Fe cb = mul(c, b);
        x3 = square(add(da, cb));
        z3 = mul(x1, square(sub(da, cb)));
        x2 = mul(aa, bb);
        z2 = mul(e, add(aa, mul_small(e, 121665)));
    }
    conditional_swap(x2, x3, swap);
    conditional_swap(z2, z3, swap);
    // The ladder carries its result as the fraction x2 / z2 to need only this one inversion. When
    // z2 is 0, invert returns 0 and the output is all-zero.
    return to_bytes(mul(x2, invert(z2)));
}

X25519Key x25519_base(const X25519Key& scalar) {
    X25519Key nine{};
    nine[0] = 9;
    return x25519(scalar, nine);
}

}  // namespace qv::proto
