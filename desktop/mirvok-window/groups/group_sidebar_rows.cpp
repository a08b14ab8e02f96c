/*
 * Decides which members the sidebar lists and draws one of them per row. The output of
 * sidebar_member_query is the form that both the filter and the list's id expect. The filter
 * yields positions in the member list rather than copies, so they hold only while that list keeps
 * its order. A SidebarMemberRow is built empty and shows a member once bind has run; binding it
 * again replaces the former member.
 */
#include "mirvok-window/groups/group_sidebar_rows.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

#include "mirvok-components/bot_badge.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::rem;

constexpr float kMemberAvatarRem = 1.75F;
constexpr components::TextStyle kMemberNameText{.size_px = 13, .line_px = 17, .weight = 600};
// The accent is the one the "BOT" pill draws in.
constexpr components::TextStyle kRoleText{
    .size_px = 11, .line_px = 15, .weight = 400, .color = components::Role::PrimaryBackground};
constexpr double kRoleFillOpacity = 0.12;

// Only the text is lowered here, so the query must come in lowered: "ann" is found in "Ann Lee",
// but "Ann" is not.
bool lowered_contains(std::string_view text, const QString& lowered_query) {
    return qtext(text).toLower().contains(lowered_query);
}

}  // namespace

// White space inside the text stays part of the query: "  Ann Lee " becomes "ann lee". Blanks
// alone give the empty query.
QString sidebar_member_query(const QString& input_text) {
    return input_text.trimmed().toLower();
}

bool contact_matches_filter(const core::DirectoryEntry& member, const QString& lowered_query) {
    // Tested before the query, so that an empty query does not bring blacklisted members back.
    if (member.suspended) {
        return false;
    }
    return lowered_query.isEmpty() || lowered_contains(member.name, lowered_query) ||
           lowered_contains(member.key.channel_id, lowered_query) ||
           (member.remark && lowered_contains(*member.remark, lowered_query));
}

std::vector<std::uint32_t> collect_matching_positions(std::span<const core::DirectoryEntry> members,
                                                      std::size_t first,
                                                      const QString& lowered_query) {
    std::vector<std::uint32_t> positions;
    std::size_t position = first;
    for (const core::DirectoryEntry& member : members) {
        if (contact_matches_filter(member, lowered_query)) {
            positions.push_back(static_cast<std::uint32_t>(position));
        }
        // Advances for rejected members too, because a position counts in the full list. With
        // `first` 10 and three members, the second of them blacklisted, an empty query gives 10
        // and 12.
        ++position;
    }
    return positions;
}

// Equals the number of positions an empty query collects, since both leave out just the suspended
// members. A search does not change it.
std::size_t counted_members(std::span<const core::DirectoryEntry> members) {
    return static_cast<std::size_t>(
        std::ranges::count(members, false, &core::DirectoryEntry::suspended));
}

// Group "g1" with the query "ann" gives "sidebar-members-g1-ann"; with an empty query the id ends
// in the dash.
QString sidebar_members_list_id(const ConversationKey& group, const QString& lowered_query) {
    return QStringLiteral("sidebar-members-") + qtext(group.channel_id) + QLatin1Char('-') +
           lowered_query;
}

// The views point at string literals, so they stay valid after the call. bind takes the empty one
// as the sign to hide the pill.
std::string_view member_role_badge(std::uint8_t role) {
    if (role == core::kGroupRoleOwner) {
        return "群主";
    }
    if (role == core::kGroupRoleAdministrator) {
        return "管理员";
    }
    return {};
}

// Records nothing itself: the answer stays true until the avatar is cached or the caller puts the
// key into `requested`.
bool member_avatar_missing(const AvatarCache& cache,
                           const std::unordered_set<ConversationKey>& requested,
                           const ConversationKey& member) {
    return !cache.contains(member) && !requested.contains(member);
}

// The role pill: the accent colour at 0.12 behind the text in the accent colour.
class SidebarMemberRow::RolePill final : public QWidget {
  public:
    explicit RolePill(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sidebar-member-role"));
        setFont(components::text_font(kRoleText));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void set_text(const QString& text) {
        // Setting the same text again costs no new layout. After a change the size hint follows
        // the text, so the layout must be told as well as the painting.
        if (text != text_) {
            text_ = text;
            updateGeometry();
            update();
        }
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text_) + 2 * rem(0.25) + 1, kRoleText.line_px};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each paint, so a changed theme shows with the next repaint. kRoleText must keep
        // its colour, since it is dereferenced here.
        const QColor accent = components::current_theme().color(*kRoleText.color);
        QColor fill = accent;
        fill.setAlphaF(kRoleFillOpacity);
        components::paint_rounded(painter, QRectF(rect()), rem(0.5), fill, std::nullopt, 0);
        painter.setPen(accent);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

  private:
    QString text_;
};

SidebarMemberRow::SidebarMemberRow(const AvatarCache& avatars, QWidget* parent) : QWidget(parent) {
    setFixedHeight(kSidebarMemberRowPx);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rem(0.75), 0, rem(0.75), 0);
    row->setSpacing(rem(0.5));
    avatar_ = new AvatarView(avatars, kMemberAvatarRem, this);
    avatar_->setObjectName(QStringLiteral("sidebar-member-avatar"));
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* names = new QHBoxLayout();
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(rem(0.25));
    name_ = new components::ElidedLabel({}, this);
    name_->setObjectName(QStringLiteral("sidebar-member-name"));
    name_->set_text_style(kMemberNameText);
    names->addWidget(name_, 0, Qt::AlignVCenter);
    bot_ = components::bot_badge(this);
    names->addWidget(bot_, 0, Qt::AlignVCenter);
    // Takes the spare width behind the badge, so "BOT" stays next to the name instead of drifting
    // towards the role pill.
    names->addStretch(1);
    row->addLayout(names, 1);
    role_ = new RolePill(this);
    row->addWidget(role_, 0, Qt::AlignVCenter);
}

// Sets each part on each call, hiding included, so nothing of a former member's badges remains on
// a row that is bound again.
void SidebarMemberRow::bind(const core::DirectoryEntry& member) {
    setObjectName(qtext(member.key.channel_id));
    avatar_->set_avatar(member.key, member.name);
    name_->set_text(qtext(member.name));
    bot_->setVisible(member.is_robot);
    const std::string_view badge = member_role_badge(member.role);
    role_->set_text(qtext(badge));
    role_->setVisible(!badge.empty());
}

}  // namespace mirvok::window
