// `AvatarCrop`: the view of the "裁切头像" window, in which the user picks the circular part of a
// loaded picture that becomes the avatar. The picture is dragged under a circular frame of side S
// (`avatar_crop_frame_side` of the view's size) and zoomed with the wheel over the frame or the two
// buttons; "设为头像" cuts the square behind the circle on the background executor and hands its
// PNG bytes to the waiting chooser through the one-shot sender, then the window closes. While a cut
// runs only "取消" stays usable; a failed cut shows its text and leaves the window open.
//
// The result is one-shot: any close (cancel, Escape, the title bar, the window going) drops the
// sender without a value, and a cut finishing after the view is gone is dropped. UI thread only.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/avatar/avatar_crop.hpp"
#include "mirvok-window/avatar/avatar_upload.hpp"
#include "mirvok-window/secondary_windows.hpp"

namespace mirvok::components {
class Button;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

inline constexpr const char* kAvatarCropTitle = "裁切头像";
inline constexpr const char* kAvatarCropHint = "拖动调整位置，滚轮或按钮缩放";
inline constexpr const char* kAvatarCropConfirmText = "设为头像";
inline constexpr const char* kAvatarCropBusyText = "处理中…";

// The cut a confirmation runs on the background executor (`crop_avatar_image`).
using AvatarCropWork =
    std::function<expected<QByteArray, std::string>(const QImage&, QPointF center, float side)>;

class AvatarCropFrame;

class AvatarCrop final : public QWidget {
  public:
    AvatarCrop(LoadedAvatarImage image, core::Sender<QByteArray> result, AvatarCropWork work,
               QWidget* parent);

    const AvatarCropGeometry& geometry_state() const { return geometry_; }
    bool busy() const { return busy_; }
    bool dragging() const { return drag_from_.has_value(); }
    const std::optional<std::string>& error() const { return error_; }
    // S for the view's current size.
    int frame_side() const;

    // The pointer handlers, positions in the view's pixels.
    void begin_drag(QPointF position);
    void drag_move(QPointF position, bool left_held);
    void end_drag();
    void wheel_zoom(float dy_pixels);
    void zoom_out();
    void zoom_in();
    void cancel();
    void confirm();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class AvatarCropFrame;
    void apply_crop_result(expected<QByteArray, std::string> result);
    // Sets every child from the state.
    void sync();

    LoadedAvatarImage image_;
    core::Sender<QByteArray> result_;
    AvatarCropWork work_;
    AvatarCropGeometry geometry_;
    std::optional<QPointF> drag_from_;
    // k of the last layout: window pixels per picture pixel.
    double scale_ = 1.0;
    bool busy_ = false;
    std::optional<std::string> error_;

    AvatarCropFrame* frame_ = nullptr;
    components::TextBlock* error_text_ = nullptr;
    components::Button* zoom_out_ = nullptr;
    components::Button* zoom_in_ = nullptr;
    components::Button* confirm_ = nullptr;
};

// What the crop window opens with: a modal dialog 590 × 620 centred on the primary display, at
// least 340 × 400, with a title bar of no title text of its own.
WindowSetup avatar_crop_window_setup();

// Opens the window through `creation` with the title "裁切头像" and an `AvatarCrop` of the picture
// and the sender as its focused view; a refused creation drops both.
expected<OpenedWindow, QString> open_avatar_crop_window(const WindowSetup& setup,
                                                        LoadedAvatarImage image,
                                                        core::Sender<QByteArray> result,
                                                        AvatarCropWork work,
                                                        const WindowCreation& creation);

}  // namespace mirvok::window
