// `dpapi_transform`: protects or unprotects bytes for the current user, over the platform's
// data-protection stand-in.
//
// The process holds one protection, the current user's, loaded on first use (a load that fails
// is tried again on the next call). Any thread may call at any time; the calls are serialised,
// since a protection object serves one thread at a time. Output is randomised: protecting the same
// bytes twice gives different blobs, and only unprotecting tells whether two are equal.
// Inputs of 2^32 bytes or more fail with "DPAPI input too large" before any work.
// `dpapi_unprotect_text` unprotects straight into the text that keeps the clear bytes, so that
// readers of protected texts neither copy nor wipe a second buffer; it checks nothing about the
// bytes (UTF-8 is the caller's concern) and, on failure, leaves no clear bytes behind.
//
// `DpapiSubstitute` replaces the protection while it lives (another user's key, or a protection
// that always fails) and puts the previous one back when it goes; tests inject failures with it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mirvok/data_directory.hpp"
#include "platform/data_protection.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kDpapiInputTooLargeText = "DPAPI input too large";

enum class DpapiDirection { protect, unprotect };

expected<std::vector<std::uint8_t>, IoError> dpapi_transform(std::span<const std::uint8_t> input,
                                                             DpapiDirection direction);
expected<std::string, IoError> dpapi_unprotect_text(std::span<const std::uint8_t> input);

// The length check alone, so that it can be seen without a buffer of that size.
expected<void, IoError> check_dpapi_input_size(std::uint64_t size);

class DpapiSource;

class DpapiSubstitute {
  public:
    explicit DpapiSubstitute(platform::DataProtection protection);
    explicit DpapiSubstitute(platform::ProtectionError failure);
    DpapiSubstitute(const DpapiSubstitute&) = delete;
    DpapiSubstitute& operator=(const DpapiSubstitute&) = delete;
    ~DpapiSubstitute();

    // A substitute that behaves as the process's own protection does, loading the current
    // user's key at its first use inside its lifetime.
    static DpapiSubstitute loaded_on_first_use();

  private:
    explicit DpapiSubstitute(std::shared_ptr<DpapiSource> source);
    std::shared_ptr<DpapiSource> previous_;
};

}  // namespace mirvok::core
