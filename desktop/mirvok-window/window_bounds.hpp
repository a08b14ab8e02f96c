// Placing a top-level window: a wanted logical size centred in the work area of its screen.
//
// `window_placement` is the computation: the wanted size rounded to whole pixels (NaN gives 0,
// too large gives the largest int), plus the frame, clamped per axis to [1, work area], centred
// with the halves rounded toward zero. `resize_and_center_window` schedules it as a queued
// one-shot on the window's thread (a maximised window is shown normal first; the forced
// placement also shows, raises and activates it, the plain one does neither) and answers false
// when the window has no screen. The two wrappers fall back to a plain resize.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWindow>

class QWidget;

namespace mirvok::window {

inline constexpr float kLoginWidth = 384;
inline constexpr float kLoginHeight = 450;

struct WindowPlacement {
    QRect work_area;
    float width = 0;  // the wanted logical size
    float height = 0;
    QSize frame;  // the frame the outer rectangle was computed with
    QRect outer;  // the frame's rectangle on the screen
    bool was_maximised = false;
    bool show = false;  // forced: shown, raised and activated
};

// `frame`: outer size minus client size, each axis at least 0.
QRect window_placement(const QRect& work_area, float width, float height, QSize frame);

// Performs a placement on `window` now. A window shown here may only now have its frame: the
// outer rectangle is then computed again with it.
void apply_window_placement(QWidget& window, const WindowPlacement& placement);

// True when the placement was scheduled.
bool resize_and_center_window(QWidget& window, float width, float height, bool show);
// Forced placement; then plain; then a plain resize (and activation after a failed first try).
void resize_and_center_in_work_area(QWidget& window, float width, float height);
// Plain placement, or a plain resize.
void resize_and_center_quietly(QWidget& window, float width, float height);

// Resize edges of a frameless top-level window. The band is t = max(1, dpi / 12) device pixels
// (integer division): the left and right bands below the top band, the bottom band and the two
// bottom corners. The top band is never an edge, not even in its corners; `pos` and `size` are in
// device pixels. No edges at all while `maximised`.
Qt::Edges frameless_edges(QPoint pos, QSize size, int dpi, bool maximised);

// An event filter that gives a frameless top-level window those edges: hovering sets the resize
// cursor, a left press starts the system resize. dpi = 96 × the window's device pixel ratio. It
// watches the widget and its platform window, so children that cover the edges do not hide them.
class FramelessEdges final : public QObject {
  public:
    // Installs itself on `window` and belongs to it.
    explicit FramelessEdges(QWidget& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Qt::Edges edges_at(QPointF logical) const;
    void watch_handle();

    QWidget& window_;
    QPointer<QWindow> handle_;
    bool cursor_set_ = false;
};

}  // namespace mirvok::window
