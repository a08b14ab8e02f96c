/*
 * Builds the pinned banner and the reminder strip once, then refreshes them from the session model
 * at each `sync`. The banner keeps its widgets and rewrites their texts and states, while the
 * strip replaces its whole row box when the drawn rows or the conversation change. The pinned
 * cursor and the hidden flag live in the located feature, so the banner's buttons change them
 * there and request a render instead of touching the widgets. The free functions hold the rules
 * for preview text, cursor, counts and mentions apart from any widget.
 */
#include "mirvok-window/chat/timeline_banners.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QScrollArea>

#include <algorithm>

#include "mirvok-components/button.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/reminders/reminder_rows.hpp"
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

constexpr int kBookmarkIcon = 22;
constexpr int kChevronDownIcon = 29;
using components::kCloseIcon;
constexpr double kBannerButtonRem = 26.0 / 16.0;
constexpr QRgb kBookmarkColour = 0xB57920;

// The downward chevron turned to point up.
const char* upward_chevron_svg() {
    // The string is static so that the pointer returned from `c_str()` stays valid after the call,
    // and the markup is edited only once.
    static const std::string svg = [] {
        std::string s = components::app_icon_svg(kChevronDownIcon);
        // The group opens right after the first '>', which has to be the end of the svg opening
        // tag, and closes before the last closing tag. That tag is searched for after the first
        // insertion, so its position already accounts for the added text.
        s.insert(s.find('>') + 1, "<g transform=\"rotate(180 12 12)\">");
        s.insert(s.rfind("</svg>"), "</g>");
        return s;
    }();
    return svg.c_str();
}

// The name "locate-pinned" with number 7 gives "locate-pinned-7".
QString numbered_id(const char* name, std::uint64_t number) {
    return QString::fromLatin1(name) + QLatin1Char('-') + QString::number(number);
}

components::ElidedLabel* small_muted_label(QWidget* parent) {
    auto* label = new components::ElidedLabel({}, parent);
    label->set_text_style({.size_px = 11, .line_px = 15, .color = Role::MutedForeground});
    label->set_shrinkable(false);
    return label;
}

}  // namespace

QString pinned_preview(std::string_view text) {
    const QString joined = qtext(text).simplified();
    return joined.isEmpty() ? qtext(kPinnedFallbackText) : joined;
}

// The minimum is taken in 64 bits before narrowing, so a large cursor is clamped and not
// truncated. Cursor 7 over 3 entries gives index 2. With a count of 0 the subtraction would wrap
// around, so `sync_pinned` returns on an empty list before it gets here.
std::size_t pinned_shown_index(std::uint64_t cursor, std::size_t count) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(cursor, count - 1));
}

