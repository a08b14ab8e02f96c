/*
 * Lays out, paints and hit-tests the parts a message row is built from: text with coloured
 * mentions, a quote box, the small line of time and delivery marks, and the red packet card. A
 * part is measured for a maximum width, and later calls pass the rectangle it was given. The
 * geometry is worked out again from that rectangle by helpers that painting and hit testing share,
 * so a change to a size has to reach both measuring and placing. The mention text differs in that
 * it keeps its text layout between calls and reuses the width it was last laid out for.
 */
#include "mirvok-window/message_flow/row_parts.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "mirvok-components/burst_spinner.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/red_packets/packet_card.hpp"

namespace mirvok::window {
namespace {

constexpr int kBodyLine = 18;
constexpr int kMetaLine = 15;
constexpr int kMetaGap = 3;  // 0.1875 rem
constexpr int kRetrySize = 20;
constexpr int kSpinnerSize = 12;
constexpr int kBadgePadding = 4;  // 0.25 rem
constexpr int kBusyPadding = 8;   // 0.5 rem
constexpr int kQuoteRadius = 8;
constexpr int kQuoteBar = 3;

constexpr int kPacketCardWidth = 232;
constexpr int kPacketCardHeight = 72;
constexpr int kPacketPadLeft = 14;
constexpr int kPacketPadRight = 8;
constexpr int kPacketGap = 8;  // 0.5 rem
constexpr int kPacketTextGap = 5;
constexpr int kPacketGreetingLine = 17;
constexpr int kPacketLabelLine = 15;
// Out of 255, so the label is white at about 88 percent opacity.
constexpr int kPacketLabelAlpha = 224;

QFont font_of(int size, int weight) {
    return components::program_font(size, weight);
}

}  // namespace

MentionTextPart::MentionTextPart(QString id, QString text, std::vector<Range> spans, QColor mention)
    : ElementPart(std::move(id)),
      text_(std::move(text)),
      spans_(std::move(spans)),
      mention_(std::move(mention)),
      font_(components::font_fallback_list()) {}

// Builds the line layout and size_ for one width and keeps them. Only the width decides whether
// the work is repeated, so a change of text, spans or font at the same width would go unnoticed
// unless laid_width_ were reset too.
void MentionTextPart::lay_out(int width) const {
    if (width == laid_width_) {
        return;
    }
    laid_width_ = width;
    layout_.clearLayout();
    layout_.setText(text_);
    layout_.setFont(font_);
    QTextOption option;
    // Breaks at word boundaries where it can and inside a word otherwise, so a long unbroken
    // address still fits the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const Range& span : spans_) {
        QTextLayout::FormatRange range;
        // Span positions count QString's UTF-16 units, as the layout does, so an emoji outside the
        // basic plane takes two.
        range.start = span.start;
        range.length = span.length;
        range.format.setForeground(mention_);
        formats.push_back(range);
    }
    layout_.setFormats(formats);
    layout_.beginLayout();
    int lines = 0;
    qreal widest = 0;
    while (true) {
        QTextLine line = layout_.createLine();
        if (!line.isValid()) {
            break;
        }
        // Widths of 0 or less are raised to 1 so that a line still has room to be laid out.
        line.setLineWidth(std::max(1, width));
        // Lines sit at a fixed 18 px pitch whatever height the fonts report, and span_at divides
        // by the same constant to find a line.
        line.setPosition(QPointF(0, lines * kBodyLine));
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout_.endLayout();
    // The width is rounded up so the last fraction of a pixel is not cut: a widest line of 180.2
    // px in a 300 px limit gives 181. Three lines give a height of 54.
    size_ = QSize(std::min(width, static_cast<int>(std::ceil(widest))), lines * kBodyLine);
}

QSize MentionTextPart::measure(int max_width) const {
    lay_out(max_width);
    return size_;
}

void MentionTextPart::paint(QPainter& painter, const QRect& rect,
                            const components::PartContext& context) const {
    // The rectangle may be only as wide as the widest line, so the layout from measuring is kept
    // rather than wrapped again at the narrower width. The rectangle's width serves only when
    // nothing has been laid out yet.
    lay_out(laid_width_ < 0 ? rect.width() : laid_width_);
    painter.save();
    painter.setPen(context.text);
    const QFontMetricsF metrics(font_);
    // Each line box keeps the main font's baseline.
    const qreal shift = (kBodyLine - metrics.height()) / 2;
    // The shift centres the font's height in the 18 px line: a font 16 px high moves down by 1 px.
    layout_.draw(&painter, QPointF(rect.x(), rect.y() + shift));
    painter.restore();
}

// Finds the mention under a point by going from y to a line, from x to a character, and from the
// character to the span that contains it. The answer is an index into spans_.
std::optional<std::size_t> MentionTextPart::span_at(const QPoint& point, const QRect& rect) const {
    lay_out(laid_width_ < 0 ? rect.width() : laid_width_);
    const QPointF local = point - rect.topLeft();
    const int line_index = static_cast<int>(local.y()) / kBodyLine;
    if (local.y() < 0 || line_index >= layout_.lineCount()) {
        return std::nullopt;
    }
    const QTextLine line = layout_.lineAt(line_index);
    // Space to the right of a line's text belongs to no mention. Without this test, a point far to
    // the right could resolve to a character at the line's end.
    if (local.x() < 0 || local.x() > line.naturalTextWidth()) {
        return std::nullopt;
    }
    // CursorOnCharacter asks for the character under x, not the nearest gap between two
    // characters, so the right half of a mention's last character still counts as the mention.
    const int position = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        // Spans are half open: start 3 with length 4 covers positions 3 to 6.
        if (position >= spans_[i].start && position < spans_[i].start + spans_[i].length) {
            return i;
        }
    }
    return std::nullopt;
}

void MentionTextPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    out.push_back({name(), rect, {}});
}

// QColor::fromRgb ignores the alpha bits of its argument, so these six-digit values come out
// opaque.
QuoteColors quote_colors(bool dark) {
    if (dark) {
        return {QColor::fromRgb(0x182638), QColor::fromRgb(0xD4DFEC), QColor::fromRgb(0x8DC5FF)};
    }
    return {QColor::fromRgb(0xEAF1FA), QColor::fromRgb(0x35465B), QColor::fromRgb(0x0065D1)};
}

QuotePart::QuotePart(std::uint64_t seq, QString sender, QString line, bool dark)
    : ElementPart(QStringLiteral("quoted-message-%1").arg(seq)),
      sender_(std::move(sender)),
      line_(std::move(line)),
      colors_(quote_colors(dark)),
      font_(font_of(12, 400)),
      sender_font_(font_of(12, 600)) {}

// Two 15 px lines with a 2 px gap, inside 5 px of padding above and below.
constexpr int kQuoteTextHeight = 5 + 15 + 2 + 15;
// 11 px before the text, which includes the 3 px bar, and 8 px after it.
constexpr int kQuoteInsetX = 11 + 8;

// Asks for the wider of the sender and the quoted line, plus the attachment if there is one,
// capped at max_width. The text lines never wrap, so the height is 46 without an attachment, and a
// 60 px high attachment makes it 46 + 2 + 60 = 108.
QSize QuotePart::measure(int max_width) const {
    int natural = std::max(QFontMetrics(sender_font_).horizontalAdvance(sender_),
                           QFontMetrics(font_).horizontalAdvance(line_)) +
                  kQuoteInsetX + 1;
    int height = kQuoteTextHeight + 5 + 4;  // and the 4 px bottom margin
    if (attachment_) {
        const QSize card = attachment_->measure(std::max(1, max_width - kQuoteInsetX));
        natural = std::max(natural, card.width() + kQuoteInsetX);
        height += 2 + card.height();
    }
    return {std::min(natural, max_width), height};
}

// Places the attachment 2 px under the text, at y 39 within the part. Painting, elements and
// part_at all take the rectangle from here, and the offsets must agree with the height measure
// adds up: 39 + 60 + 5 of padding + 4 of margin is again 108.
std::optional<QRect> QuotePart::attachment_rect(const QRect& rect) const {
    if (!attachment_) {
        return std::nullopt;
    }
    const int width = std::max(1, rect.width() - kQuoteInsetX);
    const QSize card = attachment_->measure(width);
    return QRect(rect.x() + 11, rect.y() + kQuoteTextHeight + 2, std::min(card.width(), width),
                 card.height());
}

