/*
 * Carries an avatar change from the button click through file prompt, background load and crop
 * window to the posted upload. The steps are callbacks that pass along the key, the own flag and
 * the user id noted at the click, and they meet again in `finish_avatar_choice`, which decides
 * what is stored or sent. The busy set blocks a second choice for a key, while pending uploads and
 * failure texts live in the shared `AvatarFetching`. Worker events later release the busy mark
 * that an accepted upload leaves behind.
 */
#include "mirvok-window/avatar/avatar_upload_feature.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace choices = avatar_choices;

AvatarUploadFeature::AvatarUploadFeature(WindowServices& services, AvatarFetching& avatars,
                                         UtilityWindowsFeature& utility_windows)
    : image_prompt(qt_file_prompt([&services] { return services.dialog_parent(); })),
      services_(services),
      avatars_(avatars),
      utility_windows_(utility_windows) {
    // The other feature holds a plain pointer to this object, so the destructor has to reset it.
    utility_windows_.avatar_upload = this;
}

AvatarUploadFeature::~AvatarUploadFeature() {
    utility_windows_.avatar_upload = nullptr;
    // Their senders go with them, so the waits on their answers end.
    for (QPointer<QWidget>& window : crop_windows_) {
        // A window that was already destroyed has set its QPointer to null and is skipped.
        if (window) {
            delete window.data();
        }
    }
}

bool AvatarUploadFeature::is_uploading(const ConversationKey& key) const {
    return avatars_.uploads_pending.contains(key);
}

const std::string* AvatarUploadFeature::error_text(const ConversationKey& key) const {
    const auto found = avatars_.upload_errors.find(key);
    return found == avatars_.upload_errors.end() ? nullptr : &found->second;
}

bool AvatarUploadFeature::valid_target(const ConversationKey& key, bool own) const {
    const session::SessionModel& session = services_.session_model();
    if (own) {
        // The empty check matters without a signed-in user: an empty own id would otherwise match
        // a key whose channel id is empty too.
        return !session.own_user_id.empty() && key.channel_id == session.own_user_id;
    }
    return session.open_conversation == key && my_group_role(session, key) == core::kGroupRoleOwner;
}

void AvatarUploadFeature::choose_avatar_image(const ConversationKey& key, bool own) {
    // The insert is test and mark in one step: when the key is already in the set, `second` is
    // false and the click ends here, leaving the running choice and its error text alone.
    if (!busy.insert(key).second) {
        return;
    }
    avatars_.upload_errors.erase(key);
    services_.request_render();
    // Noted now because the prompt, the load and the crop all finish later, when another account
    // may be signed in; the later steps compare against this copy.
    const std::string user_id = services_.session_model().own_user_id;
    run_file_choice(
        tasks_, image_prompt, qtext(kAvatarChooserTitle),
        [](const std::filesystem::path& path) { return load_avatar_image(path); },
        [this, key, own, user_id](FileChoice<expected<LoadedAvatarImage, std::string>> choice) {
            if (auto* loaded = std::get_if<2>(&choice)) {
                open_avatar_crop_for_choice(std::move(*loaded), key, own, user_id);
            } else {
                finish_avatar_choice(choices::Nothing{}, key, own, user_id);
            }
        });
}

void AvatarUploadFeature::open_avatar_crop_for_choice(
    expected<LoadedAvatarImage, std::string> loaded, const ConversationKey& key, bool own,
    const std::string& user_id) {
    // Checked before the load result is looked at, so a failed load for a target that is no longer
    // valid leaves no error text.
    if (services_.session_model().own_user_id != user_id || !valid_target(key, own)) {
        finish_avatar_choice(choices::Nothing{}, key, own, user_id);
        return;
    }
    if (!loaded) {
        finish_avatar_choice(choices::Failed{std::move(loaded.error())}, key, own, user_id);
        return;
    }
    // The sender moves into the crop window and the receiver into the waiting task. When the
    // sender is destroyed without an answer, the wait ends with no bytes, which is handled below
    // as `Nothing`.
    auto [sender, receiver] = core::make_channel<QByteArray>(1);
    expected<OpenedWindow, QString> opened = open_avatar_crop_window(
        avatar_crop_window_setup(), std::move(*loaded), std::move(sender), crop_work, creation);
    if (!opened) {
        finish_avatar_choice(choices::Failed{std::string(kAvatarCropOpenFailedText)}, key, own,
                             user_id);
        return;
    }
    crop_window_ = opened->window;
    // Entries of destroyed windows are dropped before the new one is added, so the list does not
    // grow with each choice.
    std::erase_if(crop_windows_, [](const QPointer<QWidget>& window) { return !window; });
    crop_windows_.push_back(opened->window);
    run_window_task(
        tasks_, [receiver = std::move(receiver)]() mutable { return receiver.receive(); },
        [this, key, own, user_id](std::optional<QByteArray> png) {
            if (png) {
                finish_avatar_choice(choices::Cropped{std::move(*png)}, key, own, user_id);
            } else {
                finish_avatar_choice(choices::Nothing{}, key, own, user_id);
            }
        });
}

