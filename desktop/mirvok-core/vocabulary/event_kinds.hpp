// The event kinds, X(Y, number, Name, family, route) in number order: the one list that the event
// enumeration, its names, its structs (one header per family, event_<family>.hpp), the real-time
// loop's dispatch and every table over all kinds are generated from. Y passes through to X
// untouched. The families: session, lines, account, wallet, conversations, avatars, groups,
// media, directory, history, read_state, delivery and failure. The route (an `EventRoute`,
// event_dispatch.hpp): Realtime for what the real-time loop acts on before the window sees it,
// Window for the rest.
#pragma once

// Holds the event kinds as preprocessor text that other headers expand with a macro of their own,
// so that enumeration, names, structs and dispatch stay in step. The family word is pasted into a
// macro name that selects the header generating the struct, and the route word becomes an
// EventRoute enumerator, so both must be spelled exactly. A new kind needs the next number, a
// field macro below, even an empty one, and a new total in event.cpp. The enumeration is 8 bits
// wide, which limits the numbers to 255.
#define MIRVOK_WORKER_EVENT_LIST(X, Y)                          \
    X(Y, 0, LoginCaptcha, session, Window)                      \
    X(Y, 1, BotButtonAnswered, history, Window)                 \
    X(Y, 2, BotAnswerText, history, Window)                     \
    X(Y, 3, RealtimeUnavailable, session, Window)               \
    X(Y, 4, SignInRequired, session, Window)                    \
    X(Y, 5, HistoryLoadFailed, history, Window)                 \
    X(Y, 6, ConversationStatusText, conversations, Window)      \
    X(Y, 7, LoggedOut, session, Window)                         \
    X(Y, 8, SessionExpired, session, Window)                    \
    X(Y, 9, LineProbed, lines, Window)                          \
    X(Y, 10, LineCatalogDownloaded, lines, Window)              \
    X(Y, 11, ConnectivityChecked, lines, Window)                \
    X(Y, 12, OwnProfileLoaded, account, Window)                 \
    X(Y, 13, OwnQrCodeLoaded, account, Window)                  \
    X(Y, 14, UpdateCheckResult, account, Window)                \
    X(Y, 15, LoginDevicesLoaded, account, Window)               \
    X(Y, 16, RedPacketLoaded, wallet, Window)                   \
    X(Y, 17, WalletsLoaded, wallet, Window)                     \
    X(Y, 18, RedPacketSent, wallet, Window)                     \
    X(Y, 19, ClaimedRedPacketsLoaded, wallet, Window)           \
    X(Y, 20, RedPacketStatus, wallet, Window)                   \
    X(Y, 21, RedPacketClaimsLoaded, wallet, Window)             \
    X(Y, 22, RedPacketClaimed, wallet, Window)                  \
    X(Y, 23, LoginDeviceRevoked, account, Window)               \
    X(Y, 24, QrLoginStatus, session, Window)                    \
    X(Y, 25, LineConfirmed, lines, Window)                      \
    X(Y, 26, ConversationSyncState, conversations, Window)      \
    X(Y, 27, ForwardQueued, delivery, Window)                   \
    X(Y, 28, LocalMessageQueued, delivery, Window)              \
    X(Y, 29, AttachmentFailed, delivery, Window)                \
    X(Y, 30, ConversationRemoved, conversations, Realtime)      \
    X(Y, 31, ChannelUpdated, conversations, Window)             \
    X(Y, 32, ConversationSettingChanged, conversations, Window) \
    X(Y, 33, ConversationDraftsSynced, conversations, Window)   \
    X(Y, 34, PendingDraftsLoaded, conversations, Window)        \
    X(Y, 35, ConversationSyncRequested, conversations, Window)  \
    X(Y, 36, ConversationDraftsUpdated, conversations, Window)  \
    X(Y, 37, AvatarChanged, avatars, Window)                    \
    X(Y, 38, AvatarVersionChanged, avatars, Window)             \
    X(Y, 39, AvatarUpdated, avatars, Window)                    \
    X(Y, 40, AvatarLoaded, avatars, Window)                     \
    X(Y, 41, AvatarMissing, avatars, Window)                    \
    X(Y, 42, GroupInviteSubmitted, groups, Window)              \
    X(Y, 43, GroupQrCodeLoaded, groups, Window)                 \
    X(Y, 44, GroupQrCodeFailed, groups, Window)                 \
    X(Y, 45, GroupInviteAccepted, groups, Window)               \
    X(Y, 46, GroupInviteLoaded, groups, Window)                 \
    X(Y, 47, GroupInviteFailed, groups, Window)                 \
    X(Y, 48, GroupProfileLoaded, groups, Window)                \
    X(Y, 49, GroupProfileLoadFailed, groups, Window)            \
    X(Y, 50, GroupActionDone, groups, Window)                   \
    X(Y, 51, GroupLeft, groups, Window)                         \
    X(Y, 52, MediaReady, media, Window)                         \
    X(Y, 53, MediaFailed, media, Window)                        \
    X(Y, 54, VoiceReady, media, Window)                         \
    X(Y, 55, MediaCacheCleared, media, Window)                  \
    X(Y, 56, LoggedIn, session, Window)                         \
    X(Y, 57, DirectoryLoaded, directory, Window)                \
    X(Y, 58, PresenceLoaded, directory, Window)                 \
    X(Y, 59, SavedGroupsLoaded, directory, Window)              \
    X(Y, 60, UserSearchResult, directory, Window)               \
    X(Y, 61, ContactCardLoaded, directory, Window)              \
    X(Y, 62, FriendRequestsLoaded, directory, Window)           \
    X(Y, 63, FriendRequestAnswered, directory, Window)          \
    X(Y, 64, FriendRequestReceived, directory, Window)          \
    X(Y, 65, DirectoryChanged, directory, Window)               \
    X(Y, 66, FriendRequestSent, directory, Window)              \
    X(Y, 67, FriendRequestFailed, directory, Window)            \
    X(Y, 68, FriendDeleted, directory, Window)                  \
    X(Y, 69, BlacklistLoaded, directory, Window)                \
    X(Y, 70, FriendRemarkSaved, directory, Window)              \
    X(Y, 71, GroupMembersLoaded, groups, Window)                \
    X(Y, 72, GroupMembersLoadFailed, groups, Window)            \
    X(Y, 73, GroupMemberActionFailed, groups, Window)           \
    X(Y, 74, GroupMembersRefreshFailed, groups, Window)         \
    X(Y, 75, GroupCreated, groups, Window)                      \
    X(Y, 76, GroupRenamed, groups, Window)                      \
    X(Y, 77, GroupNoticeUpdated, groups, Window)                \
    X(Y, 78, GroupNameChanged, groups, Window)                  \
    X(Y, 79, GroupProfileChanged, groups, Window)               \
    X(Y, 80, GroupMemberMuted, groups, Window)                  \
    X(Y, 81, SendRejected, delivery, Window)                    \
    X(Y, 82, GroupTitleLoaded, groups, Window)                  \
    X(Y, 83, GroupMemberStateChanged, groups, Window)           \
    X(Y, 84, ConnectionState, session, Realtime)                \
    X(Y, 85, ConversationListSnapshot, conversations, Window)   \
    X(Y, 86, ReadCursors, read_state, Window)                   \
    X(Y, 87, MessageSearchResults, history, Window)             \
    X(Y, 88, LocalSearchResults, history, Window)               \
    X(Y, 89, MessageLocated, history, Window)                   \
    X(Y, 90, MessageLocatedLocally, history, Window)            \
    X(Y, 91, PinnedMessagesLoaded, history, Window)             \
    X(Y, 92, PinnedMessagesSyncRequested, history, Window)      \
    X(Y, 93, ReactionsSynced, history, Window)                  \
    X(Y, 94, ReactionsChanged, history, Window)                 \
    X(Y, 95, PageReactions, history, Window)                    \
    X(Y, 96, ReactionsSyncRequested, history, Window)           \
    X(Y, 97, ConversationRefreshHint, conversations, Window)    \
    X(Y, 98, HistoryStateChanged, history, Window)              \
    X(Y, 99, MessageExtrasSynced, history, Window)              \
    X(Y, 100, RemindersChanged, history, Window)                \
    X(Y, 101, RemindersCompleted, history, Window)              \
    X(Y, 102, RemindersLoaded, history, Window)                 \
    X(Y, 103, MessageUpdated, history, Window)                  \
    X(Y, 104, MessageEdited, history, Window)                   \
    X(Y, 105, HistoryPageLoaded, history, Window)               \
    X(Y, 106, HistoryPageReloaded, history, Window)             \
    X(Y, 107, MessagesDeletedLocally, history, Window)          \
    X(Y, 108, MessagesDeleted, history, Realtime)               \
    X(Y, 109, HistoryCleared, history, Realtime)                \
    X(Y, 110, HistoryClearsLoaded, history, Window)             \
    X(Y, 111, OlderHistoryLoadedLocally, history, Window)       \
    X(Y, 112, OlderHistoryLoaded, history, Window)              \
    X(Y, 113, UnreadCleared, read_state, Window)                \
    X(Y, 114, UnreadClearFailed, read_state, Window)            \
    X(Y, 115, ReadCursorUpdated, read_state, Realtime)          \
    X(Y, 116, UnreadSnapshotApplied, read_state, Realtime)      \
    X(Y, 117, ReadCounts, read_state, Window)                   \
    X(Y, 118, ReadReceiptSetting, read_state, Window)           \
    X(Y, 119, CachedHistoryLoaded, history, Window)             \
    X(Y, 120, MessageReceived, delivery, Realtime)              \
    X(Y, 121, PendingMessages, delivery, Window)                \
    X(Y, 122, StreamMessage, delivery, Window)                  \
    X(Y, 123, StreamEnded, delivery, Realtime)                  \
    X(Y, 124, PendingMessageConfirmed, delivery, Window)        \
    X(Y, 125, MessageQueued, delivery, Window)                  \
    X(Y, 126, MessagesStored, delivery, Window)                 \
    X(Y, 127, MessageSent, delivery, Window)                    \
    X(Y, 128, SendAck, delivery, Realtime)                      \
    X(Y, 129, OutboxListChanged, delivery, Window)              \
    X(Y, 130, OutboxMessageCancelled, delivery, Window)         \
    X(Y, 131, OutboxRetrying, delivery, Window)                 \
    X(Y, 132, OutboxSendFailed, delivery, Window)               \
    X(Y, 133, DeliveryFlags, delivery, Window)                  \
    X(Y, 134, OlderHistoryLoadFailed, history, Window)          \
    X(Y, 135, OperationFailed, failure, Window)

