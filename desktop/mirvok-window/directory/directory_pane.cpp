/*
 * Builds the widgets of all pages once and, on each `sync`, shows those the current page needs and
 * fills them from the session. On the contacts page the filter text and sort mode go through
 * `match_directory`, whose result decides both the state line and the rows given to the list.
 * Group creation sends the persons through the same functions into the same list, with its form
 * above. The other pages are left to `FriendPages`.
 */
#include "mirvok-window/directory/directory_pane.hpp"

#include <QLineEdit>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/directory/create_group_page.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/directory/directory_header.hpp"
#include "mirvok-window/directory/directory_list.hpp"
#include "mirvok-window/directory/friend_pages.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::rem;

// The calls to `add` fix the order from top to bottom. Widgets of different pages share this one
// column, so `sync` has to hide those that don't belong to the current page.
DirectoryPane::DirectoryPane(WindowServices& services, DirectoryFeature& directory, QWidget* parent)
    : Box(BoxStyle{.grow = true, .min_width = 0, .min_height = 0}, parent),
      services_(services),
      directory_(directory) {
    setObjectName(QStringLiteral("directory-pane"));
    header_ = new DirectoryHeader(services_, directory_, this);
    add(header_);

    const QMargins state_margins(rem(0.75), rem(0.5), rem(0.75), rem(0.5));
    empty_ = components::muted_text(QString(), this);
    empty_->setObjectName(QStringLiteral("directory-empty"));
    empty_->setContentsMargins(state_margins);
    add(empty_);
    loading_ = components::loading_hint(qtext(kDirectoryLoadingText), this);
    loading_->setObjectName(QStringLiteral("directory-loading"));
    loading_->setContentsMargins(state_margins);
    add(loading_);
    failed_ = new Box(BoxStyle{.direction = Qt::Horizontal,
                               .centre_cross = true,
                               .space_between = true,
                               .gap = rem(0.5),
                               .padding = state_margins},
                      this);
    failed_->setObjectName(QStringLiteral("directory-failed"));
    failed_->add(components::muted_text(qtext(kDirectoryFailedText), failed_), true);
    auto* retry = new components::Button(components::ButtonLook::Default, failed_);
    retry->setObjectName(QStringLiteral("retry-directory"));
    retry->set_label(qtext(kRetryText));
    failed_->add(retry);
    add(failed_);
    // The reload comes first so that the render sees the load state it leaves behind.
    QObject::connect(retry, &QAbstractButton::clicked, this, [this] {
        directory_.reload_directory();
        services_.request_render();
    });

    create_group_ = new CreateGroupForm(services_, directory_, this);
    add(create_group_);

    list_ = new DirectoryList(services_, directory_, this);
    add(list_, true);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("directory-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because `setWidget` makes the scroll area its owner.
    pages_ = new FriendPages(services_, directory_);
    pages_->setContentsMargins(rem(0.5), 0, rem(0.5), 0);
    scroll_->setWidget(pages_);
    add(scroll_, true);
}

// Each page takes one of three branches, and the first two return early, so each must hide the
// state widgets itself; otherwise a line from the contacts page would stay visible.
void DirectoryPane::sync(bool icon_only) {
    header_->sync(icon_only);
    const bool contacts = directory_.directory_page == directory_pages::kContacts;
    const bool create = directory_.directory_page == directory_pages::kCreateGroup;
    list_->setVisible(contacts || create);
    scroll_->setVisible(!contacts && !create);
    // The narrow layout hides the form but keeps the list, so persons can still be picked.
    create_group_->setVisible(create && !icon_only);
    if (create) {
        empty_->hide();
        loading_->hide();
        failed_->hide();
        const session::SessionModel& session = services_.session_model();
        // No query is passed, so text left in the contacts filter doesn't narrow the candidates.
        const DirectoryMatches candidates =
            match_directory(session.directory_entries, session.presence,
                            MatchRules{.page = directory_pages::kCreateGroup});
        create_group_->sync(!candidates.empty());
        // The first flag leaves out section headers, while `icon_only` separately picks the row
        // form. In the wide layout the rows therefore show names although the items were built as
        // compact.
        list_->sync(shown_directory(session.directory_entries, candidates, /*compact=*/true),
                    icon_only, directory_pages::kCreateGroup);
        return;
    }
    if (!contacts) {
        empty_->hide();
        loading_->hide();
        failed_->hide();
        pages_->sync();
        return;
    }
    const session::SessionModel& session = services_.session_model();
    // The filter row is hidden in the icon-only layout, so its text is ignored there; otherwise
    // rows would be missing with no visible reason.
    const std::string query =
        icon_only ? std::string() : directory_query(directory_.directory_filter_input()->text());
    const DirectoryMatches matches = match_directory(
        session.directory_entries, session.presence,
        MatchRules{.query = query, .last_online_sort = directory_.last_online_sort});
    // Depends on the matches as well as the load state, so it has to follow `match_directory`.
    const DirectoryStateLine line = directory_state_line(
        directory_.directory_load_state, !matches.empty(), query.empty(), icon_only);
    empty_->setVisible(line == DirectoryStateLine::NoEntries ||
                       line == DirectoryStateLine::NoMatch);
    // The text is set in every state, but it shows only for the two that make `empty_` visible.
    empty_->set_text(
        qtext(line == DirectoryStateLine::NoMatch ? kNoMatchingEntriesText : kNoEntriesText));
    loading_->setVisible(line == DirectoryStateLine::Loading);
    failed_->setVisible(line == DirectoryStateLine::Failed);
    list_->sync(shown_directory(session.directory_entries, matches, icon_only), icon_only);
}

}  // namespace mirvok::window