void QuotePart::paint(QPainter& painter, const QRect& rect,
                      const components::PartContext& context) const {
    // The last 4 px are the margin below the quote and stay unpainted. The elements and part_at
    // leave them out in the same way.
    const QRect box = rect.adjusted(0, 0, 0, -4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kQuoteRadius, kQuoteRadius);
    painter.fillPath(clip, colors_.background);
    // The clip lets the straight accent bar follow the box's rounded left corners.
    painter.setClipPath(clip);
    painter.fillRect(QRect(box.x(), box.y(), kQuoteBar, box.height()), colors_.accent);
    const int x = box.x() + 11;
    const int w = std::max(0, box.width() - kQuoteInsetX);
    painter.setFont(sender_font_);
    painter.setPen(colors_.accent);
    const QFontMetrics sm(sender_font_);
    painter.drawText(QRect(x, box.y() + 5, w, 15), Qt::AlignVCenter | Qt::AlignLeft,
                     sm.elidedText(sender_, Qt::ElideNone, w));
    painter.setFont(font_);
    painter.setPen(colors_.text);
    painter.drawText(QRect(x, box.y() + 5 + 15 + 2, w, 15), Qt::AlignVCenter | Qt::AlignLeft,
                     line_);
    // Restored before the attachment is painted, so the quote's clip, font and pen do not carry
    // over into it.
    painter.restore();
    if (const auto card = attachment_rect(rect)) {
        attachment_->paint(painter, *card, context);
    }
}

void QuotePart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    out.push_back({name(), rect.adjusted(0, 0, 0, -4), {}});
    out.push_back({QStringLiteral("quoted-sender"),
                   QRect(rect.x() + 11, rect.y() + 5, std::max(0, rect.width() - kQuoteInsetX), 15),
                   {}});
    if (const auto card = attachment_rect(rect)) {
        attachment_->elements(*card, out);
    }
}

// The attachment is asked first, and an empty answer from it falls back to the quote itself. A
// point in the bottom margin gives an empty string.
QString QuotePart::part_at(const QPoint& point, const QRect& rect) const {
    if (const auto card = attachment_rect(rect); card && card->contains(point)) {
        if (QString inner = attachment_->part_at(point, *card); !inner.isEmpty()) {
            return inner;
        }
    }
    return rect.adjusted(0, 0, 0, -4).contains(point) ? name() : QString();
}

// Builds the line's pieces once, in the order they are shown: edited mark, time, read receipt,
// then at most one delivery piece. Each piece stores its width here, and measuring and placing add
// up those stored widths.
MetaPart::MetaPart(MetaInputs inputs)
    : ElementPart(QStringLiteral("meta")), in_(std::move(inputs)), font_(font_of(11, 400)) {
    const QFontMetrics m(font_);
    const auto text = [&](QString t, Piece::Kind kind = Piece::Text, QString id = {},
                          QString tip = {}) {
        // Measured before the text is moved into the piece, since afterwards t could no longer be
        // relied on to hold it.
        const int w = m.horizontalAdvance(t);
        pieces_.push_back({std::move(t), std::move(id), std::move(tip), w, kind});
    };
    if (in_.edited) {
        text(QStringLiteral("编辑"));
    }
    if (in_.time) {
        text(*in_.time);
    }
    const QString index = QString::number(in_.row_index);
    if (in_.receipt) {
        // The length is passed along with the data, so the text needs no terminating zero.
        text(
            QString::fromUtf8(in_.receipt->mark.data(), static_cast<int>(in_.receipt->mark.size())),
            Piece::Mark, QStringLiteral("private-read-receipt-") + index,
            QString::fromUtf8(in_.receipt->text.data(),
                              static_cast<int>(in_.receipt->text.size())));
    }
    switch (in_.delivery) {
        case DeliveryElement::None:
            break;
        case DeliveryElement::NotSent:
            text(QString::fromUtf8(kNotSentText.data(), static_cast<int>(kNotSentText.size())));
            break;
        case DeliveryElement::Retry:
            // The retry button is as wide as its circle, not its glyph, and is the one piece that
            // raises the line's height, from 15 to 20.
            pieces_.push_back(
                {QStringLiteral("!"), QStringLiteral("retry-outbox-message-") + index,
                 QString::fromUtf8(kRetryTooltip.data(), static_cast<int>(kRetryTooltip.size())),
                 kRetrySize, Piece::RetryButton});
            break;
        case DeliveryElement::Pending:
            pieces_.push_back({{},
                               QStringLiteral("message-delivery-pending-") + index,
                               in_.delivery_label,
                               kSpinnerSize,
                               Piece::Spinner});
            break;
        case DeliveryElement::MediaBadge:
            pieces_.push_back({QStringLiteral("!"), QStringLiteral("image-send-status-") + index,
                               in_.delivery_label,
                               m.horizontalAdvance(QStringLiteral("!")) + 2 * kBadgePadding,
                               Piece::Badge});
            break;
        case DeliveryElement::Text:
            text(in_.delivery_label);
            break;
    }
    // The padding doubles as the sign that a pill is drawn behind the line, so it is set only when
    // busy colours exist and the line stands outside the bubble.
    padding_ = in_.busy && !in_.inside_bubble ? kBusyPadding : 0;
}

