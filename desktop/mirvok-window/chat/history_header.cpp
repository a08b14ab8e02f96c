#include "mirvok-window/chat/history_header.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "mirvok-components/spinner.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {
namespace {

using components::rem;
using components::Role;

constexpr components::TextStyle kReachedText{.size_px = 11, .line_px = 15};
constexpr components::TextStyle kLoadingText{};
const int kPadX = rem(0.75);
const int kPadY = rem(0.25);
const int kSpinnerPx = rem(1);
const int kHintGap = rem(0.5);

const components::TextStyle& text_style(HistoryHeader header) {
    return header == HistoryHeader::Reached ? kReachedText : kLoadingText;
}

QString text_of(HistoryHeader header) {
    return qtext(header == HistoryHeader::Reached ? kHistoryReachedText : kHistoryLoadingText);
}

// The pill's content: the text and, while loading, the spinner before it.
QSize content_size(HistoryHeader header) {
    const components::TextStyle& style = text_style(header);
    const int text_w =
        QFontMetrics(components::text_font(style)).horizontalAdvance(text_of(header));
    if (header == HistoryHeader::Reached) {
        return {text_w, style.line_px};
    }
    return {kSpinnerPx + kHintGap + text_w, std::max(kSpinnerPx, style.line_px)};
}

}  // namespace

std::optional<QRect> history_header_pill(const QRect& item, HistoryHeader header) {
    if (header == HistoryHeader::Empty) {
        return std::nullopt;
    }
    const QSize content = content_size(header);
    const QSize pill(content.width() + 2 * kPadX, content.height() + 2 * kPadY);
    return QRect(item.left() + (item.width() - pill.width()) / 2,
                 item.top() + (item.height() - pill.height()) / 2, pill.width(), pill.height());
}

std::optional<QRect> paint_history_header(QPainter& painter, const QRect& item,
                                          HistoryHeader header, qint64 spinner_ms) {
    const std::optional<QRect> pill = history_header_pill(item, header);
    if (!pill) {
        return std::nullopt;
    }
    const components::Theme& theme = components::current_theme();
    components::paint_rounded(painter, QRectF(*pill), components::kRound,
                              theme.color(Role::Background), std::nullopt, 0);
    const QRect content = pill->adjusted(kPadX, kPadY, -kPadX, -kPadY);
    std::optional<QRect> spinner;
    QRect text = content;
    if (header == HistoryHeader::Loading) {
        spinner = QRect(content.left(), content.center().y() - kSpinnerPx / 2 + 1, kSpinnerPx,
                        kSpinnerPx);
        components::paint_spinner(painter, QRectF(*spinner), theme.color(Role::PrimaryBackground),
                                  spinner_ms);
        text.setLeft(spinner->right() + 1 + kHintGap);
    }
    painter.save();
    painter.setFont(components::text_font(text_style(header)));
    painter.setPen(theme.color(Role::MutedForeground));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_of(header));
    painter.restore();
    return spinner;
}

}  // namespace mirvok::window
