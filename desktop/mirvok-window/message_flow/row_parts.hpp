// The pieces a timeline row puts into its bubble's slots or beside it: the text with mention
// spans, the quote block and the meta line. Each names its hit-testable elements (id, rect and
// tooltip) for a rect it is painted in. Rebuilt on every paint from the row's facts.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

#include "mirvok-components/message_bubble.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"

namespace mirvok::window {

struct RowElement {
    QString id;
    QRect rect;
    QString tooltip;
};

// A part that names elements inside it.
class ElementPart : public components::BubblePart {
  public:
    virtual void elements(const QRect& rect, std::vector<RowElement>& out) const = 0;

  protected:
    using BubblePart::BubblePart;
};

// Plain text wrapped with QTextLayout, mention ranges (UTF-16) in the mention colour.
class MentionTextPart final : public ElementPart {
  public:
    struct Range {
        int start = 0;
        int length = 0;
    };
    MentionTextPart(QString id, QString text, std::vector<Range> spans, QColor mention);

    // The index of the span under `point` (inside `rect`), if any.
    std::optional<std::size_t> span_at(const QPoint& point, const QRect& rect) const;

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;

  private:
    void lay_out(int width) const;
    QString text_;
    std::vector<Range> spans_;
    QColor mention_;
    QFont font_;
    mutable QTextLayout layout_;
    mutable int laid_width_ = -1;
    mutable QSize size_;
};

struct QuoteColors {
    QColor background, text, accent;
};
QuoteColors quote_colors(bool dark);

// The quote block of a reply: the quoted sender and first line, and beneath them the quoted
// message's attachment when it has one (measured without a width limit of its own).
class QuotePart final : public ElementPart {
  public:
    QuotePart(std::uint64_t message_seq, QString sender, QString line, bool dark);
    void set_attachment(std::unique_ptr<ElementPart> part) { attachment_ = std::move(part); }
    const ElementPart* attachment() const { return attachment_.get(); }
    // Where the attachment lies inside the block's `rect`.
    std::optional<QRect> attachment_rect(const QRect& rect) const;

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;
    QString part_at(const QPoint& point, const QRect& rect) const override;

  private:
    QString sender_, line_;
    QuoteColors colors_;
    QFont font_, sender_font_;
    std::unique_ptr<ElementPart> attachment_;
};

// The red-packet card in a bubble's content slot: 232 × 72 px (never wider than the slot) on red
// for "待领取", grey otherwise; the greeting (13/17 px, 600) over the label (11/15 px, white at
// 224/255) beside the 52 px white burst spinner. Names "open-red-packet-{position}" with the
// tooltip "红包，" and the label.
class RedPacketCardPart final : public ElementPart {
  public:
    RedPacketCardPart(std::size_t position, QString greeting, QString label, qint64 spinner_ms);

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;

    const QString& label() const { return label_; }
    QColor background() const;
    // The spinner's rect inside the card's `rect`.
    QRect spinner_rect(const QRect& rect) const;

  private:
    QString greeting_, label_;
    qint64 spinner_ms_ = 0;
    QFont greeting_font_, label_font_;
};

// What the meta line shows.
struct MetaInputs {
    std::optional<QString> time;
    bool edited = false;
    std::optional<ReadReceipt> receipt;
    DeliveryElement delivery = DeliveryElement::None;
    QString delivery_label;
    std::size_t row_index = 0;
    bool inside_bubble = false;
    bool dark = false;
    bool own = false;
    std::optional<std::pair<QColor, QColor>> busy;  // page background, page text
    qint64 spinner_ms = 0;                          // how far the spinner has turned
};

class MetaPart final : public ElementPart {
  public:
    explicit MetaPart(MetaInputs inputs);

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;
    QString part_at(const QPoint& point, const QRect& rect) const override;

    QColor line_color() const;
    // The spinner's rect inside `rect`, when it shows one.
    std::optional<QRect> spinner_rect(const QRect& rect) const;

  private:
    struct Piece {
        QString text;
        QString id;
        QString tooltip;
        int width = 0;
        enum Kind { Text, Mark, Spinner, RetryButton, Badge } kind = Text;
    };
    std::vector<QRect> piece_rects(const QRect& rect) const;

    MetaInputs in_;
    QFont font_;
    std::vector<Piece> pieces_;
    int padding_ = 0;
};

}  // namespace mirvok::window
