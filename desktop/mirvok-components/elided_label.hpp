// One line of plain text that ends in U+2026 when it does not fit. Never renders markup: every
// label of outside text is one of these. Lines are 18 px (or the style's line height) whatever
// font a glyph falls back to. Colour: the palette's WindowText (inherited) or the style's role.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "mirvok-components/style.hpp"

namespace mirvok::components {

class ElidedLabel : public QWidget {
  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Sets nothing when the text is unchanged.
    void set_text(const QString& text);
    const QString& text() const { return text_; }

    // What is drawn at the current width: the text, or its head and U+2026.
    QString shown_text() const;
    bool elided() const { return shown_text() != text_; }

    // Own font, line height and colour instead of the inherited ones.
    void set_text_style(const TextStyle& style);
    // By default the label may shrink to nothing (and elide); otherwise its minimum is its hint.
    void set_shrinkable(bool shrinkable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int line_height() const;

    QString text_;
    std::optional<TextStyle> style_;
    bool shrinkable_ = true;
};

}  // namespace mirvok::components
