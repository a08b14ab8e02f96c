// The contact card: the one person the "名片详情" window shows, the friend request sent from it,
// whether its data came from the service (`fetched`) or from a group member (`from_group`), and
// the card asked of the worker for a bot's open-user button (`pending`).
//
// `open_contact_card` forgets the pending ask, asks for the person's avatar ahead of the queue,
// keeps the request state when the same person is shown again (else starts idle), clears both
// flags, loads the directory while the friend relation is unknown (neither loading nor loaded),
// and opens the card window on the next turn (an open one is raised and shows the new person).
// A friend request goes once per card (none while one is sending or sent, nor for oneself, a
// friend, a card without verification or before the directory is loaded); its answers (66, 67)
// for the card's person set it sent or failed. "发送消息" does nothing while a send is in flight
// or for someone the directory does not list; else the card and its window close and, on the next
// turn, while the person is still listed, the chat opens (listed first when it is not yet) with
// the contacts view and the detail panel closed and the main window in front. The card's window
// going away drops the card. UI thread only.
#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <variant>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/message_details/details_feature.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kContactCardLoadBusyText = "暂时无法加载用户资料，请重试";

// Where the card's friend request stands.
namespace card_request {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Sending {
    bool operator==(const Sending&) const = default;
};
struct Sent {
    bool operator==(const Sent&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
}  // namespace card_request
using FriendRequestState = std::variant<card_request::Idle, card_request::Sending,
                                        card_request::Sent, card_request::Failed>;

struct ContactCard {
    FriendCandidate person;
    FriendRequestState friend_request;
    bool fetched = false;
    bool from_group = false;
};

// A card asked of the worker and not answered yet: the conversation it was asked from and the
// person.
struct PendingContactCard {
    ConversationKey conversation;
    std::string user_id;
    bool operator==(const PendingContactCard&) const = default;
};

class ContactCardFeature {
  public:
    // Gives the timeline's cards and group senders their card.
    ContactCardFeature(WindowServices& services, TimelineFeature& timeline,
                       WorkspaceFeature& workspace, DirectoryFeature& directory,
                       AvatarFetching& avatar_fetching, DetailsFeature& details,
                       UtilityWindowsFeature& utility_windows);
    ~ContactCardFeature();
    ContactCardFeature(const ContactCardFeature&) = delete;
    ContactCardFeature& operator=(const ContactCardFeature&) = delete;

    const std::optional<ContactCard>& card() const { return card_; }
    const std::optional<PendingContactCard>& pending() const { return pending_; }

    void open_contact_card(const FriendCandidate& person);
    // A group message's sender label: the card, marked as a group member's.
    void open_sender_card(const FriendCandidate& person);
    // A bot's open-user button: asks the worker for the person's card once per conversation and
    // person, nothing while that person's card is shown (refused: "暂时无法加载用户资料，请重试").
    void load_contact_card(const ConversationKey& conversation, const std::string& user_id);
    // The person whose card is being asked for from `conversation`, else the one shown.
    std::optional<std::string> bot_card_user(const ConversationKey& conversation) const;
    void send_friend_request_from_card(const std::string& user_id);
    // `from` is the card window the button is in.
    void open_chat_from_card(const ConversationKey& key, QWidget* from);
    // The card's "重试": the directory load.
    void reload_directory();

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::ContactCardLoaded, K::FriendRequestSent, K::FriendRequestFailed>;
    void on(const E::ContactCardLoaded& event);
    void on(const E::FriendRequestSent& event);
    void on(const E::FriendRequestFailed& event);

  private:
    void open_chat_from_card_deferred(const ConversationKey& key);
    void drop_card();

    WindowServices& services_;
    TimelineFeature& timeline_;
    WorkspaceFeature& workspace_;
    DirectoryFeature& directory_;
    AvatarFetching& avatar_fetching_;
    DetailsFeature& details_;
    UtilityWindowsFeature& utility_windows_;
    std::optional<ContactCard> card_;
    std::optional<PendingContactCard> pending_;
    // Deferred steps die with the feature.
    QObject context_;
};

}  // namespace mirvok::window