// X(number, Name) in number order, from the list above.
#define MIRVOK_EVENT_NUMBER_NAME(X, number, name, family, route) X(number, name)
// Passes the caller's macro through the list as Y, and the adapter above then calls it with two of
// the columns. With MIRVOK_EVENT_NUMBER, the first entry becomes
// MIRVOK_EVENT_NUMBER_NAME(MIRVOK_EVENT_NUMBER, 0, LoginCaptcha, session, Window), then
// MIRVOK_EVENT_NUMBER(0, LoginCaptcha), then "0,". The caller's macro may be undefined again right
// after the expansion, since nothing refers to it later.
#define MIRVOK_WORKER_EVENT_KINDS(X) MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_NUMBER_NAME, X)

// Each kind's fields, F(name, (type), secret) in the kind's order: what generic readers and
// printers walk (kind_fields.hpp).
#define MIRVOK_EVENT_FIELDS_LoginCaptcha(F) \
    F(line_url, (std::string), false)       \
    F(captcha, (expected<std::optional<SliderCaptcha>, std::string>), false)
// message_id is text here, as in the history and stream events, while MessageSent and SendAck have
// a 64-bit number under the same name. Code that handles both sorts has to convert.
#define MIRVOK_EVENT_FIELDS_BotButtonAnswered(F) \
    F(flag, (std::uint8_t), false)               \
    F(text, (std::string), false)                \
    F(message_id, (std::string), false)
