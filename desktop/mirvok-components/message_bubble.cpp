/*
 * Lays out, paints and hit-tests one message bubble made of a body text and optional parts.
 * layout() measures the parts for a given width and returns rectangles relative to the bubble's
 * top-left corner, changing nothing in the bubble itself. paint(), part_at() and
 * text_position_at() work from that result, so a change to a slot or to the width calls for a new
 * layout() first. paint() adds an origin to the rectangles, while the hit tests take points
 * already relative to the bubble.
 */
#include "mirvok-components/message_bubble.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirvok::components {
namespace {

constexpr int kRadius = rem(0.75);
constexpr int kBubblePaddingX = rem(0.625);
constexpr int kPaddingTextOnly = rem(0.4375);
constexpr int kPaddingOther = rem(0.25);
constexpr int kGap = rem(0.1875);
constexpr int kBareGap = rem(0.25);
constexpr int kTextRowGap = rem(0.375);
constexpr int kFooterGap = rem(0.5);

// Built once; kept for the process (a QFont must not outlive the application at exit).
const QFont& bubble_font() {
    static const QFont* font = new QFont(font_fallback_list());
    return *font;
}

QRgb border_rgb(bool dark, bool own) {
    if (dark) {
        return own ? 0x45675A : 0x3C4F62;
    }
    return own ? 0xB0C99D : 0xC6D4E1;
}

void paint_part(const std::unique_ptr<BubblePart>& part, QPainter& painter, const QRect& rect,
                const QPoint& origin, const PartContext& context) {
    // A slot that layout() did not place has an empty rectangle and is skipped, as is a part
    // squeezed to no width.
    if (part && !rect.isEmpty()) {
        part->paint(painter, rect.translated(origin), context);
    }
}

}  // namespace

// A part is a single target under its own name unless it overrides this, as FooterRow does.
QString BubblePart::part_at(const QPoint&, const QRect&) const {
    return name_;
}

