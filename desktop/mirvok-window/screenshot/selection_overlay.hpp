// `Selection`: the view of the screenshot overlay, a full-screen modal window that shows the still
// capture stretched over the whole window (objectName "screenshot-region", crosshair cursor,
// focused when it opens so that Escape reaches it).
//
// A left press starts a drag at the pointer; moves over the view carry its end while a drag
// exists. A left release over the view takes the drag and builds the rectangle from its start
// and the release point, clamped to the view; under 2 logical pixels on either side it only
// redraws, otherwise the crop task starts with a share of the capture, its own sender, the
// rectangle and the view's size, and the window closes. A left release elsewhere drops the drag;
// a right press or Escape closes the window with no result. The view's sender goes with it.
//
// Drawing: with a drag, four bands of `kScreenshotDim` around a 1 px `kScreenshotFrame` frame
// that leaves the selection undimmed; without one, a single band and the hint pill 24 px from
// the top. UI thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <utility>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/screenshot/screenshot_capture.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline const QColor kScreenshotDim(0x07, 0x13, 0x21, 0x66);
inline const QColor kScreenshotFrame(0x58, 0xAA, 0xFF);
inline const QColor kScreenshotHintBackground(0x17, 0x23, 0x33);
inline constexpr const char* kScreenshotHint = "拖动选择截图区域，Esc 取消";
inline constexpr const char* kScreenshotWindowTitle = "MIRVOK 矩形截图";

// The rectangle between two drag points, each edge clamped to [0, viewport].
QRectF selection_rect(QPointF a, QPointF b, QSizeF viewport);

class Selection final : public QWidget {
  public:
    Selection(QImage capture, core::Sender<ScreenshotResult> sender, QWidget* parent);

    // The drag's start and current point, while one exists.
    const std::optional<std::pair<QPointF, QPointF>>& drag() const { return drag_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void begin(QPointF point);
    void extend(QPointF point);
    void finish(QPointF release);
    void cancel();
    bool over_view(QPointF point) const;

    QImage capture_;
    core::Sender<ScreenshotResult> sender_;
    std::optional<std::pair<QPointF, QPointF>> drag_;
};

// Opens the overlay with `setup` through `creation` and gives its `Selection` the capture and
// its own copy of `sender`; a refused creation keeps nothing.
expected<OpenedWindow, QString> open_screenshot_window(const WindowSetup& setup, QImage capture,
                                                       core::Sender<ScreenshotResult> sender,
                                                       const WindowCreation& creation);

}  // namespace mirvok::window
