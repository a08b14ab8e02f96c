#include "mirvok-components/typography.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "mirvok-components/button.hpp"
#include "mirvok-components/style.hpp"

namespace mirvok::components {

SelectableLabel::SelectableLabel(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text) {
    setCursor(Qt::IBeamCursor);
    // Focus comes from a left press only (see mousePressEvent), never from other buttons.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SelectableLabel::~SelectableLabel() {
    text_selection::release(this);
}

void SelectableLabel::set_text(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    if (anchor_ != cursor_) {
        clear_selection();
        text_selection::release(this);
    }
    anchor_ = cursor_ = 0;
    updateGeometry();
    update();
}

QString SelectableLabel::shown_text() const {
    QString one_line = text_;
    one_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(one_line, Qt::ElideRight, width());
}

const TextLines& SelectableLabel::lines() const {
    const QString shown = shown_text();
    if (!lines_ || shown != lines_for_) {
        lines_ = std::make_unique<TextLines>(shown, font(), kBodyText.line_px, 0, false);
        lines_for_ = shown;
    }
    return *lines_;
}

QPointF SelectableLabel::origin() const {
    return {0, (height() - kBodyText.line_px) / 2.0};
}

int SelectableLabel::to_text_position(int shown_position) const {
    const QString shown = lines().text();
    if (shown == text_) {
        return shown_position;
    }
    // Elided: the head is the whole text's head; the ellipsis stands for the rest.
    const int head = static_cast<int>(shown.size()) - 1;
    return shown_position <= head ? shown_position : static_cast<int>(text_.size());
}

QString SelectableLabel::selected_text() const {
    const int from = to_text_position(std::min(anchor_, cursor_));
    const int to = to_text_position(std::max(anchor_, cursor_));
    return text_.mid(from, to - from);
}

void SelectableLabel::clear_selection() {
    anchor_ = cursor_;
    dragging_ = false;
    update();
}

void SelectableLabel::publish() {
    const QString selected = selected_text();
    if (selected.isEmpty()) {
        text_selection::release(this);
    } else {
        text_selection::set(this, this, objectName(), selected);
    }
}

QSize SelectableLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_) + 1, kBodyText.line_px};
}

QSize SelectableLabel::minimumSizeHint() const {
    return {0, kBodyText.line_px};
}

bool SelectableLabel::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void SelectableLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TextRange range{std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
    lines().paint(painter, origin(), palette().color(QPalette::WindowText), range,
                  current_theme().color(Role::Selection));
}

void SelectableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int at = lines().position_at(event->position() - origin());
    if (anchor_ != cursor_) {
        text_selection::release(this);
    }
    anchor_ = cursor_ = at;
    dragging_ = true;
    update();
}

void SelectableLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const int at = lines().position_at(event->position() - origin());
    if (at != cursor_) {
        cursor_ = at;
        publish();
        update();
    }
}

void SelectableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        event->ignore();
        return;
    }
    dragging_ = false;
}

void SelectableLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && anchor_ != cursor_) {
        QGuiApplication::clipboard()->setText(selected_text());
        return;
    }
    QWidget::keyPressEvent(event);
}

SelectableLabel* selectable_text(const QString& id, const QString& text, QWidget* parent) {
    auto* label = new SelectableLabel(text, parent);
    label->setObjectName(id);
    return label;
}

SelectableLabel* selectable_text_named_id(const QString& name, int index, const QString& text,
                                          QWidget* parent) {
    return selectable_text(name + QLatin1Char('-') + QString::number(index), text, parent);
}

Button* with_button_text(Button* button, const QString& text) {
    button->set_label(text);
    return button;
}

}  // namespace mirvok::components
