/*
 * Hands out slider puzzles and checks each answer against the hole position kept for it. request()
 * paints the picture and the piece from one colour rule, files the hole's x under a new id and
 * replies with everything but that x; check() takes the entry out and compares. check() also sets
 * the flag that request() reads, so a puzzle is drawn only after a sign-in has been refused. Both
 * hold the lock throughout.
 */
#include "testing/dev_service/dev_captcha.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>

#include "testing/dev_service/dev_world.hpp"
#include "testing/test_images.hpp"

namespace mirvok::dev {
namespace {

using testing::ImageBytes;

std::uint32_t random_below(std::uint32_t bound) {
    std::uint32_t value = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value % bound;
}

std::string base64(const ImageBytes& bytes) {
    // Four characters for each started group of three bytes: 4 bytes need 8. EVP_EncodeBlock also
    // writes a NUL that its count leaves out, which lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

// The picture's colour at (x, y): soft diagonal bands, so the hole and the piece are easy to match.
void paint(ImageBytes& rgb, std::uint32_t x, std::uint32_t y, int lighten) {
    const auto channel = [&](int value) {
        return static_cast<std::uint8_t>(std::clamp(value + lighten, 0, 255));
    };
    rgb.push_back(channel(90 + static_cast<int>((x + y) % 60) * 2));
    rgb.push_back(channel(140 + static_cast<int>(y * 60 / kCaptchaHeight)));
    rgb.push_back(channel(200 - static_cast<int>(x * 80 / kCaptchaWidth)));
}

}  // namespace

nlohmann::ordered_json DevCaptcha::request() {
    const std::lock_guard lock(mutex_);
    if (!required_) {
        return {{"required", false}};
    }
    // x falls in 50..250 and y in 0..100, so the hole stays inside the picture and a slider left
    // at 0 is never within tolerance.
    const std::uint32_t hole_x =
        kCaptchaPiece + random_below(kCaptchaWidth - 2 * kCaptchaPiece + 1);
    const std::uint32_t hole_y = random_below(kCaptchaHeight - kCaptchaPiece + 1);
    ImageBytes background, piece;
    for (std::uint32_t y = 0; y < kCaptchaHeight; ++y) {
        for (std::uint32_t x = 0; x < kCaptchaWidth; ++x) {
            const bool hole = x >= hole_x && x < hole_x + kCaptchaPiece && y >= hole_y &&
                              y < hole_y + kCaptchaPiece;
            paint(background, x, y, hole ? -80 : 0);
        }
    }
    for (std::uint32_t y = 0; y < kCaptchaPiece; ++y) {
        for (std::uint32_t x = 0; x < kCaptchaPiece; ++x) {
            const bool edge = x < 2 || y < 2 || x >= kCaptchaPiece - 2 || y >= kCaptchaPiece - 2;
            // Picture coordinates, so the bands run on where the piece fits; adding 255 clamps the
            // two-pixel rim to white.
            paint(piece, hole_x + x, hole_y + y, edge ? 255 : 20);
        }
    }
    const std::string id = "cap-" + random_hex(8);
    open_[id] = hole_x;
    return {{"required", true},
            {"id", id},
            {"width", kCaptchaWidth},
            {"height", kCaptchaHeight},
            {"piece_width", kCaptchaPiece},
            {"piece_height", kCaptchaPiece},
            {"piece_y", hole_y},
            {"background", base64(testing::png_rgb(kCaptchaWidth, kCaptchaHeight, background))},
            {"piece", base64(testing::png_rgb(kCaptchaPiece, kCaptchaPiece, piece))}};
}

CaptchaCheck DevCaptcha::check(const std::string& id, std::uint64_t x) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(id);
    CaptchaCheck outcome = id.empty() ? CaptchaCheck::Missing : CaptchaCheck::Failed;
    if (it != open_.end()) {
        const std::uint32_t hole = it->second;
        // Erased before the comparison, so a wrong answer uses up the challenge too.
        open_.erase(it);
        // Adding on both sides avoids unsigned subtraction: for a hole at 120, 116 to 124 pass.
        if (x + kCaptchaTolerance >= hole && x <= hole + kCaptchaTolerance) {
            outcome = CaptchaCheck::Passed;
        }
    }
    required_ = outcome != CaptchaCheck::Passed;
    return outcome;
}

}  // namespace mirvok::dev
