#include "proto/random.hpp"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

#include <stdexcept>

#include "proto/encoding.hpp"

namespace qv::proto {

namespace {

class Drbg {
  public:
    Drbg() {
        mbedtls_entropy_init(&entropy_);
        mbedtls_ctr_drbg_init(&drbg_);
    }
    ~Drbg() {
        mbedtls_ctr_drbg_free(&drbg_);
        mbedtls_entropy_free(&entropy_);
    }
    Drbg(const Drbg&) = delete;
    Drbg& operator=(const Drbg&) = delete;

    bool seed(std::string_view personalization) {
        return mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                     reinterpret_cast<const unsigned char*>(personalization.data()),
                                     personalization.size()) == 0;
    }
    bool fill(std::span<std::uint8_t> out) {
        return mbedtls_ctr_drbg_random(&drbg_, out.data(), out.size()) == 0;
    }

  private:
    mbedtls_entropy_context entropy_;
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
