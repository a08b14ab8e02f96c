#include "mirvok-components/bot_badge.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "mirvok-components/style.hpp"

namespace mirvok::components {

namespace {

constexpr TextStyle kBotBadgeText{.size_px = 11, .line_px = 15, .weight = 400};
const QString kBotText = QStringLiteral("BOT");

QColor badge_color() {
    return current_theme().color(Role::PrimaryBackground);
}

}  // namespace

BotBadge::BotBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bot-badge"));
    setFont(text_font(kBotBadgeText));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BotBadge::sizeHint() const {
    const double text = QFontMetricsF(font()).horizontalAdvance(kBotText);
    return {static_cast<int>(std::ceil(text)) + 2 * rem(0.25), kBotBadgeText.line_px};
}

void BotBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = badge_color();
    fill.setAlphaF(kBotBadgeFillOpacity);
    paint_rounded(painter, QRectF(rect()), rem(0.5), fill, std::nullopt, 0);
    painter.setPen(badge_color());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, kBotText);
}

QWidget* bot_badge(QWidget* parent) {
    return new BotBadge(parent);
}

}  // namespace mirvok::components
