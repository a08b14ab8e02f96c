// The event kinds, X(number, Name) in number order: the one list that the event enumeration,
// its names and every table over all kinds are generated from.
#pragma once

#define MIRVOK_WORKER_EVENT_KINDS(X)   \
    X(0, LoginCaptcha)                 \
    X(1, BotButtonAnswered)            \
    X(2, BotAnswerText)                \
    X(3, RealtimeUnavailable)          \
    X(4, SignInRequired)               \
    X(5, HistoryLoadFailed)            \
    X(6, ConversationStatusText)       \
    X(7, LoggedOut)                    \
    X(8, SessionExpired)               \
    X(9, LineProbed)                   \
    X(10, LineCatalogDownloaded)       \
    X(11, ConnectivityChecked)         \
    X(12, OwnProfileLoaded)            \
    X(13, OwnQrCodeLoaded)             \
    X(14, UpdateCheckResult)           \
    X(15, LoginDevicesLoaded)          \
    X(16, RedPacketLoaded)             \
    X(17, WalletsLoaded)               \
    X(18, RedPacketSent)               \
    X(19, ClaimedRedPacketsLoaded)     \
    X(20, RedPacketStatus)             \
    X(21, RedPacketClaimsLoaded)       \
    X(22, RedPacketClaimed)            \
    X(23, LoginDeviceRevoked)          \
    X(24, QrLoginStatus)               \
    X(25, LineConfirmed)               \
    X(26, ConversationSyncState)       \
    X(27, ForwardQueued)               \
    X(28, LocalMessageQueued)          \
    X(29, AttachmentFailed)            \
    X(30, ConversationRemoved)         \
    X(31, ChannelUpdated)              \
    X(32, ConversationSettingChanged)  \
    X(33, ConversationDraftsSynced)    \
    X(34, PendingDraftsLoaded)         \
    X(35, ConversationSyncRequested)   \
    X(36, ConversationDraftsUpdated)   \
    X(37, AvatarChanged)               \
    X(38, AvatarVersionChanged)        \
    X(39, AvatarUpdated)               \
    X(40, AvatarLoaded)                \
    X(41, AvatarMissing)               \
    X(42, GroupInviteSubmitted)        \
    X(43, GroupQrCodeLoaded)           \
    X(44, GroupQrCodeFailed)           \
    X(45, GroupInviteAccepted)         \
    X(46, GroupInviteLoaded)           \
    X(47, GroupInviteFailed)           \
    X(48, GroupProfileLoaded)          \
    X(49, GroupProfileLoadFailed)      \
    X(50, GroupActionDone)             \
    X(51, GroupLeft)                   \
    X(52, MediaReady)                  \
    X(53, MediaFailed)                 \
    X(54, VoiceReady)                  \
    X(55, MediaCacheCleared)           \
    X(56, LoggedIn)                    \
    X(57, DirectoryLoaded)             \
    X(58, PresenceLoaded)              \
    X(59, SavedGroupsLoaded)           \
    X(60, UserSearchResult)            \
    X(61, ContactCardLoaded)           \
    X(62, FriendRequestsLoaded)        \
    X(63, FriendRequestAnswered)       \
    X(64, FriendRequestReceived)       \
    X(65, DirectoryChanged)            \
    X(66, FriendRequestSent)           \
    X(67, FriendRequestFailed)         \
    X(68, FriendDeleted)               \
    X(69, BlacklistLoaded)             \
    X(70, FriendRemarkSaved)           \
    X(71, GroupMembersLoaded)          \
    X(72, GroupMembersLoadFailed)      \
    X(73, GroupMemberActionFailed)     \
    X(74, GroupMembersRefreshFailed)   \
    X(75, GroupCreated)                \
    X(76, GroupRenamed)                \
    X(77, GroupNoticeUpdated)          \
    X(78, GroupNameChanged)            \
    X(79, GroupProfileChanged)         \
    X(80, GroupMemberMuted)            \
    X(81, SendRejected)                \
    X(82, GroupTitleLoaded)            \
    X(83, GroupMemberStateChanged)     \
    X(84, ConnectionState)             \
    X(85, ConversationListSnapshot)    \
    X(86, ReadCursors)                 \
    X(87, MessageSearchResults)        \
    X(88, LocalSearchResults)          \
    X(89, MessageLocated)              \
    X(90, MessageLocatedLocally)       \
    X(91, PinnedMessagesLoaded)        \
    X(92, PinnedMessagesSyncRequested) \
    X(93, ReactionsSynced)             \
    X(94, ReactionsChanged)            \
    X(95, PageReactions)               \
    X(96, ReactionsSyncRequested)      \
    X(97, ConversationRefreshHint)     \
    X(98, HistoryStateChanged)         \
    X(99, MessageExtrasSynced)         \
    X(100, RemindersChanged)           \
    X(101, RemindersCompleted)         \
    X(102, RemindersLoaded)            \
    X(103, MessageUpdated)             \
    X(104, MessageEdited)              \
    X(105, HistoryPageLoaded)          \
    X(106, HistoryPageReloaded)        \
    X(107, MessagesDeletedLocally)     \
    X(108, MessagesDeleted)            \
    X(109, HistoryCleared)             \
    X(110, HistoryClearsLoaded)        \
    X(111, OlderHistoryLoadedLocally)  \
    X(112, OlderHistoryLoaded)         \
    X(113, UnreadCleared)              \
    X(114, UnreadClearFailed)          \
    X(115, ReadCursorUpdated)          \
    X(116, UnreadSnapshotApplied)      \
    X(117, ReadCounts)                 \
    X(118, ReadReceiptSetting)         \
    X(119, CachedHistoryLoaded)        \
    X(120, MessageReceived)            \
    X(121, PendingMessages)            \
    X(122, StreamMessage)              \
    X(123, StreamEnded)                \
    X(124, PendingMessageConfirmed)    \
    X(125, MessageQueued)              \
    X(126, MessagesStored)             \
    X(127, MessageSent)                \
    X(128, SendAck)                    \
    X(129, OutboxListChanged)          \
    X(130, OutboxMessageCancelled)     \
    X(131, OutboxRetrying)             \
    X(132, OutboxSendFailed)           \
    X(133, DeliveryFlags)              \
    X(134, OlderHistoryLoadFailed)     \
    X(135, OperationFailed)

