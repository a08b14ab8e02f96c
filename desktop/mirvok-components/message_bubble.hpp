// The message bubble: paint-only, no widget per message. A bubble is built for a message, laid out
// for the width its row gives (`layout`, which the timeline caches), painted at an origin, and
// asked which part lies under a point.
//
// Inside the frame, top to bottom: the top slot, the text row (the body text, or the body
// override, then the trailing slot, bottom-aligned), the content slot and the extra content slot.
// Without a body text there is no text row and the override, trailing slot and selection are not
// shown. Above and below slots sit outside the frame in a column at most 82 % of the width; without
// them the bubble itself is at most 82 %. The below slot usually holds a `FooterRow`. A bare bubble
// has no fill, border, radius or padding. A selectable body paints the range of the window's
// selection it is given and maps points to text positions.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/text_lines.hpp"

class QPainter;

namespace mirvok::components {

// What a part paints with: the text colour of the place it sits in.
struct PartContext {
    QColor text;
};

// One piece of a bubble's slots. Measures, paints and names what lies under a point.
class BubblePart {
  public:
    virtual ~BubblePart() = default;

    // The size the part takes when it may be at most `max_width` wide.
    virtual QSize measure(int max_width) const = 0;
    virtual void paint(QPainter& painter, const QRect& rect, const PartContext& context) const = 0;
    // The name of the part, or of its piece, under `point` (inside `rect`).
    virtual QString part_at(const QPoint& point, const QRect& rect) const;

    const QString& name() const { return name_; }

  protected:
    explicit BubblePart(QString name) : name_(std::move(name)) {}

  private:
    QString name_;
};

// One line of plain text, elided, in a text style (the place's colour unless it names a role).
class TextPart : public BubblePart {
  public:
    TextPart(QString name, QString text, const TextStyle& style = kBodyText);

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect, const PartContext& context) const override;

  private:
    QString text_;
    TextStyle style_;
    QFont font_;
};

// A row with a start and an end, 0.5 rem apart at least; the end sits at the row's end.
class FooterRow : public BubblePart {
  public:
    FooterRow(std::unique_ptr<BubblePart> start, std::unique_ptr<BubblePart> end);

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect, const PartContext& context) const override;
    QString part_at(const QPoint& point, const QRect& rect) const override;

  private:
    QRect start_rect(const QRect& rect) const;
    QRect end_rect(const QRect& rect) const;

    std::unique_ptr<BubblePart> start_;
    std::unique_ptr<BubblePart> end_;
};

// Where everything of a bubble lies for one width; empty rects for what is not shown.
struct BubbleLayout {
    int width = 0;  // the width laid out for
    QSize size;     // everything, above and below included
    QRect frame;    // the bubble itself
    QRect above, top, text_row, body, trailing, content, content_extra, below;
    std::shared_ptr<const TextLines> body_lines;  // the body text, unless overridden or absent
};

inline constexpr double kBubbleCap = 0.82;

class MessageBubble {
  public:
    MessageBubble(QString body, bool own, bool dark, bool bare = false);

    MessageBubble& set_top(std::unique_ptr<BubblePart> part);
    MessageBubble& set_above(std::unique_ptr<BubblePart> part);
    MessageBubble& set_content(std::unique_ptr<BubblePart> part);
    MessageBubble& set_text_trailing(std::unique_ptr<BubblePart> part);
    MessageBubble& set_content_extra(std::unique_ptr<BubblePart> part);
    MessageBubble& set_below(std::unique_ptr<BubblePart> part);
    MessageBubble& set_body_override(std::unique_ptr<BubblePart> part);
    // The body text becomes selectable under the element id `id`.
    MessageBubble& set_selectable(QString id);

    const QString& body() const { return body_; }
    const QString& selection_id() const { return selection_id_; }
    bool selectable() const { return !selection_id_.isEmpty() && !body_override_; }

    BubbleColors colors() const { return message_bubble_color(dark_, own_); }
    QColor border_color() const;

    BubbleLayout layout(int width) const;

    // Paints with the top left of the layout at `origin`; `selection` is this body's part of the
    // window's selection.
    void paint(QPainter& painter, const QPoint& origin, const BubbleLayout& layout,
               TextRange selection = {}) const;

    // The name of what lies under `point` (layout coordinates): a slot part's name, the selection
    // id or "body" for the body text, "bubble" for the rest of the frame, empty outside.
    QString part_at(const BubbleLayout& layout, const QPoint& point) const;

    // The body text position nearest `point` (layout coordinates) when the body is selectable.
    std::optional<int> text_position_at(const BubbleLayout& layout, const QPoint& point) const;

  private:
    QString body_;
    bool own_;
    bool dark_;
    bool bare_;
    QString selection_id_;
    std::unique_ptr<BubblePart> top_, above_, content_, text_trailing_, content_extra_, below_,
        body_override_;
};

}  // namespace mirvok::components
