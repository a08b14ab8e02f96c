/*
 * Builds the bodies of the two member windows as Qt widget trees that are created once and then
 * refreshed in place. Each `sync` reads the session model and the feature's state again and writes
 * the result into the existing widgets, so nothing read from the model is kept between calls
 * beyond what a row needs for its click. Clicks change nothing on the page itself: they go to the
 * feature, and their effect shows at the next `sync`. Both pages hold the feature by reference and
 * check a guarded pointer to its lifetime object before they use it in `sync`.
 */
#include "mirvok-window/groups/member_page_view.hpp"

#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/borrowed_input.hpp"
#include "mirvok-window/groups/group_commands.hpp"
#include "mirvok-window/groups/group_pages_feature.hpp"
#include "mirvok-window/groups/invite_footer.hpp"
#include "mirvok-window/groups/member_pages.hpp"
#include "mirvok-window/groups/member_rows.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::rem;
using components::Role;

constexpr BoxStyle kHeaderRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.75), .min_width = 0};
constexpr BoxStyle kNameColumn{.gap = rem(0.125), .grow = true, .min_width = 0};
constexpr BoxStyle kWrapRow{.direction = Qt::Horizontal,
                            .centre_cross = true,
                            .wrap = true,
                            .gap = rem(0.5),
                            .min_width = 0};
constexpr BoxStyle kContactRow{.direction = Qt::Horizontal,
                               .centre_cross = true,
                               .gap = rem(0.75),
                               .padding = QMargins(rem(0.5), 0, rem(0.5), 0),
                               .radius = rem(0.5),
                               .selected_fill = Role::Selection,
                               .min_width = 0,
                               .min_height = rem(3.5)};
constexpr components::TextStyle kGroupNameText{.size_px = 15, .line_px = 20, .weight = 600};
constexpr components::TextStyle kContactNameText{.size_px = 14, .line_px = 20, .weight = 600};

// Returns null when no list is held for the group, which callers treat differently from a held but
// empty list. The pointer leads into the session's own map, so use it within one `sync` and do not
// store it.
const std::vector<core::DirectoryEntry>* members_of(const session::SessionModel& session,
                                                    const ConversationKey& group) {
    const auto found = session.group_members.find(group);
    return found == session.group_members.end() ? nullptr : &found->second;
}

