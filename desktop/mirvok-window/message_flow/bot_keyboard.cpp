#include "mirvok-window/message_flow/bot_keyboard.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <variant>

#include "mirvok-components/spinner.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"

namespace mirvok::window {
namespace {
constexpr int kButtonUnit = 42;
constexpr int kButtonGap = 4;
constexpr int kRowGap = 4;         // 0.25 rem
constexpr int kButtonHeight = 36;  // 2.25 rem
constexpr int kButtonPadding = 4;  // 0.25 rem
constexpr int kButtonRadius = 6;
constexpr int kKeySpinnerSize = 14;

QColor rgba(unsigned value) {
    return QColor(static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

QColor rgb(unsigned value) {
    return rgba((value << 8) | 0xFF);
}

QString button_prefix(const std::string& message_id) {
    return QStringLiteral("bot-button-") + QString::fromStdString(message_id) + QLatin1Char('-');
}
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

BotButtonPalette bot_button_palette(bool pending, bool dark) {
    if (dark) {
        return pending ? BotButtonPalette{rgba(0x435971E6), rgb(0xDFE7F0), rgba(0x8BA5BE99)}
                       : BotButtonPalette{rgba(0x506A83ED), rgb(0xF7FAFF), rgba(0x8BA5BE99)};
    }
    return pending ? BotButtonPalette{rgba(0xE3EBF2E6), rgb(0x4B6175), rgba(0x8FA8BFAA)}
                   : BotButtonPalette{rgba(0xD9E8F5E6), rgb(0x233D56), rgba(0x8FA8BFAA)};
}

BotKeyboardPart::BotKeyboardPart(const ButtonRows& rows, BotKeyboardState state)
    : ElementPart(QStringLiteral("bot-keyboard")),
      rows_(rows),
      state_(std::move(state)),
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

std::vector<BotKeyboardPart::Placed> BotKeyboardPart::buttons(const QRect& rect) const {
    std::vector<Placed> out;
    int y = rect.y();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const ButtonRow& row = rows_[r];
        const int n = static_cast<int>(row.size());
        if (n > 0) {
            const int w = (rect.width() - (n - 1) * kButtonGap) / n;
            for (int i = 0; i < n; ++i) {
                out.push_back({QRect(rect.x() + i * (w + kButtonGap), y, w, kButtonHeight),
                               &row[static_cast<std::size_t>(i)], r, static_cast<std::size_t>(i)});
            }
        }
        y += kButtonHeight + kRowGap;
    }
    return out;
}

bool BotKeyboardPart::pending(const BotButton& button) const {
    return button.open_user_id ? state_.card_user == button.open_user_id : state_.callback_pending;
}

QString BotKeyboardPart::element_id(std::size_t row, std::size_t index) const {
    return button_prefix(state_.message_id) + QString::number(row) + QLatin1Char('-') +
           QString::number(index);
}

void paint_row_button(QPainter& painter, const QRect& rect, const QString& text, bool pending,
                      bool dark, qint64 spinner_ms) {
    const BotButtonPalette palette = bot_button_palette(pending, dark);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius, kButtonRadius);
    painter.fillPath(path, palette.background);
    painter.setPen(palette.border);
    painter.drawPath(path);

    const QRect inner = rect.adjusted(kButtonPadding, 0, -kButtonPadding, 0);
    const int spinner = pending ? kKeySpinnerSize + kButtonPadding : 0;
    const int wanted = spinner + painter.fontMetrics().horizontalAdvance(text);
    // Centred when it fits; else from the start, the rest clipped.
    const int x = inner.x() + std::max(0, (inner.width() - wanted) / 2);
    painter.save();
    painter.setClipRect(inner);
    if (pending) {
        const QRect box(x, inner.center().y() - kKeySpinnerSize / 2 + 1, kKeySpinnerSize,
                        kKeySpinnerSize);
        components::paint_spinner(painter, QRectF(box), palette.text, spinner_ms);
    }
    painter.setPen(palette.text);
    painter.drawText(QRect(x + spinner, inner.y(), inner.right() + 1 - x - spinner, inner.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    painter.restore();
}

void BotKeyboardPart::paint(QPainter& painter, const QRect& rect,
                            const components::PartContext&) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font_);
    for (const Placed& placed : buttons(rect)) {
        paint_row_button(painter, placed.rect, QString::fromStdString(placed.button->text),
                         pending(*placed.button), state_.dark, state_.spinner_ms);
    }
    painter.restore();
}

void BotKeyboardPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    for (const Placed& placed : buttons(rect)) {
        out.push_back({element_id(placed.row, placed.index), placed.rect, {}});
    }
}

const BotButton* BotKeyboardPart::button_for(const QString& id) const {
    const QString prefix = button_prefix(state_.message_id);
    if (!id.startsWith(prefix)) {
        return nullptr;
    }
    const QStringList place = id.mid(prefix.size()).split(QLatin1Char('-'));
    bool row_ok = false;
    bool index_ok = false;
    const std::size_t row = place.size() == 2 ? place[0].toULongLong(&row_ok) : 0;
    const std::size_t index = place.size() == 2 ? place[1].toULongLong(&index_ok) : 0;
    if (!row_ok || !index_ok || row >= rows_.size() || index >= rows_[row].size()) {
        return nullptr;
    }
    return &rows_[row][index];
}

std::vector<QRect> BotKeyboardPart::spinner_rects(const QRect& rect) const {
    std::vector<QRect> out;
    for (const Placed& placed : buttons(rect)) {
        if (pending(*placed.button)) {
            out.push_back(placed.rect);
        }
    }
    return out;
}

}  // namespace mirvok::window
