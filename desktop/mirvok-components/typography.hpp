// Selectable one-line labels and button labels.
//
// `SelectableLabel` shows one line of plain text, elided with U+2026, with the I-beam cursor. A
// left press focuses it and starts a selection; dragging selects; Ctrl+C copies the selected part
// of the whole text (a selection that reaches the ellipsis takes the hidden rest). The selection
// is the window's one selection (`text_selection`), held under the label's objectName. Setting
// the same text again keeps the selection; other buttons neither focus nor select.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

#include "mirvok-components/text_lines.hpp"
#include "mirvok-components/text_selection.hpp"

namespace mirvok::components {

class Button;

class SelectableLabel : public QWidget, public text_selection::Holder {
  public:
    explicit SelectableLabel(const QString& text = {}, QWidget* parent = nullptr);
    ~SelectableLabel() override;

    // Sets nothing (and keeps the selection) when the text is unchanged.
    void set_text(const QString& text);
    const QString& text() const { return text_; }

    QString shown_text() const;
    QString selected_text() const;
    void clear_selection() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    const TextLines& lines() const;
    QPointF origin() const;
    // A position in the shown text as a position in the whole text.
    int to_text_position(int shown_position) const;
    void publish();

    QString text_;
    int anchor_ = 0;
    int cursor_ = 0;
    bool dragging_ = false;
    mutable std::unique_ptr<TextLines> lines_;
    mutable QString lines_for_;
};

// A selectable label under a fixed element id.
SelectableLabel* selectable_text(const QString& id, const QString& text, QWidget* parent = nullptr);
// ... under the element id "name-N".
SelectableLabel* selectable_text_named_id(const QString& name, int index, const QString& text,
                                          QWidget* parent = nullptr);

// Gives a button its elided label at 13 px on 18 px lines, weight 400; returns the button.
Button* with_button_text(Button* button, const QString& text);

}  // namespace mirvok::components
