/*
 * Works in two steps: chat_background_menu_state gathers the values to show, and
 * build_chat_background_menu turns them into entries with callbacks. Check marks and the default's
 * mark come from that captured state, while each callback hands the feature the account and
 * conversation the menu was built for. Whether a late click still applies is thus decided in the
 * feature, not here.
 */
#include "mirvok-window/chat_background/background_menu.hpp"

#include "mirvok-components/menu.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

constexpr std::string_view kFollowDefaultText = "跟随默认";
constexpr std::string_view kDefaultMark = "（默认）";
constexpr std::string_view kOwnPictureText = "选择本地图片…";
constexpr std::string_view kMakeDefaultText = "将当前背景设为默认";
constexpr std::string_view kFitMenuText = "显示方式";
constexpr std::string_view kOpacityMenuText = "图片不透明度";

// Default and pictures match no built-in entry.
bool matches(const ChatBackgroundChoice& entry, const ChatBackgroundChoice& choice) {
    // PresetBackground is not ruled out, so the built-in picture's entry can be checked and
    // marked; a picture of the conversation's own cannot match.
    if (std::holds_alternative<DefaultBackground>(choice) ||
        std::holds_alternative<ImageBackground>(choice)) {
        return false;
    }
    return entry == choice;
}

bool is_picture(const ChatBackgroundChoice& choice) {
    return std::holds_alternative<PresetBackground>(choice) ||
           std::holds_alternative<ImageBackground>(choice);
}

}  // namespace

const std::vector<BuiltInBackground>& built_in_backgrounds() {
    // The position counts beyond the menu's order: build_chat_background_menu numbers the object
    // names by it, so inserting an entry shifts the names of those after it.
    static const std::vector<BuiltInBackground> entries = {
        {"无背景", NoBackground{}},
        {"雾蓝背景", ColorBackground{0xEAF0F6}},
        {"内置图片", PresetBackground{}},
        {"浅绿背景", ColorBackground{0xE3F0E6}},
        {"深灰背景", ColorBackground{0x2B2F3A}},
    };
    return entries;
}

ChatBackgroundMenuState chat_background_menu_state(const ChatBackgroundFeature& feature,
                                                   const std::string& account,
                                                   const ConversationKey& conversation) {
    // Both views are needed: the stored choice tells whether the conversation follows the default,
    // the effective one what is shown as a result.
    const ChatDisplaySettings stored = feature.stored_settings(account, conversation);
    const ChatDisplaySettings effective = feature.effective_settings(account, conversation);
    // Stays None when no default is held or the held one belongs to another account; the default
    // mark then falls on the "无背景" entry.
    ChatBackgroundChoice account_default = NoBackground{};
    if (feature.default_chat_display && feature.default_chat_display->user_id == account) {
        account_default = feature.default_chat_display->settings.background_choice;
    }
    return {account,
            conversation,
            effective.background_choice,
            std::move(account_default),
            std::holds_alternative<DefaultBackground>(stored.background_choice),
            effective.fit_mode,
            effective.opacity};
}

void build_chat_background_menu(QMenu& menu, const ChatBackgroundMenuState& state,
                                ChatBackgroundFeature& feature) {
    // Copied because the callbacks run after this function has returned, when `state` may be gone.
    // `feature` is captured by reference and must outlive the menu's actions.
    const std::string account = state.account;
    const ConversationKey conversation = state.conversation;
    components::add_text_entry(menu, qtext(kFollowDefaultText), state.follows_default,
                               [&feature, account, conversation] {
                                   feature.follow_default_chat_background(account, conversation);
                               });
    int index = 0;
    for (const BuiltInBackground& entry : built_in_backgrounds()) {
        QString label = QString::fromUtf8(entry.label);
        if (matches(entry.choice, state.account_default)) {
            label += qtext(kDefaultMark);
        }
        // While the default is followed no built-in entry is checked: with "雾蓝背景" as the account
        // default, that entry carries the mark, but the tick stays on "跟随默认".
        const bool checked = !state.follows_default && matches(entry.choice, state.current);
        QAction* action = components::add_text_entry(
            menu, label, checked, [&feature, account, conversation, choice = entry.choice] {
                feature.set_chat_background(account, conversation, choice);
            });
        // The screen tests find the entries by these names.
        action->setObjectName(QStringLiteral("chat-background-choice-%1").arg(index++));
    }
    // Passed as unchecked even when a picture of the conversation's own is in effect; choosing it
    // again opens the file choice anew.
    components::add_text_entry(menu, qtext(kOwnPictureText), false,
                               [&feature, account, conversation] {
                                   feature.choose_chat_background_image(account, conversation);
                               });
    menu.addSeparator();
    components::add_text_entry(menu, qtext(kMakeDefaultText), false,
                               [&feature, account, conversation] {
                                   feature.save_default_chat_background(account, conversation);
                               });
    // Fit and opacity change nothing about a colour or an absent background, so the menu ends here
    // for those.
    if (!is_picture(state.current)) {
        return;
    }
    menu.addSeparator();
    components::chat_background_fit_submenu(
        menu, std::nullopt, qtext(kFitMenuText), static_cast<std::uint8_t>(state.fit),
        [&feature, account, conversation](std::uint8_t fit) {
            // The submenu reports a plain byte; values above 3 are dropped before the cast to the
            // mode.
            if (fit <= 3) {
                feature.set_chat_background_fit(account, conversation,
                                                static_cast<BackgroundFitMode>(fit));
            }
        });
    components::chat_background_opacity_submenu(
        menu, std::nullopt, qtext(kOpacityMenuText), state.opacity,
        [&feature, account, conversation](std::uint8_t opacity) {
            feature.set_chat_background_opacity(account, conversation, opacity);
        });
}

}  // namespace mirvok::window