TextPart::TextPart(QString name, QString text, const TextStyle& style)
    : BubblePart(std::move(name)), text_(std::move(text)), style_(style), font_(text_font(style)) {
    // The part is one line high, so line feeds are turned into spaces.
    text_.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QSize TextPart::measure(int max_width) const {
    // The extra pixel keeps the rectangle wider than the text's advance, so paint() does not elide
    // text that fits. An advance of 80 measures 81; with a limit of 50 it measures 50 and is
    // elided, and a negative limit counts as 0.
    const int natural = QFontMetrics(font_).horizontalAdvance(text_) + 1;
    return {std::min(natural, std::max(0, max_width)), style_.line_px};
}

void TextPart::paint(QPainter& painter, const QRect& rect, const PartContext& context) const {
    const QFontMetrics metrics(font_);
    painter.save();
    painter.setFont(font_);
    // A colour in the style wins; otherwise the text takes the colour of its surroundings, which
    // differs inside and outside the frame.
    painter.setPen(style_.color ? current_theme().color(*style_.color) : context.text);
    // Centres the font's height in the line. With a line of 18, a height of 16 and an ascent of
    // 13, the baseline is 1 + 13 = 14 px below the top.
    const int baseline = rect.y() + (style_.line_px - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(rect.x(), baseline),
                     metrics.elidedText(text_, Qt::ElideRight, rect.width()));
    painter.restore();
}

FooterRow::FooterRow(std::unique_ptr<BubblePart> start, std::unique_ptr<BubblePart> end)
    : BubblePart(QStringLiteral("footer")), start_(std::move(start)), end_(std::move(end)) {}

QSize FooterRow::measure(int max_width) const {
    // The end part is measured first and may take the full width; the start part gets what is left
    // after the gap, so it is the first to be shortened.
    const QSize e = end_ ? end_->measure(max_width) : QSize();
    const int room = std::max(0, max_width - (end_ ? e.width() + kFooterGap : 0));
    const QSize s = start_ ? start_->measure(room) : QSize();
    const int gap = start_ && end_ ? kFooterGap : 0;
    return {s.width() + gap + e.width(), std::max(s.height(), e.height())};
}

QRect FooterRow::end_rect(const QRect& rect) const {
    if (!end_) {
        return {};
    }
    const QSize e = end_->measure(rect.width());
    // right() is the last pixel inside the rectangle, hence the + 1. In a row at x 0 and 200 wide,
    // an end part of 60 starts at 140.
    return {rect.right() + 1 - e.width(), rect.y() + (rect.height() - e.height()) / 2, e.width(),
            e.height()};
}

QRect FooterRow::start_rect(const QRect& rect) const {
    if (!start_) {
        return {};
    }
    const QRect end = end_rect(rect);
    // The same split as in measure(), repeated here because the row may have been stretched since;
    // painting and hit testing both go through these rectangles.
    const int room = std::max(0, rect.width() - (end_ ? end.width() + kFooterGap : 0));
    const QSize s = start_->measure(room);
    return {rect.x(), rect.y() + (rect.height() - s.height()) / 2, s.width(), s.height()};
}

void FooterRow::paint(QPainter& painter, const QRect& rect, const PartContext& context) const {
    if (start_) {
        start_->paint(painter, start_rect(rect), context);
    }
    if (end_) {
        end_->paint(painter, end_rect(rect), context);
    }
}

QString FooterRow::part_at(const QPoint& point, const QRect& rect) const {
    if (const QRect r = start_rect(rect); start_ && r.contains(point)) {
        return start_->part_at(point, r);
    }
    if (const QRect r = end_rect(rect); end_ && r.contains(point)) {
        return end_->part_at(point, r);
    }
    // The gap between the parts belongs to the footer itself.
    return name();
}

MessageBubble::MessageBubble(QString body, bool own, bool dark, bool bare)
    : body_(std::move(body)), own_(own), dark_(dark), bare_(bare) {}

// Generates the slot setters. Each takes ownership of the part, destroys the one it replaces and
// returns the bubble for chaining; a null part empties the slot.
#define MIRVOK_SLOT(setter, member)                                          \
    MessageBubble& MessageBubble::setter(std::unique_ptr<BubblePart> part) { \
        member = std::move(part);                                            \
        return *this;                                                        \
    }
MIRVOK_SLOT(set_top, top_)
MIRVOK_SLOT(set_above, above_)
MIRVOK_SLOT(set_content, content_)
MIRVOK_SLOT(set_text_trailing, text_trailing_)
MIRVOK_SLOT(set_content_extra, content_extra_)
MIRVOK_SLOT(set_below, below_)
MIRVOK_SLOT(set_body_override, body_override_)
#undef MIRVOK_SLOT

MessageBubble& MessageBubble::set_selectable(QString id) {
    selection_id_ = std::move(id);
    return *this;
}

QColor MessageBubble::border_color() const {
    // The border constants have a zero alpha byte; fromRgb() ignores it and gives an opaque
    // colour.
    return QColor::fromRgb(border_rgb(dark_, own_));
}

// Works in passes: measure the children of the frame, take the widest as the common inner width,
// widen the frame to the parts above and below it, then stack everything from the top. The final
// width is known only after all measuring, so rectangles are filled in last.
BubbleLayout MessageBubble::layout(int width) const {
    BubbleLayout out;
    out.width = width;
    const bool has_text = !body_.isEmpty();
    const bool has_content = content_ != nullptr;
    // The bubble may use just a share of the available width, rounded down; a negative width
    // counts as 0.
    const int cap = static_cast<int>(std::floor(std::max(0, width) * kBubbleCap));
    const int border = bare_ ? 0 : 1;
    const int inset_x = bare_ ? 0 : kBubblePaddingX + border;
    // The larger padding is for text without content. The test looks at the content slot alone, so
    // a top part or extra content does not change it. The border's pixel is added because the
    // outline lies within the frame.
    const int inset_y =
        bare_ ? 0 : (has_text && !has_content ? kPaddingTextOnly : kPaddingOther) + border;
    const int gap = bare_ ? kBareGap : kGap;
    const int inner_max = std::max(0, cap - 2 * inset_x);

    // Measure the children of the frame.
    struct Child {
        // Points at a rectangle in `out` and is written in the stacking loop, so `out` must stay
        // in place until then.
        QRect* rect;
        QSize size;
    };
    std::vector<Child> children;
    int inner_width = 0;
    if (top_) {
        children.push_back({&out.top, top_->measure(inner_max)});
    }
    QSize body_size, trailing_size;
    if (has_text) {
        // The trailing part is measured before the body because the text wraps in the width it
        // leaves over.
        if (text_trailing_) {
            trailing_size = text_trailing_->measure(inner_max);
        }
        const int body_max =
            std::max(0, inner_max - (text_trailing_ ? trailing_size.width() + kTextRowGap : 0));
        if (body_override_) {
            body_size = body_override_->measure(body_max);
        } else {
            // The text layout is given at least 1 px even when no room is left, while the body's
            // rectangle may still shrink to 0.
            auto lines = std::make_shared<TextLines>(body_, bubble_font(), kBodyText.line_px,
                                                     std::max(1, body_max), true);
            // Only the width is limited here: the height is bounded by itself, so no line is cut
            // off.
            body_size = lines->size().boundedTo(QSize(body_max, lines->size().height()));
            out.body_lines = std::move(lines);
        }
        const int row_width =
            body_size.width() + (text_trailing_ ? kTextRowGap + trailing_size.width() : 0);
        children.push_back({&out.text_row, QSize(row_width, std::max(body_size.height(),
                                                                     trailing_size.height()))});
    }
    if (content_) {
        children.push_back({&out.content, content_->measure(inner_max)});
    }
    if (content_extra_) {
        children.push_back({&out.content_extra, content_extra_->measure(inner_max)});
    }
    for (const Child& c : children) {
        // A part may measure wider than its limit, so the limit is applied again.
        inner_width = std::max(inner_width, std::min(c.size.width(), inner_max));
    }
    int frame_width = inner_width + 2 * inset_x;

    // The column outside the frame.
    const bool column = above_ || below_;
    // An absent part keeps QSize's default of -1, which never wins the maximum against the frame's
    // width below.
    QSize above_size, below_size;
    if (above_) {
        above_size = above_->measure(cap);
    }
    if (below_) {
        below_size = below_->measure(cap);
    }
    int column_width = frame_width;
    if (column) {
        // With a cap of 300, a frame of 180 and a lower part of 240, the column is 240; a lower
        // part of 350 is held to 300.
        column_width =
            std::min(cap, std::max({frame_width, above_size.width(), below_size.width()}));
        // The frame stretches to the column.
        frame_width = column_width;
        // The children must follow the stretched frame, or a footer inside it would place its end
        // part short of the right edge.
        inner_width = frame_width - 2 * inset_x;
    }

    int y = 0;
    if (above_) {
        out.above = QRect(0, y, column_width, above_size.height());
        y += above_size.height() + kGap;
    }
    const int frame_top = y;
    y += inset_y;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Child& c = children[i];
        *c.rect = QRect(inset_x, y, inner_width, c.size.height());
        // The gap goes between children and not after the last, so three children get two gaps.
        // Without children, the frame is just its two vertical insets.
        y += c.size.height() + (i + 1 < children.size() ? gap : 0);
    }
    y += inset_y;
    out.frame = QRect(0, frame_top, frame_width, y - frame_top);
    if (below_) {
        y += kGap;
        out.below = QRect(0, y, column_width, below_size.height());
        y += below_size.height();
    }
    out.size = QSize(column ? column_width : frame_width, y);

    if (has_text) {
        // Bottom-aligned in the text row: the body first, then the trailing slot.
        const QRect row = out.text_row;
        // The text row spans the inner width, but the body keeps its measured width, so the
        // trailing part follows the text rather than the frame's right edge.
        out.body = QRect(row.x(), row.bottom() + 1 - body_size.height(), body_size.width(),
                         body_size.height());
        if (text_trailing_) {
            // In a row at y 5 that is 40 high, bottom() is 44, so a trailing part 18 high starts
            // at 45 - 18 = 27.
            out.trailing =
                QRect(out.body.right() + 1 + kTextRowGap, row.bottom() + 1 - trailing_size.height(),
                      trailing_size.width(), trailing_size.height());
        }
    }
    return out;
}

