// The contacts directory on the service: the friends-and-groups refresh, the user search, friend
// requests, friend removal and remarks, the personal blacklist and the contact card a user shares.
//
// Each operation checks its arguments before anything is sent and fails with its own text; a
// user id placed into a path is one encoded segment ("", "." and ".." are refused with that text).
// Request and reply failures pass through unchanged; nothing is retried. Everything runs on the
// thread that owns the `ApiClient`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/directory/directory.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/response_readers.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kCannotAddUserText = "该用户不可添加";
inline constexpr std::string_view kChooseFriendText = "请选择好友";
inline constexpr std::string_view kChooseContactText = "请选择联系人";
inline constexpr std::string_view kInvalidFriendRequestText = "申请记录无效";
inline constexpr std::string_view kChooseFriendToShareText = "请选择要分享的好友";
inline constexpr std::string_view kFriendRequestsFormatText = "好友申请响应格式错误";
inline constexpr std::string_view kRemarkRefreshFailedText = "备注已保存，刷新好友信息失败：{}";
inline constexpr std::string_view kRemarkFriendMissingText = "备注已保存，好友资料尚未同步";
inline constexpr std::string_view kNoCardToShareText = "找不到可分享的好友名片";
inline constexpr std::string_view kCardWithoutCodeText = "该好友的名片缺少有效验证码";

// Friends (kind 1) in the order of the friend synchronisation, then the saved groups (kind 2) in
// the service's order; the presence of the same friend records by uid.
struct DirectorySnapshot {
    std::vector<DirectoryEntry> entries;
    PresenceMap presence;
    bool operator==(const DirectorySnapshot&) const = default;
};

// A contact card ready to send: its conversation-list preview and its compact JSON payload.
struct ContactCardShare {
    std::string preview;
    std::string payload;
    bool operator==(const ContactCardShare&) const = default;
};

// Fails as a whole when either the friends or the saved groups cannot be read.
expected<DirectorySnapshot, std::string> refresh_directory(
    ApiClient& client, const FriendSyncClock& now = &std::chrono::steady_clock::now);

// A user only when the reply's own "exist" is the integer 1 and the uid is non-empty; the user's
// fields come from the reply's "data" object, else from the reply. No user is no error.
expected<std::optional<FriendCandidate>, std::string> search_user(ApiClient& client,
                                                                  std::string_view keyword);

expected<void, std::string> apply_friend(ApiClient& client, const FriendCandidate& candidate,
                                         std::string_view remark);
expected<void, std::string> delete_friend(ApiClient& client, const ConversationKey& key);

expected<std::vector<DirectoryEntry>, std::string> fetch_blacklist(ApiClient& client);
expected<std::vector<DirectoryEntry>, std::string> fetch_my_groups(ApiClient& client);

// Blocks (`add`) or unblocks a person other than the signed-in user.
expected<void, std::string> set_user_blacklisted(ApiClient& client, const ConversationKey& key,
                                                 bool add);

// The friend's entry as the synchronisation reads it after the remark was saved; the failures
// after the save begin "备注已保存".
expected<DirectoryEntry, std::string> set_friend_remark(ApiClient& client,
                                                        const ConversationKey& key,
                                                        std::string_view remark);

// The first page of 999 requests, in reply order.
expected<std::vector<FriendRequest>, std::string> fetch_friend_requests(ApiClient& client);
// Accepting sends the request's token; refusing names it by `to_uid`.
expected<void, std::string> answer_friend_request(ApiClient& client, const FriendRequest& request,
                                                  bool accept);
expected<void, std::string> delete_friend_request(ApiClient& client, std::string_view to_uid);

// The card of a present friend (a record whose "is_deleted" is a positive integer is passed
// over) with a non-empty verification code.
expected<ContactCardShare, std::string> build_contact_card(ApiClient& client,
                                                           const ConversationKey& key);

}  // namespace mirvok::core
