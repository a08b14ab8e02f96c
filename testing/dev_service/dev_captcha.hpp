// The development service's slider captcha: a picture with a square hole and the square piece
// that fills it, the hole at a random place. An account marked for the captcha signs in only
// with the answer to a challenge this service gave out: its first sign-in without one is refused
// and makes the next captcha requests ask for the slider, so the window shows the whole sign-in.
// Each challenge is answered once. Thread-safe: one lock guards its state.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace mirvok::dev {

inline constexpr std::uint32_t kCaptchaWidth = 300;
inline constexpr std::uint32_t kCaptchaHeight = 150;
inline constexpr std::uint32_t kCaptchaPiece = 50;
inline constexpr std::uint32_t kCaptchaTolerance = 4;  // pixels either side of the hole

enum class CaptchaCheck { Passed, Missing, Failed };

class DevCaptcha {
  public:
    // The reply to a captcha request: {"required": false}, or a fresh challenge once a sign-in
    // asked for one.
    nlohmann::ordered_json request();
    // The answer of a sign-in of an account marked for the captcha: the challenge `id` (empty:
    // none given) with the slider offset `x`. Anything but Passed makes the slider required.
    CaptchaCheck check(const std::string& id, std::uint64_t x);

  private:
    mutable std::mutex mutex_;
    bool required_ = false;
    std::map<std::string, std::uint32_t> open_;  // challenge id → the hole's x
};

}  // namespace mirvok::dev
