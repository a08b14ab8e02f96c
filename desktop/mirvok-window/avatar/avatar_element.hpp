// `avatar_element`: the avatar of a user or group in every list, row, header and card, as a
// small widget (`AvatarView`) and as a paint form for painted rows (`paint_avatar`).
//
// Each paint probes the window's avatar cache (the services' `avatars()`, which outlives every
// view: both belong to the window's record) once for the key (kind and id both match). Found,
// it draws the cached picture cover-scaled into the circle: the round copy is made once per
// entry, version and device-pixel side and kept in the entry (avatar_cache.hpp), so no paint
// scales a picture. Not found (or a null picture), it draws the widget library's `round_avatar`
// placeholder at the same side: the first Unicode character of the name unchanged, "聊" for an
// empty name. The element never loads anything and never changes the cache; a picture that
// enters the cache shows on the next paint. UI thread only.
//
// `visible_sender_filter` says which loaded messages make their sender one whose profile and
// avatar the window may ask for.
#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

#include "mirvok-window/avatar/avatar_cache.hpp"
#include "mirvok/chat_message.hpp"

class QPainter;

namespace mirvok::window {

// The avatar sizes, in rem: rows and headers, the member sidebar, senders, cards.
inline constexpr float kAvatarRem = 2.625F;
inline constexpr float kSidebarAvatarRem = 1.75F;
inline constexpr float kSenderAvatarRem = 1.5F;
inline constexpr float kCardAvatarRem = 4.0F;

// The side in logical px of an avatar `size_rem` across (1 rem = 16 px).
int avatar_side_px(float size_rem);

// Paints the avatar of `key` into the square `rect`: the cached picture in a circle, else the
// placeholder with `letter` (`components::avatar_letter` of the name). True when the picture
// was drawn.
bool paint_avatar(QPainter& painter, const QRect& rect, const AvatarCache& cache,
                  const ConversationKey& key, const QString& letter);

class AvatarView final : public QWidget {
  public:
    AvatarView(const AvatarCache& cache, float size_rem, QWidget* parent = nullptr);

    // Shows the avatar of `key`, with `name` for the placeholder; repaints only on a change, a
    // new picture of the same key in the cache counting as one.
    void set_avatar(const ConversationKey& key, std::string_view name);
    // A new side; the widget's fixed size follows.
    void set_size_rem(float size_rem);

    const ConversationKey& key() const { return key_; }
    const QString& letter() const { return letter_; }
    float size_rem() const { return size_rem_; }
    // Whether the last paint drew the cached picture (false before the first paint).
    bool drew_picture() const { return drew_picture_; }

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    const AvatarCache& cache_;
    ConversationKey key_;
    QString letter_;
    qint64 picture_ = 0;  // `QImage::cacheKey` of the cached picture when last set, 0 for none
    float size_rem_;
    bool drew_picture_ = false;
};

// The element: a new `AvatarView` for `key` and `name`, `size_rem` across.
AvatarView* avatar_element(const AvatarCache& cache, const ConversationKey& key,
                           std::string_view name, float size_rem, QWidget* parent = nullptr);

// True for a loaded message whose sender's profile and avatar may be requested: the sender id
// is not empty, it is not the signed-in user's (bytes compared), and the content type is no
// notice type (`is_notice_content_type`; 9994 is not one).
bool visible_sender_filter(const ChatMessage& message, std::string_view own_user_id);

}  // namespace mirvok::window