void AvatarUploadFeature::finish_avatar_choice(AvatarChoiceOutcome outcome,
                                               const ConversationKey& key, bool own,
                                               const std::string& user_id) {
    // Has to come before any change: the busy set and the error texts may by now belong to the
    // other account's session.
    if (services_.session_model().own_user_id != user_id) {
        return;
    }
    // Cleared for all outcomes first; the accepted post below puts the mark back, so a failed,
    // cancelled or refused choice leaves the button free for another try.
    busy.erase(key);
    if (valid_target(key, own)) {
        if (auto* failed = std::get_if<choices::Failed>(&outcome)) {
            avatars_.upload_errors[key] = std::move(failed->text);
        } else if (auto* cropped = std::get_if<choices::Cropped>(&outcome);
                   cropped != nullptr && !is_uploading(key)) {
            // QByteArray holds char while the request takes unsigned bytes, so the PNG is copied
            // through a reinterpreted pointer.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(cropped->png.constData());
            Bytes png(bytes, bytes + cropped->png.size());
            if (services_.post_command(std::make_unique<core::WorkerRequest::UploadCroppedAvatar>(
                    key, std::move(png)))) {
                // Both marks are set only after the post was accepted, since a refused request
                // would bring no answer to clear them.
                busy.insert(key);
                avatars_.uploads_pending.insert(key);
            }
        }
    }
    services_.request_render();
}

void AvatarUploadFeature::on(const E::AvatarUpdated& event) {
    busy.erase(event.subject);
}

void AvatarUploadFeature::on(const E::AvatarMissing& event) {
    busy.erase(event.subject);
}

void AvatarUploadFeature::on(const E::GroupLeft& event) {
    // Leaving the group also ends a choice that has not reached its upload yet.
    busy.erase(event.group);
}

components::Button* avatar_upload_button(AvatarUploadFeature& feature, const ConversationKey& key,
                                         std::string_view own_name, QWidget* parent) {
    const bool own = key.kind == kPersonConversation;
    const bool busy = feature.busy.contains(key);
    auto* button = new components::Button(components::ButtonLook::Ghost, parent);
    if (own) {
        const int side = avatar_side_px(kAvatarRem);
        button->setObjectName(QStringLiteral("upload-own-avatar"));
        button->set_radius(side);
        button->setFixedSize(side, side);
        const QString tip = qtext(busy ? kOwnAvatarUploadingText : kChangeOwnAvatarText);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        if (!busy) {
            // The avatar inside lets the button take the clicks.
            AvatarView* avatar =
                avatar_element(feature.avatars(), key, own_name, kAvatarRem, button);
            avatar->setObjectName(QStringLiteral("upload-own-avatar-picture"));
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            avatar->move(0, 0);
        }
    } else {
        button->setObjectName(QStringLiteral("upload-group-avatar"));
        button->set_label(qtext(busy ? kGroupAvatarUploadingText : kChangeGroupAvatarText));
    }
    // The text above follows the busy mark alone, but the button also stays disabled for an upload
    // that is pending without that mark.
    button->setEnabled(!busy && !feature.is_uploading(key));
    // With the button as context the connection ends when the button is destroyed. The key is
    // copied, but the feature is held by reference and must outlive the button.
    QObject::connect(button, &components::Button::clicked, button,
                     [&feature, key, own] { feature.choose_avatar_image(key, own); });
    return button;
}

}  // namespace mirvok::window
