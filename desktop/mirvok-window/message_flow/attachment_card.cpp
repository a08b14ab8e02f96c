/*
 * Turns a chat message or forwarded item into an attachment card in three stages. The inputs are
 * gathered first, attachment_card_look then combines them with the current cache and preview
 * state, and AttachmentCardPart measures, paints and hit-tests from that look. The look is a
 * snapshot, so it has to be computed again when a picture arrives or playback moves on. Painting
 * and hit-testing share box_size, which keeps the drawn card and its clickable area equal. The
 * inputs can point at image bytes inside the message or item, which must outlive them.
 */
#include "mirvok-window/message_flow/attachment_card.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/playback/media_page.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {
namespace {

using components::rem;

constexpr std::string_view kFilePrefix = "[文件] ";
constexpr std::string_view kVideoPrefix = "视频 · ";
constexpr std::string_view kVoicePrefix = "语音 · ";
using components::kPlayIcon;
constexpr int kCardButtonHeight = 32;
constexpr int kButtonPadX = 12;
constexpr int kRadius = 8;
constexpr int kBadgeDiameter = 40;
constexpr qreal kProgressHeight = 3;
constexpr int kLabelGap = 4;
constexpr int kLabelLine = 18;

// Tells a missing prefix from an empty remainder: text that is exactly the prefix gives an empty
// string, not none.
std::optional<std::string> after_prefix(const std::string& text, std::string_view prefix) {
    if (!std::string_view(text).starts_with(prefix)) {
        return std::nullopt;
    }
    return text.substr(prefix.size());
}

}  // namespace

// "[文件] a.txt" gives "a.txt"; text without the prefix gives no name.
std::optional<std::string> file_name_in_text(const ChatMessage& message) {
    return after_prefix(message.text, kFilePrefix);
}

namespace {

// The maximum width rule: a wider card keeps its aspect ratio at the limit.
CardSize limit_width(CardSize size, std::optional<float> max_width) {
    // The height is scaled first because it needs the old width: 400 x 300 with a limit of 200
    // becomes 200 x 150. The test for a positive width keeps the division from meeting zero.
    if (max_width && size.width > *max_width && size.width > 0) {
        size.height = size.height * *max_width / size.width;
        size.width = *max_width;
    }
    return size;
}

bool is_picture_type(std::uint16_t type) {
    return type == 2 || type == 3;
}

// The file preview is loading or preparing this very video.
bool preview_busy(const AttachmentInputs& in, const std::optional<FilePreview>& preview) {
    // The key alone is not enough, since the same video can stand in two messages; the message has
    // to match too. A preview that already has content counts as busy only while it holds a
    // playback token, and a failed download never does.
    return preview && in.message && preview->media_key == in.media_key &&
           preview->message == in.message && preview->content_type == kVideoContentType &&
           !preview->download_failed && (!preview->content || preview->playback_token);
}

QFont card_font() {
    return components::program_font(13, 400);
}

QColor tint_color(bool dark) {
    // A light wash of the accent blue over the card colour 0xF4F7FC.
    return dark ? QColor(0x2A, 0x31, 0x3D) : QColor(0xE3, 0xEB, 0xF8);
}

QColor card_surface(bool dark) {
    return dark ? QColor(0x26, 0x29, 0x30) : QColor(0xF4, 0xF7, 0xFC);
}

}  // namespace

// Seq 42 with outbox id 7 gives "preview-42-7"; without an outbox id, the last part is the fixed
// word.
std::string attachment_base_id(std::uint64_t seq, std::optional<std::uint32_t> outbox_id) {
    return "preview-" + std::to_string(seq) + "-" +
           (outbox_id ? std::to_string(*outbox_id) : std::string(kNoOutboxWord));
}

