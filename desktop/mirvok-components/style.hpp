// One mapping of the program's style blocks onto Qt, for every window.
//
// A block's values are one `BoxStyle` (and optional `TextStyle`) constant. The widget `Box` lays
// its children out with them (a QBoxLayout, or a flow layout when the block wraps) and paints
// fill, border and radius; `paint_box` paints the same block into any rect, for virtual lists.
// Colours are theme roles read at paint time; a block's text colour goes into the Box's QPalette
// at every theme change, so children inherit it. 1 rem = 16 logical px; fonts are set by pixel
// size. Grow = stretch 1; no shrink = the minimum is the size hint; min width 0 = may shrink (and
// elide).
#pragma once

#include <QBoxLayout>
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "mirvok-components/theme.hpp"

class QPainter;

namespace mirvok::components {

constexpr int rem(double r) {
    // Half away from zero, for negative offsets too.
    return static_cast<int>(r * 16.0 + (r < 0 ? -0.5 : 0.5));
}

// A corner radius that makes the block fully round.
inline constexpr int kRound = 9999;

struct TextStyle {
    int size_px = 13;
    int line_px = 18;
    int weight = 400;
    std::optional<Role> color{};  // none: inherited
};

inline constexpr TextStyle kBodyText{};

struct Shadow {
    int dx = 0;
    int dy = 0;
    int blur = 0;
    int spread = 0;
    int alpha = 0;  // of black, 0 to 255
};

enum Edge : std::uint8_t { kTop = 1, kRight = 2, kBottom = 4, kLeft = 8, kAllEdges = 15 };

struct BoxStyle {
    Qt::Orientation direction = Qt::Vertical;
    bool centre_cross = false;   // children centred on the cross axis
    bool pack_end = false;       // children packed to the end of the main axis
    bool space_between = false;  // free space spread between the children
    bool wrap = false;           // children flow onto further lines
    int gap = 0;
    QMargins padding{};
    int radius = 0;
    int border_width = 0;
    std::uint8_t border_edges = kAllEdges;
    std::optional<Role> border{};
    std::optional<Role> fill{};
    std::optional<Role> hover_fill{};
    std::optional<Role> selected_fill{};
    std::optional<Role> selected_hover_fill{};
    QRgb fixed_fill = 0;  // an ARGB fill that is no theme role (0: none)
    std::array<Shadow, 2> shadows{};
    bool grow = false;
    bool no_shrink = false;
    int min_width = -1;  // -1: the layout's own minimum
    int min_height = 0;
    int fixed_height = 0;  // 0: follows the content
    bool clip = false;
    std::optional<TextStyle> text{};
};

// The program font in a text style.
QFont text_font(const TextStyle& style);

// The two shadows of a block, drawn around `rect`, outside it.
void paint_shadows(QPainter& painter, const QRectF& rect, const BoxStyle& style);

// Fill (by state), border and radius of a block in `rect`, without shadows.
void paint_frame(QPainter& painter, const QRectF& rect, const BoxStyle& style, bool hovered,
                 bool selected);

// A rounded rect with an optional fill and an optional border of `border_width` inside it.
void paint_rounded(QPainter& painter, const QRectF& rect, int radius,
                   const std::optional<QColor>& fill, const std::optional<QColor>& border,
                   int border_width);

// The whole block: shadows, then the frame.
void paint_box(QPainter& painter, const QRectF& rect, const BoxStyle& style, bool hovered,
               bool selected);

// The fill of a block in a state; none when it has no fill then.
std::optional<QColor> box_fill(const BoxStyle& style, bool hovered, bool selected);

class Box : public QWidget {
  public:
    explicit Box(const BoxStyle& style, QWidget* parent = nullptr);

    const BoxStyle& box_style() const { return style_; }

    // Appends a child; `grow` gives it stretch 1.
    void add(QWidget* child, bool grow = false);
    // Appends a child whose size policy and stretch the block's style decides (its own grow etc.).
    void add_block(Box* child);
    void add_stretch();

    void set_selected(bool selected);
    bool selected() const { return selected_; }
    bool hovered() const { return hovered_; }

    QLayout* box_layout() const { return layout(); }
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void apply_text_colour();

    BoxStyle style_;
    bool selected_ = false;
    bool hovered_ = false;
    int children_ = 0;
    bool has_grow_ = false;  // a growing child leaves no free space to spread
};

}  // namespace mirvok::components
