/*
 * Each public call checks the input's length, takes a counted reference to the current source and
 * runs on it. Two locks are involved: the slot's lock covers only the reading or exchange of the
 * pointer, the source's own lock covers loading and cryptography. A substitute can therefore be
 * installed while a call is under way; that call finishes on the source it began with.
 */
#include "mirvok-core/user_key_protection.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace mirvok::core {

// One protection: fixed, failing, or the current user's loaded on first use. Its calls are
// serialised by its own lock.
class DpapiSource {
  public:
    // With both arguments empty the source loads the user's key itself; a given failure wins over
    // a given protection, since it is tested first.
    explicit DpapiSource(std::optional<platform::DataProtection> fixed,
                         std::optional<platform::ProtectionError> failure)
        : protection_(std::move(fixed)), failure_(failure) {}

    expected<std::vector<std::uint8_t>, IoError> transform(std::span<const std::uint8_t> input,
                                                           DpapiDirection direction) {
        return with_protection([&](const platform::DataProtection& protection) {
            return direction == DpapiDirection::protect ? protection.protect(input)
                                                        : protection.unprotect(input);
        });
    }

    expected<std::string, IoError> unprotect_text(std::span<const std::uint8_t> input) {
        return with_protection([&](const platform::DataProtection& protection)
                                   -> expected<std::string, platform::ProtectionError> {
            const auto size = platform::DataProtection::opened_size(input);
            if (!size) {
                return unexpected(size.error());
            }
            // Sized before the call because unprotect_into writes into a buffer it is given and
            // the text must not be reallocated afterwards.
            std::string text(*size, '\0');
            auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
            if (auto opened = protection.unprotect_into(input, std::span(bytes, text.size()));
                !opened) {
                return unexpected(opened.error());  // the buffer is wiped already
            }
            return text;
        });
    }

  private:
    // Runs `use` on the protection under the lock, loading the user's key on first use.
    template <class Use>
    auto with_protection(Use&& use) -> expected<
        typename std::invoke_result_t<Use&, const platform::DataProtection&>::value_type, IoError> {
        // The mutex is not recursive, so `use` must not call back into the same source.
        const std::lock_guard lock(lock_);
        if (failure_) {
            return unexpected(io_error(*failure_));
        }
        if (!protection_) {
            // A failed load is returned but not stored in failure_, which is what lets the next
            // call try again.
            auto loaded = platform::DataProtection::for_current_user();
            if (!loaded) {
                return unexpected(io_error(loaded.error()));
            }
            protection_.emplace(std::move(*loaded));
        }
        auto out = use(std::as_const(*protection_));
        if (!out) {
            return unexpected(io_error(out.error()));
        }
        // The result has another error type than `out`, so the value is moved into a new expected;
        // without the move it would be copied.
        return std::move(*out);
    }

    static IoError io_error(platform::ProtectionError error) {
        using platform::ProtectionError;
        // There is no default, so a compiler can warn about an unhandled enumerator; the return
        // after the switch covers values outside the enumeration.
        switch (error) {
            case ProtectionError::no_key_folder:
                return {std::make_error_code(std::errc::no_such_file_or_directory),
                        "no folder is known for the user's data-protection key"};
            case ProtectionError::unsafe_key_file:
                return {std::make_error_code(std::errc::permission_denied),
                        "the user's data-protection key is not private to the user"};
            case ProtectionError::key_io_failed:
                return {std::make_error_code(std::errc::io_error),
                        "the user's data-protection key cannot be read or created"};
            case ProtectionError::crypto_failed:
                return {std::make_error_code(std::errc::io_error), "data protection failed"};
            case ProtectionError::bad_blob:
                return {std::make_error_code(std::errc::invalid_argument),
                        "the data is not protected for this user or was altered"};
        }
        return {std::make_error_code(std::errc::io_error), "data protection failed"};
    }

    std::mutex lock_;
    std::optional<platform::DataProtection> protection_;
    std::optional<platform::ProtectionError> failure_;
};

namespace {

struct Current {
    std::mutex lock;
    std::shared_ptr<DpapiSource> source = std::make_shared<DpapiSource>(std::nullopt, std::nullopt);
};

Current& current() {
    // Never destroyed: threads may still protect while the process ends.
    static auto* slot = new Current;
    return *slot;
}

// The former source is handed back to the caller, so if this was its last reference it is
// destroyed after the slot's lock is released.
std::shared_ptr<DpapiSource> swap_source(std::shared_ptr<DpapiSource> next) {
    Current& slot = current();
    const std::lock_guard lock(slot.lock);
    return std::exchange(slot.source, std::move(next));
}

std::shared_ptr<DpapiSource> current_source() {
    Current& slot = current();
    const std::lock_guard lock(slot.lock);
    return slot.source;
}

}  // namespace

expected<void, IoError> check_dpapi_input_size(std::uint64_t size) {
    // 4,294,967,295 bytes pass, 4,294,967,296 do not. The 64-bit shift is needed because a 32-bit
    // one would overflow.
    if (size >= (std::uint64_t{1} << 32)) {
        return unexpected(IoError{std::make_error_code(std::errc::invalid_argument),
                                  std::string(kDpapiInputTooLargeText)});
    }
    return {};
}

expected<std::vector<std::uint8_t>, IoError> dpapi_transform(std::span<const std::uint8_t> input,
                                                             DpapiDirection direction) {
    if (auto size = check_dpapi_input_size(input.size()); !size) {
        return unexpected(std::move(size.error()));
    }
    // The temporary shared_ptr lives until the end of the full expression and so keeps the source
    // alive through the call, even if it is replaced meanwhile.
    return current_source()->transform(input, direction);
}

expected<std::string, IoError> dpapi_unprotect_text(std::span<const std::uint8_t> input) {
    if (auto size = check_dpapi_input_size(input.size()); !size) {
        return unexpected(std::move(size.error()));
    }
    return current_source()->unprotect_text(input);
}

// Substitutes must end in the reverse order of their creation. With A, then B, B's end restores
// A's source and A's end the first one; were A to end first, B would later put A's source back.
DpapiSubstitute::DpapiSubstitute(std::shared_ptr<DpapiSource> source)
    : previous_(swap_source(std::move(source))) {}

DpapiSubstitute::DpapiSubstitute(platform::DataProtection protection)
    : DpapiSubstitute(std::make_shared<DpapiSource>(std::move(protection), std::nullopt)) {}

DpapiSubstitute::DpapiSubstitute(platform::ProtectionError failure)
    : DpapiSubstitute(std::make_shared<DpapiSource>(std::nullopt, failure)) {}

// Returned as a temporary, which is built directly in the caller's object; the deleted copy
// constructor allows no other way.
DpapiSubstitute DpapiSubstitute::loaded_on_first_use() {
    return DpapiSubstitute(std::make_shared<DpapiSource>(std::nullopt, std::nullopt));
}

DpapiSubstitute::~DpapiSubstitute() {
    swap_source(std::move(previous_));
}

}  // namespace mirvok::core
