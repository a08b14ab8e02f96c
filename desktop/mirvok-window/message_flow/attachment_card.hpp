// The attachment of a timeline row: a file's save button or the media card of an image, animated
// image, video, sticker or bot image card, as one paint-only bubble part. What a card shows is
// decided by `attachment_card_look` from the message, the media cache, the open file preview and
// the full-size clear mark, in a fixed order; the part only measures, paints and names it. Its
// `cache_key` carries the shown size and state, so a row's cached layout follows the picture.
// Pictures are painted from a bounded pixmap cache keyed by the image's content id. UI thread.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mirvok-window/media/card_sizing.hpp"
#include "mirvok-window/media/file_preview.hpp"
#include "mirvok-window/media/media_cache.hpp"
#include "mirvok-window/message_flow/card_pixmaps.hpp"
#include "mirvok-window/message_flow/row_parts.hpp"

namespace mirvok::window {

inline constexpr std::string_view kNoOutboxWord = "None";

// "preview-{seq}-{outbox id, or None}".
std::string attachment_base_id(std::uint64_t seq, std::optional<std::uint32_t> outbox_id);

// What a card is drawn from; a merged-forward item fills it from its own attachment.
struct AttachmentInputs {
    std::string base_id;
    std::uint16_t content_type = 0;
    std::string media_key;
    std::optional<std::string> file_name;
    std::optional<std::string> preview_key;
    const Bytes* inline_preview = nullptr;  // owned by the message
    std::optional<Dimensions> video_size;
    std::optional<PreviewedMessage> message;
    std::optional<std::string> duration_text;
    std::optional<float> max_width;
    std::shared_ptr<const BotImageCard> bot_card;
    // A file message's own attachment is its save button; a forwarded file is a card.
    bool save_button = false;
};

// The name after "[文件] " leading a message's text.
std::optional<std::string> file_name_in_text(const ChatMessage& message);

// The inputs of a message's card, or none for a message without attachment or a voice clip.
std::optional<AttachmentInputs> attachment_inputs(const ChatMessage& message,
                                                  std::optional<float> max_width);

// The card of a merged forward's item at `position`, shown in the details of `message`: the
// item's attachment under "forward-preview-{position}", its text after "视频 · " or "语音 · " as
// the duration. None without attachment or for a voice clip (its voice bubble).
std::optional<AttachmentInputs> forward_attachment_inputs(const ForwardItem& item,
                                                          std::size_t position,
                                                          PreviewedMessage message);

struct VoiceStatus;

// What the window holds that a card reads. `clearing_full_images`: the worker is clearing its
// cache of full-size images. `voice`: the window's voice playback, for voice bubbles.
struct AttachmentSources {
    MediaCache* cache = nullptr;
    const std::optional<FilePreview>* preview = nullptr;
    bool clearing_full_images = false;
    const VoiceStatus* voice = nullptr;
};

enum class CardBody : std::uint8_t {
    SaveButton,  // a file: "另存文件"
    BotImageCard,
    Picture,
    VideoPlaceholder,
    Loading,  // spinner with "正在加载图片…"
    Button,   // a labelled button
};

struct CardLook {
    CardBody body = CardBody::Button;
    QString id;     // the card's element id
    QString label;  // accessible label, or the button's text
    QString tooltip;
    QString hint;   // the loading hint's or the save button's text
    CardSize size;  // the picture's or box's shown size; zero for a text button
    EncodedImageRef picture;
    std::optional<QString> duration;
    std::shared_ptr<const BotImageCard> bot_card;
    bool video = false;
    // The card's video playing inline: its newest frame, shown in place of the picture, and how
    // far it is (position / duration, at most 1) when the length is known.
    QImage frame;
    bool playing = false;
    std::optional<double> progress;
    bool busy = false;
    bool disabled = false;

    // Everything a row's layout depends on: body, size and texts.
    std::string cache_key() const;
};

CardLook attachment_card_look(const AttachmentInputs& inputs, const AttachmentSources& sources);

// The two overlays of a bot image card shown `shown` large: where each text box lies, its
// colour, pixel size and weight, after the card's own scale.
struct OverlayText {
    QString text;
    QRectF box;
    QRectF text_box;  // inside the box's padding; the text starts at its left, on one line
    QColor color;
    double pixel_size = 0;
    int weight = 600;
};
OverlayText image_card_text_overlay(const ImageCardText& text, int default_size, double scale,
                                    QSizeF shown);
std::pair<OverlayText, OverlayText> image_card_overlays(const BotImageCard& card, QSizeF shown);
// Draws both overlays of `card` over its shown `box` (the timeline's card and the image viewer).
void paint_image_card_overlays(QPainter& painter, const BotImageCard& card, const QRect& box);

class AttachmentCardPart final : public ElementPart {
  public:
    AttachmentCardPart(CardLook look, CardPixmaps* pixmaps, bool dark, qint64 spinner_ms);

    const CardLook& look() const { return look_; }
    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;
    QString part_at(const QPoint& point, const QRect& rect) const override;
    // The picture's rect inside `rect`, for cards that show one.
    std::optional<QRect> picture_rect(const QRect& rect) const;

  private:
    QSize box_size(int max_width) const;
    CardLook look_;
    CardPixmaps* pixmaps_;
    bool dark_;
    qint64 spinner_ms_;
};

}  // namespace mirvok::window
