// Text laid out on lines a fixed distance apart, whatever font a glyph falls back to: every line
// keeps the baseline the main font gives it inside its line box. Paints a selected range and maps
// points to text positions. Plain text only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace mirvok::components {

// Selected range of a text, in UTF-16 positions, start <= end.
struct TextRange {
    int start = 0;
    int end = 0;
    bool empty() const { return start >= end; }
};

class TextLines {
  public:
    // Wraps at word boundaries (anywhere inside a word too long for a line) when `wrap`; else one
    // line. A width below 1 lays out without a limit.
    TextLines(const QString& text, const QFont& font, int line_height, int max_width, bool wrap);

    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // Width of the longest line (rounded up) by the number of lines times the line height.
    QSize size() const { return size_; }
    int line_count() const { return layout_.lineCount(); }
    int line_height() const { return line_height_; }
    const QString& text() const { return text_; }

    // The top of the line box of `line` relative to the origin.
    int line_top(int line) const { return line * line_height_; }

    void paint(QPainter& painter, const QPointF& origin, const QColor& color,
               TextRange selection = {}, const QColor& selection_color = {}) const;

    // The text position nearest to `point` (relative to the origin).
    int position_at(const QPointF& point) const;

  private:
    QString text_;
    int line_height_;
    QTextLayout layout_;
    QSize size_;
};

}  // namespace mirvok::components