std::optional<AttachmentInputs> attachment_inputs(const ChatMessage& m,
                                                  std::optional<float> max_width) {
    if (!m.attachment || m.content_type == 4) {
        return std::nullopt;
    }
    AttachmentInputs in;
    in.base_id = attachment_base_id(m.seq, m.outbox_id);
    in.content_type = m.content_type;
    in.media_key = *m.attachment;
    in.file_name = file_name_in_text(m);
    in.preview_key = message_preview_key(m);
    // The first matching detail wins, and inline_preview is set to an address inside the message's
    // detail, not to a copy. A bot photo without an inline JPEG falls through to the image card
    // test.
    if (const auto* p = detail_as<MessageDetail::ImagePreview>(m)) {
        in.inline_preview = &p->jpeg;
    } else if (const auto* p = detail_as<MessageDetail::BotPhoto>(m); p && p->inline_jpeg) {
        in.inline_preview = &*p->inline_jpeg;
    } else if (const auto* c = detail_as<MessageDetail::BotImageCard>(m)) {
        in.bot_card = c->card;
        if (c->card->inline_preview) {
            in.inline_preview = &*c->card->inline_preview;
        }
    }
    if (const auto* v = detail_as<MessageDetail::VideoPreview>(m)) {
        in.video_size = v->dimensions;
    }
    in.message = PreviewedMessage{m.conversation, m.seq};
    in.duration_text = after_prefix(m.text, kVideoPrefix);
    in.max_width = max_width;
    // This flag makes attachment_card_look return a save button before it looks at any picture.
    in.save_button = m.content_type == 8;
    return in;
}

// Gathers the same inputs as attachment_inputs, but from a carried item. The ids use the position
// in the forward, so they are unique only within one open detail. No maximum width is set here,
// which leaves the limiting to the width given when the card is measured.
std::optional<AttachmentInputs> forward_attachment_inputs(const ForwardItem& item,
                                                          std::size_t position,
                                                          PreviewedMessage message) {
    if (!item.attachment || item.attachment->kind == 4) {
        return std::nullopt;
    }
    const MessageAttachment& a = *item.attachment;
    AttachmentInputs in;
    in.base_id = "forward-preview-" + std::to_string(position);
    in.content_type = a.kind;
    in.media_key = a.path;
    in.file_name = a.name;
    in.preview_key = a.thumbnail_path;
    if (a.inline_jpeg) {
        in.inline_preview = &*a.inline_jpeg;
    }
    in.video_size = a.video_dimensions;
    in.message = std::move(message);
    // The video prefix is tried first and the voice prefix only if it fails, so "语音 · 0:05" on a
    // kind that passed the test above also yields "0:05".
    in.duration_text = after_prefix(item.text, kVideoPrefix);
    if (!in.duration_text) {
        in.duration_text = after_prefix(item.text, kVoicePrefix);
    }
    return in;
}

