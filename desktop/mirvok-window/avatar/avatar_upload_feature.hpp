// Changing the own avatar, or a group's as its owner: the change button, and one choice per key
// from the click to the upload's answer.
//
// A click marks the key busy (a second click while it is busy does nothing), clears its last
// failure text and opens the file prompt "选择 PNG 或 JPEG 头像". The chosen file is loaded on the
// background executor (`load_avatar_image`); then, while the same account is signed in and the
// target is still valid (the own id; or the open group with the owner's role), the crop window
// opens with a one-shot channel whose answer is awaited in the background. The choice ends busy
// cleared, and: a load or opening failure stores its text for the key; cropped bytes post 63 unless
// the key is already uploading, an accepted post keeping it busy and uploading (a refusal leaves
// the busy status text). A target no longer valid ends silently; another account changes nothing.
//
// The answers 39 and 41 end both marks of their key (41's text is the bookkeeping's), a left
// group all three. The uploads in flight and the failure texts are the avatar bookkeeping's
// (`AvatarFetching::uploads_pending`, `upload_errors`). Crop windows still open when the feature
// goes are closed, so no wait outlives the window. UI thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "mirvok-window/avatar/avatar_crop_window.hpp"
#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::components {
class Button;
}

namespace mirvok::window {

inline constexpr std::string_view kAvatarChooserTitle = "选择 PNG 或 JPEG 头像";
inline constexpr std::string_view kAvatarCropOpenFailedText = "无法打开头像裁切窗口";
inline constexpr std::string_view kChangeOwnAvatarText = "更换头像";
inline constexpr std::string_view kOwnAvatarUploadingText = "头像上传中…";
inline constexpr std::string_view kChangeGroupAvatarText = "更换群头像";
inline constexpr std::string_view kGroupAvatarUploadingText = "上传中…";

namespace avatar_choices {
struct Cropped {
    QByteArray png;
};
struct Failed {
    std::string text;
};
struct Nothing {};
}  // namespace avatar_choices
using AvatarChoiceOutcome =
    std::variant<avatar_choices::Cropped, avatar_choices::Failed, avatar_choices::Nothing>;

class AvatarUploadFeature {
  public:
    // Gives the personal settings page its button.
    AvatarUploadFeature(WindowServices& services, AvatarFetching& avatars,
                        UtilityWindowsFeature& utility_windows);
    ~AvatarUploadFeature();
    AvatarUploadFeature(const AvatarUploadFeature&) = delete;
    AvatarUploadFeature& operator=(const AvatarUploadFeature&) = delete;

    // From the click until the choice and its upload ended.
    std::unordered_set<ConversationKey> busy;
    // The prompt, the window creation and the crop's cut (tests replace them).
    FilePrompt image_prompt;
    WindowCreation creation = create_secondary_window;
    AvatarCropWork crop_work = crop_avatar_image;

    const AvatarCache& avatars() const { return avatars_.cache; }
    bool is_uploading(const ConversationKey& key) const;
    // The key's last failure text, if any.
    const std::string* error_text(const ConversationKey& key) const;
    // The own id; or the open group, where I am its owner.
    bool valid_target(const ConversationKey& key, bool own) const;

    void choose_avatar_image(const ConversationKey& key, bool own);
    // The crop window of the newest choice, while it is open.
    QWidget* crop_window() const { return crop_window_; }

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::AvatarUpdated, K::AvatarMissing, K::GroupLeft>;
    void on(const E::AvatarUpdated& event);
    void on(const E::AvatarMissing& event);
    void on(const E::GroupLeft& event);

  private:
    void open_avatar_crop_for_choice(expected<LoadedAvatarImage, std::string> loaded,
                                     const ConversationKey& key, bool own,
                                     const std::string& user_id);
    void finish_avatar_choice(AvatarChoiceOutcome outcome, const ConversationKey& key, bool own,
                              const std::string& user_id);

    WindowServices& services_;
    AvatarFetching& avatars_;
    UtilityWindowsFeature& utility_windows_;
    QObject tasks_;
    QPointer<QWidget> crop_window_;
    std::vector<QPointer<QWidget>> crop_windows_;
};

// The change button of `key`: a person key builds the own avatar's round button
// ("upload-own-avatar", the avatar inside, 2.625 rem), any other the group's text button
// ("upload-group-avatar"); both ghost, disabled while busy or uploading.
components::Button* avatar_upload_button(AvatarUploadFeature& feature, const ConversationKey& key,
                                         std::string_view own_name, QWidget* parent);

}  // namespace mirvok::window
