// The two controls over the timeline's bottom-right corner: the jump to the newest message with
// the count of what arrived below the view, and the mention badge with its menu.
#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>

#include "mirvok-components/button.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/menu.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/chat/conversation_menu.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat/timeline_banners.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/reminders/reminders_feature.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

// Passed unchanged to `icon_button` as its icon argument.
constexpr int kJumpChevronIcon = 29;
// The round holders' 1 px border around the 2.25 rem button.
constexpr int kHolderPx = 36 + 2;
// A count sits this far above the button's top and beyond its right edge.
constexpr int kCountRise = 5;
constexpr int kCountOverhang = 4;

// The fixed 38 px side less the 1 px padding on each edge leaves 36 px for the button; `place`
// takes off the same 1 px to find the button's rectangle, so the two must change together.
Box* round_holder(const char* id, QWidget* parent) {
    auto* holder = new Box(BoxStyle{.padding = QMargins(1, 1, 1, 1),
                                    .radius = components::kRound,
                                    .border_width = 1,
                                    .border = Role::Border,
                                    .fill = Role::Background},
                           parent);
    holder->setObjectName(QString::fromLatin1(id));
    holder->setFixedSize(kHolderPx, kHolderPx);
    return holder;
}

// A round count: `border` px in the background colour around the accent fill.
Box* count_bubble(const char* id, int border, int line_px, int padding,
                  components::ElidedLabel** text, QWidget* parent) {
    auto* bubble =
        new Box(BoxStyle{.direction = Qt::Horizontal,
                         .centre_cross = true,
                         .padding = QMargins(padding, 0, padding, 0),
                         .radius = components::kRound,
                         .border_width = border,
                         .border = border > 0 ? std::optional(Role::Background) : std::nullopt,
                         .fill = Role::AccentBackground},
                parent);
    bubble->setObjectName(QString::fromLatin1(id));
    *text = new components::ElidedLabel({}, bubble);
    (*text)->setObjectName(QString::fromLatin1(id) + QStringLiteral("-text"));
    (*text)->set_text_style({.size_px = 11, .line_px = line_px, .color = Role::AccentForeground});
    (*text)->set_shrinkable(false);
    static_cast<QBoxLayout*>(bubble->box_layout())->addWidget(*text, 1, Qt::AlignCenter);
    return bubble;
}

// Sizes the bubble to its text and puts it over the top-right corner of `button` (in the
// area's coordinates).
void place_count(Box& bubble, const QRect& button, int height, int min_width) {
    bubble.adjustSize();
    // A `height` of 0 means the height the text asks for, and a `min_width` of 0 sets no lower
    // limit.
    const int width = std::max(min_width, bubble.sizeHint().width());
    const int h = height > 0 ? height : bubble.sizeHint().height();
    // The right edge is the fixed one, so a longer count grows to the left. For a 36 px button at
    // x = 100 and a bubble 20 wide, x is 100 + 36 + 4 - 20 = 120 and the edge lies at 140, 4 px
    // past the button.
    bubble.setGeometry(button.x() + button.width() + kCountOverhang - width,
                       button.y() - kCountRise, width, h);
}

}  // namespace

TimelineJumpControls::TimelineJumpControls(WindowServices& services, TimelineFeature& timeline,
                                           LocatedFeature& located, RemindersFeature& reminders,
                                           MenuHandlers& menus, QWidget& area)
    : QObject(&area),
      services_(services),
      timeline_(timeline),
      located_(located),
      reminders_(reminders),
      menus_(menus),
      area_(area) {
    jump_holder_ = round_holder("jump-to-latest-holder", &area_);
    Button* jump = icon_button("jump-to-latest", kJumpChevronIcon, 1, 2.25, ButtonLook::Ghost,
                               "回到最新消息", jump_holder_);
    jump->set_radius(components::kRound);
    jump_holder_->add(jump);
    QObject::connect(jump, &QAbstractButton::clicked, this, [this] {
        timeline_.jump_to_latest();
        services_.request_render();
    });
    // The count is a child of the area, not of the holder: it reaches past the holder's top and
    // right edges, where Qt would clip a child.
    jump_count_ = count_bubble("jump-to-latest-count", 2, 14, 3, &jump_count_text_, &area_);

    mention_badge_ = round_holder("chat-mention-badge", &area_);
    mention_badge_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        mention_badge_, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { open_mention_menu(mention_badge_->mapToGlobal(at)); });
    mention_button_ = new Button(ButtonLook::Ghost, mention_badge_);
    mention_button_->setObjectName(QStringLiteral("next-unread-mention"));
    mention_button_->setFixedSize(rem(2.25), rem(2.25));
    mention_button_->set_radius(components::kRound);
    // The button draws its labels in its look's colour: the "@" is a label of its own.
    auto* at_sign = new components::ElidedLabel(QStringLiteral("@"), mention_button_);
    at_sign->setObjectName(QStringLiteral("next-unread-mention-text"));
    at_sign->set_text_style(
        {.size_px = 14, .line_px = 20, .weight = 600, .color = Role::PrimaryBackground});
    at_sign->set_shrinkable(false);
    // The label lies over the button; with this attribute a press on the "@" goes to the button
    // beneath as if the label were not there.
    at_sign->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centre = new QHBoxLayout(mention_button_);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(at_sign, 0, Qt::AlignCenter);
    mention_badge_->add(mention_button_);
    // The conversation is read at the click, while the target is the one the last `sync` stored.
    // With either absent there is no jump, but a render is still requested.
    QObject::connect(mention_button_, &QAbstractButton::clicked, this, [this] {
        const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
        if (open && mention_target_) {
            located_.jump_to_message_seq(*open, *mention_target_);
        }
        services_.request_render();
    });
    mention_count_ =
        count_bubble("chat-mention-count", 0, 15, rem(0.25), &mention_count_text_, &area_);

    // Hidden explicitly, so that showing the area does not bring them up before the first `sync`
    // decides.
    for (QWidget* part :
         {static_cast<QWidget*>(jump_holder_), static_cast<QWidget*>(jump_count_),
          static_cast<QWidget*>(mention_badge_), static_cast<QWidget*>(mention_count_)}) {
        part->hide();
    }
    area_.installEventFilter(this);
}

