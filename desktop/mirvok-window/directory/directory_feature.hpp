// The contacts directory: its page (0 contacts, 1 add friend, 2 create group, 3 friend requests,
// 4 personal blacklist), its load and sort, the friend-request answers in flight and the page's
// error line, the create-group picks, the friend removal armed by a first click, the remark and
// removal flags, and the inputs of the directory's pages (filter, friend search, new group,
// verification note, remark, account number, nickname).
//
// A load is never asked for twice at once (a refused refresh marks it failed, no text). Friend
// requests go through `post_friend_request_command`: only answers enter the in-flight map, keyed
// by the other user with the accept choice; an answer or deletion for a user whose answer is in
// flight, or an answer to a request no longer waiting with the same token, is dropped; the
// answer's event ends the entry. The directory's events change these states and pass on to the
// reducer; the actions read the inputs at click time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok-window/account/account_feature.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/directory/directory_view.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

class QLineEdit;
class QMenu;

namespace mirvok::window {

namespace directory_load {
inline constexpr std::uint8_t kNever = 0;
inline constexpr std::uint8_t kRequested = 1;
inline constexpr std::uint8_t kLoaded = 2;
inline constexpr std::uint8_t kFailed = 3;
}  // namespace directory_load

// Below this window width opening a chat from the directory shows the chats view.
inline constexpr int kDirectoryNarrowWidth = 540;

// The inputs the frame builds for the directory's pages, in their tab order.
struct DirectoryInputs {
    QLineEdit& directory_filter;
    QLineEdit& friend_search;
    QLineEdit& group_name;
    QLineEdit& verification_note;
    QLineEdit& friend_remark;
    QLineEdit& account_number;
    QLineEdit& nickname;
};

class DirectoryFeature {
  public:
    DirectoryFeature(WindowServices& services, AccountFeature& account, WorkspaceFeature& workspace)
        : services_(services), account_(account), workspace_(workspace) {}

    std::uint8_t directory_page = directory_pages::kContacts;
    std::uint8_t directory_load_state = directory_load::kNever;
    bool last_online_sort = false;
    std::deque<std::string> profile_fetch_queue;
    // The other user of an answer in flight, to its accept choice.
    std::unordered_map<std::string, bool> pending_friend_answers;
    std::optional<std::string> friend_request_error;
    std::set<std::string> new_group_selection;
    std::optional<ConversationKey> pending_friend_removal;
    bool remark_saving = false;
    bool friend_removal_busy = false;
    // Fills an entry's menu (its key and shown name), set by the entry details while they live.
    std::function<void(QMenu&, const ConversationKey&, const std::string&)> build_entry_menu;

    // The directory load: nothing while one is under way.
    void reload_directory();
    // Kinds 46, 47 and 48 by the rules above.
    void post_friend_request_command(core::RequestPtr request);

    // The header and menu.
    void open_directory_view(std::uint8_t page);
    // 1 add friend (focus on the friend search), 2 create group (picks emptied, focus on the name).
    void begin_directory_action(std::uint8_t action);
    void directory_back();
    // Turning the last-online order on loads the directory; turning it off posts nothing.
    void toggle_directory_sort();
    // The friend search, the request and blacklist pages.
    void search_user();
    void apply_friend(const FriendCandidate& candidate);
    void reload_friend_requests();
    void answer_friend_request(const core::FriendRequest& request, bool accept);
    void delete_friend_request(const std::string& to_uid);
    void set_blacklisted(const ConversationKey& user, bool add);
    void save_friend_remark(const ConversationKey& friend_key);
    // The first click arms the removal, a second on the same friend posts it.
    void remove_friend(const ConversationKey& friend_key);
    // A conversation not in the list yet is appended, titled by its directory name (else its id).
    void list_conversation(const ConversationKey& key);
    // A row's click: a pick toggle on page 2 for a person, else the chat opens (its conversation
    // appended once, titled by its directory name); below 540 px the chats view shows. Nothing
    // while the window holds a text selection.
    void activate_directory_entry(const ConversationKey& key, std::uint8_t page, bool text_selected,
                                  int window_width);

    // Takes the inputs; the new group's name renders while its page is shown.
    void attach_inputs(const DirectoryInputs& inputs);
    QLineEdit* directory_filter_input() const { return directory_filter_input_; }
    QLineEdit* friend_search_input() const { return friend_search_input_; }
    QLineEdit* group_name_input() const { return group_name_input_; }
    QLineEdit* verification_note_input() const { return verification_note_input_; }
    QLineEdit* friend_remark_input() const { return friend_remark_input_; }
    QLineEdit* account_number_input() const { return account_number_input_; }
    QLineEdit* nickname_input() const { return nickname_input_; }

    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::DirectoryLoaded, K::FriendRequestsLoaded, K::FriendRequestAnswered,
                    K::FriendRequestReceived, K::DirectoryChanged, K::FriendDeleted,
                    K::FriendRemarkSaved, K::GroupCreated, K::OperationFailed>;
    void on(const core::WorkerEvent::DirectoryLoaded& event);
    void on(const core::WorkerEvent::FriendRequestsLoaded& event);
    void on(const core::WorkerEvent::FriendRequestAnswered& event);
    void on(const core::WorkerEvent::FriendRequestReceived& event);
    void on(const core::WorkerEvent::DirectoryChanged& event);
    void on(const core::WorkerEvent::FriendDeleted& event);
    void on(const core::WorkerEvent::FriendRemarkSaved& event);
    void on(const core::WorkerEvent::GroupCreated& event);
    void on(const core::WorkerEvent::OperationFailed& event);

  private:
    void load_friend_requests_again();

    WindowServices& services_;
    AccountFeature& account_;
    WorkspaceFeature& workspace_;
    QLineEdit* directory_filter_input_ = nullptr;
    QLineEdit* friend_search_input_ = nullptr;
    QLineEdit* group_name_input_ = nullptr;
    QLineEdit* verification_note_input_ = nullptr;
    QLineEdit* friend_remark_input_ = nullptr;
    QLineEdit* account_number_input_ = nullptr;
    QLineEdit* nickname_input_ = nullptr;
};

}  // namespace mirvok::window