// Picks the first body that applies, in this order: save button, bot image card, picture or
// playing frame, video placeholder, loading row, plain button. Each branch returns, so a later one
// can rely on the earlier conditions being false. Without a cache, no picture or frame is found
// and the card falls to its placeholder or button.
CardLook attachment_card_look(const AttachmentInputs& in, const AttachmentSources& sources) {
    CardLook look;
    look.id = qtext(in.base_id);
    const std::uint16_t type = in.content_type;
    if (in.save_button) {
        look.body = CardBody::SaveButton;
        look.hint = QStringLiteral("另存文件");
        look.label = look.hint;
        look.tooltip = QStringLiteral("下载并选择保存位置");
        return look;
    }
    MediaCache* cache = sources.cache;
    // A duration written in the message text wins; the cache is asked only when there is none.
    std::optional<std::string> duration = in.duration_text;
    if (!duration && cache) {
        duration = cache->video_duration(in.media_key);
    }
    // The cached picture is preferred, and the inline preview only fills in while the cache has
    // none to give.
    EncodedImageRef picture =
        cache ? cache->card_image(type, in.media_key, in.preview_key) : nullptr;
    if (!picture && cache && in.inline_preview) {
        picture = cache->inline_preview(*in.inline_preview);
    }
    // Key, conversation and seq must all match, so a video that was sent twice plays only in the
    // card it was started from. A matching video without a frame yet is treated as not playing.
    // The pointer refers into the cache and is used only within this call.
    const InlineVideo* inline_video =
        type == kVideoContentType && cache && in.message && cache->inline_video &&
                cache->inline_video->is_for(in.media_key, in.message->conversation,
                                            in.message->seq) &&
                cache->inline_video->frame
            ? &*cache->inline_video
            : nullptr;
    const bool busy =
        type == kVideoContentType && sources.preview && preview_busy(in, *sources.preview);
    look.busy = busy;
    look.video = type == kVideoContentType;
    look.disabled = busy || (is_picture_type(type) && sources.clearing_full_images);
    if (duration) {
        look.duration = qtext(*duration);
    }

    // Dereferences the picture, so it may be called only after a test that there is one.
    const auto picture_size = [&] {
        const QByteArray& bytes = picture->bytes();
        return card_image_size(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         static_cast<std::size_t>(bytes.size())));
    };
    if (in.bot_card) {
        look.body = CardBody::BotImageCard;
        look.bot_card = in.bot_card;
        look.picture = picture;
        // The size comes from the card's declared dimensions and not from the picture, so the
        // layout stays the same when the picture arrives later.
        look.size = limit_width(fit_card_size(static_cast<float>(in.bot_card->dimensions.width),
                                              static_cast<float>(in.bot_card->dimensions.height)),
                                in.max_width);
        look.label = QStringLiteral("预览图片卡片");
        look.tooltip = look.label;
        return look;
    }
    if (inline_video) {
        const InlineVideoFrame& frame = *inline_video->frame;
        look.frame = frame.image;
        look.playing = true;
        // A zero duration would divide by zero, so it leaves the progress unset. 3 s of 12 s gives
        // 0.25, and a position past the end is capped at 1.
        if (frame.duration && frame.duration->count() > 0) {
            look.progress = std::min(1.0, static_cast<double>(frame.position.count()) /
                                              static_cast<double>(frame.duration->count()));
        }
        if (look.duration) {
            // It plays muted.
            *look.duration += QStringLiteral(" · 静音");
        }
    }
    if (picture || inline_video) {
        look.body = CardBody::Picture;
        look.picture = picture;
        // When both exist, the size follows the picture although the frame is what gets painted,
        // so a card that already shows its picture keeps its size when playback starts.
        look.size = limit_width(picture ? picture_size()
                                        : fit_card_size(static_cast<float>(look.frame.width()),
                                                        static_cast<float>(look.frame.height())),
                                in.max_width);
        look.label =
            type == kVideoContentType ? QStringLiteral("全屏播放视频") : QStringLiteral("预览图片");
        look.tooltip = look.label;
        return look;
    }
    if (type == kVideoContentType) {
        look.body = CardBody::VideoPlaceholder;
        // Both dimensions must be positive to give an aspect ratio; otherwise a fixed box twice as
        // wide as high stands in.
        const bool sized = in.video_size && in.video_size->width > 0 && in.video_size->height > 0;
        look.size =
            sized ? limit_width(fit_card_size(static_cast<float>(in.video_size->width),
                                              static_cast<float>(in.video_size->height)),
                                in.max_width)
                  : limit_width(CardSize{static_cast<float>(rem(12)), static_cast<float>(rem(6))},
                                in.max_width);
        look.label = busy ? QStringLiteral("正在加载视频…") : QStringLiteral("全屏播放视频");
        look.tooltip = look.label;
        return look;
    }
    // Counts as downloading when the file itself is being fetched or when the cache's current
    // request is for either the file or its preview.
    const bool downloading =
        cache && (cache->file_downloads.contains(in.media_key) ||
                  (cache->current_request &&
                   (*cache->current_request == in.media_key ||
                    (in.preview_key && *cache->current_request == *in.preview_key))));
    // Only picture types get the loading row; another type keeps its button during a download. The
    // shorter hint is the text that is measured and drawn, while the label also says that a click
    // opens the preview.
    if (is_picture_type(type) && downloading) {
        look.body = CardBody::Loading;
        look.label = QStringLiteral("正在加载图片，点击预览");
        look.hint = QStringLiteral("正在加载图片…");
        return look;
    }
    look.body = CardBody::Button;
    if (type == 12 || type == 13) {
        look.label = QStringLiteral("播放贴图");
    } else if (is_picture_type(type)) {
        look.label = cache && cache->is_unavailable(in.media_key) ? QStringLiteral("重试加载图片")
                                                                  : QStringLiteral("预览图片");
    } else {
        look.label = QStringLiteral("预览文件");
    }
    look.tooltip = look.label;
    return look;
}

// Joins body, size, label and duration. Sizes are rounded to whole pixels, so 150.2 and 150.4 give
// the same key. Playback progress is left out, so it does not change the key from frame to frame.
std::string CardLook::cache_key() const {
    std::string key = "|a" + std::to_string(static_cast<int>(body)) + ':' +
                      std::to_string(std::lround(size.width)) + 'x' +
                      std::to_string(std::lround(size.height)) + ':' + label.toStdString();
    if (duration) {
        key += ':' + duration->toStdString();
    }
    return key;
}

