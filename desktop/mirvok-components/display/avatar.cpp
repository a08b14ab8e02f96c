#include "mirvok-components/display/avatar.hpp"

#include <QEvent>
#include <QPainter>

#include "mirvok-components/style.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::components {

QString avatar_letter(std::string_view display_name) {
    if (display_name.empty()) {
        return QString(QChar(0x804A));
    }
    std::size_t pos = 0;
    const std::optional<char32_t> first = utf8::decode(display_name, pos);
    const char32_t scalar = first ? *first : U'\uFFFD';
    return QString::fromUcs4(&scalar, 1);
}

void paint_round_avatar(QPainter& painter, const QRect& rect, const QString& letter) {
    const Theme& theme = current_theme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Role::PrimaryBackground));
    painter.drawEllipse(QRectF(rect));
    painter.setPen(theme.color(Role::PrimaryForeground));
    painter.setFont(text_font(kBodyText));
    painter.drawText(rect, Qt::AlignCenter, letter);
    painter.restore();
}

RoundAvatar::RoundAvatar(std::string_view display_name, QWidget* parent)
    : QWidget(parent), letter_(avatar_letter(display_name)) {
    setFixedSize(rem(2.625), rem(2.625));
}

void RoundAvatar::set_name(std::string_view display_name) {
    QString letter = avatar_letter(display_name);
    if (letter != letter_) {
        letter_ = std::move(letter);
        update();
    }
}

QSize RoundAvatar::sizeHint() const {
    return {rem(2.625), rem(2.625)};
}

bool RoundAvatar::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void RoundAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_round_avatar(painter, rect(), letter_);
}

RoundAvatar* round_avatar(std::string_view display_name, QWidget* parent) {
    return new RoundAvatar(display_name, parent);
}

}  // namespace mirvok::components
