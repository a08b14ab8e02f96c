#include "mirvok-window/message_flow/bot_keyboard.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <variant>

#include "mirvok-components/theme.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"

namespace mirvok::window {
namespace {
constexpr int kButtonUnit = 42;
constexpr int kButtonGap = 4;
constexpr int kRowGap = 4;  // 0.25 rem
constexpr int kButtonHeight = 28;
constexpr int kButtonRadius = 6;
}  // namespace

const ButtonRows* bot_keyboard_rows(const ChatMessage& m) {
    if (m.bot_keyboard) {
        return &m.bot_keyboard->rows();
    }
    if (!m.detail) {
        return nullptr;
    }
    const ButtonRows* rows = nullptr;
    if (const auto* d = std::get_if<MessageDetail::BotPhoto>(&m.detail->value)) {
        rows = &d->keyboard;
    } else if (const auto* d = std::get_if<MessageDetail::BotReply>(&m.detail->value)) {
        rows = &d->keyboard;
    } else if (const auto* d = std::get_if<MessageDetail::BotKeyboard>(&m.detail->value)) {
        rows = &d->rows;
    }
    return rows && !rows->empty() ? rows : nullptr;
}

bool shows_bot_keyboard(const ChatMessage& m, bool own, bool bot_sender) {
    return m.seq != 0 && !m.id.empty() && !own && is_chat_conversation(m.conversation) &&
           bot_sender && bot_keyboard_rows(m);
}

BotKeyboardPart::BotKeyboardPart(const ButtonRows& rows, bool pending)
    : ElementPart(QStringLiteral("bot-keyboard")),
      rows_(rows),
      pending_(pending),
      font_(components::program_font(12, 400)) {}

QSize BotKeyboardPart::measure(int max_width) const {
    std::size_t n = 1;
    for (const ButtonRow& row : rows_) {
        n = std::max(n, row.size());
    }
    const int natural = static_cast<int>(n) * kButtonUnit + (static_cast<int>(n) - 1) * kButtonGap;
    const int count = static_cast<int>(rows_.size());
    return {std::min(natural, std::max(0, max_width)),
            count * kButtonHeight + std::max(0, count - 1) * kRowGap};
}

std::vector<std::pair<QRect, const BotButton*>> BotKeyboardPart::buttons(const QRect& rect) const {
    std::vector<std::pair<QRect, const BotButton*>> out;
    int y = rect.y();
    for (const ButtonRow& row : rows_) {
        const int n = static_cast<int>(row.size());
        if (n > 0) {
            const int w = (rect.width() - (n - 1) * kButtonGap) / n;
            for (int i = 0; i < n; ++i) {
                out.emplace_back(QRect(rect.x() + i * (w + kButtonGap), y, w, kButtonHeight),
                                 &row[static_cast<std::size_t>(i)]);
            }
        }
        y += kButtonHeight + kRowGap;
    }
    return out;
}

void BotKeyboardPart::paint(QPainter& painter, const QRect& rect,
                            const components::PartContext&) const {
    const components::Theme& theme = components::current_theme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font_);
    const QFontMetrics metrics(font_);
    for (const auto& [r, button] : buttons(rect)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius, kButtonRadius);
        painter.fillPath(path, theme.color(components::Role::SecondaryBackground));
        painter.setPen(theme.color(components::Role::Border));
        painter.drawPath(path);
        painter.setPen(theme.color(pending_ ? components::Role::MutedForeground
                                            : components::Role::Foreground));
        painter.drawText(r, Qt::AlignCenter,
                         metrics.elidedText(QString::fromStdString(button->text), Qt::ElideRight,
                                            r.width() - 8));
    }
    painter.restore();
}

void BotKeyboardPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    for (const auto& [r, button] : buttons(rect)) {
        out.push_back({QStringLiteral("bot-button-") + QString::fromStdString(button->id), r, {}});
    }
}

}  // namespace mirvok::window
