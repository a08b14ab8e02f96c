/*
 * Turns a `BoxStyle` into pixels and, for `Box`, into a layout. `paint_box` draws the shadows and
 * then the frame; `paint_frame` picks the fill through `box_fill` and hands the shape to
 * `paint_rounded`. That function first tries to assemble it from cached corner pictures and
 * otherwise draws it antialiased. `Box` reads its layout settings once in the constructor, but
 * looks up its fill and border colours at each paint.
 */
#include "mirvok-components/style.hpp"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mirvok-components/flow_layout.hpp"

namespace mirvok::components {
namespace {

// Caps the radius at half the shorter side, so an oversized radius gives a pill: 100 x 20 with
// radius 999 gets 10.
qreal corner(const QRectF& rect, int radius) {
    return std::min<qreal>(radius, std::min(rect.width(), rect.height()) / 2.0);
}

// Three box blurs of the alpha channel, close to a gaussian of the given sigma. The pixels are
// reached through one pointer and the row stride: asking the image for a scan line per pixel
// (which checks for sharing each time) made a window-sized popup's shadow cost seconds.
void blur_alpha(QImage& image, double sigma) {
    // Sigma 10 gives radius 9, a window of 19 pixels; three such passes have a standard deviation
    // of about 9.5. A sigma too small for a radius of 1 leaves the image as it is.
    const int radius = static_cast<int>(std::lround(sigma * 0.9));
    if (radius < 1) {
        return;
    }
    const int w = image.width(), h = image.height();
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Each row or column is copied here before it is overwritten, because the running sum still
    // needs the old values of pixels already written.
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, count = horizontal ? h : w;
        // One byte per pixel is assumed, so neighbours lie 1 byte apart in a row and one stride
        // apart in a column.
        const qsizetype step = horizontal ? 1 : stride;
        for (int i = 0; i < count; ++i) {
            uchar* const first = bits + (horizontal ? i * stride : i);
            for (int j = 0; j < length; ++j) {
                line[j] = first[j * step];
            }
            int sum = 0;
            // Pixels beyond the ends count as 0 while the divisor stays the full window, so the
            // shape fades out towards the picture's border.
            for (int j = -radius; j <= radius; ++j) {
                sum += j >= 0 && j < length ? line[j] : 0;
            }
            for (int j = 0; j < length; ++j) {
                first[j * step] = static_cast<uchar>(sum / (2 * radius + 1));
                // Slides the window by one pixel. With radius 2 at j = 5 it covers 3 to 7; the
                // next one drops 3 and takes in 8.
                const int out = j - radius, in = j + radius + 1;
                sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// What a shadow's blurred picture depends on.
struct ShadowKey {
    // The size already includes the spread. The position is left out, so a shadow that merely
    // moves finds its picture again.
    qreal width;
    qreal height;
    qreal radius;
    int blur;
    int alpha;
    bool operator==(const ShadowKey&) const = default;
};

// The shape in black at the shadow's alpha, then blurred (sigma = blur / 2) in one picture: many
// faint layers would round away to nothing over dark colours. The last few pictures are kept: a
// popup's backdrop repaints under every change inside its panel, and blurring a window-sized
// shape each time cost more than all else drawn. The answer holds until the next call.
const QImage& blurred_shape(const ShadowKey& key) {
    constexpr std::size_t kKept = 4;
    thread_local std::vector<std::pair<ShadowKey, QImage>> kept;  // the latest last
    // A hit doesn't move the entry, so the picture dropped later is the one made first, not the
    // one unused for longest.
    for (const auto& [k, image] : kept) {
        if (k == key) {
            return image;
        }
    }
    const int margin = std::max(1, key.blur);
    QImage shape(static_cast<int>(std::ceil(key.width)) + 2 * margin,
                 static_cast<int>(std::ceil(key.height)) + 2 * margin, QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The block ends the painter before `blur_alpha` works on the pixels directly.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, key.alpha));
        p.drawRoundedRect(QRectF(margin, margin, key.width, key.height), key.radius, key.radius);
    }
    blur_alpha(shape, key.blur / 2.0);
    if (kept.size() == kKept) {
        kept.erase(kept.begin());
    }
    kept.emplace_back(key, std::move(shape));
    return kept.back().second;
}

QColor role_color(Role role) {
    return current_theme().color(role);
}

}  // namespace

QFont text_font(const TextStyle& style) {
    return program_font(style.size_px, style.weight);
}

// The choice falls back step by step. A selected box under the pointer without either selected
// fill takes the plain `fill`, not `hover_fill`. A theme role wins over `fixed_fill`, where 0
// means not set; with none of them the result is empty and nothing is filled.
std::optional<QColor> box_fill(const BoxStyle& style, bool hovered, bool selected) {
    std::optional<Role> role;
    if (selected && hovered) {
        role = style.selected_hover_fill ? style.selected_hover_fill : style.selected_fill;
    } else if (selected) {
        role = style.selected_fill;
    } else if (hovered) {
        role = style.hover_fill;
    }
    if (!role) {
        role = style.fill;
    }
    if (role) {
        return role_color(*role);
    }
    if (style.fixed_fill != 0) {
        return QColor::fromRgba(style.fixed_fill);
    }
    return std::nullopt;
}

void paint_shadows(QPainter& painter, const QRectF& rect, const BoxStyle& style) {
    for (const Shadow& s : style.shadows) {
        if (s.alpha <= 0) {
            continue;
        }
        // A negative spread shrinks the shadow and may leave nothing of it, hence the test below.
        // With dy 4 and spread -2, a 100 x 50 box casts a 96 x 46 shadow starting 2 to the right
        // and 6 down.
        const QRectF base =
            rect.translated(s.dx, s.dy).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        if (base.width() <= 0 || base.height() <= 0) {
            continue;
        }
        // Must equal the margin `blurred_shape` puts around the shape, or the shadow lands beside
        // its place.
        const int margin = std::max(1, s.blur);
        const QImage& shape = blurred_shape(
            {base.width(), base.height(), corner(base, style.radius), s.blur, s.alpha});
        painter.drawImage(QPointF(base.left() - margin, base.top() - margin), shape);
    }
}

// Opaque rounded rects at whole pixels: the corners come from a cached picture of a small rounded
// rect, the straight parts are plain fills. Rasterising the antialiased shape every time costs
// more than the text inside a bubble.
struct CornerKey {
    int radius;
    QRgb fill;
    QRgb border;
    int border_width;
    bool operator==(const CornerKey&) const = default;
};

// Equal hashes do no harm, since the map still compares the whole keys; they only cost time.
struct CornerKeyHash {
    std::size_t operator()(const CornerKey& k) const noexcept {
        return ((static_cast<std::size_t>(k.fill) * 1000003u ^ k.border) * 1000003u ^
                static_cast<std::size_t>(k.radius)) *
                   31u +
               static_cast<std::size_t>(k.border_width);
    }
};

// A rounded rect of (2r + 1) px square; its four r × r corners are the corners of any size.
const QImage& corner_picture(const CornerKey& key) {
    // Entries are never removed, and the map keeps them in place as it grows, so a returned
    // reference stays valid across later calls. The map itself is never destroyed.
    static auto* cache = new std::unordered_map<CornerKey, QImage, CornerKeyHash>();
    if (const auto it = cache->find(key); it != cache->end()) {
        return it->second;
    }
    // The extra pixel in the middle keeps the corners apart: radius 8 gives a side of 17, with the
    // far corners starting at 9.
    const int side = 2 * key.radius + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal r = key.radius, bw = key.border_width;
        // The border is a full shape with the smaller fill laid over it, which works only because
        // the fill is opaque.
        if (bw > 0) {
            p.setBrush(QColor::fromRgba(key.border));
            p.drawRoundedRect(QRectF(0, 0, side, side), r, r);
        }
        p.setBrush(QColor::fromRgba(key.fill));
        const qreal inner = std::max<qreal>(0, r - bw);
        p.drawRoundedRect(QRectF(bw, bw, side - 2 * bw, side - 2 * bw), inner, inner);
    }
    return cache->emplace(key, std::move(image)).first->second;
}

// Returns false before drawing anything when the shape doesn't qualify, so the caller can draw it
// the other way. The colours must be opaque, which `paint_rounded` checks.
bool paint_opaque_rounded(QPainter& painter, const QRectF& area, qreal radius, const QColor& fill,
                          const std::optional<QColor>& border, int border_width) {
    const QRect rect = area.toRect();
    const int r = static_cast<int>(std::lround(radius));
    const int bw = border ? border_width : 0;
    // The pictures fit only whole-pixel rects with room for both corners and a middle pixel. A
    // border wider than the radius would give the side strips below a negative width, and a scaled
    // or rotated painter would distort the pictures.
    if (QRectF(rect) != area || r < 1 || r < bw || rect.width() < 2 * r + 1 ||
        rect.height() < 2 * r + 1 || painter.transform().type() > QTransform::TxTranslate) {
        return false;
    }
    const CornerKey key{r, fill.rgba(), border ? border->rgba() : 0, bw};
    const QImage& corners = corner_picture(key);
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const int far = r + 1;  // where the far corners start in the picture
    painter.drawImage(QPoint(x, y), corners, QRect(0, 0, r, r));
    painter.drawImage(QPoint(x + w - r, y), corners, QRect(far, 0, r, r));
    painter.drawImage(QPoint(x, y + h - r), corners, QRect(0, far, r, r));
    painter.drawImage(QPoint(x + w - r, y + h - r), corners, QRect(far, far, r, r));
    if (bw > 0) {
        painter.fillRect(QRect(x + r, y, w - 2 * r, bw), *border);
        painter.fillRect(QRect(x + r, y + h - bw, w - 2 * r, bw), *border);
        painter.fillRect(QRect(x, y + r, bw, h - 2 * r), *border);
        painter.fillRect(QRect(x + w - bw, y + r, bw, h - 2 * r), *border);
    }
    // Three fills cover the rest without touching the corners. For width 100, radius 8 and border
    // 1, the middle spans x 8 to 91, the left strip 1 to 7 and the right strip 92 to 98.
    painter.fillRect(QRect(x + r, y + bw, w - 2 * r, h - 2 * bw), fill);
    painter.fillRect(QRect(x + bw, y + r, r - bw, h - 2 * r), fill);
    painter.fillRect(QRect(x + w - r, y + r, r - bw, h - 2 * r), fill);
    return true;
}

void paint_rounded(QPainter& painter, const QRectF& rect, int radius,
                   const std::optional<QColor>& fill, const std::optional<QColor>& border,
                   int border_width) {
    painter.save();
    const qreal r = corner(rect, radius);
    // A width above 0 also means that `border` holds a colour, which the dereferences below rely
    // on.
    const qreal bw = border && border_width > 0 ? border_width : 0;
    // Translucent colours go the slower way, as the corner pictures would let the border show
    // through the fill.
    if (fill && fill->alpha() == 255 && (bw == 0 || border->alpha() == 255) &&
        paint_opaque_rounded(painter, rect, r, *fill, bw > 0 ? border : std::nullopt,
                             static_cast<int>(bw))) {
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(rect, r, r);
    }
    if (bw > 0) {
        QPen pen(*border, bw);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its path, so the path moves in by half the width and its radius
        // shrinks as much: radius 8 with width 2 draws at 7 and still ends at 8 outside.
        const qreal inner = std::max<qreal>(0, r - bw / 2);
        painter.drawRoundedRect(rect.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), inner, inner);
    }
    painter.restore();
}