Button* page_button(const char* id, const QString& label, QWidget* parent) {
    auto* button = new Button(components::ButtonLook::Default, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(label);
    return button;
}

// The group header and the member list's status lines of the group pages.
class GroupPageHeader final : public Box {
  public:
    // Creates both status blocks, the error card and the loading hint, without deciding which one
    // shows. That choice is left to `sync`, which the owning page calls at the end of its
    // constructor.
    GroupPageHeader(GroupMembersFeature& feature, ConversationKey group, QWidget* parent)
        : Box(BoxStyle{.gap = rem(1), .min_width = 0}, parent),
          feature_(feature),
          group_(std::move(group)) {
        Box* card = components::card_box(this);
        add(card);
        auto* row = new Box(kHeaderRow, card);
        card->add(row);
        avatar_ = new AvatarView(feature_.services().avatars(), kAvatarRem, row);
        row->add(avatar_);
        auto* names = new Box(kNameColumn, row);
        row->add(names, true);
        name_ = components::selectable_text(QStringLiteral("group-settings-name"), {}, names);
        name_->setFont(components::text_font(kGroupNameText));
        names->add(name_);
        subtitle_ = components::muted_text({}, names);
        subtitle_->setObjectName(QStringLiteral("group-settings-subtitle"));
        names->add(subtitle_);

        error_card_ = components::card_box(this);
        error_card_->setObjectName(QStringLiteral("group-member-error"));
        add(error_card_);
        auto* error_row = new Box(kHeaderRow, error_card_);
        error_card_->add(error_row);
        error_ = components::muted_text({}, error_row);
        error_row->add(error_, true);
        Button* retry = page_button("retry-group-members", QStringLiteral("刷新成员"), error_row);
        error_row->add(retry);
        // The header is the context object of the connection, so the connection ends with it and
        // the captured `this` cannot be used afterwards.
        QObject::connect(retry, &Button::clicked, this,
                         [this] { feature_.reload_group_members(group_); });

        loading_ = components::loading_hint(QStringLiteral("正在加载群成员…"), this);
        loading_->setObjectName(QStringLiteral("group-members-loading"));
        add(loading_);
    }

    // Picks between three states: a held list gives the count, a notice for this group gives the
    // error card, and neither gives the loading hint. A held list and a notice can show together,
    // for example when a reload fails while the earlier list is still there.
    void sync() {
        const session::SessionModel& session = feature_.services().session_model();
        const std::string name = group_display_name(session, group_);
        avatar_->set_avatar(group_, name);
        name_->set_text(qtext(name));
        const auto* members = members_of(session, group_);
        if (members != nullptr) {
            // Blacklisted members stay in the held list, so its size would be too high: 10 entries
            // with 2 suspended give "8 位成员".
            const auto listed = std::ranges::count_if(
                *members, [](const core::DirectoryEntry& m) { return !m.suspended; });
            subtitle_->set_text(QStringLiteral("群聊 · %1 位成员").arg(listed));
        } else {
            subtitle_->set_text(QStringLiteral("群聊"));
        }
        const std::optional<GroupMemberNotice>& notice = feature_.group_member_error();
        // The feature holds a single notice, which may belong to another group, so it counts as a
        // failure here only when its group matches.
        const bool failed = notice && notice->group == group_;
        error_card_->setVisible(failed);
        error_->set_text(failed ? qtext(notice->text) : QString());
        // A failure hides the loading hint, since the two would otherwise contradict each other
        // while no list is held.
        loading_->setVisible(members == nullptr && !failed);
    }

  private:
    GroupMembersFeature& feature_;
    ConversationKey group_;
    AvatarView* avatar_;
    components::SelectableLabel* name_;
    components::TextBlock* subtitle_;
    Box* error_card_;
    components::TextBlock* error_;
    Box* loading_;
};

// Lays out the page as one named column. The column is a child of the page, so Qt deletes it and
// its contents with the page.
Box* page_column(QWidget& page, const char* id) {
    auto* root = new QVBoxLayout(&page);
    root->setContentsMargins(0, 0, 0, 0);
    auto* body = new Box(components::kPageBody, &page);
    body->setObjectName(QString::fromLatin1(id));
    root->addWidget(body);
    // The stretch takes the spare height, so a short column stays at the top of a tall window
    // instead of being spread over it.
    root->addStretch();
    return body;
}

// "群成员".
class GroupMembersPage final : public UtilityBody {
  public:
    // Builds the widgets in display order and fills them with a first `sync`. The scroll area
    // belongs to the surrounding window and is only pointed to.
    GroupMembersPage(GroupMembersFeature& feature, ConversationKey group, QScrollArea& scroll,
                     QWidget* parent)
        : UtilityBody(parent),
          feature_(feature),
          alive_(&feature.lifetime()),
          group_(std::move(group)),
          scroll_(&scroll) {
        Box* body = page_column(*this, "group-members-page");
        header_ = new GroupPageHeader(feature_, group_, body);
        body->add(header_);

        card_ = components::card_box(body);
        card_->setObjectName(QStringLiteral("group-members-card"));
        body->add(card_);
        Box* caption_row = components::labeled_row({}, card_);
        // The caption label is looked up by type and object name inside the finished row. `sync`
        // writes to it without a null check, so the row must keep a child that matches both.
        caption_ = caption_row->findChild<components::ElidedLabel*>(QStringLiteral("caption"));
        card_->add(caption_row);
        auto* search_row = new Box(kHeaderRow, card_);
        card_->add(search_row);
        search_.emplace(feature_.utility_windows().member_filter_input());
        search_->place(*search_row);
        empty_ = components::muted_text({}, card_);
        empty_->setObjectName(QStringLiteral("group-members-empty"));
        card_->add(empty_);
        // The rows report a right click with the member and the screen position, and the page adds
        // its group and itself. The rows are descendants of the page, so the captured `this` is
        // valid whenever a row receives an event.
        rows_ = new GroupMemberRows(
            feature_.services().avatars(),
            [this](const core::DirectoryEntry& member, QPoint global) {
                feature_.open_member_menu(group_, member, global, this);
            },
            card_);
        card_->add(rows_);

        pager_ = new Box(kWrapRow, body);
        pager_->setObjectName(QStringLiteral("group-members-pager"));
        body->add(pager_);
        pager_text_ = components::muted_text({}, pager_);
        pager_text_->setObjectName(QStringLiteral("members-page-text"));
        pager_->add(pager_text_);
        // The order of this table is a contract: index 0 is the previous page, 1 the next and 2
        // the blacklist, and `sync` fills `targets_` and sets the button states by the same
        // indices.
        const std::array<std::pair<const char*, const char*>, 3> buttons{{
            {"members-page-prev", "上一页"},
            {"members-page-next", "下一页"},
            {"members-page-blacklist", "黑名单所在页"},
        }};
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            pager_buttons_[i] = page_button(buttons[i].first, qtext(buttons[i].second), pager_);
            pager_->add(pager_buttons_[i]);
            // The lambda captures the index and not the page number, because `sync` rewrites
            // `targets_` each time it shows the pager. The value is read at click time, so one
            // connection per button is enough.
            QObject::connect(pager_buttons_[i], &Button::clicked, this, [this, i] {
                // The scroll position is reset before the page changes, otherwise the new page
                // would open at the offset of the old one.
                if (scroll_) {
                    scroll_->verticalScrollBar()->setValue(0);
                    scroll_->horizontalScrollBar()->setValue(0);
                }
                feature_.show_member_page(targets_[i]);
            });
        }
        // This must stay last, since `sync` writes to the widgets created above. The class is
        // final, so the virtual call made during construction reaches this class's own override.
        sync();
    }

    // Forgets which page the avatar fetching works for, so a members window opened later is seen
    // as new and schedules its fetch again. The guard matters because the feature may already be
    // gone, and `feature_` would then be a dangling reference.
    ~GroupMembersPage() override {
        if (alive_) {
            feature_.avatar_fetching().members_window.reset();
        }
    }
    GroupMembersPage(const GroupMembersPage&) = delete;
    GroupMembersPage& operator=(const GroupMembersPage&) = delete;

    // Works from the outside in: header, card, rows, then pager. Without a held list only the
    // header remains visible.
    void sync() override {
        if (!alive_) {
            return;
        }
        WindowServices& services = feature_.services();
        const session::SessionModel& session = services.session_model();
        header_->sync();
        const auto* members = members_of(session, group_);
        card_->setVisible(members != nullptr);
        // Hiding the pager first lets both early returns below leave it hidden; only a listing of
        // two or more pages shows it again.
        pager_->setVisible(false);
        if (members == nullptr) {
            return;
        }
        const bool manager = manages_group(my_group_role(session, group_));
        caption_->set_text(manager ? QStringLiteral("成员管理") : QStringLiteral("成员列表"));
        const QString query = feature_.member_query();
        // The result holds pointers into the session's member list, so it is used up within this
        // call. Blacklisted members are included only for a manager.
        const MemberPage page = filter_member_page(*members, query, manager, feature_.member_page);
        empty_->setVisible(page.members.empty());
        empty_->set_text(query.isEmpty() ? QStringLiteral("暂无成员")
                                         : QStringLiteral("没有匹配的成员"));
        // `page.normal` doubles as the position of the first blacklisted member, because the
        // normal ones come first in the listing.
        rows_->sync(page.members, page.page_start(), page.normal, member_clock_seconds(services));
        // A page or search shown anew fetches its members' avatars, after this sync.
        std::optional<MembersWindowPage>& shown = feature_.avatar_fetching().members_window;
        // `shown` refers to the feature's own record, so assigning it here also stops the next
        // `sync` from scheduling again for the same page and query. The page compared is the
        // clamped one, so asking for a page past the end does not count as a change each time.
        if (!shown || shown->page != page.page || shown->lowered_query != query) {
            shown = MembersWindowPage{query, page.page};
            // The queued call runs only after control returns to the event loop. Its context is
            // the lifetime object, so Qt drops the call if that object is destroyed first, and the
            // captured feature reference is not used.
            QMetaObject::invokeMethod(
                &feature_.lifetime(),
                [&feature = feature_] { feature.avatar_fetching().schedule_avatar_fetches(false); },
                Qt::QueuedConnection);
        }
        if (page.pages < 2) {
            return;
        }
        pager_->setVisible(true);
        // Pages count from 0 inside and from 1 on screen. With 130 normal and 5 blacklisted
        // members the first page reads "第 1 / 3 页 · 共 135 条".
        pager_text_->set_text(QStringLiteral("第 %1 / %2 页 · 共 %3 条")
                                  .arg(page.page + 1)
                                  .arg(page.pages)
                                  .arg(page.normal + page.blacklisted));
        // The first blacklisted member sits at position `page.normal`, so 130 normal members put
        // it on page 130 / 64 = 2. Without blacklisted members the result can lie past the last
        // page, as 128 / 64 = 2 does with two pages, but the button is then hidden.
        const std::size_t blacklist_page = page.normal / kMembersPerPage;
        // The targets start from the page shown and not from the one asked for: with 3 pages and a
        // request for page 9, page 2 is shown and "上一页" leads to 1. The check for 0 keeps the
        // unsigned subtraction from wrapping.
        targets_ = {page.page == 0 ? 0 : page.page - 1, page.page + 1, blacklist_page};
        pager_buttons_[0]->setEnabled(page.page != 0);
        // On the last page the next target equals the page count, which is no valid index, so the
        // button is disabled there.
        pager_buttons_[1]->setEnabled(targets_[1] < page.pages);
        pager_buttons_[2]->setVisible(page.blacklisted > 0);
        pager_buttons_[2]->setEnabled(page.page != blacklist_page);
    }

  private:
    GroupMembersFeature& feature_;
    // Becomes null when the feature's lifetime object is destroyed; test it before touching
    // `feature_` on a path that may run after that.
    QPointer<QObject> alive_;
    ConversationKey group_;
    QPointer<QScrollArea> scroll_;
    GroupPageHeader* header_;
    Box* card_;
    components::ElidedLabel* caption_;
    // Optional because the input can be placed only once its row exists. As a member it is
    // destroyed before the base class deletes the child widgets, so the borrow ends while the
    // search row still exists.
    std::optional<BorrowedInput> search_;
    components::TextBlock* empty_;
    GroupMemberRows* rows_;
    Box* pager_;
    components::TextBlock* pager_text_;
    std::array<Button*, 3> pager_buttons_{};
    std::array<std::size_t, 3> targets_{};
};

