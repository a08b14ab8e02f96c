// The program's icons: forty general icons (`AppIcon`) and nine outline icons of the message
// menu (`MenuIcon`), each a constant 24 × 24 SVG text drawn in "currentColor".
//
// QSvgRenderer does not take a widget's colour, so the colour is written into the text before it
// is parsed; pixmaps are cached per icon, colour, size and pixel ratio. `paint_icon` is the paint
// form for virtual lists; `IconView` the widget form, drawn in its palette's text colour (or a
// theme role) at paint time.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <optional>

#include "mirvok-components/theme.hpp"

class QPainter;

namespace mirvok::components {

inline constexpr int kAppIconCount = 40;
inline constexpr int kMenuIconCount = 9;

// The `AppIcon`s that many views place.
inline constexpr int kCloseIcon = 3;
inline constexpr int kPlayIcon = 5;
inline constexpr int kRefreshIcon = 18;
inline constexpr int kBackIcon = 28;
inline constexpr int kCheckIcon = 30;

// The SVG text of an `AppIcon`; null for a number outside 0 to 39.
const char* app_icon_svg(int number);
// The SVG text of a `MenuIcon`; any number outside 0 to 8 is icon 0.
const char* menu_icon_svg(int number);

// The icon rasterised in one colour at `logical_px` square for a device pixel ratio; cached.
QPixmap icon_pixmap(const char* svg, const QColor& color, int logical_px, qreal pixel_ratio);

// Draws the icon into `rect` (square, logical px) at the painter's device pixel ratio.
void paint_icon(QPainter& painter, const QRect& rect, const char* svg, const QColor& color);

class IconView : public QWidget {
  public:
    IconView(const char* svg, int logical_px, QWidget* parent = nullptr);

    // Draw in a theme role instead of the palette's text colour.
    void set_color_role(std::optional<Role> role);
    // Changes the icon; nothing when it is the same.
    void set_svg(const char* svg);
    const char* svg() const { return svg_; }

    QSize sizeHint() const override { return {px_, px_}; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    const char* svg_;
    int px_;
    std::optional<Role> role_;
};

// An `AppIcon` with no size of its own (it takes what its layout gives, 1 rem by default).
IconView* app_icon(int number, QWidget* parent = nullptr);
// An `AppIcon` `size_rem` square.
IconView* app_icon_sized(int number, double size_rem, QWidget* parent = nullptr);
// A `MenuIcon` `size_rem` square.
IconView* menu_icon(int number, double size_rem, QWidget* parent = nullptr);

}  // namespace mirvok::components
