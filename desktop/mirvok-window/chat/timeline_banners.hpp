// Around the open conversation's timeline. Above it, `TimelineBanners`: the pinned banner, one
// pinned message at a time ("locate-pinned-{seq}" opens its context as a popup; "{i}/{n}" with
// the previous and next buttons from two entries on; "hide-pinned-banner"), and the reminder
// strip "channel-reminders", at most 104 px high, one row per plain reminder ("locate-reminder-
// {id}" when it can be located, "complete-reminder-{id}" disabled while its completion is on
// its way). Over the timeline's bottom-right corner, `TimelineJumpControls`, drawn only while the
// timeline itself shows: "jump-to-latest" while the newest row lies below the view, with the
// count of what arrived below it, and the mention badge "chat-mention-badge", whose "@" jumps to
// the newest open mention and whose menu marks them all done. The banner's cursor is clamped
// only when drawn. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "mirvok-components/style.hpp"
#include "mirvok-core/records/messages.hpp"

class QMenu;
class QScrollArea;

namespace mirvok::components {
class Button;
class ElidedLabel;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class LocatedFeature;
class MenuHandlers;
class RemindersFeature;
class TimelineFeature;
class WindowServices;

inline constexpr std::string_view kPinnedFallbackText = "查看置顶消息";
inline constexpr std::string_view kCompleteAllMentionsText = "标记全部 @ 提及为已读";
inline constexpr int kReminderStripMaxHeight = 104;
// The mention badge's distance from the bottom while the jump control may show below it.
inline constexpr int kMentionBadgeRaisedBottom = 52;

// The pinned text on one line: runs of whitespace become one space, the ends trimmed;
// "查看置顶消息" when nothing is left.
QString pinned_preview(std::string_view text);
// The entry the banner shows for a cursor over `count` entries (count > 0).
std::size_t pinned_shown_index(std::uint64_t cursor, std::size_t count);
// A badge's count: decimal below 100, else "99+".
QString badge_count_text(std::uint64_t count);
// The newest row of the open conversation lies below the view while the timeline does not
// follow it.
bool newest_below_view(const TimelineFeature& timeline);

struct MentionState {
    std::vector<std::uint64_t> reminder_ids;  // every mention of the conversation
    // The newest locatable mention with a sequence whose completion was not yet asked for.
    std::optional<std::uint64_t> target;
};
MentionState mention_state(std::span<const core::ServerReminder> reminders,
                           const ConversationKey& conversation,
                           const std::unordered_set<std::uint64_t>& completing);

class TimelineBanners final : public components::Box {
  public:
    TimelineBanners(WindowServices& services, LocatedFeature& located, RemindersFeature& reminders,
                    QWidget* parent = nullptr);
    void sync();

  private:
    void sync_pinned(const ConversationKey& open);
    void sync_reminders(const ConversationKey& open);

    WindowServices& services_;
    LocatedFeature& located_;
    RemindersFeature& reminders_;
    components::Box* pinned_;
    components::Button* locate_;
    components::ElidedLabel* preview_;
    components::ElidedLabel* position_;
    components::Button* previous_;
    components::Button* next_;
    QScrollArea* strip_;
    components::Box* rows_ = nullptr;
    std::optional<ConversationKey> shown_conversation_;
    std::uint64_t shown_seq_ = 0;
    std::size_t shown_index_ = 0;
    // What the rows were built from: id, text, locatable, completing.
    std::vector<std::tuple<std::int64_t, std::string, bool, bool>> shown_rows_;
    std::optional<ConversationKey> shown_conversation_rows_;
};

class TimelineJumpControls final : public QObject {
  public:
    // Children of `area`, the timeline's place, kept in its bottom-right corner.
    TimelineJumpControls(WindowServices& services, TimelineFeature& timeline,
                         LocatedFeature& located, RemindersFeature& reminders, MenuHandlers& menus,
                         QWidget& area);
    ~TimelineJumpControls() override;
    void sync(bool timeline_shown);
    QMenu* mention_menu() const { return menu_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();
    void open_mention_menu(const QPoint& at);

    WindowServices& services_;
    TimelineFeature& timeline_;
    LocatedFeature& located_;
    RemindersFeature& reminders_;
    MenuHandlers& menus_;
    QWidget& area_;
    components::Box* jump_holder_;
    components::Box* jump_count_;
    components::ElidedLabel* jump_count_text_;
    components::Box* mention_badge_;
    components::Button* mention_button_;
    components::Box* mention_count_;
    components::ElidedLabel* mention_count_text_;
    QPointer<QMenu> menu_;
    // The mentions as last drawn: what the menu completes.
    std::vector<std::uint64_t> mention_ids_;
    std::optional<std::uint64_t> mention_target_;
    // Raised over the timeline since it last became the current page.
    bool over_timeline_ = false;
};

}  // namespace mirvok::window