// Each kind's fields, F(name, (type), secret) in the kind's order: what generic readers and
// printers walk (kind_fields.hpp).
#define MIRVOK_EVENT_FIELDS_LoginCaptcha(F) \
    F(line_url, (std::string), false)       \
    F(captcha, (expected<std::optional<SliderCaptcha>, std::string>), false)
#define MIRVOK_EVENT_FIELDS_BotButtonAnswered(F) \
    F(flag, (std::uint8_t), false)               \
    F(text, (std::string), false)                \
    F(message_id, (std::string), false)
#define MIRVOK_EVENT_FIELDS_BotAnswerText(F) \
    F(answer_key, (std::string), false)      \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_RealtimeUnavailable(F) F(unavailable, (bool), false)
#define MIRVOK_EVENT_FIELDS_SignInRequired(F)
#define MIRVOK_EVENT_FIELDS_HistoryLoadFailed(F) \
    F(conversation, (ConversationKey), false)    \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_ConversationStatusText(F) \
    F(conversation, (ConversationKey), false)         \
    F(text, (std::string), false)                     \
    F(retryable, (bool), false)
#define MIRVOK_EVENT_FIELDS_LoggedOut(F)
#define MIRVOK_EVENT_FIELDS_SessionExpired(F)
#define MIRVOK_EVENT_FIELDS_LineProbed(F) \
    F(reachable, (bool), false)           \
    F(latency_ms, (std::uint64_t), false) \
    F(line_url, (std::string), false)
#define MIRVOK_EVENT_FIELDS_LineCatalogDownloaded(F) \
    F(catalog_url, (std::string), false)             \
    F(lines, (expected<std::vector<CatalogLine>, std::string>), false)
#define MIRVOK_EVENT_FIELDS_ConnectivityChecked(F) \
    F(reachable, (bool), false)                    \
    F(latency_ms, (std::uint64_t), false)          \
    F(line_url, (std::string), false)