void paint_frame(QPainter& painter, const QRectF& rect, const BoxStyle& style, bool hovered,
                 bool selected) {
    const std::optional<QColor> fill = box_fill(style, hovered, selected);
    const bool bordered = style.border && style.border_width > 0;
    if (!bordered || style.border_edges == kAllEdges) {
        paint_rounded(painter, rect, style.radius, fill,
                      bordered ? std::optional<QColor>(role_color(*style.border)) : std::nullopt,
                      style.border_width);
        return;
    }
    // With only some edges drawn, the shape is filled without a border and straight lines are laid
    // over it. They don't follow the rounding.
    paint_rounded(painter, rect, style.radius, fill, std::nullopt, 0);
    const QColor c = role_color(*style.border);
    const qreal bw = style.border_width;
    if (style.border_edges & kTop) {
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), bw), c);
    }
    if (style.border_edges & kBottom) {
        painter.fillRect(QRectF(rect.left(), rect.bottom() - bw, rect.width(), bw), c);
    }
    if (style.border_edges & kLeft) {
        painter.fillRect(QRectF(rect.left(), rect.top(), bw, rect.height()), c);
    }
    if (style.border_edges & kRight) {
        painter.fillRect(QRectF(rect.right() - bw, rect.top(), bw, rect.height()), c);
    }
}

