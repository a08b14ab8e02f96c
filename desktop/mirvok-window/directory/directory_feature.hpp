// The contacts directory and friend requests: the directory's page and its load, the profiles
// waiting to be fetched, the friend-request answers and removals in flight and the page's busy
// text, and the inputs of the directory's pages (filter, friend search, new group, verification
// note, remark, account number, nickname). A load is never asked for twice at once; an answer or
// removal already in flight, or an answer to a request no longer waiting, is dropped. It claims
// no event; the frame's sign-in steps start the loads.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok-window/account/account_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

class QLineEdit;

namespace mirvok::window {

namespace directory_load {
inline constexpr std::uint8_t kNever = 0;
inline constexpr std::uint8_t kRequested = 1;
inline constexpr std::uint8_t kLoaded = 2;
inline constexpr std::uint8_t kFailed = 3;
}  // namespace directory_load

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
    DirectoryFeature(WindowServices& services, AccountFeature& account)
        : services_(services), account_(account) {}

    std::uint8_t directory_page = 0;  // 0 directory, 1 add friend, 2 create group
    // The contacts pane's section: 0 contacts, 3 friend requests, 4 personal blacklist.
    std::uint8_t directory_section = 0;
    std::uint8_t directory_load_state = directory_load::kNever;
    std::deque<std::string> profile_fetch_queue;
    // Friend requests: request id or token to the accept choice.
    std::unordered_map<std::string, bool> friend_requests_in_flight;
    std::optional<std::string> friend_request_status;

    // The directory load: nothing while one is under way.
    void reload_directory();
    // Kinds 46, 47 and 48; an answer or removal already in flight, or an answer to a request
    // that is no longer waiting, is dropped.
    void post_friend_request_command(core::RequestPtr request);

    // Takes the inputs; the new group's name renders while its page is shown.
    void attach_inputs(const DirectoryInputs& inputs);
    QLineEdit* directory_filter_input() const { return directory_filter_input_; }
    QLineEdit* friend_search_input() const { return friend_search_input_; }
    QLineEdit* group_name_input() const { return group_name_input_; }
    QLineEdit* verification_note_input() const { return verification_note_input_; }
    QLineEdit* friend_remark_input() const { return friend_remark_input_; }
    QLineEdit* account_number_input() const { return account_number_input_; }
    QLineEdit* nickname_input() const { return nickname_input_; }

    using Claims = EventClaims<>;

  private:
    WindowServices& services_;
    AccountFeature& account_;
    QLineEdit* directory_filter_input_ = nullptr;
    QLineEdit* friend_search_input_ = nullptr;
    QLineEdit* group_name_input_ = nullptr;
    QLineEdit* verification_note_input_ = nullptr;
    QLineEdit* friend_remark_input_ = nullptr;
    QLineEdit* account_number_input_ = nullptr;
    QLineEdit* nickname_input_ = nullptr;
};

}  // namespace mirvok::window