#define MIRVOK_EVENT_FIELDS_OwnProfileLoaded(F) \
    F(name, (std::string), false)               \
    F(short_no, (std::string), false)           \
    F(sex, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_OwnQrCodeLoaded(F) F(qr_text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_UpdateCheckResult(F) F(update, (std::optional<UpdateInfo>), false)
#define MIRVOK_EVENT_FIELDS_LoginDevicesLoaded(F) F(devices, (std::vector<LoginDevice>), false)
#define MIRVOK_EVENT_FIELDS_RedPacketLoaded(F)                \
    F(details, (expected<RedPacketInfo, std::string>), false) \
    F(packet_id, (std::string), false)
#define MIRVOK_EVENT_FIELDS_WalletsLoaded(F)               \
    F(wallets, (expected<WalletList, std::string>), false) \
    F(generation, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_RedPacketSent(F) F(failure, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_ClaimedRedPacketsLoaded(F) \
    F(packet_ids, (std::vector<std::string>), false)
#define MIRVOK_EVENT_FIELDS_RedPacketStatus(F)        \
    F(details, (std::optional<RedPacketInfo>), false) \
    F(conversation, (ConversationKey), false)         \
    F(detail, (std::optional<MessageDetail>), false)  \
    F(message_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_RedPacketClaimsLoaded(F)            \
    F(page, (expected<RedPacketClaimPage, std::string>), false) \
    F(packet_id, (std::string), false)                          \
    F(offset, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_RedPacketClaimed(F) \
    F(packet_id, (std::string), false)          \
    F(claim, (expected<RedPacketClaim, std::string>), false)
#define MIRVOK_EVENT_FIELDS_LoginDeviceRevoked(F) F(device_id, (std::string), false)
#define MIRVOK_EVENT_FIELDS_QrLoginStatus(F) \
    F(status, (core::QrLoginStatus), false)  \
    F(generation, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_LineConfirmed(F) F(line_url, (std::string), false)
#define MIRVOK_EVENT_FIELDS_ConversationSyncState(F) F(ack_pending, (bool), false)
#define MIRVOK_EVENT_FIELDS_ForwardQueued(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_LocalMessageQueued(F) \
    F(message, (ChatMessage), false)              \
    F(attachment_id, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_AttachmentFailed(F) \
    F(text, (std::string), false)               \
    F(attachment_id, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_ConversationRemoved(F) F(conversation, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_ChannelUpdated(F)
#define MIRVOK_EVENT_FIELDS_ConversationSettingChanged(F) \
    F(conversation, (ConversationKey), false)             \
    F(muted_setting, (bool), false)                       \
    F(value, (bool), false)
#define MIRVOK_EVENT_FIELDS_ConversationDraftsSynced(F) \
    F(drafts, (std::vector<ConversationDraft>), false)
#define MIRVOK_EVENT_FIELDS_PendingDraftsLoaded(F) \
    F(drafts, (std::vector<ConversationDraft>), false)
#define MIRVOK_EVENT_FIELDS_ConversationSyncRequested(F)
#define MIRVOK_EVENT_FIELDS_ConversationDraftsUpdated(F) \
    F(conversation, (ConversationKey), false)            \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_AvatarChanged(F) F(subject, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_AvatarVersionChanged(F) \
    F(subject, (ConversationKey), false)            \
    F(version, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_AvatarUpdated(F) \
    F(subject, (ConversationKey), false)     \
    F(avatar, (std::optional<AvatarImage>), false)
#define MIRVOK_EVENT_FIELDS_AvatarLoaded(F) \
    F(subject, (ConversationKey), false)    \
    F(version, (std::string), false)        \
    F(image, (Bytes), false)
#define MIRVOK_EVENT_FIELDS_AvatarMissing(F) \
    F(subject, (ConversationKey), false)     \
    F(text, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_GroupInviteSubmitted(F) \
    F(group, (ConversationKey), false)              \
    F(approval, (bool), false)
#define MIRVOK_EVENT_FIELDS_GroupQrCodeLoaded(F) \
    F(group, (ConversationKey), false)           \
    F(qr_text, (std::string), false)             \
    F(expiry, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupQrCodeFailed(F) \
    F(group, (ConversationKey), false)           \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupInviteAccepted(F) \
    F(group, (ConversationKey), false)             \
    F(invite_no, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupInviteLoaded(F) \
    F(group, (ConversationKey), false)           \
    F(invite_no, (std::string), false)           \
    F(invite, (GroupInviteDetails), false)
#define MIRVOK_EVENT_FIELDS_GroupInviteFailed(F) \
    F(group, (ConversationKey), false)           \
    F(invite_no, (std::string), false)           \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupProfileLoaded(F) \
    F(group, (ConversationKey), false)            \
    F(settings, (GroupSettings), false)
#define MIRVOK_EVENT_FIELDS_GroupProfileLoadFailed(F) \
    F(group, (ConversationKey), false)                \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupActionDone(F) \
    F(group, (ConversationKey), false)         \
    F(settings, (GroupSettings), false)
#define MIRVOK_EVENT_FIELDS_GroupLeft(F)                  \
    F(group, (ConversationKey), false)                    \
    F(cleanup_error, (std::optional<std::string>), false) \
    F(action, (std::uint8_t), false)                      \
    F(value, (std::uint8_t), false)
#define MIRVOK_EVENT_FIELDS_MediaReady(F) F(key, (std::string), false) F(bytes, (Bytes), false)
#define MIRVOK_EVENT_FIELDS_MediaFailed(F) \
    F(key, (std::string), false)           \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_VoiceReady(F)               \
    F(key, (std::shared_ptr<const std::string>), false) \
    F(clip, (expected<Bytes, std::string>), false)
#define MIRVOK_EVENT_FIELDS_MediaCacheCleared(F) F(failure, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_LoggedIn(F) \
    F(user_id, (std::string), false)    \
    F(display_name, (std::string), false)
#define MIRVOK_EVENT_FIELDS_DirectoryLoaded(F) F(entries, (std::vector<DirectoryEntry>), false)
#define MIRVOK_EVENT_FIELDS_PresenceLoaded(F) \
    F(presence, (std::unordered_map<std::string, ContactPresence>), false)
#define MIRVOK_EVENT_FIELDS_SavedGroupsLoaded(F) F(groups, (std::vector<DirectoryEntry>), false)
#define MIRVOK_EVENT_FIELDS_UserSearchResult(F) F(user, (std::optional<FriendCandidate>), false)
#define MIRVOK_EVENT_FIELDS_ContactCardLoaded(F) \
    F(user_id, (std::string), false)             \
    F(card, (expected<FriendCandidate, std::string>), false)
#define MIRVOK_EVENT_FIELDS_FriendRequestsLoaded(F) F(requests, (std::vector<FriendRequest>), false)
#define MIRVOK_EVENT_FIELDS_FriendRequestAnswered(F) \
    F(user_id, (std::string), false)                 \
    F(status, (expected<std::int64_t, std::string>), false)
#define MIRVOK_EVENT_FIELDS_FriendRequestReceived(F)
#define MIRVOK_EVENT_FIELDS_DirectoryChanged(F)
#define MIRVOK_EVENT_FIELDS_FriendRequestSent(F) F(user_id, (std::string), false)
#define MIRVOK_EVENT_FIELDS_FriendRequestFailed(F) \
    F(user_id, (std::string), false)               \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_FriendDeleted(F) F(contact, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_BlacklistLoaded(F) F(blocked, (std::vector<DirectoryEntry>), false)
#define MIRVOK_EVENT_FIELDS_FriendRemarkSaved(F) F(entry, (DirectoryEntry), false)
#define MIRVOK_EVENT_FIELDS_GroupMembersLoaded(F) \
    F(group, (ConversationKey), false)            \
    F(members, (std::vector<DirectoryEntry>), false)
#define MIRVOK_EVENT_FIELDS_GroupMembersLoadFailed(F) \
    F(group, (ConversationKey), false)                \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupMemberActionFailed(F) \
    F(group, (ConversationKey), false)                 \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupMembersRefreshFailed(F) \
    F(group, (ConversationKey), false)                   \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupCreated(F) F(group, (DirectoryEntry), false)
#define MIRVOK_EVENT_FIELDS_GroupRenamed(F) \
    F(group, (ConversationKey), false)      \
    F(name, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupNoticeUpdated(F)          \
    F(notice, (expected<std::string, std::string>), false) \
    F(group, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_GroupNameChanged(F) F(group, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_GroupProfileChanged(F) F(group, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_GroupMemberMuted(F) \
    F(group, (ConversationKey), false)          \
    F(member_uid, (std::string), false)         \
    F(mute_until, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_SendRejected(F)   \
    F(conversation, (ConversationKey), false) \
    F(reason, (std::uint8_t), false)
#define MIRVOK_EVENT_FIELDS_GroupTitleLoaded(F) \
    F(group, (ConversationKey), false)          \
    F(name, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupMemberStateChanged(F) F(group, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_ConnectionState(F) F(state, (std::int32_t), false)
#define MIRVOK_EVENT_FIELDS_ConversationListSnapshot(F) \
    F(rows, (std::vector<ConversationSummary>), false)
#define MIRVOK_EVENT_FIELDS_ReadCursors(F) \
    F(read_to, (std::unordered_map<ConversationKey, std::uint64_t>), false)
#define MIRVOK_EVENT_FIELDS_MessageSearchResults(F)          \
    F(keyword, (std::string), false)                         \
    F(hits, (std::vector<payload::MessageSearchHit>), false) \
    F(conversation, (std::optional<ConversationKey>), false) \
    F(page, (std::uint32_t), false)                          \
    F(has_more, (bool), false)
#define MIRVOK_EVENT_FIELDS_LocalSearchResults(F)            \
    F(keyword, (std::string), false)                         \
    F(hits, (std::vector<ChatMessage>), false)               \
    F(conversation, (std::optional<ConversationKey>), false) \
    F(page, (std::uint32_t), false)                          \
    F(has_more, (bool), false)
#define MIRVOK_EVENT_FIELDS_MessageLocated(F)                         \
    F(page, (expected<std::vector<ChatMessage>, std::string>), false) \
    F(conversation, (ConversationKey), false)                         \
    F(target_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_MessageLocatedLocally(F)                  \
    F(page, (expected<std::vector<ChatMessage>, std::string>), false) \
    F(conversation, (ConversationKey), false)                         \
    F(target_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_PinnedMessagesLoaded(F) \
    F(conversation, (ConversationKey), false)       \
    F(pinned, (std::vector<payload::PinnedMessageRef>), false)
#define MIRVOK_EVENT_FIELDS_PinnedMessagesSyncRequested(F) F(conversation, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_ReactionsSynced(F)                   \
    F(conversation, (ConversationKey), false)                    \
    F(reactions, (std::vector<payload::MessageReaction>), false) \
    F(cursor, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_ReactionsChanged(F) \
    F(conversation, (ConversationKey), false)   \
    F(message_id, (std::string), false)         \
    F(failure, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_PageReactions(F)  \
    F(conversation, (ConversationKey), false) \
    F(reactions, (std::vector<payload::MessageReaction>), false)
#define MIRVOK_EVENT_FIELDS_ReactionsSyncRequested(F) F(conversation, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_ConversationRefreshHint(F) F(conversation, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_HistoryStateChanged(F) F(conversation, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_MessageExtrasSynced(F) \
    F(conversation, (ConversationKey), false)      \
    F(changes, (std::vector<MessageExtraChange>), false)
#define MIRVOK_EVENT_FIELDS_RemindersChanged(F)
#define MIRVOK_EVENT_FIELDS_RemindersCompleted(F)        \
    F(reminder_ids, (std::vector<std::uint64_t>), false) \
    F(failure, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_RemindersLoaded(F) F(reminders, (std::vector<ServerReminder>), false)
#define MIRVOK_EVENT_FIELDS_MessageUpdated(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_MessageEdited(F)  \
    F(conversation, (ConversationKey), false) \
    F(message_id, (std::string), false)       \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_HistoryPageLoaded(F)           \
    F(older_cursor, (std::optional<std::uint64_t>), false) \
    F(conversation, (ConversationKey), false)              \
    F(messages, (std::vector<ChatMessage>), false)
#define MIRVOK_EVENT_FIELDS_HistoryPageReloaded(F)         \
    F(older_cursor, (std::optional<std::uint64_t>), false) \
    F(conversation, (ConversationKey), false)              \
    F(messages, (std::vector<ChatMessage>), false)
#define MIRVOK_EVENT_FIELDS_MessagesDeletedLocally(F) \
    F(conversation, (ConversationKey), false)         \
    F(message_ids, (std::vector<std::string>), false)
#define MIRVOK_EVENT_FIELDS_MessagesDeleted(F) \
    F(conversation, (ConversationKey), false)  \
    F(message_ids, (std::vector<std::string>), false)
#define MIRVOK_EVENT_FIELDS_HistoryCleared(F) \
    F(conversation, (ConversationKey), false) \
    F(cleared_through, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_HistoryClearsLoaded(F) F(clears, (std::vector<HistoryClear>), false)
#define MIRVOK_EVENT_FIELDS_OlderHistoryLoadedLocally(F)   \
    F(older_cursor, (std::optional<std::uint64_t>), false) \
    F(conversation, (ConversationKey), false)              \
    F(messages, (std::vector<ChatMessage>), false)         \
    F(before_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_OlderHistoryLoaded(F)  \
    F(conversation, (ConversationKey), false)      \
    F(messages, (std::vector<ChatMessage>), false) \
    F(before_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_UnreadCleared(F) F(conversation, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_UnreadClearFailed(F) F(conversation, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_ReadCursorUpdated(F) \
    F(conversation, (ConversationKey), false)    \
    F(unread, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_UnreadSnapshotApplied(F) \
    F(conversation, (ConversationKey), false)        \
    F(snapshot, (UnreadSnapshot), false)
#define MIRVOK_EVENT_FIELDS_ReadCounts(F)     \
    F(conversation, (ConversationKey), false) \
    F(counts, (std::vector<ReadCount>), false)
#define MIRVOK_EVENT_FIELDS_ReadReceiptSetting(F) \
    F(conversation, (ConversationKey), false)     \
    F(enabled, (bool), false)
#define MIRVOK_EVENT_FIELDS_CachedHistoryLoaded(F) \
    F(conversation, (ConversationKey), false)      \
    F(messages, (std::vector<ChatMessage>), false)
#define MIRVOK_EVENT_FIELDS_MessageReceived(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_PendingMessages(F) F(pending, (PendingMessage), false)
#define MIRVOK_EVENT_FIELDS_StreamMessage(F)  \
    F(conversation, (ConversationKey), false) \
    F(message_id, (std::string), false)
#define MIRVOK_EVENT_FIELDS_StreamEnded(F)    \
    F(conversation, (ConversationKey), false) \
    F(message_id, (std::string), false)       \
    F(message_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_PendingMessageConfirmed(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_MessageQueued(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_MessagesStored(F) F(messages, (std::vector<ChatMessage>), false)
#define MIRVOK_EVENT_FIELDS_MessageSent(F) \
    F(message_id, (std::uint64_t), false)  \
    F(outbox_id, (std::uint32_t), false)   \
    F(message_seq, (std::uint32_t), false) \
    F(accepted, (bool), false)
#define MIRVOK_EVENT_FIELDS_SendAck(F)     \
    F(client_seq, (std::uint32_t), false)  \
    F(message_id, (std::uint64_t), false)  \
    F(message_seq, (std::uint32_t), false) \
    F(reason, (std::uint8_t), false)
#define MIRVOK_EVENT_FIELDS_OutboxListChanged(F) F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_OutboxMessageCancelled(F) \
    F(conversation, (ConversationKey), false)         \
    F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_OutboxRetrying(F) \
    F(conversation, (ConversationKey), false) \
    F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_OutboxSendFailed(F) \
    F(conversation, (ConversationKey), false)   \
    F(text, (std::string), false)               \
    F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_DeliveryFlags(F) F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_OlderHistoryLoadFailed(F) \
    F(conversation, (ConversationKey), false)         \
    F(text, (std::string), false)                     \
    F(before_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_OperationFailed(F) \
    F(message, (std::string), false)           \
    F(scope, (OperationScope), false)