void MessageBubble::paint(QPainter& painter, const QPoint& origin, const BubbleLayout& layout,
                          TextRange selection) const {
    const BubbleColors colors = this->colors();
    // Parts in the frame use the bubble's text colour; those above and below lie on the window and
    // use the theme's foreground.
    const PartContext inside{colors.text};
    const PartContext outside{current_theme().color(Role::Foreground)};
    paint_part(above_, painter, layout.above, origin, outside);
    if (!bare_) {
        paint_rounded(painter, QRectF(layout.frame.translated(origin)), kRadius, colors.background,
                      border_color(), 1);
    }
    paint_part(top_, painter, layout.top, origin, inside);
    if (!layout.text_row.isEmpty()) {
        // An override replaces the text altogether: layout() then creates no body_lines, so there
        // is nothing to select and text_position_at() returns no position.
        if (body_override_) {
            paint_part(body_override_, painter, layout.body, origin, inside);
        } else if (layout.body_lines) {
            // The text layout carries its own font.
            layout.body_lines->paint(painter, QPointF(layout.body.translated(origin).topLeft()),
                                     colors.text, selectable() ? selection : TextRange{},
                                     current_theme().color(Role::Selection));
        }
        paint_part(text_trailing_, painter, layout.trailing, origin, inside);
    }
    paint_part(content_, painter, layout.content, origin, inside);
    paint_part(content_extra_, painter, layout.content_extra, origin, inside);
    paint_part(below_, painter, layout.below, origin, outside);
}

