#include "mirvok-components/elided_label.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace mirvok::components {

namespace {

QString one_line(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent), text_(one_line(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::set_text(const QString& text) {
    QString line = one_line(text);
    if (line == text_) {
        return;
    }
    text_ = std::move(line);
    updateGeometry();
    update();
}

void ElidedLabel::set_text_style(const TextStyle& style) {
    style_ = style;
    setFont(text_font(style));
    updateGeometry();
    update();
}

void ElidedLabel::set_shrinkable(bool shrinkable) {
    shrinkable_ = shrinkable;
    updateGeometry();
}

int ElidedLabel::line_height() const {
    return style_ ? style_->line_px : kBodyText.line_px;
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_) + 1, line_height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return shrinkable_ ? QSize(0, line_height()) : sizeHint();
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(style_ && style_->color ? current_theme().color(*style_->color)
                                           : palette().color(QPalette::WindowText));
    const int top = (height() - line_height()) / 2;
    const int baseline = top + (line_height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(0, baseline), shown_text());
}

}  // namespace mirvok::components
