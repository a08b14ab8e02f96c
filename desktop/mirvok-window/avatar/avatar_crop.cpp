/*
 * Turns drags, wheel deltas and button steps into a crop square held in picture pixels, then cuts
 * that square out as PNG bytes. Zoom changes pass through `set_zoom`, which limits the factor
 * before re-clamping the centre, because the square's size decides how far the centre may go. The
 * cut repeats the bounds check in whole pixels, as rounding can push a valid square over an edge.
 */
#include "mirvok-window/avatar/avatar_crop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mirvok-window/avatar/avatar_upload.hpp"

namespace mirvok::window {

namespace {

// Rounded half away from zero, saturating: negative gives 0.
std::int64_t rounded(double value) {
    // Written as a negation so that NaN gives 0 too.
    if (!(value > 0)) {
        return 0;
    }
    const double r = std::round(value);
    // The limit as a double is 2^63, one above the largest value, so `>=` keeps the cast from
    // overflowing.
    return r >= static_cast<double>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(r);
}

}  // namespace

int avatar_crop_frame_side(int content_width, int content_height) {
    return std::clamp(std::min(content_width - 40, content_height - 168), 120, 440);
}

AvatarCropGeometry AvatarCropGeometry::centred(int width, int height) {
    AvatarCropGeometry g;
    g.width = std::max(width, 1);
    g.height = std::max(height, 1);
    g.center = QPointF(g.width * 0.5F, g.height * 0.5F);
    return g;
}

float AvatarCropGeometry::crop_side() const {
    // A 3-pixel side at zoom 5 would give 0.6 and is raised to 1.
    return std::max(static_cast<float>(std::min(width, height)) / zoom, 1.0F);
}

void AvatarCropGeometry::clamp_center() {
    // Zoom of at least 1 keeps `half` within half of either dimension, so the clamp bounds stay
    // ordered; at zoom 1 the shorter axis has a single possible centre.
    const double half = crop_side() / 2.0;
    center.setX(std::clamp(center.x(), half, width - half));
    center.setY(std::clamp(center.y(), half, height - half));
}

void AvatarCropGeometry::drag(QPointF moved, double scale) {
    // Subtracted so the picture follows the pointer: 10 window pixels right at scale 2 move the
    // centre 5 left.
    center -= moved / scale;
    clamp_center();
}

void AvatarCropGeometry::set_zoom(float value) {
    zoom = std::clamp(value, kMinAvatarZoom, kMaxAvatarZoom);
    clamp_center();
}

void AvatarCropGeometry::wheel(float dy_pixels) {
    set_zoom(zoom * std::exp(dy_pixels / 240.0F));
}
void AvatarCropGeometry::zoom_in() {
    set_zoom(zoom * 1.25F);
}
void AvatarCropGeometry::zoom_out() {
    // 0.8 is 1 / 1.25, so one step out undoes one step in unless a limit was hit.
    set_zoom(zoom * 0.8F);
}

expected<QByteArray, std::string> crop_avatar_image(const QImage& picture, QPointF center,
                                                    float side) {
    const std::int64_t w = picture.width();
    const std::int64_t h = picture.height();
    const std::int64_t m = std::min(w, h);
    std::int64_t g = rounded(side);
    // The upper bound comes last, so `w - g` and `h - g` cannot be negative.
    g = std::min(std::max<std::int64_t>(g, 1), m);
    // With w = 1000, g = 400 and centre 900, the corner 700 is pulled back to 600; a negative
    // corner has already become 0.
    const std::int64_t x = std::min(w - g, rounded(center.x() - g / 2.0));
    const std::int64_t y = std::min(h - g, rounded(center.y() - g / 2.0));
    QImage square = picture.copy(static_cast<int>(x), static_cast<int>(y), static_cast<int>(g),
                                 static_cast<int>(g));
    if (g > kMaxAvatarSide) {
        square = square.scaled(kMaxAvatarSide, kMaxAvatarSide, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    }
    return encode_png_bytes(square);
}

}  // namespace mirvok::window
