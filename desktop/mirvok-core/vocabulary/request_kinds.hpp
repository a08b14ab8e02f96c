// The request kinds, X(Y, number, Name, route) in number order: the one list that the request
// enumeration, its names, its structs, the router and each thread's dispatch are generated from.
// Y passes through to X untouched. The route (a `RequestRoute`, request_dispatch.hpp) names the
// thread that serves the kind: Main (the dispatch loop), ReadState, Avatars, GroupStatus,
// LocalHistory, QrPoll, Media, Voice or Realtime.
#pragma once

#define MIRVOK_WORKER_REQUEST_LIST(X, Y)         \
    X(Y, 0, LoadWallets, Main)                   \
    X(Y, 1, SendRedPacket, Main)                 \
    X(Y, 2, LoadWalletsForSend, Main)            \
    X(Y, 3, RestoreSession, Main)                \
    X(Y, 4, Logout, Main)                        \
    X(Y, 5, LoadOwnProfile, Main)                \
    X(Y, 6, SaveProfileName, Main)               \
    X(Y, 7, LoadOwnQrCode, Main)                 \
    X(Y, 8, CheckForUpdate, Main)                \
    X(Y, 9, LoadRedPacket, Main)                 \
    X(Y, 10, QueryRedPacketStatus, Main)         \
    X(Y, 11, LoadRedPacketClaims, Main)          \
    X(Y, 12, ClaimRedPacket, Main)               \
    X(Y, 13, LoadLoginDevices, Main)             \
    X(Y, 14, RevokeLoginDevice, Main)            \
    X(Y, 15, RequestLoginQrCode, Main)           \
    X(Y, 16, ProbeLines, Main)                   \
    X(Y, 17, DownloadLineCatalog, Main)          \
    X(Y, 18, CheckConnectivity, Main)            \
    X(Y, 19, SwitchLine, Main)                   \
    X(Y, 20, PollQrLogin, QrPoll)                \
    X(Y, 21, LoginWithQrCode, Main)              \
    X(Y, 22, SetConversationPinned, Main)        \
    X(Y, 23, SetConversationMuted, Main)         \
    X(Y, 24, SendReply, Realtime)                \
    X(Y, 25, SendMention, Realtime)              \
    X(Y, 26, ForwardMessage, Main)               \
    X(Y, 27, ShareContactCard, Main)             \
    X(Y, 28, ForwardMerged, Main)                \
    X(Y, 29, DeleteConversation, Main)           \
    X(Y, 30, LoginWithPassword, Main)            \
    X(Y, 31, RequestLoginCaptcha, Main)          \
    X(Y, 32, LoginWithPasswordAndCaptcha, Main)  \
    X(Y, 33, SyncConversationsFull, Main)        \
    X(Y, 34, SyncConversations, Main)            \
    X(Y, 35, AcknowledgeConversationSync, Main)  \
    X(Y, 36, Connect, Main)                      \
    X(Y, 37, CheckGroupStatus, GroupStatus)      \
    X(Y, 38, RefreshDirectory, Main)             \
    X(Y, 39, SearchUser, Main)                   \
    X(Y, 40, LoadContactCard, Main)              \
    X(Y, 41, ApplyFriend, Main)                  \
    X(Y, 42, DeleteFriend, Main)                 \
    X(Y, 43, LoadBlacklist, Main)                \
    X(Y, 44, SetUserBlacklisted, Main)           \
    X(Y, 45, SetFriendRemark, Main)              \
    X(Y, 46, LoadFriendRequests, Main)           \
    X(Y, 47, AnswerFriendRequest, Main)          \
    X(Y, 48, DeleteFriendRequest, Main)          \
    X(Y, 49, LoadGroupMembers, Main)             \
    X(Y, 50, LoadGroupName, Main)                \
    X(Y, 51, LoadGroupProfile, Main)             \
    X(Y, 52, GroupAction, Main)                  \
    X(Y, 53, ManageGroupMember, Main)            \
    X(Y, 54, LoadGroupQrCode, Main)              \
    X(Y, 55, AcceptGroupInvite, Main)            \
    X(Y, 56, LoadGroupInvite, Main)              \
    X(Y, 57, LoadAvatar, Avatars)                \
    X(Y, 58, LoadAvatars, Avatars)               \
    X(Y, 59, RefreshAvatar, Avatars)             \
    X(Y, 60, RefreshAvatarNamed, Avatars)        \
    X(Y, 61, SetGroupAvatar, Main)               \
    X(Y, 62, SetOwnAvatar, Main)                 \
    X(Y, 63, UploadCroppedAvatar, Main)          \
    X(Y, 64, CreateGroup, Main)                  \
    X(Y, 65, RenameGroup, Main)                  \
    X(Y, 66, UpdateGroupNotice, Main)            \
    X(Y, 67, ChangeGroupManager, Main)           \
    X(Y, 68, MarkConversationRead, ReadState)    \
    X(Y, 69, FlushReadReports, ReadState)        \
    X(Y, 70, SyncConversationDrafts, Main)       \
    X(Y, 71, SaveConversationDraft, Main)        \
    X(Y, 72, SyncMessageExtras, Main)            \
    X(Y, 73, LoadReadReceiptSetting, Main)       \
    X(Y, 74, SetReadReceiptSetting, Main)        \
    X(Y, 75, ChangeGroupMembers, Main)           \
    X(Y, 76, SearchMessages, Main)               \
    X(Y, 77, SearchLocalMessages, LocalHistory)  \
    X(Y, 78, LocateMessage, Main)                \
    X(Y, 79, LocateMessageLocally, LocalHistory) \
    X(Y, 80, SyncPinnedMessages, Main)           \
    X(Y, 81, PinMessage, Main)                   \
    X(Y, 82, SyncReactions, Main)                \
    X(Y, 83, SyncReminders, Main)                \
    X(Y, 84, CompleteReminder, Main)             \
    X(Y, 85, CompleteReminders, Main)            \
    X(Y, 86, ToggleReaction, Main)               \
    X(Y, 87, EditMessage, Main)                  \
    X(Y, 88, PressBotButton, Main)               \
    X(Y, 89, LoadBotTablePage, Main)             \
    X(Y, 90, RevokeMessage, Main)                \
    X(Y, 91, DeleteMessages, Main)               \
    X(Y, 92, DeleteMessagesLocally, Main)        \
    X(Y, 93, ClearHistory, Main)                 \
    X(Y, 94, LoadHistory, LocalHistory)          \
    X(Y, 95, LoadHistoryFromServer, Main)        \
    X(Y, 96, LoadStreamMessage, Main)            \
    X(Y, 97, LoadOlderHistory, LocalHistory)     \
    X(Y, 98, SendText, Realtime)                 \
    X(Y, 99, CancelOutboxMessage, Realtime)      \
    X(Y, 100, RetryOutboxMessage, Realtime)      \
    X(Y, 101, SendFile, Main)                    \
    X(Y, 102, SendTrackedFile, Main)             \
    X(Y, 103, SendImage, Main)                   \
    X(Y, 104, SendTrackedImage, Main)            \
    X(Y, 105, FetchMedia, Media)                 \
    X(Y, 106, DownloadFileTo, Media)             \
    X(Y, 107, LoadVoice, Voice)                  \
    X(Y, 108, SaveMediaTo, Media)                \
    X(Y, 109, FetchFile, Media)                  \
    X(Y, 110, ClearMediaCache, Media)            \
    X(Y, 111, DiscardMedia, Media)