// Two strings stand side by side, so exchanging them would still build while code that fills or
// walks the fields by position would mix up key and text.
#define MIRVOK_EVENT_FIELDS_BotAnswerText(F) \
    F(answer_key, (std::string), false)      \
    F(text, (std::string), false)
// The one kind carries either value of the flag, so a receiver must read it and not take the
// event's arrival as the answer.
#define MIRVOK_EVENT_FIELDS_RealtimeUnavailable(F) F(unavailable, (bool), false)
// An empty field list still needs its macro: the struct generator pastes the kind's name onto
// MIRVOK_EVENT_FIELDS_ for each kind it picks, and without a definition that name would be left in
// the code as an unknown identifier.
#define MIRVOK_EVENT_FIELDS_SignInRequired(F)
// ConversationKey is not declared in this header. A macro body is only text, so a field's type has
// to be visible where the family header expands the structs; a field of a new type needs its
// include there.
#define MIRVOK_EVENT_FIELDS_HistoryLoadFailed(F) \
    F(conversation, (ConversationKey), false)    \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_ConversationStatusText(F) \
    F(conversation, (ConversationKey), false)         \
    F(text, (std::string), false)                     \
    F(retryable, (bool), false)
#define MIRVOK_EVENT_FIELDS_LoggedOut(F)
#define MIRVOK_EVENT_FIELDS_SessionExpired(F)
// latency_ms is not optional: an event with reachable false still holds some number there, so
// reachable has to be read first.
#define MIRVOK_EVENT_FIELDS_LineProbed(F) \
    F(reachable, (bool), false)           \
    F(latency_ms, (std::uint64_t), false) \
    F(line_url, (std::string), false)