// Busy colours win outside a bubble. Inside one they are ignored, and the delivery colour depends
// on whose message it is.
QColor MetaPart::line_color() const {
    if (in_.busy && !in_.inside_bubble) {
        return in_.busy->second;
    }
    return in_.inside_bubble ? delivery_status_color(in_.dark, in_.own)
                             : muted_text_color(in_.dark);
}

// Pieces of 30 and 40 px give 30 + 3 + 40 = 73, or 89 with the 8 px pill padding on both sides.
// The width is capped at max_width, but the pieces themselves are not shrunk.
QSize MetaPart::measure(int max_width) const {
    int w = 2 * padding_;
    int h = kMetaLine;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        w += pieces_[i].width + (i > 0 ? kMetaGap : 0);
        if (pieces_[i].kind == Piece::RetryButton) {
            h = std::max(h, kRetrySize);
        }
    }
    return {std::min(w, std::max(0, max_width)), h};
}

// Returns one rectangle per piece, at the same index as in pieces_. Each is centred vertically by
// its own height: in a 20 px line, 15 px text starts 2 px down and a 12 px spinner 4 px down.
std::vector<QRect> MetaPart::piece_rects(const QRect& rect) const {
    std::vector<QRect> rects;
    int x = rect.x() + padding_;
    for (const Piece& p : pieces_) {
        const int h = p.kind == Piece::RetryButton ? kRetrySize
                      : p.kind == Piece::Spinner   ? kSpinnerSize
                                                   : kMetaLine;
        rects.emplace_back(x, rect.y() + (rect.height() - h) / 2, p.width, h);
        x += p.width + kMetaGap;
    }
    return rects;
}

void MetaPart::paint(QPainter& painter, const QRect& rect, const components::PartContext&) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = line_color();
    if (padding_ > 0) {
        const qreal radius = rect.height() / 2.0;
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect), radius, radius);
        // Reading in_.busy without a test relies on the constructor, which sets a padding above 0
        // only when busy has a value.
        painter.fillPath(pill, in_.busy->first);
    }
    painter.setFont(font_);
    const std::vector<QRect> rects = piece_rects(rect);
    const components::Theme& theme = components::current_theme();
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        const QRect& r = rects[i];
        switch (p.kind) {
            case Piece::Text:
                painter.setPen(color);
                painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.text);
                break;
            case Piece::Mark:
                painter.setPen(in_.receipt && in_.receipt->read ? read_mark_color(in_.dark)
                                                                : muted_text_color(in_.dark));
                painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.text);
                break;
            case Piece::Spinner:
                components::paint_spinner(painter, QRectF(r), muted_text_color(in_.dark),
                                          in_.spinner_ms);
                break;
            case Piece::RetryButton:
                // Without a pen the circle is only filled. The pen is set again right after,
                // because the exclamation mark needs one.
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme.color(components::Role::DangerBackground));
                painter.drawEllipse(r);
                painter.setPen(theme.color(components::Role::DangerForeground));
                painter.drawText(r, Qt::AlignCenter, p.text);
                break;
            case Piece::Badge: {
                QPainterPath badge;
                badge.addRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
                painter.fillPath(badge, theme.color(components::Role::DangerBackground));
                painter.setPen(theme.color(components::Role::DangerForeground));
                painter.drawText(r, Qt::AlignCenter, p.text);
                break;
            }
        }
    }
    painter.restore();
}

void MetaPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    const std::vector<QRect> rects = piece_rects(rect);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        // The edited mark, the time and plain delivery texts carry no id, so they are drawn but
        // not reported as elements.
        if (!pieces_[i].id.isEmpty()) {
            out.push_back({pieces_[i].id, rects[i], pieces_[i].tooltip});
        }
    }
}

// A point on a piece without an id, or in a gap, gives the part's own name. The rectangle itself
// is not tested here, so a point outside it gets that name as well.
QString MetaPart::part_at(const QPoint& point, const QRect& rect) const {
    const std::vector<QRect> rects = piece_rects(rect);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (!pieces_[i].id.isEmpty() && rects[i].contains(point)) {
            return pieces_[i].id;
        }
    }
    return name();
}

// The constructor adds a spinner piece only for a pending delivery, so other delivery states give
// nothing.
std::optional<QRect> MetaPart::spinner_rect(const QRect& rect) const {
    const std::vector<QRect> rects = piece_rects(rect);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].kind == Piece::Spinner) {
            return rects[i];
        }
    }
    return std::nullopt;
}

RedPacketCardPart::RedPacketCardPart(std::size_t position, QString greeting, QString label,
                                     qint64 spinner_ms)
    : ElementPart(QStringLiteral("open-red-packet-%1").arg(position)),
      greeting_(std::move(greeting)),
      label_(std::move(label)),
      spinner_ms_(spinner_ms),
      greeting_font_(font_of(13, 600)),
      label_font_(font_of(11, 400)) {}

// The card shrinks below 232 px when there is less room, and a negative width becomes 0. Its
// height stays 72.
QSize RedPacketCardPart::measure(int max_width) const {
    return {std::clamp(max_width, 0, kPacketCardWidth), kPacketCardHeight};
}

// The colour is chosen from the label text, so changing a label's wording can change the card's
// background.
QColor RedPacketCardPart::background() const {
    return red_packet_card_color(label_.toStdString());
}

QRect RedPacketCardPart::spinner_rect(const QRect& rect) const {
    // Right-aligned with 8 px of padding. The + 1 after center() makes up for QRect rounding down:
    // for a 72 px high card at y 0 the centre is 35, and the middle edge is 36.
    const int side = components::kBurstSpinnerSide;
    return {rect.right() + 1 - kPacketPadRight - side, rect.center().y() + 1 - side / 2, side,
            side};
}

void RedPacketCardPart::paint(QPainter& painter, const QRect& rect,
                              const components::PartContext& /*context*/) const {
    painter.save();
    painter.fillRect(rect, background());
    const QRect spinner = spinner_rect(rect);
    const int left = rect.left() + kPacketPadLeft;
    // The text column takes what is left between the left padding and the gap before the spinner,
    // and never goes below 0 on a narrow card.
    const int column_w = std::max(0, spinner.left() - kPacketGap - left);
    const int column_h = kPacketGreetingLine + kPacketTextGap + kPacketLabelLine;
    // The two lines and their gap are 17 + 5 + 15 = 37 px high, so on a 72 px card the greeting
    // starts at 17 and the label at 39.
    const int top = rect.top() + (rect.height() - column_h) / 2;
    painter.setPen(Qt::white);
    painter.setFont(greeting_font_);
    const QRect greeting(left, top, column_w, kPacketGreetingLine);
    painter.drawText(greeting, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(greeting_font_).elidedText(greeting_, Qt::ElideRight, column_w));
    QColor label_color(Qt::white);
    label_color.setAlpha(kPacketLabelAlpha);
    painter.setPen(label_color);
    painter.setFont(label_font_);
    const QRect label(left, greeting.bottom() + 1 + kPacketTextGap, column_w, kPacketLabelLine);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(label_font_).elidedText(label_, Qt::ElideRight, column_w));
    // The frame is computed from elapsed time in seconds, so 1500 ms becomes 1.5. The
    // spinners_still setting is handed on with it.
    components::paint_spinner_frame(
        painter, QRectF(spinner),
        components::spinner_frame(static_cast<double>(spinner_ms_) / 1000.0,
                                  components::spinners_still()));
    painter.restore();
}

void RedPacketCardPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    out.push_back({name(), rect, QStringLiteral("红包，") + label_});
}

}  // namespace mirvok::window