// X(number, Name) in number order, from the list above.
#define MIRVOK_REQUEST_NUMBER_NAME(X, number, name, route) X(number, name)
#define MIRVOK_WORKER_REQUEST_KINDS(X) MIRVOK_WORKER_REQUEST_LIST(MIRVOK_REQUEST_NUMBER_NAME, X)

// Each kind's fields, F(name, (type), secret) in the kind's order: what generic readers and
// printers walk (kind_fields.hpp). A secret field (a password, a sign-in token or code) is never
// printed.
#define MIRVOK_REQUEST_FIELDS_LoadWallets(F) F(generation, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_SendRedPacket(F) F(form, (RedPacketSendRequest), false)
#define MIRVOK_REQUEST_FIELDS_LoadWalletsForSend(F) F(generation, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_RestoreSession(F)
#define MIRVOK_REQUEST_FIELDS_Logout(F)
#define MIRVOK_REQUEST_FIELDS_LoadOwnProfile(F)
#define MIRVOK_REQUEST_FIELDS_SaveProfileName(F) F(change, (ProfileChange), false)
#define MIRVOK_REQUEST_FIELDS_LoadOwnQrCode(F)
#define MIRVOK_REQUEST_FIELDS_CheckForUpdate(F)
#define MIRVOK_REQUEST_FIELDS_LoadRedPacket(F) F(packet_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_QueryRedPacketStatus(F) F(message, (ChatMessage), false)
#define MIRVOK_REQUEST_FIELDS_LoadRedPacketClaims(F) \
    F(offset, (std::uint64_t), false)                \
    F(packet_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_ClaimRedPacket(F) F(packet_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadLoginDevices(F)
#define MIRVOK_REQUEST_FIELDS_RevokeLoginDevice(F) F(device_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_RequestLoginQrCode(F) \
    F(generation, (std::uint64_t), false)           \
    F(line_url, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_ProbeLines(F) F(base_urls, (std::vector<std::string>), false)
#define MIRVOK_REQUEST_FIELDS_DownloadLineCatalog(F) F(catalog_url, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_CheckConnectivity(F)
#define MIRVOK_REQUEST_FIELDS_SwitchLine(F) F(line_url, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_PollQrLogin(F) \
    F(known_scanned, (bool), false)          \
    F(generation, (std::uint64_t), false)    \
    F(qr_token, (std::string), true)         \
    F(line_url, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoginWithQrCode(F) \
    F(line_url, (std::string), false)            \
    F(auth_code, (std::string), true)
#define MIRVOK_REQUEST_FIELDS_SetConversationPinned(F) \
    F(conversation, (ConversationKey), false)          \
    F(value, (bool), false)
#define MIRVOK_REQUEST_FIELDS_SetConversationMuted(F) \
    F(conversation, (ConversationKey), false)         \
    F(value, (bool), false)
#define MIRVOK_REQUEST_FIELDS_SendReply(F)    \
    F(conversation, (ConversationKey), false) \
    F(text, (std::string), false)             \
    F(quote, (ReplyQuote), false)
#define MIRVOK_REQUEST_FIELDS_SendMention(F)     \
    F(quote, (std::optional<ReplyQuote>), false) \
    F(conversation, (ConversationKey), false)    \
    F(text, (std::string), false)                \
    F(target, (MentionTarget), false)
#define MIRVOK_REQUEST_FIELDS_ForwardMessage(F) \
    F(target, (ConversationKey), false)         \
    F(source, (ChatMessage), false)
#define MIRVOK_REQUEST_FIELDS_ShareContactCard(F) \
    F(contact, (ConversationKey), false)          \
    F(target, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_ForwardMerged(F)          \
    F(messages, (std::vector<ForwardSelection>), false) \
    F(target, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_DeleteConversation(F) F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoginWithPassword(F) \
    F(line_url, (std::string), false)              \
    F(account, (std::string), false)               \
    F(password, (std::string), true)
#define MIRVOK_REQUEST_FIELDS_RequestLoginCaptcha(F) F(line_url, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoginWithPasswordAndCaptcha(F) \
    F(line_url, (std::string), false)                        \
    F(account, (std::string), false)                         \
    F(password, (std::string), true)                         \
    F(captcha_id, (std::string), false)                      \
    F(slider_offset, (std::uint16_t), false)
#define MIRVOK_REQUEST_FIELDS_SyncConversationsFull(F)
#define MIRVOK_REQUEST_FIELDS_SyncConversations(F)
#define MIRVOK_REQUEST_FIELDS_AcknowledgeConversationSync(F)
#define MIRVOK_REQUEST_FIELDS_Connect(F)
#define MIRVOK_REQUEST_FIELDS_CheckGroupStatus(F) F(connection, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_RefreshDirectory(F)
#define MIRVOK_REQUEST_FIELDS_SearchUser(F) F(keyword, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadContactCard(F) F(user_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_ApplyFriend(F) \
    F(candidate, (FriendCandidate), false)   \
    F(remark, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_DeleteFriend(F) F(contact, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoadBlacklist(F)
#define MIRVOK_REQUEST_FIELDS_SetUserBlacklisted(F) \
    F(add, (bool), false)                           \
    F(person, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_SetFriendRemark(F) \
    F(person, (ConversationKey), false)          \
    F(remark, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadFriendRequests(F)
#define MIRVOK_REQUEST_FIELDS_AnswerFriendRequest(F) \
    F(accept, (bool), false)                         \
    F(request, (FriendRequest), false)
#define MIRVOK_REQUEST_FIELDS_DeleteFriendRequest(F) F(request_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadGroupMembers(F) F(group, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoadGroupName(F) F(group, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoadGroupProfile(F) F(group, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_GroupAction(F) \
    F(action, (std::uint8_t), false)         \
    F(value, (std::uint8_t), false)          \
    F(group, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_ManageGroupMember(F) \
    F(action, (std::uint8_t), false)               \
    F(value, (std::uint8_t), false)                \
    F(group, (ConversationKey), false)             \
    F(member_uid, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadGroupQrCode(F) F(group, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_AcceptGroupInvite(F) \
    F(group, (ConversationKey), false)             \
    F(invite_no, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadGroupInvite(F) \
    F(group, (ConversationKey), false)           \
    F(invite_no, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadAvatar(F) \
    F(subject, (ConversationKey), false)    \
    F(known_version, (std::optional<std::string>), false)
#define MIRVOK_REQUEST_FIELDS_LoadAvatars(F) F(subjects, (std::vector<ConversationKey>), false)
#define MIRVOK_REQUEST_FIELDS_RefreshAvatar(F) F(subject, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_RefreshAvatarNamed(F) \
    F(subject, (ConversationKey), false)            \
    F(version, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_SetGroupAvatar(F) \
    F(group, (ConversationKey), false)          \
    F(path, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_SetOwnAvatar(F) F(path, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_UploadCroppedAvatar(F) \
    F(target, (ConversationKey), false)              \
    F(png, (Bytes), false)
#define MIRVOK_REQUEST_FIELDS_CreateGroup(F) \
    F(name, (std::string), false)            \
    F(member_uids, (std::vector<std::string>), false)
#define MIRVOK_REQUEST_FIELDS_RenameGroup(F) \
    F(group, (ConversationKey), false)       \
    F(name, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_UpdateGroupNotice(F) \
    F(group, (ConversationKey), false)             \
    F(notice, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_ChangeGroupManager(F) \
    F(action, (std::uint8_t), false)                \
    F(group, (ConversationKey), false)              \
    F(member_uid, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_MarkConversationRead(F) \
    F(conversation, (ConversationKey), false)         \
    F(message_ids, (std::vector<std::string>), false) \
    F(read_seq, (std::uint32_t), false)
#define MIRVOK_REQUEST_FIELDS_FlushReadReports(F)
#define MIRVOK_REQUEST_FIELDS_SyncConversationDrafts(F)
#define MIRVOK_REQUEST_FIELDS_SaveConversationDraft(F) \
    F(conversation, (ConversationKey), false)          \
    F(text, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_SyncMessageExtras(F) F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoadReadReceiptSetting(F) F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_SetReadReceiptSetting(F) \
    F(enabled, (bool), false)                          \
    F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_ChangeGroupMembers(F) \
    F(remove, (bool), false)                        \
    F(group, (ConversationKey), false)              \
    F(member_uids, (std::vector<std::string>), false)
#define MIRVOK_REQUEST_FIELDS_SearchMessages(F) \
    F(keyword, (std::string), false)            \
    F(page, (std::uint32_t), false)             \
    F(conversation, (std::optional<ConversationKey>), false)
#define MIRVOK_REQUEST_FIELDS_SearchLocalMessages(F)         \
    F(keyword, (std::string), false)                         \
    F(conversation, (std::optional<ConversationKey>), false) \
    F(page, (std::uint32_t), false)
#define MIRVOK_REQUEST_FIELDS_LocateMessage(F) \
    F(conversation, (ConversationKey), false)  \
    F(target_seq, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_LocateMessageLocally(F) \
    F(conversation, (ConversationKey), false)         \
    F(target_seq, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_SyncPinnedMessages(F) F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_PinMessage(F) F(pin, (bool), false) F(message, (ChatMessage), false)
#define MIRVOK_REQUEST_FIELDS_SyncReactions(F) \
    F(cursor, (std::uint64_t), false)          \
    F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_SyncReminders(F) F(channel_ids, (std::vector<std::string>), false)
#define MIRVOK_REQUEST_FIELDS_CompleteReminder(F) F(reminder_id, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_CompleteReminders(F) \
    F(reminder_ids, (std::vector<std::uint64_t>), false)
#define MIRVOK_REQUEST_FIELDS_ToggleReaction(F) \
    F(cursor, (std::uint64_t), false)           \
    F(emoji, (std::string), false)              \
    F(message, (ChatMessage), false)
#define MIRVOK_REQUEST_FIELDS_EditMessage(F) \
    F(message, (ChatMessage), false)         \
    F(new_text, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_PressBotButton(F) \
    F(message_seq, (std::uint64_t), false)      \
    F(conversation, (ConversationKey), false)   \
    F(message_id, (std::string), false)         \
    F(button_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadBotTablePage(F) \
    F(message_seq, (std::uint64_t), false)        \
    F(page, (std::uint64_t), false)               \
    F(reply, (BotTablePageReply), false)          \
    F(conversation, (ConversationKey), false)     \
    F(message_id, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_RevokeMessage(F) F(message, (ChatMessage), false)
#define MIRVOK_REQUEST_FIELDS_DeleteMessages(F) F(messages, (std::vector<ChatMessage>), false)
#define MIRVOK_REQUEST_FIELDS_DeleteMessagesLocally(F) \
    F(conversation, (ConversationKey), false)          \
    F(message_ids, (std::vector<std::string>), false)
#define MIRVOK_REQUEST_FIELDS_ClearHistory(F) F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoadHistory(F) F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoadHistoryFromServer(F) F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_LoadStreamMessage(F) \
    F(conversation, (ConversationKey), false)      \
    F(message_id, (std::string), false)            \
    F(message_seq, (std::uint64_t), false)         \
    F(attempt, (std::uint64_t), false)
#define MIRVOK_REQUEST_FIELDS_LoadOlderHistory(F) \
    F(conversation, (ConversationKey), false)     \
    F(before_seq, (std::uint64_t), false)         \
    F(local_bound, (std::optional<std::uint64_t>), false)
#define MIRVOK_REQUEST_FIELDS_SendText(F)     \
    F(conversation, (ConversationKey), false) \
    F(text, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_CancelOutboxMessage(F) \
    F(outbox_id, (std::uint32_t), false)             \
    F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_RetryOutboxMessage(F) \
    F(outbox_id, (std::uint32_t), false)            \
    F(conversation, (ConversationKey), false)
#define MIRVOK_REQUEST_FIELDS_SendFile(F)     \
    F(conversation, (ConversationKey), false) \
    F(path, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_SendTrackedFile(F) \
    F(attachment_id, (std::uint64_t), false)     \
    F(file_facts, (ContentDigest), false)        \
    F(conversation, (ConversationKey), false)    \
    F(path, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_SendImage(F)         \
    F(format_extension, (std::string_view), false) \
    F(conversation, (ConversationKey), false)      \
    F(image, (Bytes), false)
#define MIRVOK_REQUEST_FIELDS_SendTrackedImage(F)  \
    F(attachment_id, (std::uint64_t), false)       \
    F(format_extension, (std::string_view), false) \
    F(conversation, (ConversationKey), false)      \
    F(image, (Bytes), false)
#define MIRVOK_REQUEST_FIELDS_FetchMedia(F) F(key, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_DownloadFileTo(F) \
    F(reply, (DownloadReply), false)            \
    F(file_key, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_LoadVoice(F) F(key, (std::weak_ptr<const std::string>), false)
// The preview key, downloaded when the cache has nothing; then the attachment's own key, looked
// up in the image cache only.
#define MIRVOK_REQUEST_FIELDS_SaveMediaTo(F) \
    F(key, (std::string), false)             \
    F(original_key, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_FetchFile(F) F(file_key, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_ClearMediaCache(F)
#define MIRVOK_REQUEST_FIELDS_DiscardMedia(F) F(key, (std::string), false)