// The parentheses around a type keep its commas together. The preprocessor does not treat angle
// brackets as brackets, so without them expected<CatalogDownload, std::string> would split in two
// and F would get four arguments instead of three.
#define MIRVOK_EVENT_FIELDS_LineCatalogDownloaded(F) \
    F(catalog_url, (std::string), false)             \
    F(lines, (expected<CatalogDownload, std::string>), false)
// Has the same fields in the same order as LineProbed; only the kind tells the two results apart,
// so shared handling must not lose it.
#define MIRVOK_EVENT_FIELDS_ConnectivityChecked(F) \
    F(reachable, (bool), false)                    \
    F(latency_ms, (std::uint64_t), false)          \
    F(line_url, (std::string), false)
#define MIRVOK_EVENT_FIELDS_OwnProfileLoaded(F) \
    F(name, (std::string), false)               \
    F(short_no, (std::string), false)           \
    F(sex, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_OwnQrCodeLoaded(F) F(qr_text, (std::string), false)
// An empty update is a valid result. There is no failure text here, unlike in the kinds that hold
// an expected.
#define MIRVOK_EVENT_FIELDS_UpdateCheckResult(F) F(update, (std::optional<UpdateInfo>), false)
#define MIRVOK_EVENT_FIELDS_LoginDevicesLoaded(F) F(devices, (std::vector<LoginDevice>), false)
// packet_id stands outside the expected, so a failed load still says which packet it was for.
#define MIRVOK_EVENT_FIELDS_RedPacketLoaded(F)                \
    F(details, (expected<RedPacketInfo, std::string>), false) \
    F(packet_id, (std::string), false)
// generation is readable on failure too, because it is not part of the expected; a receiver can
// compare it before looking at the wallets.
#define MIRVOK_EVENT_FIELDS_WalletsLoaded(F)               \
    F(wallets, (expected<WalletList, std::string>), false) \
    F(generation, (std::uint64_t), false)
// The optional holds the failure, so an empty one means success and `if (failure)` is the error
// branch, the reverse of testing an expected.
#define MIRVOK_EVENT_FIELDS_RedPacketSent(F) F(failure, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_ClaimedRedPacketsLoaded(F) \
    F(packet_ids, (std::vector<std::string>), false)
// The two optionals are independent, so all four combinations can occur as far as the types go.
// The conversation and the sequence number are there in each of them.
#define MIRVOK_EVENT_FIELDS_RedPacketStatus(F)        \
    F(details, (std::optional<RedPacketInfo>), false) \
    F(conversation, (ConversationKey), false)         \
    F(detail, (std::optional<MessageDetail>), false)  \
    F(message_seq, (std::uint64_t), false)
// packet_id and offset together name the page that was asked for, also when `page` holds a failure
// text.
#define MIRVOK_EVENT_FIELDS_RedPacketClaimsLoaded(F)            \
    F(page, (expected<RedPacketClaimPage, std::string>), false) \
    F(packet_id, (std::string), false)                          \
    F(offset, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_RedPacketClaimed(F) \
    F(packet_id, (std::string), false)          \
    F(claim, (expected<RedPacketClaim, std::string>), false)
#define MIRVOK_EVENT_FIELDS_LoginDeviceRevoked(F) F(device_id, (std::string), false)
// The qualification is needed: inside the event struct of the same name, plain QrLoginStatus would
// mean the event itself and not the record type of mirvok::core.
#define MIRVOK_EVENT_FIELDS_QrLoginStatus(F) \
    F(status, (core::QrLoginStatus), false)  \
    F(generation, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_LineConfirmed(F) F(line_url, (std::string), false)
#define MIRVOK_EVENT_FIELDS_ConversationSyncState(F) F(ack_pending, (bool), false)
#define MIRVOK_EVENT_FIELDS_ForwardQueued(F) F(message, (ChatMessage), false)
// attachment_id has the same 64-bit type as in AttachmentFailed, so the two events can be matched
// to one attachment by number. Keep both types equal.
#define MIRVOK_EVENT_FIELDS_LocalMessageQueued(F) \
    F(message, (ChatMessage), false)              \
    F(attachment_id, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_AttachmentFailed(F) \
    F(text, (std::string), false)               \
    F(attachment_id, (std::uint64_t), false)
// Routed to Realtime in the list, so a change to this field concerns the loop's handler as well as
// the window.
#define MIRVOK_EVENT_FIELDS_ConversationRemoved(F) F(conversation, (ConversationKey), false)
// With no fields, the event says only that there was an update; which channel it concerns has to
// be found out elsewhere.
#define MIRVOK_EVENT_FIELDS_ChannelUpdated(F)
// Two bools are neighbours here. Exchanging them would still build, so they are best set and read
// by name.
#define MIRVOK_EVENT_FIELDS_ConversationSettingChanged(F) \
    F(conversation, (ConversationKey), false)             \
    F(muted_setting, (bool), false)                       \
    F(value, (bool), false)
// Has the same single field as PendingDraftsLoaded. Code for the two may be shared, but whether
// the drafts were synced or are pending is known from the kind alone.
#define MIRVOK_EVENT_FIELDS_ConversationDraftsSynced(F) \
    F(drafts, (std::vector<ConversationDraft>), false)
#define MIRVOK_EVENT_FIELDS_PendingDraftsLoaded(F) \
    F(drafts, (std::vector<ConversationDraft>), false)
#define MIRVOK_EVENT_FIELDS_ConversationSyncRequested(F)
// Despite the plural name, one event carries one conversation and one text; a set of drafts
// travels in the vector of ConversationDraftsSynced.
#define MIRVOK_EVENT_FIELDS_ConversationDraftsUpdated(F) \
    F(conversation, (ConversationKey), false)            \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_AvatarChanged(F) F(subject, (ConversationKey), false)
// version is a number here and text in AvatarLoaded, so comparing the two needs a conversion.
#define MIRVOK_EVENT_FIELDS_AvatarVersionChanged(F) \
    F(subject, (ConversationKey), false)            \
    F(version, (std::uint64_t), false)
// An empty optional is a message of its own, an update that brings no image, and must be handled
// before the image is used.
#define MIRVOK_EVENT_FIELDS_AvatarUpdated(F) \
    F(subject, (ConversationKey), false)     \
    F(avatar, (std::optional<AvatarImage>), false)
#define MIRVOK_EVENT_FIELDS_AvatarLoaded(F) \
    F(subject, (ConversationKey), false)    \
    F(version, (std::string), false)        \
    F(image, (Bytes), false)
// The reason may be absent, which differs from an empty text: code that shows it has to test the
// optional first.
#define MIRVOK_EVENT_FIELDS_AvatarMissing(F) \
    F(subject, (ConversationKey), false)     \
    F(text, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_GroupInviteSubmitted(F) \
    F(group, (ConversationKey), false)              \
    F(approval, (bool), false)
// expiry is text, not a time value, so it can be shown as it is but must be parsed before it is
// compared with a clock.
#define MIRVOK_EVENT_FIELDS_GroupQrCodeLoaded(F) \
    F(group, (ConversationKey), false)           \
    F(qr_text, (std::string), false)             \
    F(expiry, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupQrCodeFailed(F) \
    F(group, (ConversationKey), false)           \
    F(text, (std::string), false)
// The accepted, loaded and failed invitation events all begin with group and invite_no, so an
// answer can be matched to its invitation in the same way for the three.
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
// Failure is a kind of its own here and not an expected inside GroupProfileLoaded. A receiver
// waiting for the profile must handle both kinds, or it goes on waiting after a failure.
#define MIRVOK_EVENT_FIELDS_GroupProfileLoadFailed(F) \
    F(group, (ConversationKey), false)                \
    F(text, (std::string), false)
// Carries the settings as GroupProfileLoaded does, so a receiver can take them from the event
// without loading the profile again.
#define MIRVOK_EVENT_FIELDS_GroupActionDone(F) \
    F(group, (ConversationKey), false)         \
    F(settings, (GroupSettings), false)
// The kind stays GroupLeft whether or not cleanup_error is set, so the text has to be looked at
// separately. action and value are neighbours of the same 8-bit type, and exchanging them would
// still build.
#define MIRVOK_EVENT_FIELDS_GroupLeft(F)                  \
    F(group, (ConversationKey), false)                    \
    F(cleanup_error, (std::optional<std::string>), false) \
    F(action, (std::uint8_t), false)                      \
    F(value, (std::uint8_t), false)
// Entries follow one another without a comma, on one line or several; the macro passed as F
// supplies any separators its expansion needs.
#define MIRVOK_EVENT_FIELDS_MediaReady(F) F(key, (std::string), false) F(bytes, (Bytes), false)
#define MIRVOK_EVENT_FIELDS_MediaFailed(F) \
    F(key, (std::string), false)           \
    F(text, (std::string), false)
// Despite the name, the clip may hold a failure text, and the list has no separate kind for a
// failed voice load. The key is shared: copying the pointer does not copy the text, and const
// keeps its holders from changing it for each other. By its type it can be null, so whoever builds
// the event must set it.
#define MIRVOK_EVENT_FIELDS_VoiceReady(F)               \
    F(key, (std::shared_ptr<const std::string>), false) \
    F(clip, (expected<Bytes, std::string>), false)
// As in RedPacketSent, an empty optional is the success case.
#define MIRVOK_EVENT_FIELDS_MediaCacheCleared(F) F(failure, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_LoggedIn(F) \
    F(user_id, (std::string), false)    \
    F(display_name, (std::string), false)
#define MIRVOK_EVENT_FIELDS_DirectoryLoaded(F) F(entries, (std::vector<DirectoryEntry>), false)
// A user who is not in the map has no presence value in this event. Look up with find: operator[]
// would insert a default entry for that user.
#define MIRVOK_EVENT_FIELDS_PresenceLoaded(F) \
    F(presence, (std::unordered_map<std::string, ContactPresence>), false)
#define MIRVOK_EVENT_FIELDS_SavedGroupsLoaded(F) F(groups, (std::vector<DirectoryEntry>), false)
// Can say "no user" but not why; ContactCardLoaded, with its expected, can carry a failure text.
#define MIRVOK_EVENT_FIELDS_UserSearchResult(F) F(user, (std::optional<FriendCandidate>), false)
#define MIRVOK_EVENT_FIELDS_ContactCardLoaded(F) \
    F(user_id, (std::string), false)             \
    F(card, (expected<FriendCandidate, std::string>), false)
#define MIRVOK_EVENT_FIELDS_FriendRequestsLoaded(F) F(requests, (std::vector<FriendRequest>), false)
// Only the state of the expected tells success from failure. A status of 0 or below is still a
// value and must not be read as an error by itself.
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
// Unlike the wallet results, this holds no failure: loading errors come as GroupMembersLoadFailed.
#define MIRVOK_EVENT_FIELDS_GroupMembersLoaded(F) \
    F(group, (ConversationKey), false)            \
    F(members, (std::vector<DirectoryEntry>), false)
#define MIRVOK_EVENT_FIELDS_GroupMembersLoadFailed(F) \
    F(group, (ConversationKey), false)                \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupMemberActionFailed(F) \
    F(group, (ConversationKey), false)                 \
    F(text, (std::string), false)
// Has the fields of GroupMembersLoadFailed but another kind, so a receiver can treat a failed
// refresh differently from a failed first load.
#define MIRVOK_EVENT_FIELDS_GroupMembersRefreshFailed(F) \
    F(group, (ConversationKey), false)                   \
    F(text, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupCreated(F) F(group, (DirectoryEntry), false)
#define MIRVOK_EVENT_FIELDS_GroupRenamed(F) \
    F(group, (ConversationKey), false)      \
    F(name, (std::string), false)
// Value and error are both strings, so the text alone does not show which one it is. A failure
// must be built with unexpected(...): a plain string "x" converts to a successful notice "x".
#define MIRVOK_EVENT_FIELDS_GroupNoticeUpdated(F)          \
    F(notice, (expected<std::string, std::string>), false) \
    F(group, (ConversationKey), false)
// Names the group but not its new name, which a receiver has to get elsewhere; GroupRenamed is the
// kind that carries one.
#define MIRVOK_EVENT_FIELDS_GroupNameChanged(F) F(group, (ConversationKey), false)
#define MIRVOK_EVENT_FIELDS_GroupProfileChanged(F) F(group, (ConversationKey), false)
// member_uid has to be read together with group: the event speaks of one member in one group.
#define MIRVOK_EVENT_FIELDS_GroupMemberMuted(F) \
    F(group, (ConversationKey), false)          \
    F(member_uid, (std::string), false)         \
    F(mute_until, (std::uint64_t), false)
// Identifies the conversation only. No message or outbox number is included, so the rejected
// message cannot be picked out from this event alone.
#define MIRVOK_EVENT_FIELDS_SendRejected(F)   \
    F(conversation, (ConversationKey), false) \
    F(reason, (std::uint8_t), false)
#define MIRVOK_EVENT_FIELDS_GroupTitleLoaded(F) \
    F(group, (ConversationKey), false)          \
    F(name, (std::string), false)
#define MIRVOK_EVENT_FIELDS_GroupMemberStateChanged(F) F(group, (ConversationKey), false)
// The state is a plain signed number, not an enumeration, so a switch on it gets no compiler check
// for unhandled states. The loop acts on it before the window does.
#define MIRVOK_EVENT_FIELDS_ConnectionState(F) F(state, (std::int32_t), false)
#define MIRVOK_EVENT_FIELDS_ConversationListSnapshot(F) \
    F(rows, (std::vector<ConversationSummary>), false)
// The default hash of unordered_map needs a std::hash for ConversationKey to be visible where this
// struct is expanded.
#define MIRVOK_EVENT_FIELDS_ReadCursors(F) \
    F(read_to, (std::unordered_map<ConversationKey, std::uint64_t>), false)
// The keyword and page come back with the hits, so a late answer can be recognised: if the search
// has moved on from "ab" to "abc", a result with keyword "ab" can be dropped. The conversation is
// optional and must be tested before use.
#define MIRVOK_EVENT_FIELDS_MessageSearchResults(F)          \
    F(keyword, (std::string), false)                         \
    F(hits, (std::vector<payload::MessageSearchHit>), false) \
    F(conversation, (std::optional<ConversationKey>), false) \
    F(page, (std::uint32_t), false)                          \
    F(has_more, (bool), false)
// Matches MessageSearchResults field for field except for the element type of hits, which are full
// ChatMessage records here; code for both has to be generic over the hit type.
#define MIRVOK_EVENT_FIELDS_LocalSearchResults(F)            \
    F(keyword, (std::string), false)                         \
    F(hits, (std::vector<ChatMessage>), false)               \
    F(conversation, (std::optional<ConversationKey>), false) \
    F(page, (std::uint32_t), false)                          \
    F(has_more, (bool), false)
// conversation and target_seq remain readable when `page` holds a failure, so the receiver can
// tell which jump did not succeed. MessageLocatedLocally has the same fields and differs only in
// kind.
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
// The failure is optional and empty on success; message_id names the message in both cases.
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
// One failure text stands for the whole vector of ids, so the event cannot say that some reminders
// succeeded and others did not.
#define MIRVOK_EVENT_FIELDS_RemindersCompleted(F)        \
    F(reminder_ids, (std::vector<std::uint64_t>), false) \
    F(failure, (std::optional<std::string>), false)
#define MIRVOK_EVENT_FIELDS_RemindersLoaded(F) F(reminders, (std::vector<ServerReminder>), false)
#define MIRVOK_EVENT_FIELDS_MessageUpdated(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_MessageEdited(F)  \
    F(conversation, (ConversationKey), false) \
    F(message_id, (std::string), false)       \
    F(text, (std::string), false)
// An empty older_cursor differs from a cursor of 0, so test it with has_value() and not by its
// number; value_or(0) would merge the two cases.
#define MIRVOK_EVENT_FIELDS_HistoryPageLoaded(F)           \
    F(older_cursor, (std::optional<std::uint64_t>), false) \
    F(conversation, (ConversationKey), false)              \
    F(messages, (std::vector<ChatMessage>), false)
#define MIRVOK_EVENT_FIELDS_HistoryPageReloaded(F)         \
    F(older_cursor, (std::optional<std::uint64_t>), false) \
    F(conversation, (ConversationKey), false)              \
    F(messages, (std::vector<ChatMessage>), false)
// Has the same fields as MessagesDeleted but is routed to Window, while that one is routed to
// Realtime. Posting the wrong one of the two would either bypass the loop's handler or run it
// needlessly, and the field types would not reveal it.
#define MIRVOK_EVENT_FIELDS_MessagesDeletedLocally(F) \
    F(conversation, (ConversationKey), false)         \
    F(message_ids, (std::vector<std::string>), false)
#define MIRVOK_EVENT_FIELDS_MessagesDeleted(F) \
    F(conversation, (ConversationKey), false)  \
    F(message_ids, (std::vector<std::string>), false)
// Describes the cleared part by one sequence number instead of a list of message ids, so a
// receiver has to compare the sequences of the messages it holds.
#define MIRVOK_EVENT_FIELDS_HistoryCleared(F) \
    F(conversation, (ConversationKey), false) \
    F(cleared_through, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_HistoryClearsLoaded(F) F(clears, (std::vector<HistoryClear>), false)
// Has an older_cursor, which OlderHistoryLoaded lacks, so a handler shared by the two needs
// another source for the next position in that case. before_seq is in both and ties the page to
// its request.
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
// Differs from UnreadCleared in kind alone and gives no reason, so there is no text to show from
// it.
#define MIRVOK_EVENT_FIELDS_UnreadClearFailed(F) F(conversation, (ConversationKey), false)
// Carries the unread count, not the position of the cursor that its name suggests.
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
// Names the message without its content, so a receiver must already have the text or get it
// elsewhere.
#define MIRVOK_EVENT_FIELDS_StreamMessage(F)  \
    F(conversation, (ConversationKey), false) \
    F(message_id, (std::string), false)
// Adds the sequence number that StreamMessage lacks, and is routed to Realtime where StreamMessage
// goes to Window.
#define MIRVOK_EVENT_FIELDS_StreamEnded(F)    \
    F(conversation, (ConversationKey), false) \
    F(message_id, (std::string), false)       \
    F(message_seq, (std::uint64_t), false)
#define MIRVOK_EVENT_FIELDS_PendingMessageConfirmed(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_MessageQueued(F) F(message, (ChatMessage), false)
#define MIRVOK_EVENT_FIELDS_MessagesStored(F) F(messages, (std::vector<ChatMessage>), false)
// accepted can be false, so the event's arrival alone does not mean success. outbox_id is the
// local number that the outbox events below also carry; message_id is a separate, wider number.
#define MIRVOK_EVENT_FIELDS_MessageSent(F) \
    F(message_id, (std::uint64_t), false)  \
    F(outbox_id, (std::uint32_t), false)   \
    F(message_seq, (std::uint32_t), false) \
    F(accepted, (bool), false)
// message_seq has 32 bits here and in MessageSent but 64 in StreamEnded and RedPacketStatus; widen
// it before comparing, since narrowing the other side could make different messages look equal.
// The send is identified by client_seq, not by an outbox_id.
#define MIRVOK_EVENT_FIELDS_SendAck(F)     \
    F(client_seq, (std::uint32_t), false)  \
    F(message_id, (std::uint64_t), false)  \
    F(message_seq, (std::uint32_t), false) \
    F(reason, (std::uint8_t), false)
// Carries one outbox number and no list, so the name does not mean that the new list is included.
#define MIRVOK_EVENT_FIELDS_OutboxListChanged(F) F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_OutboxMessageCancelled(F) \
    F(conversation, (ConversationKey), false)         \
    F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_OutboxRetrying(F) \
    F(conversation, (ConversationKey), false) \
    F(outbox_id, (std::uint32_t), false)
// Names both the conversation and the outbox entry, so the failure text can be placed at the right
// message without a search through all conversations.
#define MIRVOK_EVENT_FIELDS_OutboxSendFailed(F) \
    F(conversation, (ConversationKey), false)   \
    F(text, (std::string), false)               \
    F(outbox_id, (std::uint32_t), false)
#define MIRVOK_EVENT_FIELDS_DeliveryFlags(F) F(outbox_id, (std::uint32_t), false)
// before_seq is the same field as in the two OlderHistory events that report success, so a failed
// request can be matched and ended like a finished one.
#define MIRVOK_EVENT_FIELDS_OlderHistoryLoadFailed(F) \
    F(conversation, (ConversationKey), false)         \
    F(text, (std::string), false)                     \
    F(before_seq, (std::uint64_t), false)
// The only kind of the failure family. The last entry of the list has no trailing backslash, and
// neither has the last field of a macro; one left there would pull the next line into the
// definition.
#define MIRVOK_EVENT_FIELDS_OperationFailed(F) \
    F(message, (std::string), false)           \
    F(scope, (OperationScope), false)