// Names what lies under a point, asking the part itself so that a footer can answer for its
// halves. An empty string means the point is outside the bubble.
QString MessageBubble::part_at(const BubbleLayout& layout, const QPoint& point) const {
    const auto in = [&](const std::unique_ptr<BubblePart>& part, const QRect& rect) {
        return part && !rect.isEmpty() && rect.contains(point);
    };
    // The parts above and below lie outside the frame, so they have to be tried before the frame
    // check rejects the point.
    if (in(above_, layout.above)) {
        return above_->part_at(point, layout.above);
    }
    if (in(below_, layout.below)) {
        return below_->part_at(point, layout.below);
    }
    if (!layout.frame.contains(point)) {
        return {};
    }
    if (in(top_, layout.top)) {
        return top_->part_at(point, layout.top);
    }
    if (!layout.text_row.isEmpty()) {
        if (in(body_override_, layout.body)) {
            return body_override_->part_at(point, layout.body);
        }
        // The plain body has no part object to ask, so its name comes from here: the selection id
        // when selectable, else "body".
        if (!body_override_ && layout.body.contains(point)) {
            return selectable() ? selection_id_ : QStringLiteral("body");
        }
        if (in(text_trailing_, layout.trailing)) {
            return text_trailing_->part_at(point, layout.trailing);
        }
    }
    if (in(content_, layout.content)) {
        return content_->part_at(point, layout.content);
    }
    if (in(content_extra_, layout.content_extra)) {
        return content_extra_->part_at(point, layout.content_extra);
    }
    // What remains is the frame's padding and the gaps between its parts.
    return QStringLiteral("bubble");
}

std::optional<int> MessageBubble::text_position_at(const BubbleLayout& layout,
                                                   const QPoint& point) const {
    if (!selectable() || !layout.body_lines) {
        return std::nullopt;
    }
    // The point is made relative to the text but not checked against the body's rectangle, so a
    // drag that leaves the body still reaches position_at().
    return layout.body_lines->position_at(QPointF(point - layout.body.topLeft()));
}

}  // namespace mirvok::components
