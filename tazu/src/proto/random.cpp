#include "proto/random.hpp"

#include <mbedtls/ctr_drbg.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "proto/encoding.hpp"

namespace qv::proto {

namespace {

// The operating system's source alone: mbed TLS's default entropy context would also run its
// HAVEGE source, which costs far more than the bytes it adds.
int os_entropy(void*, unsigned char* out, std::size_t len) {
    while (len > 0) {
        const ssize_t got = ::getrandom(out, len, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
        }
        out += got;
        len -= static_cast<std::size_t>(got);
    }
    return 0;
}

class Drbg {
  public:
    Drbg() { mbedtls_ctr_drbg_init(&drbg_); }
    ~Drbg() { mbedtls_ctr_drbg_free(&drbg_); }
    Drbg(const Drbg&) = delete;
    Drbg& operator=(const Drbg&) = delete;

    bool seed(std::string_view personalization) {
        return mbedtls_ctr_drbg_seed(&drbg_, os_entropy, nullptr,
                                     reinterpret_cast<const unsigned char*>(personalization.data()),
                                     personalization.size()) == 0;
    }
    bool fill(std::span<std::uint8_t> out) {
        return mbedtls_ctr_drbg_random(&drbg_, out.data(), out.size()) == 0;
    }

  private:
    mbedtls_ctr_drbg_context drbg_;
};

constexpr std::string_view kHexPersonalization = "tazu-rand-hex";  // 13 bytes

}  // namespace

void random_fill(std::span<std::uint8_t> out, std::string_view personalization) {
    Drbg drbg;
    if (!drbg.seed(personalization) || !drbg.fill(out)) {
        throw std::runtime_error("drbg seed failed");
    }
}

std::string random_hex(std::size_t n) {
    Bytes bytes(n);
    random_fill(bytes, kHexPersonalization);
    return to_hex(bytes);
}

}  // namespace qv::proto
