// The arithmetic of the avatar crop window and its cut: the square of side C = max(min(W, H) /
// zoom, 1) centred on `center` is what the circular frame shows; the frame is S = min(vw − 40,
// vh − 168) clamped to 120 … 440 window pixels, k = S / C window pixels per picture pixel. Zoom
// stays within 1 … 5 and moves the centre only as far as keeping the square inside the picture
// needs. The cut rounds the side and its corner half away from zero, keeps them inside the
// picture and encodes at most 512 × 512 (larger squares are resized bilinearly). Pure; the cut
// runs on any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>

#include <string>

#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr float kMinAvatarZoom = 1.0F;
inline constexpr float kMaxAvatarZoom = 5.0F;
inline constexpr int kMaxAvatarSide = 512;
// A wheel delta given in lines counts this many pixels a line.
inline constexpr float kWheelLinePixels = 32.0F;

int avatar_crop_frame_side(int content_width, int content_height);

struct AvatarCropGeometry {
    int width = 1;   // W, picture pixels
    int height = 1;  // H
    QPointF center;  // cx, cy in picture pixels
    float zoom = 1.0F;

    static AvatarCropGeometry centred(int width, int height);
    float crop_side() const;
    double scale(int frame_side) const { return frame_side / crop_side(); }
    void clamp_center();
    // A drag of `moved` window pixels at `scale` window pixels per picture pixel.
    void drag(QPointF moved, double scale);
    // zoom × e^(dy / 240) for a wheel's vertical delta in pixels.
    void wheel(float dy_pixels);
    void zoom_in();
    void zoom_out();

  private:
    void set_zoom(float zoom);
};

// PNG bytes of the square of `side` picture pixels around `center`, or "无法生成头像图片".
expected<QByteArray, std::string> crop_avatar_image(const QImage& picture, QPointF center,
                                                    float side);

}  // namespace mirvok::window
