#include "mirvok-components/display/text.hpp"

#include <QEvent>
#include <QPainter>

#include "mirvok-components/spinner.hpp"

namespace mirvok::components {

TextBlock::TextBlock(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style) {
    setFont(text_font(style));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::set_text(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    lines_.reset();
    updateGeometry();
    update();
}

const TextLines& TextBlock::lines(int width) const {
    if (!lines_ || lines_width_ != width) {
        lines_ = std::make_unique<TextLines>(text_, font(), style_.line_px, width, true);
        lines_width_ = width;
    }
    return *lines_;
}

int TextBlock::line_count() const {
    return lines(width()).line_count();
}

int TextBlock::heightForWidth(int width) const {
    return std::max(style_.line_px, lines(width).size().height());
}

QSize TextBlock::sizeHint() const {
    const QSize natural = TextLines(text_, font(), style_.line_px, 0, true).size();
    return {natural.width() + 1, std::max(style_.line_px, natural.height())};
}

QSize TextBlock::minimumSizeHint() const {
    return {0, style_.line_px};
}

bool TextBlock::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void TextBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color =
        style_.color ? current_theme().color(*style_.color) : palette().color(QPalette::WindowText);
    lines(width()).paint(painter, QPointF(0, 0), color);
}

TextBlock* body_text(const QString& text, QWidget* parent) {
    return new TextBlock(text, kBodyText, parent);
}

TextBlock* muted_text(const QString& text, QWidget* parent) {
    return new TextBlock(text, kMutedText, parent);
}

Box* loading_hint(const QString& message, QWidget* parent) {
    BoxStyle style;
    style.direction = Qt::Horizontal;
    style.centre_cross = true;
    style.gap = rem(0.5);
    auto* row = new Box(style, parent);
    row->add(new Spinner(rem(1), Role::PrimaryBackground));
    row->add(muted_text(message));
    return row;
}

}  // namespace mirvok::components
