/*
 * Holds the open conversation's display settings and the account default in memory, and moves them
 * between record files, user actions and the screen. load_chat_background starts a task whose
 * result arrives in apply_loaded_chat_background; edits pass through change to
 * save_chat_display_settings, which writes the record before replacing the value in memory. A
 * chosen picture is imported first and then set like any other choice. Results and edits carry the
 * account and conversation they were made for, and is_open_for drops them once another is open.
 */
#include "mirvok-window/chat_background/chat_background_feature.hpp"

#include "mirvok-window/chat_background/background_import.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok/data_directory.hpp"

namespace mirvok::window {

ChatBackgroundFeature::ChatBackgroundFeature(WindowServices& services, AvatarFetching& avatars)
    : image_prompt(qt_file_prompt([&services] { return services.dialog_parent(); })),
      services_(services),
      avatars_(avatars) {
    // The hook captures `this`, so the destructor has to clear it. Without an open conversation it
    // answers true; otherwise the conversation's stored setting decides.
    avatars_.sender_avatars_shown = [this] {
        const session::SessionModel& session = services_.session_model();
        return !session.open_conversation ||
               shows_group_avatars(session.own_user_id, *session.open_conversation);
    };
}

ChatBackgroundFeature::~ChatBackgroundFeature() {
    // The avatar fetching must still be alive here; a hook left in it would call into a destroyed
    // object.
    avatars_.sender_avatars_shown = nullptr;
}

LoadedChatBackground load_chat_background_files(
    const std::filesystem::path& conversation_path,
    const std::optional<std::filesystem::path>& default_path) {
    // A read that yields no record gives the initial settings, so the conversation part is always
    // filled.
    LoadedChatBackground loaded{
        read_chat_background_record(conversation_path).value_or(initial_chat_display_settings()),
        std::nullopt};
    // Without a path the default stays nullopt, which tells apply_loaded_chat_background to keep
    // the one it holds. With a path it is set even when no record could be read.
    if (default_path) {
        loaded.account_default = read_chat_background_record(*default_path)
                                     .value_or(absent_default_chat_display_settings());
    }
    return loaded;
}

ChatDisplaySettings ChatBackgroundFeature::stored_settings(
    std::string_view user_id, const ConversationKey& conversation) const {
    // Account and conversation must both match, so during a load or after a switch callers get the
    // initial settings, not those of another conversation.
    if (chat_display && chat_display->user_id == user_id &&
        chat_display->conversation == conversation) {
        return chat_display->settings;
    }
    return initial_chat_display_settings();
}

ChatDisplaySettings ChatBackgroundFeature::effective_settings(
    std::string_view user_id, const ConversationKey& conversation) const {
    std::optional<ChatDisplaySettings> account_default;
    // A default held for another account is passed on as none.
    if (default_chat_display && default_chat_display->user_id == user_id) {
        account_default = default_chat_display->settings;
    }
    return effective_chat_display_settings(stored_settings(user_id, conversation), account_default);
}

ChatDisplaySettings ChatBackgroundFeature::open_effective_settings() const {
    const auto& session = services_.session_model();
    if (!session.open_conversation) {
        return initial_chat_display_settings();
    }
    return effective_settings(session.own_user_id, *session.open_conversation);
}

bool ChatBackgroundFeature::shows_group_avatars(std::string_view user_id,
                                                const ConversationKey& conversation) const {
    // Reads the stored settings, so the account default has no say in whether avatars show.
    return stored_settings(user_id, conversation).show_group_avatars != 0;
}

bool ChatBackgroundFeature::is_open_for(std::string_view user_id,
                                        const ConversationKey& conversation) const {
    const auto& session = services_.session_model();
    // Without the empty check, a session with no user id would match an empty `user_id`.
    return !session.own_user_id.empty() && session.own_user_id == user_id &&
           session.is_open(conversation);
}

void ChatBackgroundFeature::load_chat_background(const ConversationKey& conversation) {
    const std::string user_id = services_.session_model().own_user_id;
    // Each load begins by clearing chat_display, so a match means these settings have already been
    // loaded or saved.
    if (chat_display && chat_display->user_id == user_id &&
        chat_display->conversation == conversation) {
        return;
    }
    const std::optional<std::filesystem::path> data = mirvok::data_directory();
    std::optional<std::filesystem::path> default_path;
    // The default is asked for only when none is held for this account; otherwise the path stays
    // empty.
    if (!default_chat_display || default_chat_display->user_id != user_id) {
        default_path = default_chat_background_path(data, user_id);
    }
    // Cleared before the new result arrives, so stored_settings answers with the initial values in
    // between.
    chat_display.reset();
    const auto path = chat_background_path(data, user_id, conversation);
    // The previous load's result goes with its owner.
    load_owner_.reset();
    if (!path) {
        return;
    }
    load_owner_ = std::make_unique<QObject>();
    // The work gets its own copies of the function and paths and does not touch this object; the
    // second callback does, which is why it is tied to the owner.
    run_window_task(
        *load_owner_,
        [work = load_work_, path = *path, default_path] { return work(path, default_path); },
        [this, user_id, conversation](LoadedChatBackground loaded) {
            apply_loaded_chat_background(std::move(loaded), user_id, conversation);
        });
}

void ChatBackgroundFeature::apply_loaded_chat_background(LoadedChatBackground loaded,
                                                         const std::string& user_id,
                                                         const ConversationKey& conversation) {
    // The user may have moved on during the read. A default that came with it is dropped too, and
    // the next load asks for it again.
    if (!is_open_for(user_id, conversation)) {
        return;
    }
    // The watcher that called here goes later, with the owner it was queued on.
    if (load_owner_) {
        load_owner_.release()->deleteLater();
    }
    if (loaded.account_default) {
        default_chat_display = AccountDefaultDisplay{user_id, std::move(*loaded.account_default)};
    }
    // Set before the avatar fetches are scheduled, because the sender_avatars_shown hook answers
    // from these settings.
    chat_display = ConversationDisplay{user_id, conversation, std::move(loaded.conversation)};
    avatars_.schedule_avatar_fetches(false);
    services_.request_render();
}

void ChatBackgroundFeature::save_chat_display_settings(const std::string& user_id,
                                                       const ConversationKey& conversation,
                                                       ChatDisplaySettings settings) {
    if (!is_open_for(user_id, conversation)) {
        return;
    }
    const auto path = chat_background_path(mirvok::data_directory(), user_id, conversation);
    // A missing path becomes the same kind of error as a failed write, so both end in the status
    // message below.
    const auto saved =
        path ? save_chat_background_record(*path, settings)
             : expected<void, std::string>(unexpected(std::string(kNoSettingsFolderText)));
    // After a failed save, chat_display and a load still running are left as they were, so the
    // edit does not take effect.
    if (saved) {
        // A slower load must not overwrite what was just saved.
        load_owner_.reset();
        chat_display = ConversationDisplay{user_id, conversation, std::move(settings)};
    } else {
        services_.show_status(std::string(kChatDisplayNotSavedPrefix) + saved.error());
    }
    services_.request_render();
}

void ChatBackgroundFeature::save_default_chat_background(const std::string& user_id,
                                                         const ConversationKey& conversation) {
    if (!is_open_for(user_id, conversation) || settings_unknown()) {
        return;
    }
    ChatDisplaySettings settings = effective_settings(user_id, conversation);
    // The default never takes over a conversation's own avatar choice: one that hides them with 0
    // still saves 1 here.
    settings.show_group_avatars = 1;
    const auto path = default_chat_background_path(mirvok::data_directory(), user_id);
    const auto saved =
        path ? save_chat_background_record(*path, settings)
             : expected<void, std::string>(unexpected(std::string(kNoSettingsFolderText)));
    // The default in memory changes only once its file is written. The conversation's own record
    // is left alone.
    if (saved) {
        default_chat_display = AccountDefaultDisplay{user_id, std::move(settings)};
    } else {
        services_.show_status(std::string(kDefaultBackgroundNotSavedPrefix) + saved.error());
    }
    services_.request_render();
}

void ChatBackgroundFeature::toggle_message_avatars(const ConversationKey& conversation,
                                                   bool shown) {
    const std::string user_id = services_.session_model().own_user_id;
    // Starts from the stored settings, not the effective ones, so toggling avatars does not write
    // the account default's values into this conversation's record.
    ChatDisplaySettings settings = stored_settings(user_id, conversation);
    settings.show_group_avatars = shown ? 1 : 0;
    save_chat_display_settings(user_id, conversation, std::move(settings));
    // Comes after the save, which updates what the avatar hook reads. Hiding avatars needs no
    // fetch.
    if (shown) {
        avatars_.schedule_avatar_fetches(false);
    }
}

void ChatBackgroundFeature::change(const std::string& user_id, const ConversationKey& conversation,
                                   const std::function<void(ChatDisplaySettings&)>& edit) {
    if (!is_open_for(user_id, conversation)) {
        return;
    }
    // Edits start from the values in effect, so whatever those took from the account default is
    // written into the conversation's own record along with the edit.
    ChatDisplaySettings settings = effective_settings(user_id, conversation);
    edit(settings);
    save_chat_display_settings(user_id, conversation, std::move(settings));
}

void ChatBackgroundFeature::set_chat_background_fit(const std::string& user_id,
                                                    const ConversationKey& conversation,
                                                    BackgroundFitMode fit) {
    change(user_id, conversation, [fit](ChatDisplaySettings& s) { s.fit_mode = fit; });
}

void ChatBackgroundFeature::set_chat_background_opacity(const std::string& user_id,
                                                        const ConversationKey& conversation,
                                                        std::uint8_t opacity) {
    // A percentage, capped so that 150 is stored as 100; the layer divides it by 100 when
    // painting.
    change(user_id, conversation,
           [opacity](ChatDisplaySettings& s) { s.opacity = std::min<std::uint8_t>(opacity, 100); });
}

void ChatBackgroundFeature::set_chat_background(const std::string& user_id,
                                                const ConversationKey& conversation,
                                                ChatBackgroundChoice choice) {
    // Capturing by reference works because change runs the edit before it returns, and at most
    // once, so the choice can be moved out.
    change(user_id, conversation,
           [&choice](ChatDisplaySettings& s) { s.background_choice = std::move(choice); });
}

void ChatBackgroundFeature::follow_default_chat_background(const std::string& user_id,
                                                           const ConversationKey& conversation) {
    // Only the background goes back to the default; fit and opacity are saved with the values in
    // effect.
    change(user_id, conversation,
           [](ChatDisplaySettings& s) { s.background_choice = DefaultBackground{}; });
}

void ChatBackgroundFeature::choose_chat_background_image(const std::string& user_id,
                                                         const ConversationKey& conversation) {
    start_setting_file_choice(
        tasks_, choosing_chat_background, image_prompt, qtext(kBackgroundChooserTitle),
        std::string(kBackgroundChooserFailedText),
        [](const std::filesystem::path& path)
            -> expected<std::optional<ImageBackground>, std::string> {
            // This callback captures nothing, so the import depends on the chosen path alone; the
            // account and conversation matter only when the outcome is applied.
            auto png = import_chat_background_image(path);
            if (!png) {
                return unexpected(std::move(png.error()));
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(png->constData());
            auto choice =
                parse_chat_background_choice({bytes, static_cast<std::size_t>(png->size())});
            // Bytes that do not parse as a picture give an empty optional, which ends without a
            // change or a message. Only a failed import carries a text.
            if (!choice || !std::holds_alternative<ImageBackground>(*choice)) {
                return std::optional<ImageBackground>();
            }
            return std::optional<ImageBackground>(std::get<ImageBackground>(std::move(*choice)));
        },
        [this, user_id, conversation](ImportOutcome outcome) {
            apply_chosen_background_image(std::move(outcome), user_id, conversation);
        });
}

void ChatBackgroundFeature::apply_chosen_background_image(ImportOutcome outcome,
                                                          const std::string& user_id,
                                                          const ConversationKey& conversation) {
    // Cleared before any return, so no outcome leaves the flag set.
    choosing_chat_background = false;
    // The layers are peeled in turn: no outcome ends quietly, an error is reported, and a missing
    // picture changes nothing.
    if (!outcome) {
        return;
    }
    if (!*outcome) {
        // An error for a conversation that is no longer open is dropped, not shown over another
        // one.
        if (is_open_for(user_id, conversation)) {
            services_.show_status(std::move(outcome->error()));
            services_.request_render();
        }
        return;
    }
    if (auto& image = **outcome) {
        // Needs no check of its own: change asks is_open_for again, so a picture for a
        // conversation since left is not saved.
        set_chat_background(user_id, conversation, std::move(*image));
    }
}

}  // namespace mirvok::window