QString badge_count_text(std::uint64_t count) {
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

bool newest_below_view(const TimelineFeature& timeline) {
    return !timeline.follow_newest && !timeline.timeline_at_bottom();
}

// One pass collects every mention's id and keeps the highest usable sequence as the target,
// whatever the order of the list. Given locatable mentions at sequences 5, 9 and 7, with 9 already
// completing, all three ids are returned and the target is 7.
MentionState mention_state(std::span<const core::ServerReminder> reminders,
                           const ConversationKey& conversation,
                           const std::unordered_set<std::uint64_t>& completing) {
    MentionState state;
    for (const core::ServerReminder& r : reminders) {
        if (!r.type_one || r.conversation != conversation) {
            continue;
        }
        const auto id = static_cast<std::uint64_t>(r.id);
        state.reminder_ids.push_back(id);
        if (r.is_locate && r.message_seq != 0 && !completing.contains(id) &&
            r.message_seq > state.target.value_or(0)) {
            state.target = r.message_seq;
        }
    }
    return state;
}

// Creates every fixed widget and connection up front. The handlers read the `shown_` members at
// click time, so `sync_pinned` can move the banner to another entry without reconnecting anything.
TimelineBanners::TimelineBanners(WindowServices& services, LocatedFeature& located,
                                 RemindersFeature& reminders, QWidget* parent)
    : Box(BoxStyle{.no_shrink = true}, parent),
      services_(services),
      located_(located),
      reminders_(reminders) {
    pinned_ =
        new Box(BoxStyle{.padding = QMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.25))}, this);
    pinned_->setObjectName(QStringLiteral("pinned-banner"));
    auto* row = new Box(BoxStyle{.direction = Qt::Horizontal,
                                 .centre_cross = true,
                                 .gap = rem(0.25),
                                 .padding = QMargins(rem(0.25), 0, rem(0.25), 0),
                                 .radius = rem(0.75),
                                 .border_width = 1,
                                 .border = Role::Border,
                                 .fill = Role::SidebarBackground,
                                 .min_width = 0,
                                 .fixed_height = 40},
                        pinned_);

    locate_ = new Button(ButtonLook::Ghost, row);
    locate_->setFixedHeight(32);
    locate_->setMinimumWidth(0);
    // The ignored horizontal policy keeps the button's size hint out of the row's width, so a long
    // preview is elided instead of widening the banner.
    locate_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* inside = new QHBoxLayout(locate_);
    inside->setContentsMargins(rem(0.5), 0, rem(0.5), 0);
    inside->setSpacing(rem(0.5));
    components::IconView* bookmark = components::app_icon_sized(kBookmarkIcon, 1, locate_);
    QPalette gold = bookmark->palette();
    gold.setColor(QPalette::WindowText, QColor(kBookmarkColour));
    bookmark->setPalette(gold);
    preview_ = new components::ElidedLabel({}, locate_);
    preview_->setObjectName(QStringLiteral("pinned-preview"));
    preview_->set_text_style({.size_px = 13, .line_px = 18, .color = Role::MutedForeground});
    // The icon and the label lie on top of the button. Without this attribute they would be the
    // widgets under the mouse, and a press on them would not go straight to the button.
    for (QWidget* part : {static_cast<QWidget*>(bookmark), static_cast<QWidget*>(preview_)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    inside->addWidget(bookmark);
    inside->addWidget(preview_, 1);
    QObject::connect(locate_, &QAbstractButton::clicked, this, [this] {
        // `sync_pinned` resets the conversation when there is no banner to show, which turns a
        // click into a plain render request.
        if (shown_conversation_) {
            located_.locate_message(*shown_conversation_, shown_seq_, false, false);
        }
        services_.request_render();
    });
    row->add(locate_, true);

    position_ = small_muted_label(row);
    position_->setObjectName(QStringLiteral("pinned-position"));
    row->add(position_);
    previous_ = icon_button("previous-pinned-message", kChevronDownIcon, 1, kBannerButtonRem,
                            ButtonLook::Ghost, "上一条置顶消息", row);
    // Replaces the downward icon the button was created with.
    previous_->set_icon(upward_chevron_svg(), rem(1));
    QObject::connect(previous_, &QAbstractButton::clicked, this, [this] {
        // Steps from the index shown, not from the stored cursor. With cursor 7 over 3 entries,
        // entry 2 is shown and this stores 1; stepping from 7 would store 6 and still show entry
        // 2.
        located_.pinned_banner_index = shown_index_ == 0 ? 0 : shown_index_ - 1;
        services_.request_render();
    });
    next_ = icon_button("next-pinned-message", kChevronDownIcon, 1, kBannerButtonRem,
                        ButtonLook::Ghost, "下一条置顶消息", row);
    QObject::connect(next_, &QAbstractButton::clicked, this, [this] {
        // This may run past the end if the list shrinks before the next draw; `pinned_shown_index`
        // clamps it then.
        located_.pinned_banner_index = shown_index_ + 1;
        services_.request_render();
    });
    Button* hide = icon_button("hide-pinned-banner", kCloseIcon, 1, kBannerButtonRem,
                               ButtonLook::Ghost, "隐藏置顶消息条", row);
    QObject::connect(hide, &QAbstractButton::clicked, this, [this] {
        located_.pinned_banner_hidden = true;
        services_.request_render();
    });
    row->add(previous_);
    row->add(next_);
    row->add(hide);
    pinned_->add_block(row);
    add_block(pinned_);

    strip_ = new QScrollArea(this);
    strip_->setObjectName(QStringLiteral("channel-reminders"));
    strip_->setWidgetResizable(true);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip takes no height until `sync_reminders` has rows to show.
    strip_->setFixedHeight(0);
    add(strip_);
}

// With no conversation open the whole box is hidden and its children keep their last state, to be
// refreshed once a conversation is open again.
void TimelineBanners::sync() {
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    setVisible(open.has_value());
    if (open) {
        sync_pinned(*open);
        sync_reminders(*open);
    }
}

// Also records the conversation, sequence and index that the button handlers use, so these have to
// be set together with the texts.
void TimelineBanners::sync_pinned(const ConversationKey& open) {
    const session::SessionModel& session = services_.session_model();
    const auto found = session.pinned_messages.find(open);
    if (found == session.pinned_messages.end() || found->second.empty() ||
        located_.pinned_banner_hidden) {
        pinned_->setVisible(false);
        shown_conversation_.reset();
        return;
    }
    const std::size_t count = found->second.size();
    // The clamped index is not written back to the cursor. If the cursor is 2 and the list shrinks
    // to two entries, the second is shown; should a third come back, the banner returns to it.
    shown_index_ = pinned_shown_index(located_.pinned_banner_index, count);
    const core::payload::PinnedMessageRef& entry = found->second[shown_index_];
    shown_conversation_ = open;
    shown_seq_ = entry.message_seq;
    const QString preview = pinned_preview(entry.text);
    locate_->setObjectName(numbered_id("locate-pinned", entry.message_seq));
    locate_->setAccessibleName(QStringLiteral("查看置顶消息：%1").arg(preview));
    preview_->set_text(preview);
    const bool several = count >= 2;
    position_->setVisible(several);
    position_->set_text(QStringLiteral("%1/%2").arg(shown_index_ + 1).arg(count));
    previous_->setVisible(several);
    previous_->setEnabled(shown_index_ > 0);
    next_->setVisible(several);
    // Adding on the left avoids subtracting from the unsigned count. For 3 entries, next is
    // enabled at indexes 0 and 1 and disabled at 2.
    next_->setEnabled(shown_index_ + 1 < count);
    pinned_->setVisible(true);
}

// Compares what would be drawn with what was drawn last and rebuilds only on a difference, so
// renders that change nothing here leave the row widgets, and the strip's scroll position, alone.
void TimelineBanners::sync_reminders(const ConversationKey& open) {
    const std::vector<ReminderRow> rows = reminder_rows(services_.session_model().reminder_list,
                                                        open, reminders_.reminders_completing);
    std::vector<std::tuple<std::int64_t, std::string, bool, bool>> shown;
    for (const ReminderRow& row : rows) {
        shown.emplace_back(row.reminder->id, row.text, row.can_locate, row.completing);
    }
    // The conversation is compared as well, so switching to another one rebuilds the rows even
    // when both lists are equal, for example both empty.
    if (rows_ && shown == shown_rows_ && shown_conversation_rows_ == open) {
        return;
    }
    // Created without a parent; the scroll area takes ownership in `setWidget` below.
    rows_ = new Box(BoxStyle{});
    for (const ReminderRow& row : rows) {
        auto* line = new Box(BoxStyle{.direction = Qt::Horizontal,
                                      .centre_cross = true,
                                      .gap = rem(0.5),
                                      .padding = QMargins(rem(1), 0, rem(1), 0),
                                      .border_width = 1,
                                      .border_edges = components::kBottom,
                                      .border = Role::Border},
                             rows_);
        auto* text = new components::ElidedLabel(qtext(row.text), line);
        text->setObjectName(
            numbered_id("reminder-text", static_cast<std::uint64_t>(row.reminder->id)));
        text->set_text_style({.size_px = 13, .line_px = 18});
        line->add(text, true);
        // The handlers capture copies of these values because `rows` is gone when this function
        // returns, long before a click.
        const ConversationKey conversation = row.reminder->conversation;
        const auto id = static_cast<std::uint64_t>(row.reminder->id);
        if (row.can_locate) {
            auto* locate = components::with_button_text(new Button(ButtonLook::Default, line),
                                                        QStringLiteral("查看"));
            locate->setObjectName(numbered_id("locate-reminder", id));
            const std::uint64_t seq = row.reminder->message_seq;
            QObject::connect(locate, &QAbstractButton::clicked, this, [this, conversation, seq] {
                located_.locate_message(conversation, seq, false, false);
                services_.request_render();
            });
            line->add(locate);
        }
        auto* complete = components::with_button_text(new Button(ButtonLook::Default, line),
                                                      QStringLiteral("标为已处理"));
        complete->setObjectName(numbered_id("complete-reminder", id));
        // The completing flag is part of the compared tuple, so asking for a completion makes the
        // next sync rebuild the row with this button disabled.
        complete->setEnabled(!row.completing);
        QObject::connect(complete, &QAbstractButton::clicked, this, [this, id] {
            reminders_.complete_reminders({id});
            services_.request_render();
        });
        line->add(complete);
        rows_->add_block(line);
    }
    // Takes up spare height so that the rows stay together at the top.
    rows_->add_stretch();
    strip_->setWidget(rows_);  // the old rows go with it
    // Rows that need 60 px get 60; rows that need 150 px get 104 and scroll. An empty list folds
    // the strip away completely.
    strip_->setFixedHeight(
        rows.empty() ? 0 : std::min(kReminderStripMaxHeight, rows_->sizeHint().height()));
    // Stored only after the rebuild, so the record matches the widgets now in the strip.
    shown_rows_ = std::move(shown);
    shown_conversation_rows_ = open;
}

}  // namespace mirvok::window
