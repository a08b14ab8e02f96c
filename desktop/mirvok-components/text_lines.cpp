/*
 * Lays a text out once, in the constructor, and then answers for its size, painting and hit
 * testing from that stored layout. Lines sit a fixed height apart, so a line's top is its index
 * times the height, and painting a selection and finding a position both rely on this. Positions
 * count the UTF-16 units of the original text.
 */
#include "mirvok-components/text_lines.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirvok::components {

TextLines::TextLines(const QString& text, const QFont& font, int line_height, int max_width,
                     bool wrap)
    : text_(text), line_height_(line_height) {
    layout_.setFont(font);
    // Breaks in the text start new lines when wrapping; on one line they read as spaces.
    QString shown = text;
    // Swaps one character for one, so a position in the layout is the same position in `text_`.
    shown.replace(QLatin1Char('\n'), wrap ? QChar(QChar::LineSeparator) : QChar(u' '));
    layout_.setText(shown);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);
    // With a line height of 20 and a font 16 high with an ascent of 12, the baseline lies at (20 -
    // 16) / 2 + 12 = 14.
    const QFontMetricsF metrics(font);
    // The baseline of the main font inside the line box; fallback glyphs hang from it.
    const qreal baseline = (line_height - metrics.height()) / 2.0 + metrics.ascent();
    // The width limits only wrapped text. For a single line, or a width below 1, a huge number
    // stands for no limit.
    const qreal limit = max_width >= 1 && wrap ? max_width : std::numeric_limits<qreal>::max() / 4;
    qreal widest = 0;
    layout_.beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = layout_.createLine();
        if (!line.isValid()) {
            break;
        }
        // Must come before the position is set: the line's ascent is known only once its glyphs
        // have been fitted to the width.
        line.setLineWidth(limit);
        // Whole pixels: glyphs at fractional heights miss Qt's glyph cache.
        line.setPosition(QPointF(0, std::round(i * line_height + baseline - line.ascent())));
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout_.endLayout();
    size_ = QSize(static_cast<int>(std::ceil(widest)), layout_.lineCount() * line_height);
}

void TextLines::paint(QPainter& painter, const QPointF& origin, const QColor& color,
                      TextRange selection, const QColor& selection_color) const {
    // Selection boxes go first, so that the glyphs are drawn over them.
    if (!selection.empty()) {
        for (int i = 0; i < layout_.lineCount(); ++i) {
            const QTextLine line = layout_.lineAt(i);
            // Cuts the selection to this line: with 5 to 15 selected and a line covering 10 to 20,
            // 10 to 15 is filled. Lines outside the selection are skipped.
            const int from = std::max(selection.start, line.textStart());
            const int to = std::min(selection.end, line.textStart() + line.textLength());
            if (from >= to) {
                continue;
            }
            // In right-to-left text the later position has the smaller x, hence the minimum and
            // the absolute width below.
            const qreal x0 = line.cursorToX(from), x1 = line.cursorToX(to);
            painter.fillRect(QRectF(origin.x() + std::min(x0, x1), origin.y() + line_top(i),
                                    std::abs(x1 - x0), line_height_),
                             selection_color);
        }
    }
    painter.setPen(color);
    layout_.draw(&painter, origin);
}

int TextLines::position_at(const QPointF& point) const {
    if (layout_.lineCount() == 0) {
        return 0;
    }
    const int index = std::clamp(static_cast<int>(std::floor(point.y() / line_height_)), 0,
                                 layout_.lineCount() - 1);
    if (point.y() < 0) {
        return 0;
    }
    if (point.y() >= layout_.lineCount() * line_height_) {
        return static_cast<int>(text_.size());
    }
    return layout_.lineAt(index).xToCursor(point.x());
}

}  // namespace mirvok::components