// The pick circle of a contact row: bordered, filled with the accent and a check while picked.
class PickCircle final : public QWidget {
  public:
    explicit PickCircle(QWidget* parent) : QWidget(parent) { setFixedSize(rem(1.25), rem(1.25)); }
    // Repaints only on a real change, as `bind` sets the state again at each `sync`.
    void set_picked(bool picked) {
        if (picked != picked_) {
            picked_ = picked;
            update();
        }
    }
    bool picked() const { return picked_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const components::Theme& theme = components::current_theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = theme.color(Role::PrimaryBackground);
        painter.setPen(QPen(picked_ ? accent : theme.color(Role::Border), 1));
        painter.setBrush(picked_ ? QBrush(accent) : QBrush(Qt::NoBrush));
        // The 1 pixel pen is centred on the path, so the half pixel inset keeps the whole outline
        // inside the widget instead of cutting its outer half.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (picked_) {
            const int icon = rem(1);
            components::paint_icon(painter,
                                   QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                                   components::app_icon_svg(components::kCheckIcon),
                                   theme.color(Role::PrimaryForeground));
        }
    }

  private:
    bool picked_ = false;
};

// One contact of the invitation page; a click picks or unpicks it.
class InviteContactRow final : public Box {
  public:
    InviteContactRow(GroupMembersFeature& feature, QWidget* parent)
        : Box(kContactRow, parent), feature_(feature) {
        avatar_ = new AvatarView(feature_.services().avatars(), kAvatarRem, this);
        add(avatar_);
        name_ = new components::ElidedLabel({}, this);
        name_->setObjectName(QStringLiteral("directory-entry-name"));
        name_->set_text_style(kContactNameText);
        add(name_, true);
        pick_ = new PickCircle(this);
        pick_->setObjectName(QStringLiteral("invite-pick"));
        add(pick_);
    }
    // Rows are reused for different contacts, so everything that depends on the contact is set
    // here, including the object name and the id that a click sends.
    void bind(const core::DirectoryEntry& contact, bool picked) {
        uid_ = contact.key.channel_id;
        setObjectName(QStringLiteral("directory-entry-row-1:") + qtext(uid_));
        avatar_->set_avatar(contact.key, contact.name);
        name_->set_text(qtext(contact.name));
        pick_->set_picked(picked);
        set_selected(picked);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The button must be released inside the row, so dragging off it before letting go cancels
        // the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The row leaves its own circle alone; the feature's selection is the single record of
            // what is picked, and the next `bind` shows it.
            feature_.toggle_invitee(uid_);
        }
    }

  private:
    GroupMembersFeature& feature_;
    std::string uid_;
    AvatarView* avatar_;
    components::ElidedLabel* name_;
    PickCircle* pick_;
};

