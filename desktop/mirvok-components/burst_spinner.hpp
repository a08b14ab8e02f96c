// The burst spinner: a 52 × 52 white loop of 2.3 s. A short stroke rises from near the bottom to
// the centre (the first 0.2 of the loop), twelve rays burst out, long and short in turn, and fade
// (to 0.78), then nothing until the loop starts again. Strokes are 1.1 px wide. When the caret
// does not blink (`QStyleHints::cursorFlashTime` 0) it stands still: the rays at full size and
// alpha 0x52, and no frames. Three forms: the frame's geometry and its painter; a part that
// painted views place and that asks for a next frame only while it meets what is visible; and a
// widget. Spinners made without a start count from one process-wide instant, fixed by the first
// use from whichever thread; painting is UI-thread work.
#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>

class QPainter;

namespace mirvok::components {

inline constexpr int kBurstSpinnerSide = 52;
inline constexpr double kBurstSpinnerLoopSeconds = 2.3;
inline constexpr double kBurstSpinnerStrokePx = 1.1;
inline constexpr int kBurstSpinnerStillAlpha = 0x52;

using SpinnerClock = std::chrono::steady_clock;

// The instant spinners without a start of their own count from.
SpinnerClock::time_point spinner_process_start();
// Whether spinners stand still now.
bool spinners_still();

// What one frame draws: the rising stroke, the rays at a scale and alpha, or nothing.
struct SpinnerFrame {
    enum class Kind { Rise, Rays, Pause };
    Kind kind = Kind::Pause;
    double phase = 0;  // t, the fraction of the loop
    double scale = 0;  // of the rays
    int alpha = 0;     // of the rays
};
SpinnerFrame spinner_frame(double elapsed_seconds, bool still);

// Paints the frame into `bounds`; nothing when the path cannot be built.
void paint_spinner_frame(QPainter& painter, const QRectF& bounds, const SpinnerFrame& frame);

// A spinner inside a painted view.
class SpinnerPart {
  public:
    explicit SpinnerPart(SpinnerClock::time_point start = spinner_process_start())
        : start_(start) {}

    // Paints the frame of `now` into `bounds` when they meet `visible`; true when the view should
    // ask for a next frame (never when still or out of view).
    bool paint(QPainter& painter, const QRectF& bounds, const QRectF& visible,
               SpinnerClock::time_point now = SpinnerClock::now()) const;

  private:
    SpinnerClock::time_point start_;
};

// The spinner as a widget, `spinner_canvas` (the process's start) or `spinner_canvas_since`.
class BurstSpinner : public QWidget {
  public:
    explicit BurstSpinner(QWidget* parent = nullptr);
    BurstSpinner(SpinnerClock::time_point start, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kBurstSpinnerSide, kBurstSpinnerSide}; }
    // Whether a next frame is asked for.
    bool animating() const { return frames_.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    SpinnerPart part_;
    // One shot per painted frame: a spinner that is not painted asks for nothing more.
    QTimer frames_;
};

}  // namespace mirvok::components
