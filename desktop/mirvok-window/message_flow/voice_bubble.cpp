/*
 * Turns a voice message and the window's playback state into a look, then measures and paints that
 * look as a control, bars and a label. voice_bubble_look makes the choices up front, so the part
 * works only from its stored look, theme flag and spinner time. The geometry is one chain:
 * control_rect places the control, bar_rects starts from its right edge, and the label starts
 * after the last bar.
 */
#include "mirvok-window/message_flow/voice_bubble.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "mirvok-components/spinner.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {
namespace {

constexpr std::string_view kVoiceLabelPrefix = "语音 · ";
constexpr int kVoicePadX = 10;
constexpr int kVoicePadY = 6;
constexpr int kVoiceControl = 28;
constexpr int kVoiceGap = 8;
constexpr float kBarWidth = 2;
constexpr float kBarGap = 2;
// There is one gap fewer than there are bars: 20 × 2 + 19 × 2 = 78 px.
constexpr float kBarsWidth = kVoiceBars * kBarWidth + (kVoiceBars - 1) * kBarGap;
constexpr int kVoiceTallestBar = 16;

QFont voice_label_font() {
    return components::program_font(13, 400);
}

QColor voice_surface(bool dark) {
    return dark ? QColor(0x26, 0x29, 0x30) : QColor(0xF4, 0xF7, 0xFC);
}

QString control_text(VoiceBubbleState state) {
    switch (state) {
        case VoiceBubbleState::Paused:
            return QStringLiteral("继续播放语音");
        case VoiceBubbleState::Playing:
            return QStringLiteral("暂停语音");
        case VoiceBubbleState::Loading:
            return QStringLiteral("取消加载语音");
        case VoiceBubbleState::Failed:
            return QStringLiteral("重试语音");
        case VoiceBubbleState::Idle:
            break;
    }
    return QStringLiteral("播放语音");
}

}  // namespace

std::array<float, kVoiceBars> voice_bar_heights(std::span<const std::uint8_t> values) {
    if (values.empty()) {
        values = kPlaceholderWaveform;
    }
    // The placeholder has to be in place by now: on an empty range max_element returns the end
    // iterator, which must not be dereferenced.
    const std::uint8_t top = *std::max_element(values.begin(), values.end());
    // The floor of 1 keeps an all-zero waveform from dividing by zero; its bars all come out 3 px
    // high.
    const float max = top < 2 ? 1.0f : static_cast<float>(top);
    std::array<float, kVoiceBars> out{};
    for (std::size_t i = 0; i < kVoiceBars; ++i) {
        // Integer division stretches or thins the list to 20 bars and stays below its size. With
        // 16 values bars 0 and 1 both read value 0 and bar 19 reads value 15; with 40 values every
        // second one is read.
        const std::uint8_t value = values[i * values.size() / kVoiceBars];
        out[i] = 3.0f + 13.0f * static_cast<float>(value) / max;
    }
    return out;
}

QString voice_label(const std::string& message_text) {
    if (std::string_view(message_text).starts_with(kVoiceLabelPrefix)) {
        return qtext(message_text.substr(kVoiceLabelPrefix.size()));
    }
    return QStringLiteral("语音");
}

VoiceBubbleLook voice_bubble_look(const VoiceRef& voice, const QString& label,
                                  std::span<const std::uint8_t> own_values,
                                  const VoiceStatus* status, const MediaCache* cache) {
    VoiceBubbleLook look;
    look.id = qtext(voice.id);
    look.label = label;
    // The message's own values win over the cached clip's peaks, and the placeholder comes last.
    // If the cached peaks are an empty list, values stays empty and voice_bar_heights substitutes
    // the placeholder when the bars are laid out.
    if (!own_values.empty()) {
        look.values.assign(own_values.begin(), own_values.end());
    } else if (const MediaCache::VoiceClip* clip =
                   cache ? cache->voice_clip(voice.media_key) : nullptr;
               clip && clip->peaks) {
        look.values.assign(clip->peaks->begin(), clip->peaks->end());
    } else {
        look.values.assign(kPlaceholderWaveform.begin(), kPlaceholderWaveform.end());
    }
    // The whole reference must match, not just the media key, so two bubbles that share a clip do
    // not both show as playing.
    const VoiceShown* current =
        status && status->current && status->current->voice == voice ? &*status->current : nullptr;
    // Paused is tested first because started may still be set during a pause. A current voice with
    // neither flag is loading, and failed counts only when the voice is not current, so a retried
    // voice shows as loading even while failed still names it.
    if (current && current->paused) {
        look.state = VoiceBubbleState::Paused;
    } else if (current && current->started) {
        look.state = VoiceBubbleState::Playing;
    } else if (current) {
        look.state = VoiceBubbleState::Loading;
    } else if (status && status->failed == voice) {
        look.state = VoiceBubbleState::Failed;
    }
    look.control = control_text(look.state);
    if (current) {
        look.progress = current->progress;
        // Until playback has started dims stays false, so a loading bubble shows its bars in the
        // full accent; a started voice stays dimmed while paused.
        look.dims = current->started;
    }
    return look;
}