// "邀请成员".
class GroupInvitePage final : public UtilityBody {
  public:
    GroupInvitePage(GroupMembersFeature& feature, ConversationKey group, QWidget* parent)
        : UtilityBody(parent),
          feature_(feature),
          alive_(&feature.lifetime()),
          group_(std::move(group)) {
        Box* body = page_column(*this, "group-invite-page");
        header_ = new GroupPageHeader(feature_, group_, body);
        body->add(header_);
        auto* search_row = new Box(kHeaderRow, body);
        body->add(search_row);
        search_.emplace(feature_.workspace().invite_search_input());
        search_->place(*search_row);
        empty_ = components::muted_text({}, body);
        empty_->setObjectName(QStringLiteral("group-invite-empty"));
        body->add(empty_);
        contacts_ = new Box(BoxStyle{.gap = rem(0.25), .min_width = 0}, body);
        contacts_->setObjectName(QStringLiteral("group-invite-contacts"));
        body->add(contacts_);
        footer_ = new InviteFooter(feature_, group_, body);
        body->add(footer_);
        // The borrowed input may be absent, and the page then works as if the search were empty.
        if (QLineEdit* input = search_->get()) {
            // The input is borrowed and can outlive the page, so the page as context object is
            // what ends the connection. The handler asks for a render and does not call `sync`
            // itself.
            QObject::connect(input, &QLineEdit::textChanged, this,
                             [this] { feature_.services().request_render(); });
        }
        sync();
    }

