// Text blocks: wrapping plain text on 18 px lines (`TextBlock`), body and muted texts, and the
// loading hint (a small spinner in `primary.background` and a muted text, 0.5 rem apart).
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "mirvok-components/style.hpp"
#include "mirvok-components/text_lines.hpp"

namespace mirvok::components {

class TextBlock : public QWidget {
  public:
    explicit TextBlock(const QString& text, const TextStyle& style = kBodyText,
                       QWidget* parent = nullptr);

    // Sets nothing when the text is unchanged.
    void set_text(const QString& text);
    const QString& text() const { return text_; }
    int line_count() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    const TextLines& lines(int width) const;

    QString text_;
    TextStyle style_;
    mutable std::unique_ptr<TextLines> lines_;
    mutable int lines_width_ = -1;
};

// Body text in `muted.foreground`.
inline constexpr TextStyle kMutedText{.color = Role::MutedForeground};

// 13 px on 18 px lines, weight 400, in the inherited colour.
TextBlock* body_text(const QString& text, QWidget* parent = nullptr);
// The same in `muted.foreground`.
TextBlock* muted_text(const QString& text, QWidget* parent = nullptr);

class Box;
Box* loading_hint(const QString& message, QWidget* parent = nullptr);

}  // namespace mirvok::components
