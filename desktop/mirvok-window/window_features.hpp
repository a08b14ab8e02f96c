// The window's features, registered in one list. Each is a record in its own folder that owns
// its state and its event steps and reaches the rest of the window through `WindowServices`.
// The frame offers an event to them, in the list's order, after its own account step and
// before its conversation and late steps. A new feature is its folder and one line here:
// X(type, member, features it calls...), its header included above the list. A feature is built
// from the services and the features it names, which must stand before it in the list.
#pragma once

#include "mirvok-window/account/account_feature.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/attachments/file_saving_feature.hpp"
#include "mirvok-window/attachments/inline_video.hpp"
#include "mirvok-window/attachments/media_playback.hpp"
#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/attachments/voice_playback.hpp"
#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/avatar/avatar_upload_feature.hpp"
#include "mirvok-window/bot_table/table_viewer_feature.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat/forward_dialog_feature.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/chat_background/chat_background_feature.hpp"
#include "mirvok-window/chat_history/history_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/contact_card/contact_card_feature.hpp"
#include "mirvok-window/conversations/conversations_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/directory/entry_detail.hpp"
#include "mirvok-window/groups/group_commands.hpp"
#include "mirvok-window/groups/group_invites_feature.hpp"
#include "mirvok-window/groups/group_pages_feature.hpp"
#include "mirvok-window/groups/group_sidebar_feature.hpp"
#include "mirvok-window/incoming_alert.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/menu_handlers.hpp"
#include "mirvok-window/message_changes/message_changes_feature.hpp"
#include "mirvok-window/message_details/details_feature.hpp"
#include "mirvok-window/message_flow/bot_keyboard_feature.hpp"
#include "mirvok-window/message_flow/message_menu_feature.hpp"
#include "mirvok-window/next_frame.hpp"
#include "mirvok-window/red_packets/packet_detail.hpp"
#include "mirvok-window/red_packets/packet_form.hpp"
#include "mirvok-window/red_packets/packet_status.hpp"
#include "mirvok-window/reminders/reminders_feature.hpp"
#include "mirvok-window/search/message_search.hpp"
#include "mirvok-window/settings/appearance_feature.hpp"
#include "mirvok-window/settings/media_cache_clearing.hpp"
#include "mirvok-window/settings/receipt_setting_feature.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"