// The menu is a child of the dialog parent, not of this object, so it has to be deleted by hand;
// with no menu the pointer is null and `delete` does nothing.
TimelineJumpControls::~TimelineJumpControls() {
    delete menu_.data();
}

void TimelineJumpControls::sync(bool timeline_shown) {
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey>& open = session.open_conversation;
    const bool jump = timeline_shown && open && newest_below_view(timeline_);
    const std::uint64_t unseen = timeline_.unseen_new_messages.size();
    jump_holder_->setVisible(jump);
    jump_count_->setVisible(jump && unseen > 0);
    jump_count_text_->set_text(badge_count_text(unseen));

    MentionState mentions;
    // Without an open conversation `mentions` stays empty, which clears the ids and target of the
    // one before and hides the badge.
    if (open) {
        mentions = mention_state(session.reminder_list, *open, reminders_.reminders_completing);
    }
    mention_ids_ = mentions.reminder_ids;
    mention_target_ = mentions.target;
    const bool badge = timeline_shown && !mention_ids_.empty();
    const QString tip = QStringLiteral("未读提及 %1 条").arg(mention_ids_.size());
    mention_button_->setToolTip(tip);
    mention_button_->setAccessibleName(tip);
    // The badge goes by the ids, the button by the target, so the badge can show with its button
    // disabled.
    mention_button_->setEnabled(mention_target_.has_value());
    mention_count_text_->set_text(badge_count_text(mention_ids_.size()));
    mention_badge_->setVisible(badge);
    mention_count_->setVisible(badge);
    // Has to follow both `set_text` calls: `place_count` measures the bubbles by their text, and
    // an earlier call would size them for the old counts.
    place();
    // A page made current comes up over the controls. Raised only then: a raise on every sync
    // closed an open popup menu.
    if (timeline_shown && !over_timeline_) {
        for (QWidget* part :
             {static_cast<QWidget*>(jump_holder_), static_cast<QWidget*>(jump_count_),
              static_cast<QWidget*>(mention_badge_), static_cast<QWidget*>(mention_count_)}) {
            part->raise();
        }
    }
    // Remembered for the next sync: for `timeline_shown` false, true, true, false, true the
    // controls are raised on the second and the fifth.
    over_timeline_ = timeline_shown;
}

void TimelineJumpControls::place() {
    const int right = area_.width() - rem(1);
    const int bottom = area_.height() - rem(0.75);
    // With 16 px per rem and an area of 800 × 600, `right` is 784 and `bottom` 588, so the holder
    // stands at (746, 550) and its button at (747, 551).
    jump_holder_->setGeometry(right - kHolderPx, bottom - kHolderPx, kHolderPx, kHolderPx);
    const QRect jump_button = jump_holder_->geometry().adjusted(1, 1, -1, -1);
    place_count(*jump_count_, jump_button, 20, 20);

    // While the timeline follows the newest message the badge takes the very spot of the jump
    // button; otherwise its bottom edge is `kMentionBadgeRaisedBottom` px above the area's.
    const int badge_bottom =
        timeline_.follow_newest ? bottom : area_.height() - kMentionBadgeRaisedBottom;
    mention_badge_->setGeometry(right - kHolderPx, badge_bottom - kHolderPx, kHolderPx, kHolderPx);
    const QRect mention_button = mention_badge_->geometry().adjusted(1, 1, -1, -1);
    place_count(*mention_count_, mention_button, 0, 0);
}

bool TimelineJumpControls::eventFilter(QObject* watched, QEvent* event) {
    // The area already has its new size when this event arrives. A resize moves the controls at
    // once, without a sync; returning false leaves the event to the area.
    if (watched == &area_ && event->type() == QEvent::Resize) {
        place();
    }
    return false;
}

void TimelineJumpControls::open_mention_menu(const QPoint& at) {
    delete menu_.data();
    menu_ = new QMenu(services_.dialog_parent());
    menu_->setObjectName(QStringLiteral("mention-badge-menu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    mention_indicator_menu(*menu_, menus_, mention_ids_);
    // `popup` returns at once, unlike `exec`, so the menu lives on after this method, and `menu_`
    // is how the next call and the destructor find it.
    menu_->popup(at);
}

}  // namespace mirvok::window