void paint_box(QPainter& painter, const QRectF& rect, const BoxStyle& style, bool hovered,
               bool selected) {
    // Shadows come first so that the frame covers them. They aren't cut out under the box, so a
    // translucent fill lets them show through.
    paint_shadows(painter, rect, style);
    paint_frame(painter, rect, style, hovered, selected);
}

Box::Box(const BoxStyle& style, QWidget* parent) : QWidget(parent), style_(style) {
    QLayout* layout = nullptr;
    if (style.wrap) {
        layout = new FlowLayout(style.pack_end, this);
    } else {
        auto* box = new QBoxLayout(
            style.direction == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom,
            this);
        // A stretch ahead of the first child pushes the children to the end.
        if (style.pack_end) {
            box->addStretch(1);
        }
        layout = box;
    }
    // Drawn edges add to the padding so that children don't cover the border: padding 8 with a top
    // border of 1 gives 9 at the top and leaves undrawn sides at 8.
    QMargins m = style.padding;
    if (style.border && style.border_width > 0) {
        const int bw = style.border_width;
        m += QMargins(style.border_edges & kLeft ? bw : 0, style.border_edges & kTop ? bw : 0,
                      style.border_edges & kRight ? bw : 0, style.border_edges & kBottom ? bw : 0);
    }
    layout->setContentsMargins(m);
    layout->setSpacing(style.gap);
    if (style.min_height > 0) {
        setMinimumHeight(style.min_height);
    }
    // This sets both the minimum and the maximum, so it overrides `min_height` when both are
    // given.
    if (style.fixed_height > 0) {
        setFixedHeight(style.fixed_height);
    }
    QSizePolicy policy = sizePolicy();
    if (style.no_shrink) {
        // The minimum is the hint along the parent's main axis; both axes, as we cannot know it.
        policy.setVerticalPolicy(style.fixed_height > 0 ? QSizePolicy::Fixed
                                                        : QSizePolicy::Minimum);
    }
    if (style.min_width == 0) {
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
    }
    setSizePolicy(policy);
    // Qt sends the hover events that `event` handles only with this attribute, so boxes without a
    // hover fill skip those repaints.
    if (style.hover_fill || style.selected_hover_fill) {
        setAttribute(Qt::WA_Hover);
    }
    if (style.text) {
        setFont(text_font(*style.text));
    }
    apply_text_colour();
}

