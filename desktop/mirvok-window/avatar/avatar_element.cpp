/*
 * Draws an avatar either as the cached picture cut to a circle or as a lettered placeholder, for
 * painted rows and as a widget. The widget holds the cache by reference, so the cache must outlive
 * it, and looks its key up again in each paint. The picture identity it stores therefore only
 * decides whether a repaint is due, and a picture that arrives later triggers none until
 * `set_avatar` is called again or something else repaints the widget.
 */
#include "mirvok-window/avatar/avatar_element.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "mirvok-components/display/avatar.hpp"
#include "mirvok-components/theme.hpp"

namespace mirvok::window {

int avatar_side_px(float size_rem) {
    // Rounds to the nearest pixel with a floor of 1: 2.625 rem gives 42, while 0.02 rem (0.32 px)
    // rounds to 0 and becomes 1.
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(size_rem) * 16.0)));
}

bool paint_avatar(QPainter& painter, const QRect& rect, const AvatarCache& cache,
                  const ConversationKey& key, const QString& letter) {
    const auto it = cache.find(key);
    if (it != cache.end() && !it->second.picture.isNull()) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The circle is requested in device pixels: a 42 px square at ratio 1.5 needs side 63,
        // which then maps one to one onto the screen when drawn into the logical rectangle.
        const int side = std::max(
            1, static_cast<int>(std::lround(std::min(rect.width(), rect.height()) * ratio)));
        const QImage circle = it->second.circle(side);
        if (!circle.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect), circle);
            painter.restore();
            return true;
        }
    }
    components::paint_round_avatar(painter, rect, letter);
    return false;
}

AvatarView::AvatarView(const AvatarCache& cache, float size_rem, QWidget* parent)
    : QWidget(parent), cache_(cache), letter_(components::avatar_letter({})), size_rem_(size_rem) {
    const int side = avatar_side_px(size_rem);
    setFixedSize(side, side);
}

void AvatarView::set_avatar(const ConversationKey& key, std::string_view name) {
    QString letter = components::avatar_letter(name);
    const auto cached = cache_.find(key);
    // `cacheKey` differs once the picture is replaced, which catches a new picture under an
    // unchanged key and letter. A null image also yields 0, so an entry without a picture compares
    // like no entry.
    const qint64 picture = cached == cache_.end() ? 0 : cached->second.picture.cacheKey();
    if (key == key_ && letter == letter_ && picture == picture_) {
        return;
    }
    key_ = key;
    letter_ = std::move(letter);
    picture_ = picture;
    update();
}

void AvatarView::set_size_rem(float size_rem) {
    if (size_rem == size_rem_) {
        return;
    }
    size_rem_ = size_rem;
    const int side = avatar_side_px(size_rem);
    setFixedSize(side, side);
    update();
}

QSize AvatarView::sizeHint() const {
    const int side = avatar_side_px(size_rem_);
    return {side, side};
}

bool AvatarView::event(QEvent* event) {
    if (event->type() == components::theme_change_event()) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void AvatarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int side = std::min(width(), height());
    // Centres the largest square: a 60 × 42 widget paints at x = 9 with side 42.
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    drew_picture_ = paint_avatar(painter, square, cache_, key_, letter_);
}

AvatarView* avatar_element(const AvatarCache& cache, const ConversationKey& key,
                           std::string_view name, float size_rem, QWidget* parent) {
    auto* view = new AvatarView(cache, size_rem, parent);
    view->set_avatar(key, name);
    return view;
}

bool visible_sender_filter(const ChatMessage& message, std::string_view own_user_id) {
    return !message.sender.empty() && message.sender != own_user_id &&
           !is_notice_content_type(message.content_type);
}

}  // namespace mirvok::window