// History, sign-in and the directory stand after the account, whose paused server syncs the
// first reads and whose connection and friend-request bookkeeping the others write; the timeline
// after history, whose older pages and unread test its reading asks; the media after the timeline,
// whose visible rows it fetches and whose scroll it keeps; the avatars after the timeline, whose
// visible senders they fetch, and before the conversation step, which forgets a left group after
// them; the workspace after the
// composer, whose edit its Escape closes; the preview opening after the media, whose record it
// opens and closes, the workspace, whose forward slot it fills, and the directory it reloads. No
// other step claims the kinds of history, timeline, sign-in and reminders, so taking their handlers
// out of the frame's steps keeps every event's order; the receipt setting's part of a failed
// operation touches only its own scope. The conversations feature's channel-change requests go
// before the conversation step's directory reload, which every feature precedes.
// The message changes stand after the preview opening, whose previews of the changed messages
// close first, and before the conversation step.
// The attachments stand after the media, whose cache takes an uploaded picture, and after the
// composer, whose submit tries their send first.
// The message search stands after the located context, which opens a hit at its message.
// The voice playback stands after the media, whose cache keeps its clips and whose bubbles read it.
// The inline video stands after the media, whose cache holds its bytes, request and frame.
// The media playback stands after the voice, which its closing ends.
// The avatar change stands after the avatars, whose bookkeeping ends an upload first.
// The group invites stand after the utility windows, whose code page they fill.
// The media cache clearing stands last: it empties what the media features hold.
// clang-format off
#define MIRVOK_WINDOW_FEATURES(X)                                             \
    X(AccountFeature, account)                                                \
    X(ComposerFeature, composer)                                              \
    X(HistoryFeature, history, account)                                       \
    X(TimelineFeature, timeline, history)                                     \
    X(MediaFeature, media, timeline)                                          \
    X(AttachmentsFeature, attachments, composer, timeline, media)             \
    X(AvatarFetching, avatar_fetching, timeline)                              \
    X(ChatBackgroundFeature, chat_background, avatar_fetching)                \
    X(LoginFeature, login, account)                                           \
    X(ConversationsFeature, conversations)                                    \
    X(IncomingAlert, incoming_alert, conversations)                           \
    X(WorkspaceFeature, workspace, composer)                                  \
    X(GroupSidebarFeature, group_sidebar, workspace, avatar_fetching)         \
    X(DirectoryFeature, directory, account, workspace)                        \
    X(PreviewOpening, preview_opening, media, timeline, workspace, directory) \
    X(ForwardFeature, forward, timeline, workspace, directory)                \
    X(PacketFormFeature, red_packets, workspace, attachments)                 \
    X(PacketStatusFeature, packet_status, timeline, workspace)                \
    X(PacketDetailFeature, packet_detail, timeline, workspace, packet_status) \
    X(DetailsFeature, details, media, timeline, workspace, preview_opening)   \
    X(MessageMenuFeature, message_menu, composer, timeline, preview_opening)  \
    X(MessageChangesFeature, message_changes, composer, timeline, workspace,  \
      preview_opening)                                                        \
    X(RemindersFeature, reminders)                                            \
    X(LocatedFeature, located, history, timeline, reminders, preview_opening) \
    X(MessageSearchFeature, message_search, composer, workspace, located)     \
    X(MenuHandlers, menu_handlers, composer, attachments, login, directory,   \
      reminders, account)                                                     \
    X(ReceiptSettingFeature, receipt_setting)                                 \
    X(AppearanceFeature, appearance)                                          \
    X(VoicePlaybackFeature, voice, timeline, media)                           \
    X(FileSavingFeature, file_saving, timeline, media)                        \
    X(TableViewerFeature, table_viewer, timeline)                             \
    X(InlineVideoFeature, inline_video, timeline, media)                      \
    X(UtilityWindowsFeature, utility_windows, account, workspace, directory,  \
      composer, login, appearance, incoming_alert, menu_handlers)             \
    X(AvatarUploadFeature, avatar_upload, avatar_fetching, utility_windows)   \
    X(GroupInvitesFeature, group_invites, timeline, utility_windows, located) \
    X(EntryDetailFeature, entry_detail, workspace, directory, receipt_setting, \
      utility_windows)                                                        \
    X(GroupPagesFeature, group_pages, history, workspace, directory,           \
      chat_background, menu_handlers, utility_windows)                        \
    X(ContactCardFeature, contact_card, timeline, workspace, directory,        \
      avatar_fetching, details, utility_windows)                              \
    X(BotKeyboardFeature, bot_keyboard, timeline, contact_card)               \
    X(GroupMembersFeature, group_members, workspace, menu_handlers,           \
      avatar_fetching, utility_windows, contact_card)                         \
    X(NextFrameFeature, next_frame, media, avatar_fetching)                   \
    X(MediaPlaybackFeature, media_playback, media, voice, inline_video, preview_opening)     \
    X(MediaCacheClearing, media_cache_clearing, media, avatar_fetching, preview_opening, voice, \
      media_playback, workspace, utility_windows)
// clang-format on

namespace mirvok::window {

struct WindowFeatures {
    WindowServices& services;
#define MIRVOK_FEATURE_MEMBER(type, member, ...) type member{services __VA_OPT__(, ) __VA_ARGS__};
    MIRVOK_WINDOW_FEATURES(MIRVOK_FEATURE_MEMBER)
#undef MIRVOK_FEATURE_MEMBER
};

}  // namespace mirvok::window
