// The add-friend, friend-request and blacklist pages of the contacts pane (pages 1, 3 and 4).
//
// Page 1: the account input with "search-friend" ("查找"); while a user was found, the
// verification-note input and the row of the found name ("friend-search-name") and
// "apply-friend" ("添加好友"), which sends the user that is on screen. Page 3: the error line with
// "reload-friend-invites" ("刷新申请") while an error is held, one row per request, else
// "暂无好友申请". A request row ("-i" ends each id: its position in the list) shows
// `to_name` · `remark`, then "approve-friend"/"refuse-friend" while answerable (status 0 and a
// token), else its status text, then "remove-friend-invite"; while an answer for its user is in
// flight every button is disabled and the pressed answer spins. Page 4: "暂无黑名单记录" or one
// row per blocked user with "unblock-contact-" + uid. Rows are rebuilt only when what they show
// changed. Texts from outside are plain text.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mirvok-components/style.hpp"
#include "mirvok-core/records/directory.hpp"

namespace mirvok::window {

class DirectoryFeature;
class WindowServices;

inline constexpr std::string_view kNoFriendRequestsText = "暂无好友申请";
inline constexpr std::string_view kNoBlockedText = "暂无黑名单记录";

struct InviteRowLook {
    std::string label;
    bool answerable = false;
    std::optional<bool> answer_in_flight;  // the accept choice of the answer on its way
    std::string_view status_text;          // when not answerable
    bool operator==(const InviteRowLook&) const = default;
};

InviteRowLook invite_row_look(const core::FriendRequest& invite,
                              const std::unordered_map<std::string, bool>& pending_answers);

class FriendPages final : public components::Box {
  public:
    FriendPages(WindowServices& services, DirectoryFeature& directory, QWidget* parent = nullptr);
    void sync();

  private:
    void sync_search();
    void rebuild_requests();
    void rebuild_blacklist();

    WindowServices& services_;
    DirectoryFeature& directory_;
    components::Box* search_page_;
    components::Box* note_row_;
    components::Box* found_row_;
    components::Box* requests_page_;
    components::Box* blacklist_page_;
    std::optional<FriendCandidate> shown_user_;
    QString requests_shown_;
    QString blacklist_shown_;
};

}  // namespace mirvok::window