void Box::add(QWidget* child, bool grow) {
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        // Three plain children have two gaps of stretch 1. When a growing child joins, those gaps
        // drop to 0 and its own gap gets 0 too, so it alone takes the free space. Gaps added later
        // also stay at 0.
        if (style_.space_between && grow && !has_grow_) {
            // As in a flex row, a growing child takes the free space the gaps would spread.
            for (int i = 0; i < box->count(); ++i) {
                if (box->itemAt(i)->spacerItem()) {
                    box->setStretch(i, 0);
                }
            }
            has_grow_ = true;
        }
        if (style_.space_between && children_ > 0) {
            box->addStretch(has_grow_ ? 0 : 1);
        }
        // A growing child gets no alignment, so it also fills the cross axis instead of being
        // centred at its own size.
        const Qt::Alignment align =
            style_.centre_cross && !grow
                ? (style_.direction == Qt::Horizontal ? Qt::AlignVCenter : Qt::AlignHCenter)
                : Qt::Alignment();
        box->addWidget(child, grow ? 1 : 0, align);
    } else {
        layout()->addWidget(child);
    }
    ++children_;
}

QSize Box::minimumSizeHint() const {
    QSize hint = QWidget::minimumSizeHint();
    // A negative `min_width` keeps the layout's own minimum; 0 lets the box shrink below its
    // content.
    if (style_.min_width >= 0) {
        hint.setWidth(style_.min_width);
    }
    return hint;
}

void Box::add_block(Box* child) {
    add(child, child->box_style().grow);
}

// Does nothing in a wrapping box. The stretch isn't counted as a child, so it doesn't bring a
// `space_between` gap before the first one.
void Box::add_stretch() {
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        box->addStretch(1);
    }
}

void Box::set_selected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

// The colour is copied into the palette, so it must be set again after each theme change. Without
// a text colour role the palette is left alone.
void Box::apply_text_colour() {
    if (!style_.text || !style_.text->color) {
        return;
    }
    QPalette p = palette();
    const QColor c = current_theme().color(*style_.text->color);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, c);
    }
    setPalette(p);
}

bool Box::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        apply_text_colour();
        update();
        return true;
    }
    switch (event->type()) {
        case QEvent::HoverEnter:
            hovered_ = true;
            update();
            break;
        case QEvent::HoverLeave:
            hovered_ = false;
            update();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

// Leaves out the shadows, which would fall outside the widget's own rect, where it can't paint.
void Box::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_frame(painter, QRectF(rect()), style_, hovered_, selected_);
}

}  // namespace mirvok::components