// Lays the text out at the card's unscaled size and then multiplies by the scale, so text and
// padding shrink together with the card.
OverlayText image_card_text_overlay(const ImageCardText& text, int default_size, double scale,
                                    QSizeF shown) {
    OverlayText out;
    out.text = qtext(text.text);
    // Both bounds are included: 8 and 48 are taken, while 7, 49 or no size give the default.
    const int size = text.font_size && *text.font_size >= 8 && *text.font_size <= 48
                         ? *text.font_size
                         : default_size;
    out.color = Qt::white;
    // Only "#" and six hex digits are accepted, so colour names and short forms stay white. The
    // cast is needed because isxdigit is undefined for negative char values.
    if (const auto& c = text.font_color;
        c && c->size() == 7 && (*c)[0] == '#' && std::all_of(c->begin() + 1, c->end(), [](char ch) {
            return std::isxdigit(static_cast<unsigned char>(ch));
        })) {
        out.color = QColor(qtext(*c));
    }
    // Only the hundreds from 100 to 900 are taken; 650, for instance, falls back to 600.
    out.weight = text.font_weight && *text.font_weight >= 100 && *text.font_weight <= 900 &&
                         *text.font_weight % 100 == 0
                     ? *text.font_weight
                     : 600;
    const double tw =
        QFontMetricsF(components::program_font(size, out.weight)).horizontalAdvance(out.text);
    // The added 10 and 4 are the padding of both sides together. A text 60.2 wide at size 16 and
    // scale 0.5 gives (61 + 10) * 0.5 = 35.5 wide and (19.2 + 4) * 0.5 = 11.6 high, each capped at
    // the shown card.
    const double cw = std::min((std::ceil(tw) + 10) * scale, shown.width());
    const double ch = std::min((1.2 * size + 4) * scale, shown.height());
    double ax = 0, ay = 0;
    switch (text.anchor) {
        case ImageCardAnchor::TopLeft:
            break;
        case ImageCardAnchor::TopRight:
            ax = 1;
            break;
        case ImageCardAnchor::Center:
            ax = ay = 0.5;
            break;
        case ImageCardAnchor::BottomLeft:
            ay = 1;
            break;
        case ImageCardAnchor::BottomRight:
            ax = ay = 1;
            break;
    }
    // The anchor tells which point of the text box lies on the position. With a centre anchor, x =
    // 0.5, a card 100 wide and a box 40 wide, left is 50 - 20 = 30.
    double left = text.x * shown.width() - ax * cw;
    double top = text.y * shown.height() - ay * ch;
    // The box was capped at the card's size above, so the upper limit here is not negative and the
    // clamp can keep the box inside the card.
    left = std::min(std::max(left, 0.0), shown.width() - cw);
    top = std::min(std::max(top, 0.0), shown.height() - ch);
    out.box = QRectF(left, top, cw, ch);
    out.text_box = out.box.adjusted(5 * scale, 2 * scale, -5 * scale, -2 * scale);
    out.pixel_size = size * scale;
    return out;
}

std::pair<OverlayText, OverlayText> image_card_overlays(const BotImageCard& card, QSizeF shown) {
    const double w = card.dimensions.width;
    const double h = card.dimensions.height;
    // The scale compares the shown width with the card's width when fitted into 376 x 400. A 752 x
    // 400 card fits at 0.5, which is 376 wide; shown at 188, its scale is 0.5 and a title of 16 is
    // drawn at 8.
    double fit = std::min(376 / w, 400 / h);
    if (std::isnan(fit)) {
        fit = 376 / w;
    }
    const double fitted = w * fit;
    // A zero width makes the fitted width zero or not a number; the scale is then 1, which avoids
    // a useless division.
    const double scale = fitted > 0 && std::isfinite(fitted) ? shown.width() / fitted : 1.0;
    return {image_card_text_overlay(card.title, 16, scale, shown),
            image_card_text_overlay(card.label, 12, scale, shown)};
}

void paint_image_card_overlays(QPainter& painter, const BotImageCard& card, const QRect& box) {
    const auto [title, label] = image_card_overlays(card, QSizeF(box.size()));
    for (const OverlayText* o : {&title, &label}) {
        // The size 1 passed here is replaced on the next line. The pixel size is kept at 1 or more
        // because QFont does not accept zero.
        QFont font = components::program_font(1, o->weight);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(o->pixel_size))));
        painter.setFont(font);
        painter.setPen(o->color);
        // The overlay boxes are relative to the card's corner, so they are moved to where the card
        // is painted.
        painter.drawText(o->text_box.translated(box.topLeft()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, o->text);
    }
}

