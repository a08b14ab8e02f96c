// The slider captcha dialog: a window-modal dialog over the main window, opened with `open()`,
// 340 px wide, titled "滑块验证". The puzzle box is exactly `width` × `height` logical px (one
// image pixel per logical pixel at any device pixel ratio) with the background filling it and
// the piece drawn at (slider value, `piece_y`), cut at the box's edges. The slider runs from 0
// to `width` − `piece_width` (0 when the piece is the wider) in steps of 1. "取消" (also Escape
// and closing the dialog) sends nothing; "验证", disabled at 0, closes the dialog and hands the
// offset to `on_confirm`. The dialog deletes itself once closed.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QSlider;

namespace mirvok::window {

inline constexpr std::string_view kCaptchaTitle = "滑块验证";
inline constexpr std::string_view kCaptchaHint = "拖动滑块，让拼图对准缺口。";
inline constexpr std::string_view kCaptchaSliderName = "拼图位置";
inline constexpr std::string_view kCaptchaCancelText = "取消";
inline constexpr std::string_view kCaptchaConfirmText = "验证";
inline constexpr int kCaptchaDialogWidth = 340;

struct SliderCaptchaDialogState {
    std::string captcha_id;
    std::string line_url;
    QImage background;
    QImage piece;
    float width = 0;
    float height = 0;
    float piece_y = 0;
    float piece_width = 0;
    float piece_height = 0;
};

// The slider's maximum: `width` − `piece_width`, never below 0.
int slider_captcha_maximum(std::uint32_t width, std::uint32_t piece_width);
// A slider value as sent: clamped to 0 … 65535, then truncated.
std::uint16_t slider_captcha_offset(double value);

// The box the piece slides over; the piece's rectangle follows the value.
class PuzzleBox final : public QWidget {
  public:
    PuzzleBox(const SliderCaptchaDialogState& state, QWidget* parent);
    void set_offset(int offset);
    QRectF piece_rect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const SliderCaptchaDialogState& state_;
    int offset_ = 0;
};

class SliderCaptchaDialog final : public QDialog {
  public:
    using Confirm = std::function<void(const std::string& line_url, const std::string& captcha_id,
                                       std::uint16_t offset)>;
    SliderCaptchaDialog(QWidget& parent, SliderCaptchaDialogState state, Confirm on_confirm);

    QSlider& slider() const { return *slider_; }
    PuzzleBox& puzzle() const { return *puzzle_; }

  private:
    SliderCaptchaDialogState state_;
    Confirm on_confirm_;
    QSlider* slider_ = nullptr;
    PuzzleBox* puzzle_ = nullptr;
};

}  // namespace mirvok::window