    void sync() override {
        if (!alive_) {
            return;
        }
        const session::SessionModel& session = feature_.services().session_model();
        header_->sync();
        const QLineEdit* input = search_->get();
        // `invitable_contacts` compares against lowered names, so the query must be lowered here;
        // trimming makes a search of blanks list everyone.
        const QString query = input ? input->text().trimmed().toLower() : QString();
        const std::vector<const core::DirectoryEntry*> listed =
            invitable_contacts(session, group_, query);
        const bool bot = feature_.read_directory_query(group_).has_value();
        empty_->setVisible(listed.empty() && !bot);
        empty_->set_text(query.isEmpty() ? QStringLiteral("暂无可邀请的联系人")
                                         : QStringLiteral("没有匹配的联系人"));
        // The rows form a pool that grows and does not shrink. After 12 contacts, a search that
        // leaves 3 binds rows 0 to 2 and hides rows 3 to 11, which keep their old contact until
        // they are needed again.
        while (rows_.size() < listed.size()) {
            rows_.push_back(new InviteContactRow(feature_, contacts_));
            contacts_->add(rows_.back());
        }
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (i < listed.size()) {
                rows_[i]->bind(*listed[i],
                               feature_.invite_selection.contains(listed[i]->key.channel_id));
            }
            rows_[i]->setVisible(i < listed.size());
        }
        footer_->sync();
    }

  private:
    GroupMembersFeature& feature_;
    QPointer<QObject> alive_;
    ConversationKey group_;
    GroupPageHeader* header_;
    std::optional<BorrowedInput> search_;
    components::TextBlock* empty_;
    Box* contacts_;
    // Pointers to children of `contacts_`, which owns the rows; the vector only keeps their order.
    std::vector<InviteContactRow*> rows_;
    InviteFooter* footer_;
};

}  // namespace