// The base class is initialised before the members, so the id is read from the look before the
// look is moved away.
AttachmentCardPart::AttachmentCardPart(CardLook look, CardPixmaps* pixmaps, bool dark,
                                       qint64 spinner_ms)
    : ElementPart(look.id),
      look_(std::move(look)),
      pixmaps_(pixmaps),
      dark_(dark),
      spinner_ms_(spinner_ms) {}

// The size of the card proper, without the duration line. A look with a size is scaled down to the
// limit, so 300 x 200 at 150 gives 150 x 100, and neither side falls below 1. Otherwise the text
// sets the width: 100 of text gives 124 with padding, or 144 with the loading spinner and its gap.
QSize AttachmentCardPart::box_size(int max_width) const {
    const int limit = std::max(1, max_width);
    if (look_.size.width > 0 && look_.size.height > 0) {
        CardSize size = limit_width(look_.size, static_cast<float>(limit));
        return QSize(std::max(1, static_cast<int>(std::lround(size.width))),
                     std::max(1, static_cast<int>(std::lround(size.height))));
    }
    const QFontMetrics metrics(card_font());
    // paint makes the same choice between label and hint; if the two differed, the width would be
    // measured for another text than the one drawn.
    const QString& text = look_.body == CardBody::Button ? look_.label : look_.hint;
    int width = metrics.horizontalAdvance(text) + 2 * kButtonPadX;
    if (look_.body == CardBody::Loading) {
        width += 16 + kLabelGap;
    }
    return QSize(std::min(width, limit), kCardButtonHeight);
}

// A placeholder's duration stands below its box and adds 4 + 18 = 22 to the height. Over a
// picture, the duration is drawn inside and adds nothing.
QSize AttachmentCardPart::measure(int max_width) const {
    QSize size = box_size(max_width);
    if (look_.body == CardBody::VideoPlaceholder && look_.duration) {
        size.setHeight(size.height() + kLabelGap + kLabelLine);
    }
    return size;
}

std::optional<QRect> AttachmentCardPart::picture_rect(const QRect& rect) const {
    if (look_.body != CardBody::Picture && look_.body != CardBody::BotImageCard) {
        return std::nullopt;
    }
    return QRect(rect.topLeft(), box_size(rect.width()));
}