QColor voice_bar_color(bool dark) {
    return dark ? QColor(0x6B, 0xA8, 0xE5) : QColor(0x34, 0x78, 0xC8);
}

// The base takes the id before look is moved from, and label_width_ reads look_.label, not the
// parameter. This relies on look_ being declared before label_width_ in the class.
VoiceBubblePart::VoiceBubblePart(VoiceBubbleLook look, bool dark, qint64 spinner_ms)
    : ElementPart(look.id),
      look_(std::move(look)),
      dark_(dark),
      spinner_ms_(spinner_ms),
      label_width_(QFontMetrics(voice_label_font()).horizontalAdvance(look_.label)) {}

QSize VoiceBubblePart::measure(int max_width) const {
    const int line = QFontMetrics(voice_label_font()).height();
    // Everything but the label takes 20 + 28 + 8 + 78 + 8 = 142 px, so a 40 px label asks for 182.
    // A smaller max_width cuts that down, and a negative one gives width 0.
    const int width = 2 * kVoicePadX + kVoiceControl + kVoiceGap +
                      static_cast<int>(std::ceil(kBarsWidth)) + kVoiceGap + label_width_;
    const int height = 2 * kVoicePadY + std::max({kVoiceControl, kVoiceTallestBar, line});
    return {std::min(width, std::max(max_width, 0)), height};
}

QRect VoiceBubblePart::control_rect(const QRect& rect) const {
    // QRect::center() rounds down for an even height, hence the + 1: in a 40 px high rect at top 0
    // the center is 19, so the control starts at 6 and leaves 6 px on both sides.
    return {rect.left() + kVoicePadX, rect.center().y() - kVoiceControl / 2 + 1, kVoiceControl,
            kVoiceControl};
}

std::array<QRectF, kVoiceBars> VoiceBubblePart::bar_rects(const QRect& rect) const {
    const std::array<float, kVoiceBars> heights = voice_bar_heights(look_.values);
    // QRect::right() is the last pixel inside the rect, so 1 is added to reach the edge. For a
    // bubble at left 0 the bars start at 37 + 1 + 8 = 46.
    const float left = static_cast<float>(control_rect(rect).right() + 1 + kVoiceGap);
    const float middle = static_cast<float>(rect.top()) + static_cast<float>(rect.height()) / 2;
    std::array<QRectF, kVoiceBars> out;
    for (std::size_t i = 0; i < kVoiceBars; ++i) {
        out[i] = QRectF(left + static_cast<float>(i) * (kBarWidth + kBarGap),
                        middle - heights[i] / 2, kBarWidth, heights[i]);
    }
    return out;
}

void VoiceBubblePart::paint(QPainter& painter, const QRect& rect,
                            const components::PartContext& context) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(voice_surface(dark_));
    painter.drawRoundedRect(rect, 10, 10);

    const QColor accent = voice_bar_color(dark_);
    const QRect control = control_rect(rect);
    painter.setBrush(accent);
    painter.drawEllipse(control);
    // Going through QRectF gives the exact middle of the control, where QRect::center() would
    // round to a whole pixel and shift the symbols.
    const QPointF c = QRectF(control).center();
    if (look_.state == VoiceBubbleState::Loading) {
        components::paint_spinner(painter, QRectF(c - QPointF(7, 7), QSizeF(14, 14)), Qt::white,
                                  spinner_ms_);
    } else if (look_.state == VoiceBubbleState::Playing) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(c.x() - 5, c.y() - 6, 3.5, 12));
        painter.drawRect(QRectF(c.x() + 1.5, c.y() - 6, 3.5, 12));
    } else {
        // Idle, paused and failed share the triangle; what tells them apart is the tooltip text in
        // look_.control.
        QPainterPath triangle;
        triangle.moveTo(c.x() - 4, c.y() - 6);
        triangle.lineTo(c.x() + 6, c.y());
        triangle.lineTo(c.x() - 4, c.y() + 6);
        triangle.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(triangle);
    }

    const std::array<QRectF, kVoiceBars> bars = bar_rects(rect);
    QColor dim = accent;
    dim.setAlphaF(0.4f);
    for (std::size_t i = 0; i < kVoiceBars; ++i) {
        // Bars from index progress onward are dimmed: at progress 5, bars 0 to 4 keep the full
        // accent and 5 to 19 are drawn at 40% opacity.
        painter.setBrush(bar_dimmed(i) ? dim : accent);
        painter.drawRoundedRect(bars[i], kBarWidth / 2, kBarWidth / 2);
    }

    painter.setFont(voice_label_font());
    painter.setPen(context.text);
    const int label_left = static_cast<int>(std::ceil(bars.back().right())) + kVoiceGap;
    painter.drawText(QRect(label_left, rect.top(), rect.right() + 1 - label_left, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, look_.label);
    painter.restore();
}

void VoiceBubblePart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    out.push_back({look_.id, rect, look_.control});
}

QString VoiceBubblePart::part_at(const QPoint& point, const QRect& rect) const {
    return rect.contains(point) ? look_.id : QString();
}

}  // namespace mirvok::window
