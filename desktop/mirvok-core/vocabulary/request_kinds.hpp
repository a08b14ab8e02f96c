// The request kinds, X(number, Name) in number order: the one list that the request enumeration,
// its names and every table over all kinds are generated from.
#pragma once

#define MIRVOK_WORKER_REQUEST_KINDS(X) \
    X(0, LoadWallets)                  \
    X(1, SendRedPacket)                \
    X(2, LoadWalletsForSend)           \
    X(3, RestoreSession)               \
    X(4, Logout)                       \
    X(5, LoadOwnProfile)               \
    X(6, SaveProfileName)              \
    X(7, LoadOwnQrCode)                \
    X(8, CheckForUpdate)               \
    X(9, LoadRedPacket)                \
    X(10, QueryRedPacketStatus)        \
    X(11, LoadRedPacketClaims)         \
    X(12, ClaimRedPacket)              \
    X(13, LoadLoginDevices)            \
    X(14, RevokeLoginDevice)           \
    X(15, RequestLoginQrCode)          \
    X(16, ProbeLines)                  \
    X(17, DownloadLineCatalog)         \
    X(18, CheckConnectivity)           \
    X(19, SwitchLine)                  \
    X(20, PollQrLogin)                 \
    X(21, LoginWithQrCode)             \
    X(22, SetConversationPinned)       \
    X(23, SetConversationMuted)        \
    X(24, SendReply)                   \
    X(25, SendMention)                 \
    X(26, ForwardMessage)              \
    X(27, ShareContactCard)            \
    X(28, ForwardMerged)               \
    X(29, DeleteConversation)          \
    X(30, LoginWithPassword)           \
    X(31, RequestLoginCaptcha)         \
    X(32, LoginWithPasswordAndCaptcha) \
    X(33, SyncConversationsFull)       \
    X(34, SyncConversations)           \
    X(35, AcknowledgeConversationSync) \
    X(36, Connect)                     \
    X(37, CheckGroupStatus)            \
    X(38, RefreshDirectory)            \
    X(39, SearchUser)                  \
    X(40, LoadContactCard)             \
    X(41, ApplyFriend)                 \
    X(42, DeleteFriend)                \
    X(43, LoadBlacklist)               \
    X(44, SetUserBlacklisted)          \
    X(45, SetFriendRemark)             \
    X(46, LoadFriendRequests)          \
    X(47, AnswerFriendRequest)         \
    X(48, DeleteFriendRequest)         \
    X(49, LoadGroupMembers)            \
    X(50, LoadGroupName)               \
    X(51, LoadGroupProfile)            \
    X(52, GroupAction)                 \
    X(53, ManageGroupMember)           \
    X(54, LoadGroupQrCode)             \
    X(55, AcceptGroupInvite)           \
    X(56, LoadGroupInvite)             \
    X(57, LoadAvatar)                  \
    X(58, LoadAvatars)                 \
    X(59, RefreshAvatar)               \
    X(60, RefreshAvatarNamed)          \
    X(61, SetGroupAvatar)              \
    X(62, SetOwnAvatar)                \
    X(63, UploadCroppedAvatar)         \
    X(64, CreateGroup)                 \
    X(65, RenameGroup)                 \
    X(66, UpdateGroupNotice)           \
    X(67, ChangeGroupManager)          \
    X(68, MarkConversationRead)        \
    X(69, FlushReadReports)            \
    X(70, SyncConversationDrafts)      \
    X(71, SaveConversationDraft)       \
    X(72, SyncMessageExtras)           \
    X(73, LoadReadReceiptSetting)      \
    X(74, SetReadReceiptSetting)       \
    X(75, ChangeGroupMembers)          \
    X(76, SearchMessages)              \
    X(77, SearchLocalMessages)         \
    X(78, LocateMessage)               \
    X(79, LocateMessageLocally)        \
    X(80, SyncPinnedMessages)          \
    X(81, PinMessage)                  \
    X(82, SyncReactions)               \
    X(83, SyncReminders)               \
    X(84, CompleteReminder)            \
    X(85, CompleteReminders)           \
    X(86, ToggleReaction)              \
    X(87, EditMessage)                 \
    X(88, PressBotButton)              \
    X(89, LoadBotTablePage)            \
    X(90, RevokeMessage)               \
    X(91, DeleteMessages)              \
    X(92, DeleteMessagesLocally)       \
    X(93, ClearHistory)                \
    X(94, LoadHistory)                 \
    X(95, LoadHistoryFromServer)       \
    X(96, LoadStreamMessage)           \
    X(97, LoadOlderHistory)            \
    X(98, SendText)                    \
    X(99, CancelOutboxMessage)         \
    X(100, RetryOutboxMessage)         \
    X(101, SendFile)                   \
    X(102, SendTrackedFile)            \
    X(103, SendImage)                  \
    X(104, SendTrackedImage)           \
    X(105, FetchMedia)                 \
    X(106, DownloadFileTo)             \
    X(107, LoadVoice)                  \
    X(108, SaveMediaTo)                \
    X(109, FetchFile)                  \
    X(110, ClearMediaCache)            \
    X(111, DiscardMedia)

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
#define MIRVOK_REQUEST_FIELDS_SaveMediaTo(F) \
    F(key, (std::string), false)             \
    F(original_key, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_FetchFile(F) F(file_key, (std::string), false)
#define MIRVOK_REQUEST_FIELDS_ClearMediaCache(F)
#define MIRVOK_REQUEST_FIELDS_DiscardMedia(F) F(key, (std::string), false)