void AttachmentCardPart::paint(QPainter& painter, const QRect& rect,
                               const components::PartContext& context) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box(rect.topLeft(), box_size(rect.width()));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kRadius, kRadius);
    const QColor muted = muted_text_color(dark_);
    switch (look_.body) {
        case CardBody::Picture:
        case CardBody::BotImageCard: {
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            // A frame hides the picture, so no pixmap is requested while one is shown. A missing
            // picture or pixmap store gives a null pixmap, which paints as the plain card surface.
            const QPixmap pixmap =
                !look_.frame.isNull() ? QPixmap()
                : look_.picture && pixmaps_
                    ? pixmaps_->pixmap(*look_.picture, box.size(), ratio, kRadius)
                    : QPixmap();
            if (!look_.frame.isNull()) {
                painter.save();
                painter.setClipPath(clip);
                painter.drawImage(QRectF(box), look_.frame);
                painter.restore();
            } else if (pixmap.isNull()) {
                painter.fillPath(clip, card_surface(dark_));
            } else {
                painter.drawPixmap(box.topLeft(), pixmap);
            }
            if (look_.bot_card) {
                paint_image_card_overlays(painter, *look_.bot_card, box);
            }
            if (look_.playing && look_.progress) {
                // QRect::bottom() is the last row inside the rectangle, hence the + 1: a box 100
                // high from 0 has bottom 99, and the track covers 97 to 100. The clip keeps its
                // ends within the rounded corners.
                const QRectF track(box.left(), box.bottom() + 1 - kProgressHeight, box.width(),
                                   kProgressHeight);
                painter.save();
                painter.setClipPath(clip);
                painter.fillRect(track, QColor(0, 0, 0, 90));
                painter.fillRect(QRectF(track.topLeft(),
                                        QSizeF(track.width() * *look_.progress, kProgressHeight)),
                                 Qt::white);
                painter.restore();
            }
            if (look_.video) {
                const QRect badge(box.center().x() - kBadgeDiameter / 2,
                                  box.center().y() - kBadgeDiameter / 2, kBadgeDiameter,
                                  kBadgeDiameter);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 140));
                // A playing video shows neither circle nor icon unless it is busy. Busy wins over
                // both other states and puts the spinner in the circle.
                if (!look_.playing || look_.busy) {
                    painter.drawEllipse(badge);
                }
                if (look_.busy) {
                    components::paint_spinner(painter, QRectF(badge.adjusted(10, 10, -10, -10)),
                                              Qt::white, spinner_ms_);
                } else if (!look_.playing) {
                    const int icon = rem(1.25);
                    // The + 1 makes up for QRect::center() rounding down: a 40 wide badge from 0
                    // has its centre at 19, so a 20 wide icon starts at 10 and leaves 10 on each
                    // side.
                    components::paint_icon(painter,
                                           QRect(badge.center().x() - icon / 2 + 1,
                                                 badge.center().y() - icon / 2 + 1, icon, icon),
                                           components::app_icon_svg(kPlayIcon), Qt::white);
                }
                if (look_.duration) {
                    painter.setFont(components::program_font(12, 500));
                    const QFontMetrics metrics(painter.font());
                    const int w = metrics.horizontalAdvance(*look_.duration) + 12;
                    // The pill stays 6 from the right and bottom edges. The 12 added to its width
                    // is 6 of padding per side, and a radius of 11 on a height of 22 makes its
                    // ends round.
                    const QRect pill(box.right() - w - 6, box.bottom() - 22 - 6, w, 22);
                    QPainterPath path;
                    path.addRoundedRect(QRectF(pill), 11, 11);
                    painter.fillPath(path, QColor(0, 0, 0, 150));
                    painter.setPen(Qt::white);
                    painter.drawText(pill, Qt::AlignCenter, *look_.duration);
                }
            }
            break;
        }
        case CardBody::VideoPlaceholder: {
            painter.fillPath(clip, look_.busy ? tint_color(dark_) : card_surface(dark_));
            if (!look_.busy) {
                const int icon = rem(1.25);
                components::paint_icon(
                    painter,
                    QRect(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
                    components::app_icon_svg(kPlayIcon), muted);
            }
            if (look_.duration) {
                painter.setFont(card_font());
                painter.setPen(context.text);
                // This line uses the extra height that measure adds under the box. It may take the
                // full width of the row, so a narrow placeholder does not cut the duration short.
                const QRect line(rect.x(), box.bottom() + 1 + kLabelGap, rect.width(), kLabelLine);
                painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                                 QFontMetrics(painter.font())
                                     .elidedText(*look_.duration, Qt::ElideRight, line.width()));
            }
            break;
        }
        case CardBody::Loading:
        case CardBody::Button:
        case CardBody::SaveButton: {
            painter.setPen(QPen(components::current_theme().color(components::Role::Border), 1));
            painter.setBrush(card_surface(dark_));
            // The half pixel inset centres the 1 pixel border on whole pixels and keeps it inside
            // the box.
            painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
            painter.setFont(card_font());
            painter.setPen(look_.disabled ? muted : context.text);
            QRect text = box.adjusted(kButtonPadX, 0, -kButtonPadX, 0);
            if (look_.body == CardBody::Loading) {
                components::paint_spinner(painter, QRectF(text.x(), box.center().y() - 7, 14, 14),
                                          muted, spinner_ms_);
                // The shift is the same 16 plus gap that box_size adds for the spinner, so text
                // that fitted when measured still fits here.
                text.setLeft(text.left() + 16 + kLabelGap);
            }
            const QString& shown = look_.body == CardBody::Button ? look_.label : look_.hint;
            // The text is elided because box_size caps the width at the limit, which can leave
            // less room than the text needs.
            painter.drawText(
                text, Qt::AlignCenter,
                QFontMetrics(painter.font()).elidedText(shown, Qt::ElideRight, text.width()));
            break;
        }
    }
    painter.restore();
}

// Reports the card under its id and, for a plain picture, the same area again with an "-image"
// suffix. A bot image card gets only the first entry, although picture_rect returns an area for it
// too.
void AttachmentCardPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    out.push_back({look_.id, QRect(rect.topLeft(), box_size(rect.width())), look_.tooltip});
    if (const auto picture = picture_rect(rect); picture && look_.body == CardBody::Picture) {
        out.push_back({look_.id + QStringLiteral("-image"), *picture, look_.tooltip});
    }
}

// Only the box counts as a hit, so a click on the duration line below a placeholder gives an empty
// id.
QString AttachmentCardPart::part_at(const QPoint& point, const QRect& rect) const {
    return QRect(rect.topLeft(), box_size(rect.width())).contains(point) ? look_.id : QString();
}

}  // namespace mirvok::window
