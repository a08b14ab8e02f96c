// The voice bubble of a timeline row: a state control, 20 waveform bars and a label, as one
// paint-only bubble part. `voice_bubble_look` decides what it shows from the window's voice state
// (the current playback and the voice that failed last) and the media cache's clip peaks; the part
// measures, paints and names it. Its size depends on its label alone, never on its state, so a
// state or progress change repaints the row and never lays it out anew. UI thread.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirvok-window/media/file_preview.hpp"
#include "mirvok-window/media/media_cache.hpp"
#include "mirvok-window/message_flow/row_parts.hpp"

namespace mirvok::window {

inline constexpr std::size_t kVoiceBars = 20;

// A voice message as playback knows it: the bubble's element id ("preview-{seq}-{outbox or
// None}"), its clip's media key and the message, when it has one.
struct VoiceRef {
    std::string id;
    std::string media_key;
    std::optional<PreviewedMessage> message;
    bool operator==(const VoiceRef&) const = default;
};

// What the window's voice playback shows: the voice being played and how far it has come.
struct VoiceShown {
    VoiceRef voice;
    bool started = false;
    bool paused = false;
    std::uint8_t progress = 0;  // bars played, 0 to 20
};

// The window's voice state a bubble reads.
struct VoiceStatus {
    std::optional<VoiceShown> current;
    std::optional<VoiceRef> failed;
};

enum class VoiceBubbleState : std::uint8_t { Idle, Failed, Loading, Playing, Paused };

struct VoiceBubbleLook {
    QString id;
    QString control;  // the tooltip and accessible name
    QString label;
    VoiceBubbleState state = VoiceBubbleState::Idle;
    std::vector<std::uint8_t> values;
    std::uint8_t progress = 0;
    // Played bars stand out: this voice plays and has started.
    bool dims = false;
};

// The values a bubble draws when neither the message nor the cache gives any.
inline constexpr std::array<std::uint8_t, 16> kPlaceholderWaveform = {
    10, 20, 13, 32, 24, 10, 16, 28, 35, 12, 20, 9, 26, 17, 8, 13};

// The 20 bar heights in px: bar i reads value i × n ÷ 20 and is 3 + 13 × value ÷ max high, max
// taken as 1 when it is 0 or 1. An empty list draws the placeholder.
std::array<float, kVoiceBars> voice_bar_heights(std::span<const std::uint8_t> values);

// The bubble's label: the text after "语音 · ", else "语音".
QString voice_label(const std::string& message_text);

// `own_values`: the message's waveform detail, possibly empty. `status` or `cache` may be null.
VoiceBubbleLook voice_bubble_look(const VoiceRef& voice, const QString& label,
                                  std::span<const std::uint8_t> own_values,
                                  const VoiceStatus* status, const MediaCache* cache);

// The accent colour of the bars.
QColor voice_bar_color(bool dark);

class VoiceBubblePart final : public ElementPart {
  public:
    VoiceBubblePart(VoiceBubbleLook look, bool dark, qint64 spinner_ms);

    const VoiceBubbleLook& look() const { return look_; }
    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;
    QString part_at(const QPoint& point, const QRect& rect) const override;

    // Where each bar is painted inside `rect`, and whether it is dimmed.
    std::array<QRectF, kVoiceBars> bar_rects(const QRect& rect) const;
    bool bar_dimmed(std::size_t bar) const { return look_.dims && bar >= look_.progress; }
    QRect control_rect(const QRect& rect) const;

  private:
    VoiceBubbleLook look_;
    bool dark_;
    qint64 spinner_ms_;
    int label_width_ = 0;
};

}  // namespace mirvok::window
