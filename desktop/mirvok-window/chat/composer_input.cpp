#include "mirvok-window/chat/composer_input.hpp"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "mirvok-components/theme.hpp"

namespace mirvok::window {

ComposerInput::ComposerInput(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("chat.message-composer"));
    setAccessibleName(QStringLiteral("消息输入框"));
    setPlaceholderText(QStringLiteral("输入消息…"));
    setFont(components::program_font(13, 400));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The document's layout has taken the change in by now, so the lines counted are current.
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fit_height();
        // A composition's preedit also signals; only a change of the text itself counts.
        if (QString text = toPlainText(); text != text_) {
            text_ = std::move(text);
            if (changed_) {
                changed_();
            }
        }
    });
    fit_height();
}

bool ComposerInput::composing() const {
    const QTextLayout* layout = textCursor().block().layout();
    return layout != nullptr && !layout->preeditAreaText().isEmpty();
}

int ComposerInput::text_lines() const {
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (layout != nullptr) {
            layout->ensureBlockLayout(block);
        }
        lines += std::max(1, block.layout()->lineCount());
        // Only the first rows decide the height; a long text is not counted to its end.
        if (lines > kComposerMaxRows) {
            break;
        }
    }
    return std::max(1, lines);
}

void ComposerInput::fit_height() {
    const int rows = std::min(text_lines(), kComposerMaxRows);
    // The editor gives every line a whole number of pixels and scrolls once the lines, the two
    // document margins and one pixel no longer fit the viewport.
    const int line = static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
    const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
    const QMargins frame = contentsMargins();
    const int height = rows * line + 2 * margin + 1 + frame.top() + frame.bottom();
    if (height != this->height() || minimumHeight() != maximumHeight()) {
        setFixedHeight(height);
    }
}

void ComposerInput::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text anew.
    if (event->oldSize().width() != event->size().width()) {
        fit_height();
    }
}

void ComposerInput::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (composing()) {
        // The key belongs to the composition: the method commits its candidate.
        QGuiApplication::inputMethod()->commit();
        return;
    }
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        textCursor().insertBlock();
        ensureCursorVisible();
        return;
    }
    if (submit_) {
        submit_();
    }
}

}  // namespace mirvok::window
