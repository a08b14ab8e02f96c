// The personal settings window's body: the profile card (the own avatar's change button, the name
// with the nickname tool, the 米沃号 with its copy button once the profile is loaded, the QR and
// devices tools), the profile section ("个人资料", the avatar change's failure text, the gender
// choice once the profile is loaded, the status text) in "account-settings-body", and the sign-out
// footer. Drawn again whenever what it shows changes.
//
// Copying puts the trimmed 米沃号 on the clipboard and shows "已复制米沃号" until a feedback task
// ends (2 s; a new click replaces it). A gender click posts 6 with the sex only when it differs
// from the saved one. "退出登录" saves the composer draft, then posts 4. UI thread only.
#pragma once

#include <optional>
#include <string>

#include "mirvok-window/settings/utility_frame.hpp"

namespace mirvok::components {
class Box;
}

namespace mirvok::window {

inline constexpr std::string_view kCopyAccountNumberText = "复制米沃号";
inline constexpr std::string_view kAccountNumberCopiedText = "已复制米沃号";

struct AccountPageFacts {
    std::string name;
    std::optional<session::OwnProfile> profile;
    std::string status;
    bool copied = false;
    // The own avatar's change: busy, uploading, its last failure text.
    bool avatar_busy = false;
    bool avatar_uploading = false;
    std::optional<std::string> avatar_error;
    qint64 avatar_picture = 0;  // the cached picture's `QImage::cacheKey`, 0 for none
    bool operator==(const AccountPageFacts&) const = default;
};

class AccountPage final : public UtilityBody {
  public:
    AccountPage(UtilityWindowsFeature& feature, QWidget* parent);
    void sync() override;

  private:
    void build(const AccountPageFacts& facts);
    void copy_account_number(const std::string& number);
    void choose_sex(std::uint8_t sex);
    void sign_out();

    UtilityWindowsFeature& feature_;
    components::Box* content_ = nullptr;
    std::optional<AccountPageFacts> shown_;
};

}  // namespace mirvok::window
