/*
 * Holds the icons as SVG text and turns them into pixmaps. A number is looked up as a text by
 * app_icon_svg or menu_icon_svg; icon_pixmap searches a shared cache and calls render on a miss;
 * paint_icon centres the result in a rectangle. IconView keeps only the text pointer, a size and
 * an optional role, and takes the same path on each paint, so a new colour needs no more than a
 * repaint. Icons are told apart by the address of their text, which must stay valid and unchanged
 * while it is in use.
 */
#include "mirvok-components/icons.hpp"

#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "mirvok-components/style.hpp"

namespace mirvok::components {
namespace {

// These macros join adjacent string literals, so their arguments must be literals themselves, and
// each icon is one constant with no work at run time.
#define MIRVOK_SVG(body) \
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">" body "</svg>"
// The width is a string in units of the 24-unit view box, so lines scale with the icon: "1.5" is
// 1.5 px at 24 px and 3 px at 48 px.
#define MIRVOK_OUTLINE(width, body)                                             \
    MIRVOK_SVG("<g fill=\"none\" stroke=\"currentColor\" stroke-width=\"" width \
               "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" body "</g>")
// With the even-odd rule an inner contour cuts a hole whichever way it is drawn; that is how rings
// and frames are made from one path.
#define MIRVOK_SOLID(d) \
    MIRVOK_SVG("<path fill=\"currentColor\" fill-rule=\"evenodd\" d=\"" d "\"/>")

// A disc of radius 7 with a hole of radius 3, and one tooth repeated every 45 degrees around the
// centre (12, 12). The top tooth reaches from y 1.5 to 6.5 and the disc begins at 5, so they
// overlap and leave no seam.
constexpr const char* kCog = MIRVOK_SVG(
    "<g fill=\"currentColor\">"
    "<path fill-rule=\"evenodd\" d=\"M12 5a7 7 0 1 0 0 14 7 7 0 0 0 0-14zm0 4a3 3 0 1 1 "
    "0 6 3 3 0 0 1 0-6z\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\" "
    "transform=\"rotate(45 12 12)\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\" "
    "transform=\"rotate(90 12 12)\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\" "
    "transform=\"rotate(135 12 12)\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\" "
    "transform=\"rotate(180 12 12)\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\" "
    "transform=\"rotate(225 12 12)\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\" "
    "transform=\"rotate(270 12 12)\"/>"
    "<rect x=\"10.5\" y=\"1.5\" width=\"3\" height=\"5\" rx=\"1\" "
    "transform=\"rotate(315 12 12)\"/>"
    "</g>");

// Two circular arrows: refresh in the app set, retry in the menu set.
constexpr const char* kRefresh = MIRVOK_SOLID(
    "M12 4a8 8 0 0 1 7.4 5H17v2h6V5h-2v2.3A10 10 0 0 0 2 12h2a8 8 0 0 1 8-8zm8 "
    "8a8 8 0 0 1-15.4 3H7v-2H1v6h2v-2.3A10 10 0 0 0 22 12z");

// An entry's position is its public number. Inserting or removing one in the middle shifts all
// later icons, while the constants in the header (kBackIcon is 28) and literal numbers at the call
// sites (21 for the search field's magnifier) stay as they are. New icons go at the end together
// with a higher kAppIconCount: too many entries do not compile, too few leave null pointers in the
// last places.
constexpr std::array<const char*, kAppIconCount> kAppIcons{
    // 0 paper clip
    MIRVOK_SVG("<path d=\"M16.5 6.5v9a4.5 4.5 0 0 1-9 0V5a3 3 0 0 1 6 0v10a1.5 1.5 0 0 1-3 0V7\" "
               "fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
               "stroke-linecap=\"round\"/>"),
    // 1 at sign
    MIRVOK_SOLID("M12 2a10 10 0 1 0 5 18.66l-1-1.73A8 8 0 1 1 20 12v1.5a1.5 1.5 0 0 1-3 "
                 "0V12a5 5 0 1 0-1.46 3.53A3.5 3.5 0 0 0 22 13.5V12A10 10 0 0 0 12 2zm0 7a3 3 0 "
                 "1 1 0 6 3 3 0 0 1 0-6z"),
    // 2 scissors
    MIRVOK_SVG("<g fill=\"currentColor\"><path fill-rule=\"evenodd\" d=\"M6 2a4 4 0 1 0 2.8 "
               "6.86L11 11l-2.2 2.14A4 4 0 1 0 10 16l2-2 7 7h3v-1L9.6 8.6A4 4 0 0 0 6 2zm0 2a2 "
               "2 0 1 1 0 4 2 2 0 0 1 0-4zm0 12a2 2 0 1 1 0 4 2 2 0 0 1 0-4z\"/><path d=\"M14 "
               "10l5-5h3v1l-6 6z\"/></g>"),
    // 3 x mark
    MIRVOK_SOLID("M5.7 4.3L12 10.6l6.3-6.3 1.4 1.4-6.3 6.3 6.3 6.3-1.4 1.4-6.3-6.3-6.3 "
                 "6.3-1.4-1.4 6.3-6.3-6.3-6.3z"),
    // 4 arrow down into a tray
    MIRVOK_SOLID(
        "M11 3h2v9.6l3.3-3.3 1.4 1.4L12 16.4l-5.7-5.7 1.4-1.4 3.3 3.3zM3 14h2v5h14v-5h2v7H3z"),
    // 5 play triangle
    MIRVOK_SOLID("M7 4.5v15a1 1 0 0 0 1.5.87l12-7.5a1 1 0 0 0 0-1.74l-12-7.5A1 1 0 0 0 7 4.5z"),
    // 6 map pin
    MIRVOK_SOLID("M12 2a7 7 0 0 0-7 7c0 5 7 13 7 13s7-8 7-13a7 7 0 0 0-7-7zm0 4.5a2.5 2.5 0 1 1 0 "
                 "5 2.5 2.5 0 0 1 0-5z"),
    // 7 arrow leaving a box
    MIRVOK_SOLID("M14 3h7v7h-2V6.4l-8.3 8.3-1.4-1.4L17.6 5H14zM3 5h8v2H5v12h12v-6h2v8H3z"),
    // 8 curved arrow turning right
    MIRVOK_SOLID("M14 4l7 7-7 7v-4.1c-5 0-8.5 1.6-11 5.1 1-5 4-10 11-11z"),
    // 9 two stacked pages
    MIRVOK_SOLID("M8 2h12a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-2v2a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 "
                 "0 0 1 2-2h2V4a2 2 0 0 1 2-2zm0 4h8a2 2 0 0 1 2 2v8h2V4H8zM4 8v12h12V8z"),
    // 10 QR code
    MIRVOK_SOLID("M3 3h8v8H3zm2 2v4h4V5zm8-2h8v8h-8zm2 2v4h4V5zM3 13h8v8H3zm2 2v4h4v-4zm8-2h3v3h-"
                 "3zm5 0h3v3h-3zm-5 5h3v3h-3zm5 0h3v3h-3zM6 6h2v2H6zm10 0h2v2h-2zM6 16h2v2H6z"),
    // 11 desktop monitor
    MIRVOK_SOLID("M2 4a1 1 0 0 1 1-1h18a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1h-8v2h4v2H7v-2h4v-2H3a1 1 0 "
                 "0 1-1-1zm2 1v10h16V5z"),
    // 12 curved arrow turning left
    MIRVOK_SOLID("M10 4l-7 7 7 7v-4.1c5 0 8.5 1.6 11 5.1-1-5-4-10-11-11z"),
    // 13 pencil on a square
    MIRVOK_SOLID("M4 5h8v2H6v11h11v-6h2v8H4zM18.4 2.6l3 3L12 15H9v-3z"),
    // 14 trash can
    MIRVOK_SOLID("M9 2h6l1 2h5v2H3V4h5zM5 8h14l-1 13a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1zm4 3v8h2v-8zm4 "
                 "0v8h2v-8z"),
    // 15 circle with a slash
    MIRVOK_SVG("<g fill=\"currentColor\"><path fill-rule=\"evenodd\" d=\"M12 2a10 10 0 1 0 0 20 "
               "10 10 0 0 0 0-20zm0 2a8 8 0 1 1 0 16 8 8 0 0 1 0-16z\"/><path d=\"M5.6 "
               "4.2l14.2 14.2-1.4 1.4L4.2 5.6z\"/></g>"),
    // 16 round badge with a check mark
    MIRVOK_SOLID("M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm-1.2 13.6l6.9-6.9-1.4-1.4-5.5 "
                 "5.5-2.7-2.7-1.4 1.4z"),
    // 17 cog wheel
    kCog,
    // 18 two circular arrows
    kRefresh,
    // 19 arrow leaving a door
    MIRVOK_SOLID("M4 3h9v2H6v14h7v2H4zm12.3 4.3L21 12l-4.7 4.7-1.4-1.4 2.3-2.3H9v-2h8.2l-2.3-2.3z"),
    // 20 paper plane
    MIRVOK_SOLID("M2 21l21-9L2 3v7l15 2-15 2z"),
    // 21 magnifying glass
    MIRVOK_SOLID("M10 3a7 7 0 1 0 4.2 12.6l5.1 5.1 1.4-1.4-5.1-5.1A7 7 0 0 0 10 3zm0 2a5 5 0 1 1 0 "
                 "10 5 5 0 0 1 0-10z"),
    // 22 bookmark
    MIRVOK_SOLID("M6 2h12a1 1 0 0 1 1 1v19l-7-5-7 5V3a1 1 0 0 1 1-1z"),
    // 23 crescent moon
    MIRVOK_SOLID("M20.5 14.5A8.5 8.5 0 0 1 9.5 3.5a9 9 0 1 0 11 11z"),
    // 24 three dots in a row
    MIRVOK_SVG("<g fill=\"currentColor\"><circle cx=\"5\" cy=\"12\" r=\"2\"/><circle cx=\"12\" "
               "cy=\"12\" r=\"2\"/><circle cx=\"19\" cy=\"12\" r=\"2\"/></g>"),
    // 25 three dots in a column
    MIRVOK_SVG("<g fill=\"currentColor\"><circle cx=\"12\" cy=\"6\" r=\"1.5\"/><circle cx=\"12\" "
               "cy=\"12\" r=\"1.5\"/><circle cx=\"12\" cy=\"18\" r=\"1.5\"/></g>"),
    // 26 person with a plus sign
    MIRVOK_SVG("<g fill=\"currentColor\"><circle cx=\"9\" cy=\"8\" r=\"4\"/><path d=\"M1 20a8 6 0 "
               "0 1 16 0v1H1z\"/><path d=\"M18 7h2v3h3v2h-3v3h-2v-3h-3v-2h3z\"/></g>"),
    // 27 group of people
    MIRVOK_SVG("<g fill=\"currentColor\"><circle cx=\"9\" cy=\"8\" r=\"3.5\"/><circle cx=\"17\" "
               "cy=\"9\" r=\"2.5\"/><path d=\"M2 20a7 5.5 0 0 1 14 0v1H2z\"/><path d=\"M17 13a5 4 "
               "0 0 1 6 5v1h-5.5a8 8 0 0 0-2.5-5.6A5 5 0 0 1 17 13z\"/></g>"),
    // 28 chevron pointing left
    MIRVOK_SOLID("M15.4 4.6L8 12l7.4 7.4-1.4 1.4L5.2 12 14 3.2z"),
    // 29 chevron pointing down
    MIRVOK_SOLID("M4.6 8.6L12 16l7.4-7.4 1.4 1.4-8.8 8.8L3.2 10z"),
    // 30 check mark
    MIRVOK_SOLID("M9 16.2l-4.2-4.2-1.4 1.4L9 19 21 7l-1.4-1.4z"),
    // 31 bell with a slash
    MIRVOK_SVG("<g fill=\"currentColor\"><path d=\"M12 2a1.5 1.5 0 0 1 1.5 1.5v.7A6 6 0 0 1 18 "
               "10v5l2 2v1H4v-1l2-2v-5a6 6 0 0 1 4.5-5.8v-.7A1.5 1.5 0 0 1 12 2zM10 19h4a2 2 0 0 "
               "1-4 0z\"/><path d=\"M3.4 2l18.6 18.6-1.4 1.4L2 3.4z\"/></g>"),
    // 32 two speech bubbles
    MIRVOK_SVG("<g fill=\"currentColor\"><path d=\"M3 3h12a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1H8l-4 "
               "3v-3H3a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z\"/><path d=\"M18 8h3a1 1 0 0 1 1 1v8a1 1 0 "
               "0 1-1 1h-1v3l-4-3h-6a1 1 0 0 1-1-1v-2h7a2 2 0 0 0 2-2z\"/></g>"),
    // 33 identity card
    MIRVOK_SOLID("M3 4h18a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zm5 4a2.5 "
                 "2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zm-4 9h8a4 3 0 0 0-8 0zm10-8v2h5V9zm0 4v2h5v-2z"),
    // 34 horizontal bar
    MIRVOK_SVG("<rect x=\"4\" y=\"11\" width=\"16\" height=\"2\" fill=\"currentColor\"/>"),
    // 35 square outline
    MIRVOK_SVG("<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"1\" fill=\"none\" "
               "stroke=\"currentColor\" stroke-width=\"2\"/>"),
    // 36 two overlapping squares
    MIRVOK_SVG("<g fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
               "stroke-linejoin=\"round\"><rect x=\"4\" y=\"8\" width=\"12\" height=\"12\"/>"
               "<path d=\"M8 8V4h12v12h-4\"/></g>"),
    // 37 rectangle divided by a vertical line
    MIRVOK_OUTLINE("1.8",
                   "<rect x=\"3\" y=\"4.5\" width=\"18\" height=\"15\" rx=\"2\"/>"
                   "<path d=\"M14.5 4.5v15\"/>"),
    // 38 three left-aligned lines and a letter A
    MIRVOK_OUTLINE("1.7",
                   "<path d=\"M3 6h8M3 12h6M3 18h4\"/><path d=\"M13 19l4-12 4 12M14.5 "
                   "15h5\"/>"),
    // 39 three left-aligned lines and a clock
    MIRVOK_OUTLINE("1.7",
                   "<path d=\"M3 6h14M3 11h6M3 16h5\"/><circle cx=\"17\" cy=\"16\" "
                   "r=\"5\"/><path d=\"M17 13.5V16l1.8 1.2\"/>"),
};

// Numbered by position like the app icons. Entry 0 is also what menu_icon_svg returns for a number
// out of range, so whatever stands first is the fallback.
constexpr std::array<const char*, kMenuIconCount> kMenuIcons{
    // 0 reply
    MIRVOK_OUTLINE("1.5", "<path d=\"M9 14L4 9l5-5M4 9h10a6 6 0 0 1 6 6v5\"/>"),
    // 1 copy
    MIRVOK_OUTLINE("1.5",
                   "<rect x=\"8\" y=\"8\" width=\"12\" height=\"12\" rx=\"2\"/><path "
                   "d=\"M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2\"/>"),
    // 2 forward
    MIRVOK_OUTLINE("1.5", "<path d=\"M15 14l5-5-5-5M20 9H10a6 6 0 0 0-6 6v5\"/>"),
    // 3 select
    MIRVOK_OUTLINE("1.5",
                   "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8 12.5l2.5 2.5L16 "
                   "9.5\"/>"),
    // 4 edit
    MIRVOK_OUTLINE("1.5",
                   "<path d=\"M11 4H5a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h14a1 1 0 0 0 "
                   "1-1v-6\"/><path d=\"M18.5 2.5a2.1 2.1 0 0 1 3 3L12 15l-4 1 1-4z\"/>"),
    // 5 cancel
    MIRVOK_OUTLINE("1.5", "<path d=\"M6 6l12 12M18 6L6 18\"/>"),
    // 6 pin
    MIRVOK_OUTLINE("1.5", "<path d=\"M6 3h12v18l-6-4-6 4z\"/>"),
    // 7 delete
    MIRVOK_OUTLINE("1.5", "<path d=\"M4 6h16M9 6V4h6v2M6 6l1 14h10l1-14M10 10v6M14 10v6\"/>"),
    // 8 retry: the same solid glyph as the app set's refresh
    kRefresh,
};

#undef MIRVOK_SOLID
#undef MIRVOK_OUTLINE
#undef MIRVOK_SVG

// The text is compared by address, not by content, which is cheap and enough for constants. Both
// icon sets name the same kRefresh pointer, so they share its pixmaps. The colour includes its
// alpha: the same red at full and at half opacity makes two entries.
struct CacheKey {
    const char* svg;
    QRgb rgba;
    int device_px;
    bool operator==(const CacheKey&) const = default;
};

struct CacheKeyHash {
    std::size_t operator()(const CacheKey& k) const noexcept {
        std::size_t h = std::hash<const void*>{}(k.svg);
        // Multiplication binds tighter than ^, so the hash so far is spread out before the next
        // field is mixed in.
        h = h * 1000003u ^ k.rgba;
        return h * 1000003u ^ static_cast<std::size_t>(k.device_px);
    }
};

// Created on first use and shared by all callers. There is no lock, and QPixmap belongs to the GUI
// thread, so icons must be asked for there.
std::unordered_map<CacheKey, QPixmap, CacheKeyHash>& cache() {
    static std::unordered_map<CacheKey, QPixmap, CacheKeyHash> pixmaps;
    return pixmaps;
}

// Rasterises one icon without looking at the cache; the image is device_px on each side, whatever
// the pixel ratio.
QPixmap render(const char* svg, const QColor& color, int device_px, qreal pixel_ratio) {
    QByteArray text(svg);
    // HexRgb writes only red, green and blue, as in #ff0000. The alpha is left out here and comes
    // back as the painter's opacity below.
    text.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QImage image(device_px, device_px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this the area around the icon would show
    // garbage.
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter before the image is moved into the pixmap; a
        // painter must not still be active on it then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // An alpha of 128 of 255 gives an opacity of about 0.5.
        painter.setOpacity(color.alphaF());
        QSvgRenderer renderer(text);
        renderer.render(&painter, QRectF(0, 0, device_px, device_px));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Tells Qt how many device pixels make a logical one: 30 device pixels at ratio 1.5 are drawn
    // 20 logical pixels wide.
    pixmap.setDevicePixelRatio(pixel_ratio);
    return pixmap;
}

}  // namespace

// Number 40 or -1 gives null. icon_pixmap turns that into a null pixmap and paint_icon then draws
// nothing, so a wrong number shows as a blank space.
const char* app_icon_svg(int number) {
    return number >= 0 && number < kAppIconCount ? kAppIcons[number] : nullptr;
}

// Unlike app_icon_svg this never returns null for a bad number; it falls back to entry 0.
const char* menu_icon_svg(int number) {
    return kMenuIcons[number >= 0 && number < kMenuIconCount ? number : 0];
}

// Returns a null pixmap for a null text or a size of zero or less, before anything reaches the
// cache.
QPixmap icon_pixmap(const char* svg, const QColor& color, int logical_px, qreal pixel_ratio) {
    if (svg == nullptr || logical_px <= 0) {
        return {};
    }
    // Rounded to whole device pixels: 16 at 1.25 is 20, and 13 at 1.5 is 19.5 and becomes 20.
    const int device_px = static_cast<int>(std::lround(logical_px * pixel_ratio));
    const CacheKey key{svg, color.rgba(), device_px};
    auto& pixmaps = cache();
    if (const auto it = pixmaps.find(key); it != pixmaps.end()) {
        return it->second;
    }
    // The pixmap is returned by value, which is cheap because QPixmap shares its data; no
    // reference into the map gets out.
    return pixmaps.emplace(key, render(svg, color, device_px, pixel_ratio)).first->second;
}

// Uses the largest square that fits and centres it: in a rectangle of 30 × 20 the icon is 20 px
// and starts 5 px from the left edge.
void paint_icon(QPainter& painter, const QRect& rect, const char* svg, const QColor& color) {
    const int px = std::min(rect.width(), rect.height());
    // Taking the ratio from the device being painted on keeps icons sharp on scaled screens. An
    // inactive painter has no device and counts as 1.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = icon_pixmap(svg, color, px, ratio);
    if (!pixmap.isNull()) {
        painter.drawPixmap(
            QPoint(rect.x() + (rect.width() - px) / 2, rect.y() + (rect.height() - px) / 2),
            pixmap);
    }
}

// Keeps the pointer and does not copy the text. The size serves only as the size hint; the drawing
// follows the widget's real rectangle.
IconView::IconView(const char* svg, int logical_px, QWidget* parent)
    : QWidget(parent), svg_(svg), px_(logical_px) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The mouse passes through to what lies below, so an icon on a clickable widget does not
    // swallow its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// An empty role goes back to the palette's text colour.
void IconView::set_color_role(std::optional<Role> role) {
    role_ = role;
    update();
}

// Compares addresses, as the cache does. Null is accepted and leaves the view blank; the size hint
// stays the same.
void IconView::set_svg(const char* svg) {
    if (svg != svg_) {
        svg_ = svg;
        update();
    }
}

bool IconView::event(QEvent* event) {
    // No colour is stored in the view, so repainting is enough to pick up the new theme.
    if (event->type() == theme_change_event()) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color =
        role_ ? current_theme().color(*role_) : palette().color(QPalette::WindowText);
    paint_icon(painter, rect(), svg_, color);
}

IconView* app_icon(int number, QWidget* parent) {
    auto* view = new IconView(app_icon_svg(number), rem(1), parent);
    // Replaces the Fixed policy set by the constructor, so that a layout may stretch or shrink the
    // view; paint_icon then fits the icon to the space it got.
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return view;
}

IconView* app_icon_sized(int number, double size_rem, QWidget* parent) {
    auto* view = new IconView(app_icon_svg(number), rem(size_rem), parent);
    // A fixed size overrides the size policy, so a layout cannot change it.
    view->setFixedSize(rem(size_rem), rem(size_rem));
    return view;
}

// A number out of range shows entry 0 here, where app_icon_sized would show nothing.
IconView* menu_icon(int number, double size_rem, QWidget* parent) {
    auto* view = new IconView(menu_icon_svg(number), rem(size_rem), parent);
    view->setFixedSize(rem(size_rem), rem(size_rem));
    return view;
}

}  // namespace mirvok::components
