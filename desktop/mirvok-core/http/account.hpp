// Requests about the signed-in user and this installation: the own profile's name or sex, another
// user's contact card, the own QR code text, the devices signed in to the account and the
// revocation of one of them, and the check for a newer desktop build. Arguments are checked
// before anything is sent; each operation is one request of 5 s (a profile change adds the
// profile read). Failures are one text for the user; nothing is retried.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/records/account.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kInvalidProfileChangeText =
    "请输入 1 至 20 个字符的名字或选择有效性别";
inline constexpr std::string_view kInvalidUserIdText = "用户 ID 无效";
inline constexpr std::string_view kCardUnavailableText = "无法打开此用户的资料";
inline constexpr std::string_view kOwnQrInvalidText = "个人二维码响应无效";
inline constexpr std::string_view kDevicesInvalidText = "登录设备响应无效";
inline constexpr std::string_view kChooseOtherDeviceText = "请选择其他登录设备";

inline constexpr std::size_t kProfileNameLimit = 20;  // characters, after trimming
inline constexpr std::size_t kCardUidLimit = 128;     // bytes, after trimming

// PUT user/current with the trimmed name or the sex as the text "0" or "1", then the profile
// read again.
expected<UserProfile, std::string> update_own_profile(ApiClient& client,
                                                      const ProfileChange& change);

// The trimmed uid with the card's name (never empty) and its verification text.
expected<FriendCandidate, std::string> fetch_contact_card(ApiClient& client, std::string_view uid);

expected<std::string, std::string> fetch_own_qrcode(ApiClient& client);

// This device first, the others in the server's order.
expected<std::vector<LoginDevice>, std::string> fetch_login_devices(ApiClient& client);

// Another device than this one; errors on the way read as the network failure text.
expected<void, std::string> revoke_login_device(ApiClient& client, std::string_view device_id);

// `check_app_update` for the own version. The offer's digest is kept only on a line of the
// test catalogue: elsewhere the offer is opened in the browser, never run by the updater.
expected<std::optional<UpdateInfo>, std::string> check_app_update_for_line(ApiClient& client);

}  // namespace mirvok::core
