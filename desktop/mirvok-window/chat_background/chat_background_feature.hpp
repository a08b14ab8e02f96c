// The open conversation's display settings in the window: the settings last loaded or saved for
// one (account, conversation), the account's default, the one pending load and the saves.
//
// A switch starts one load on the background executor (the defaults only when this account's are
// not held yet); a newer load or a successful save drops the pending one, and a result is applied
// only while the same account has the same conversation open. Saves write on the UI thread, only
// for the signed-in account's open conversation; a failure keeps the held settings and shows its
// text in the status line. Every change starts from the settings in effect, so a fit or opacity
// change of a conversation that follows the default copies the default's background. UI thread
// only.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/chat_background/display_settings.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

inline constexpr std::string_view kChatDisplayNotSavedPrefix = "无法保存聊天显示设置：";
inline constexpr std::string_view kDefaultBackgroundNotSavedPrefix = "无法保存默认聊天背景：";
inline constexpr std::string_view kBackgroundChooserTitle = "选择聊天背景图片";
inline constexpr std::string_view kBackgroundChooserFailedText = "无法打开图片选择器";

struct ConversationDisplay {
    std::string user_id;
    ConversationKey conversation;
    ChatDisplaySettings settings;
};

struct AccountDefaultDisplay {
    std::string user_id;
    ChatDisplaySettings settings;
};

// What one load read: the conversation's record (absent: the initial settings) and, when asked
// for, the account default (absent: no background).
struct LoadedChatBackground {
    ChatDisplaySettings conversation;
    std::optional<ChatDisplaySettings> account_default;
};

LoadedChatBackground load_chat_background_files(
    const std::filesystem::path& conversation_path,
    const std::optional<std::filesystem::path>& default_path);

class ChatBackgroundFeature {
  public:
    // Gives the avatars' visible senders the open conversation's avatar switch.
    ChatBackgroundFeature(WindowServices& services, AvatarFetching& avatars);
    ~ChatBackgroundFeature();
    ChatBackgroundFeature(const ChatBackgroundFeature&) = delete;
    ChatBackgroundFeature& operator=(const ChatBackgroundFeature&) = delete;

    std::optional<ConversationDisplay> chat_display;
    std::optional<AccountDefaultDisplay> default_chat_display;
    // While a local picture is being chosen and imported.
    bool choosing_chat_background = false;
    // The chooser of "选择本地图片…"; tests replace it.
    FilePrompt image_prompt;

    // The background work of a load; tests hold it at a gate.
    using LoadWork = std::function<LoadedChatBackground(
        const std::filesystem::path&, const std::optional<std::filesystem::path>&)>;
    void set_load_work(LoadWork work) { load_work_ = std::move(work); }
    bool load_pending() const { return load_owner_ != nullptr; }

    ChatDisplaySettings stored_settings(std::string_view user_id,
                                        const ConversationKey& conversation) const;
    ChatDisplaySettings effective_settings(std::string_view user_id,
                                           const ConversationKey& conversation) const;
    // Those of the signed-in account's open conversation; the initial ones with none open.
    ChatDisplaySettings open_effective_settings() const;
    bool shows_group_avatars(std::string_view user_id, const ConversationKey& conversation) const;
    // True while the open conversation's settings are still being read.
    bool settings_unknown() const { return !chat_display && load_pending(); }

    // The switch's step, after the open conversation changed.
    void load_chat_background(const ConversationKey& conversation);
    void apply_loaded_chat_background(LoadedChatBackground loaded, const std::string& user_id,
                                      const ConversationKey& conversation);

    void save_chat_display_settings(const std::string& user_id, const ConversationKey& conversation,
                                    ChatDisplaySettings settings);
    void save_default_chat_background(const std::string& user_id,
                                      const ConversationKey& conversation);
    // The group detail's "显示消息头像" switch.
    void toggle_message_avatars(const ConversationKey& conversation, bool shown);

    // The menu's changes, each from the settings in effect.
    void set_chat_background_fit(const std::string& user_id, const ConversationKey& conversation,
                                 BackgroundFitMode fit);
    void set_chat_background_opacity(const std::string& user_id,
                                     const ConversationKey& conversation, std::uint8_t opacity);
    void set_chat_background(const std::string& user_id, const ConversationKey& conversation,
                             ChatBackgroundChoice choice);
    void follow_default_chat_background(const std::string& user_id,
                                        const ConversationKey& conversation);

    // "选择本地图片…": one choice at a time; the picture is imported and decoded in the
    // background and becomes the conversation's background while the same account has it open.
    void choose_chat_background_image(const std::string& user_id,
                                      const ConversationKey& conversation);
    // The import's outcome: none when nothing was chosen, else its picture (none when its bytes
    // do not read back) or its failure text.
    using ImportOutcome = std::optional<expected<std::optional<ImageBackground>, std::string>>;
    void apply_chosen_background_image(ImportOutcome outcome, const std::string& user_id,
                                       const ConversationKey& conversation);

    using Claims = EventClaims<>;

  private:
    bool is_open_for(std::string_view user_id, const ConversationKey& conversation) const;
    void change(const std::string& user_id, const ConversationKey& conversation,
                const std::function<void(ChatDisplaySettings&)>& edit);

    WindowServices& services_;
    AvatarFetching& avatars_;
    LoadWork load_work_ = load_chat_background_files;
    QObject tasks_;
    // Owns the pending load's watcher: dropping it drops the load's result.
    std::unique_ptr<QObject> load_owner_;
};

}  // namespace mirvok::window