// Filters the directory and sorts the matches. The returned pointers lead into
// `session.directory_entries` and are valid only until that container changes.
std::vector<const core::DirectoryEntry*> invitable_contacts(const session::SessionModel& session,
                                                            const ConversationKey& group,
                                                            const QString& query) {
    std::vector<std::pair<std::string, const core::DirectoryEntry*>> keyed;
    // While my role in the group is unknown nobody is offered, whatever the directory holds.
    if (my_group_role(session, group) == core::kGroupRoleUnknown) {
        return {};
    }
    const auto* members = members_of(session, group);
    for (const core::DirectoryEntry& entry : session.directory_entries) {
        // The search covers the whole member list, suspended entries included, so a blacklisted
        // member is not offered as a new contact either. While no list is held this test excludes
        // nobody.
        if (entry.key.kind != kPersonConversation || entry.key.channel_id == session.own_user_id ||
            (members != nullptr &&
             std::ranges::find(*members, entry.key, &core::DirectoryEntry::key) !=
                 members->end())) {
            continue;
        }
        const QString lowered = qtext(entry.name).toLower();
        if (query.isEmpty() || lowered.contains(query)) {
            keyed.emplace_back(lowered.toStdString(), &entry);
        }
    }
    // Sorts by the UTF-8 bytes of the lowered name, not by a locale's rules, so Latin names come
    // before Chinese ones. The sort is stable: "Bob", "alice", "bob" become "alice", "Bob", "bob",
    // with equal names in directory order.
    std::ranges::stable_sort(keyed, {}, [](const auto& each) { return each.first; });
    std::vector<const core::DirectoryEntry*> listed;
    listed.reserve(keyed.size());
    for (const auto& [name, entry] : keyed) {
        listed.push_back(entry);
    }
    return listed;
}

// Any page kind other than the invitation gives the member list. The body is created as a child of
// `parent`, which deletes it; `scroll` is used only by the member list.
UtilityBody* build_group_member_page(GroupMembersFeature& feature, const UtilityWindowKind& kind,
                                     QScrollArea& scroll, QWidget* parent) {
    if (kind.page == kGroupInvitePage) {
        return new GroupInvitePage(feature, kind.conversation, parent);
    }
    return new GroupMembersPage(feature, kind.conversation, scroll, parent);
}

}  // namespace mirvok::window
