// The conversation list of the left pane: which rows show in which order, and the rows
// themselves on a `UniformList` of 3.875 rem rows.
//
// `shown_conversations` runs once per window sync: the filter text (trimmed of Unicode white
// space, lower-cased with full Unicode case mapping) keeps the rows whose lower-cased title holds
// it, nothing is filtered in the icon-only pane, and a stable sort puts pinned rows first. The
// result holds copies of the shown rows and one shared immutable list of their keys, so it stays
// valid whatever the session's rows do before the next sync.
//
// `ConversationList` ("conversations") shows such a result; `sync` takes it once per window sync
// with the icon-only flag and today's local date (the caller takes it once from
// services' `local_now()`), and builds the mention keys once from the reminder list. Only the
// rows in view exist as widgets (`ConversationRow`, objectName "conversation-{kind}-{id}"). A left
// click opens the row's conversation unless the window holds a text selection; a right press
// goes to the context-menu hook with "context-menu-" + the row id. After a wheel event, past the
// event, the rows in view ask for their missing profiles (not on the contacts view, not while
// media refresh is held). The list shows no empty-state text: the pane does, from the result's
// size and `filter_empty`. UI thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mirvok-components/theme.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok-window/avatar/avatar_cache.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::components {
class ElidedLabel;
class IconView;
class SelectableLabel;
}  // namespace mirvok::components

namespace mirvok::window {

class AvatarView;
class AvatarFetching;
class WindowServices;
class WorkspaceFeature;

inline constexpr float kConversationRowRem = 3.875F;
inline constexpr std::string_view kNonTextPreview = "[非文本消息]";
inline constexpr std::string_view kAwaitingPreviewText = "等待同步消息预览";
inline constexpr int kPinnedIcon = 22;
inline constexpr int kMutedIcon = 31;

// "conversation-" + kind in decimal + "-" + channel id.
QString conversation_row_id(const ConversationKey& key);

// The preview line: "等待同步消息预览" for exactly "[非文本消息]", else the text before the first
// line feed without a carriage return right before it.
QString conversation_preview_text(std::string_view preview);

// The time label of a row: "%H:%M" for today, "周一" to "周日" for one to six days
// before today, "%m-%d" for another date of today's year, "%Y-%m-%d" otherwise, all in local
// time; none when the time lies outside the calendar (years 1 to 9999).
std::optional<QString> format_list_time(std::int64_t seconds, const QDate& today);

// The filter input's text trimmed of Unicode white space at both ends and lower-cased.
QString conversation_filter_text(const QString& input);

// True when `pass_all`, when the lowered filter is empty, or when the lower-cased name holds it.
bool item_matches_filter(bool pass_all, const QString& lowered_filter, std::string_view name);

struct ShownConversations {
    // The shown rows in display order (copies) and their keys in the same order.
    std::shared_ptr<const std::vector<core::ConversationSummary>> rows;
    std::shared_ptr<const std::vector<ConversationKey>> keys;
    // The filter text was empty (after trimming): the pane's empty text is "暂无会话", else
    // "没有匹配的会话".
    bool filter_empty = true;

    std::size_t size() const { return rows ? rows->size() : 0; }
    bool empty() const { return size() == 0; }
};

ShownConversations shown_conversations(const std::vector<core::ConversationSummary>& rows,
                                       const QString& filter_input_text, bool icon_only);

class ConversationList;

// One pooled row; bound to a shown row by the list.
class ConversationRow final : public QWidget {
  public:
    struct State {
        bool selected = false;
        bool mentioned = false;
        bool compact = false;
        QDate today;
    };

    ConversationRow(ConversationList& list, const AvatarCache& avatars);

    void bind(std::size_t index, const core::ConversationSummary& row, const State& state);

    std::size_t index() const { return index_; }
    const ConversationKey& key() const { return key_; }
    bool selected() const { return state_.selected; }
    bool compact() const { return state_.compact; }
    bool hovered() const { return hovered_; }
    // The colour role of the compact dot and of the badge's fill.
    components::Role dot_role() const { return dot_role_; }
    components::Role badge_role() const { return badge_role_; }
    // The unread badge's text (empty while it is hidden).
    QString badge_text() const;

    AvatarView& avatar() const { return *avatar_; }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    class Dot;
    class Badge;

    ConversationList& list_;
    std::size_t index_ = 0;
    ConversationKey key_;
    State state_;
    bool hovered_ = false;
    bool pressed_ = false;
    components::Role dot_role_ = components::Role::PrimaryBackground;
    components::Role badge_role_ = components::Role::PrimaryBackground;
    QWidget* avatar_box_;
    AvatarView* avatar_;
    Dot* dot_;
    QWidget* content_;
    components::SelectableLabel* title_;
    components::ElidedLabel* time_;
    components::ElidedLabel* preview_;
    components::IconView* pinned_;
    components::IconView* muted_;
    components::ElidedLabel* mention_;
    Badge* badge_;
};

class ConversationList final : public UniformList {
  public:
    ConversationList(WindowServices& services, const WorkspaceFeature& workspace,
                     AvatarFetching& avatars, QWidget* parent = nullptr);

    // Once per window sync: shows `shown` and binds the rows in view again.
    void sync(ShownConversations shown, bool icon_only, const QDate& today);

    const ShownConversations& shown() const { return shown_; }
    bool icon_only() const { return icon_only_; }

    // The row in view with this id ("conversation-2-g1"), none when it is not in view.
    ConversationRow* find_row(const QString& id) const;
    // The row in view showing shown index `index`.
    ConversationRow* row_at(std::size_t index) const;

    // A right press on a row: its shown row and the menu's element id.
    using MenuHook =
        std::function<void(const core::ConversationSummary& row, const QString& menu_id)>;
    void set_context_menu_hook(MenuHook hook) { menu_hook_ = std::move(hook); }

    // The wheel follow-up, also callable directly: the shown keys in view go to the observer and
    // to the avatar fetching.
    void request_visible_profiles();
    // Sees the keys each follow-up hands on (tests).
    using RangeObserver = std::function<void(std::span<const ConversationKey>)>;
    void set_profile_range_observer(RangeObserver observer) { observer_ = std::move(observer); }

  private:
    friend class ConversationRow;
    void bind_row(QWidget& widget, std::size_t index);
    void row_clicked(std::size_t index);
    void row_menu(std::size_t index);

    WindowServices& services_;
    const WorkspaceFeature& workspace_;
    AvatarFetching& avatars_;
    ShownConversations shown_;
    bool icon_only_ = false;
    QDate today_;
    std::optional<ConversationKey> open_;
    std::unordered_set<ConversationKey> mentions_;
    MenuHook menu_hook_;
    RangeObserver observer_;
};

}  // namespace mirvok::window
