/* tazu-client: the local message store of one account, an SQLite database whose content columns
 * can be protected for the current user.
 *
 * Conventions of every function here:
 * - The handle comes first; a null handle is an invalid argument (result 1, a count of -1, or no
 *   effect for the functions without a result).
 * - Texts are NUL-terminated UTF-8; a null text where a text is optional counts as empty.
 * - Records are plain structures passed by pointer. Input records are read only during the call.
 *   Texts of returned records point into buffers that the handle owns; they stay valid until the
 *   same kind of result is produced again on that handle, or until the handle is closed.
 * - Change callbacks run synchronously on the caller's thread, inside the call that caused the
 *   change and after the change is committed.
 * - A callback (change or row) may call tazu_store_close on its own handle. The close is then
 *   deferred: the handle is freed when the outermost call on it returns, which still returns its
 *   result. Between the close and that return no further callback of the handle fires and every
 *   call made on it acts as on a null handle; texts of records returned by the outermost call go
 *   with the handle.
 * - No memory is handed to the caller to free, and no failure escapes except as a result.
 * - A handle and everything it returns belong to one thread at a time. The library starts no
 *   threads; several handles may be open on one file, in one process or in several.
 */
#ifndef TAZU_CLIENT_H
#define TAZU_CLIENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define TAZU_API __attribute__((visibility("default")))
#else
#define TAZU_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tazu_store tazu_store;

typedef enum tazu_err {
    TAZU_OK = 0,
    TAZU_ERR_INVALID_ARGUMENT = 1,
    TAZU_ERR_CANNOT_OPEN = 2, /* opening: the database file cannot be opened */
    TAZU_ERR_CORRUPT = 3,     /* opening: corrupt or not a database */
    TAZU_ERR_SCHEMA = 4,      /* opening: the schema version cannot be read or upgraded */
    TAZU_ERR_BUSY = 5,        /* opening: busy or locked */
    TAZU_ERR_NOT_FOUND = 6,   /* no such record, or not in the required state */
    TAZU_ERR_FAILED = 7       /* any other failure, also a protection mode that does not match */
} tazu_err;

/* A conversation summary. As a callback argument its texts live in the handle's notice buffers. */
typedef struct tazu_conversation {
    const char* channel_id;
    uint8_t channel_type;
    int32_t unread;
    const char* last_client_msg_no;
    uint32_t last_message_seq;
    int64_t last_timestamp; /* seconds */
    const char* last_content_json;
} tazu_conversation;

/* A message. Texts of an input record are read only during the call; texts of a returned record
 * live in the handle's buffers (tazu_store_get_message) or only during the row callback. */
typedef struct tazu_message {
    const char* channel_id;
    uint8_t channel_type;
    const char* client_msg_no; /* the message's key within its channel */
    int64_t message_id;        /* the service's id; 0 while unconfirmed */
    uint32_t message_seq;      /* the sequence number in the channel; 0 while unconfirmed */
    const char* from_uid;
    int32_t content_type; /* 1 is plain text */
    const char* content_json;
    int64_t timestamp; /* seconds */
    int32_t status;    /* 0 sending, 1 sent, 2 failed */
    uint8_t revoked;
    const char* revoker;
    uint8_t edited;
    const char* content_edited;
    uint8_t deleted; /* deleted or hidden on this device */
    uint8_t readed;  /* a read receipt is known */
    int32_t readed_count;
} tazu_message;

/* The marks and the unread count of a conversation after a server unread snapshot. */
typedef struct tazu_unread_snapshot {
    uint32_t unread_last_seq;
    uint32_t unread_read_to;
    int64_t unread;
} tazu_unread_snapshot;

/* Every message of the channel with a sequence number from 1 to through_seq is cleared. */
typedef struct tazu_history_boundary {
    const char* channel_id;
    uint8_t channel_type;
    uint32_t through_seq;
} tazu_history_boundary;

/* One entry of the service's conversation list. */
typedef struct tazu_snapshot_item {
    const char* channel_id;
    uint8_t channel_type;
    const char* title;
    const char* preview;
    int64_t unread;
    uint8_t pinned; /* 0 or 1 */
    uint8_t muted;  /* 0 or 1 */
} tazu_snapshot_item;

/* One outbox item. state: 0 queued, 1 in flight, 2 failed. */
typedef struct tazu_outbox_item {
    uint32_t id;
    const char* channel_id;
    uint8_t channel_type;
    const char* content_json;
    uint8_t state;
} tazu_outbox_item;

/* A channel profile; its fields are declared together with the channel functions. */
typedef struct tazu_channel tazu_channel;

typedef void (*tazu_conversation_changed_fn)(const tazu_conversation* conversation,
                                             void* user_data);
typedef void (*tazu_channel_changed_fn)(const tazu_channel* channel, void* user_data);
typedef void (*tazu_members_changed_fn)(const char* channel_id, uint8_t channel_type,
                                        void* user_data);
typedef void (*tazu_reminder_changed_fn)(void* user_data);
typedef void (*tazu_reaction_changed_fn)(int64_t message_id, void* user_data);
typedef void (*tazu_message_changed_fn)(int64_t message_id, void* user_data);

/* Row callbacks: the record and its texts are valid only during the call. */
typedef void (*tazu_message_row_fn)(const tazu_message* message, void* user_data);
typedef void (*tazu_conversation_row_fn)(const tazu_conversation* conversation, void* user_data);
typedef void (*tazu_outbox_row_fn)(const tazu_outbox_item* item, void* user_data);
typedef void (*tazu_outbox_channel_fn)(const char* channel_id, void* user_data);
typedef void (*tazu_snapshot_row_fn)(const tazu_snapshot_item* item, void* user_data);
typedef void (*tazu_snapshot_row_v2_fn)(const tazu_snapshot_item* item, int64_t snapshot_timestamp,
                                        void* user_data);
typedef void (*tazu_conversation_cursor_fn)(int64_t sync_version, const char* cursor,
                                            void* user_data);

/* "2.0.0"; static, never freed. */
TAZU_API const char* tazu_version(void);

/* Opens or creates the store at path; ":memory:" opens a private in-memory store. The first open
 * of a new or empty store fixes its mode: plain, or protected (content columns sealed for the
 * current user). A store never opens in the other mode (7). On failure *out stays null. */
TAZU_API tazu_err tazu_store_open(const char* path, tazu_store** out);
TAZU_API tazu_err tazu_store_open_protected(const char* path, tazu_store** out);

/* Frees the handle and closes its connection, or, from inside one of the handle's callbacks,
 * when the outermost call on it returns; a null or closed handle is ignored. */
TAZU_API void tazu_store_close(tazu_store* store);

/* The database's schema version (27 when current), or -1. */
TAZU_API int32_t tazu_store_schema_version(tazu_store* store);

/* The uid by which message ingest recognises the user's own messages; null or empty turns that
 * recognition off. */
TAZU_API tazu_err tazu_store_set_self_uid(tazu_store* store, const char* uid);

/* Each replaces the callback of its kind; a null callback turns that notification off. */
TAZU_API void tazu_store_on_conversation_changed(tazu_store* store,
                                                 tazu_conversation_changed_fn callback,
                                                 void* user_data);
TAZU_API void tazu_store_on_channel_changed(tazu_store* store, tazu_channel_changed_fn callback,
                                            void* user_data);
TAZU_API void tazu_store_on_members_changed(tazu_store* store, tazu_members_changed_fn callback,
                                            void* user_data);
TAZU_API void tazu_store_on_reminder_changed(tazu_store* store, tazu_reminder_changed_fn callback,
                                             void* user_data);
TAZU_API void tazu_store_on_reaction_changed(tazu_store* store, tazu_reaction_changed_fn callback,
                                             void* user_data);
TAZU_API void tazu_store_on_message_changed(tazu_store* store, tazu_message_changed_fn callback,
                                            void* user_data);

/* ---- Messages ----
 * The changes by message id (delete, edit, revoke, read state) touch every stored row that
 * carries the id, in any channel, and then call the message callback; an id that no row carries
 * is not an error. */

/* Stores the message's first ten fields (channel_id to status) under its channel and
 * client_msg_no, replacing the base fields of a stored copy but never its recall, edit, deletion
 * or read state. A message of a cleared range or a hidden one is silently not stored. */
TAZU_API tazu_err tazu_store_put_message(tazu_store* store, const tazu_message* message);
/* 6 when there is no such message; deleted and hidden ones are found too. */
TAZU_API tazu_err tazu_store_get_message(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type, const char* client_msg_no,
                                         tazu_message* out);
TAZU_API tazu_err tazu_store_delete_message(tazu_store* store, int64_t message_id);
TAZU_API tazu_err tazu_store_edit_message(tazu_store* store, int64_t message_id,
                                          const char* content_edited);
TAZU_API tazu_err tazu_store_revoke_message(tazu_store* store, int64_t message_id,
                                            const char* revoker);
TAZU_API tazu_err tazu_store_set_message_read_state(tazu_store* store, int64_t message_id,
                                                    uint8_t readed, int32_t readed_count);
/* Marks the message deleted on this device and keeps it from being stored again; no callback. */
TAZU_API tazu_err tazu_store_hide_message(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type, int64_t message_id);
/* The number of the channel's rows, deleted ones included; -1 on failure. */
TAZU_API int32_t tazu_store_message_count(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type);
/* A page of the channel's messages, newest first (by sequence number, then message id, then
 * client_msg_no), below before_seq unless it is 0, at most limit rows (20 when limit <= 0).
 * The visible variant leaves out deleted and unconfirmed messages. The page is read whole before
 * the first callback, so the callback may use the handle. */
TAZU_API tazu_err tazu_store_history(tazu_store* store, const char* channel_id,
                                     uint8_t channel_type, uint32_t before_seq, int32_t limit,
                                     tazu_message_row_fn callback, void* user_data,
                                     int32_t* out_count);
TAZU_API tazu_err tazu_store_visible_history(tazu_store* store, const char* channel_id,
                                             uint8_t channel_type, uint32_t before_seq,
                                             int32_t limit, tazu_message_row_fn callback,
                                             void* user_data, int32_t* out_count);
/* Visible text messages (of one channel, or of all when channel_id is null) whose text, or
 * edited text, contains query as literal text, ASCII letters compared without case; newest
 * first. limit 1..100, offset >= 0. */
TAZU_API tazu_err tazu_store_search_text(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type, const char* query, int32_t limit,
                                         int32_t offset, tazu_message_row_fn callback,
                                         void* user_data, int32_t* out_count);

/* ---- Conversations ----
 * A conversation's last content reads as shown: empty for a deleted last message, a recall
 * placeholder for a recalled one, the edited content for an edited one. Unread counts lie in
 * 0..2147483647. None of these calls a change callback. */

/* 6 when there is no such conversation. */
TAZU_API tazu_err tazu_store_get_conversation(tazu_store* store, const char* channel_id,
                                              uint8_t channel_type, tazu_conversation* out);
/* Newest first; limit <= 0 lists all. */
TAZU_API tazu_err tazu_store_list_conversations(tazu_store* store, int32_t limit,
                                                tazu_conversation_row_fn callback, void* user_data,
                                                int32_t* out_count);
/* Writes the unread count and the last-message fields; other fields of a stored row stay. */
TAZU_API tazu_err tazu_store_put_conversation(tazu_store* store,
                                              const tazu_conversation* conversation);
TAZU_API tazu_err tazu_store_clear_unread(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type);
/* The sum of all unread counts, at most 2147483647; -1 on failure. */
TAZU_API int32_t tazu_store_conversation_unread_total(tazu_store* store);
/* Applies the service's unread marks (they only grow) and recounts the unread number: the
 * service's gap plus the stored visible messages of others (not self_uid) beyond every mark. */
TAZU_API tazu_err tazu_store_apply_unread_snapshot(tazu_store* store, const char* channel_id,
                                                   uint8_t channel_type, const char* self_uid,
                                                   uint32_t last_seq, uint32_t read_to,
                                                   tazu_unread_snapshot* out);

/* ---- Ingest ----
 * Stores a message that arrived in real time (its first ten fields) and updates its
 * conversation in one transaction: the unread count rises for a new message of someone else (not
 * the self uid) that has no sequence number or one above the conversation's unread floor; the
 * message becomes the last message unless the last one is newer. A message of a cleared range or
 * a hidden one is not stored (still 0). After the commit the conversation callback receives the
 * conversation as shown; out (optional) receives the conversation as computed. */
TAZU_API tazu_err tazu_store_ingest_message(tazu_store* store, const tazu_message* message,
                                            tazu_conversation* out);

/* ---- History ----
 * Batches of confirmed messages from the service, all or nothing: every item is checked first
 * (1: a channel, a client_msg_no, message_id > 0, message_seq > 0, readed_count >= 0), and any
 * failing write rolls the whole call back (7). Boundaries act before the messages of the same
 * call. New rows are stored with status 1 as imported copies, which the live message of the same
 * id takes over later. Unread counts and last messages stay (except where a raised boundary
 * clears the last message) and no callback fires. */

/* Raises the boundaries (never lowers them) and stores the messages that are not stored yet. */
TAZU_API tazu_err tazu_store_import_history(tazu_store* store,
                                            const tazu_history_boundary* boundaries,
                                            int32_t boundary_count, const tazu_message* messages,
                                            int32_t message_count);
/* Stores the messages that are not stored yet; a stored copy is not changed at all. */
TAZU_API tazu_err tazu_store_import_confirmed(tazu_store* store, const tazu_message* messages,
                                              int32_t message_count);
/* As import, and brings stored copies up to date: content, type, a time above 0, a recall or an
 * edit (never taken back). Deleted, hidden and cleared copies stay as they are. */
TAZU_API tazu_err tazu_store_project_confirmed(tazu_store* store, const tazu_message* messages,
                                               int32_t message_count);
/* For one channel: raises its boundary to through_seq (0: unchanged), hides the given ids (> 0),
 * then projects the messages, which must all be of that channel. */
TAZU_API tazu_err tazu_store_replay_history(tazu_store* store, const char* channel_id,
                                            uint8_t channel_type, uint32_t through_seq,
                                            const int64_t* hidden_ids, int32_t hidden_count,
                                            const tazu_message* messages, int32_t message_count);

/* ---- Conversation snapshot ----
 * The service's conversation list, kept in its order. A snapshot write replaces the whole list:
 * conversations that leave it get unread 0; listed ones get the item's unread count and keep
 * their last message. Items need a channel, non-null title and preview, unread >= 0, pinned and
 * muted 0 or 1, no key twice (else 1, nothing written). Sync versions only grow. None of these
 * calls a change callback. */

/* Writes the messages (as tazu_store_project_confirmed), the snapshot, the sync versions (each
 * > 0 raises its conversation's version) and the acknowledgement (when ack_uid and
 * ack_device_uuid are given) in one transaction, all or nothing. timestamps and sync_versions are
 * optional arrays of count values. */
TAZU_API tazu_err tazu_store_apply_conversation_page(
    tazu_store* store, const tazu_snapshot_item* items, const int64_t* timestamps,
    const int64_t* sync_versions, int32_t count, const tazu_message* messages,
    int32_t message_count, const char* ack_uid, const char* ack_device_uuid,
    int64_t ack_cmd_version);
TAZU_API tazu_err tazu_store_apply_conversation_sync(tazu_store* store,
                                                     const tazu_snapshot_item* items, int32_t count,
                                                     const tazu_message* messages,
                                                     int32_t message_count);
TAZU_API tazu_err tazu_store_apply_conversation_sync_v2(tazu_store* store,
                                                        const tazu_snapshot_item* items,
                                                        const int64_t* timestamps, int32_t count,
                                                        const tazu_message* messages,
                                                        int32_t message_count);
/* The snapshot alone, timestamps 0. */
TAZU_API tazu_err tazu_store_replace_conversation_snapshot(tazu_store* store,
                                                           const tazu_snapshot_item* items,
                                                           int32_t count);
/* Sets the unread count (>= 0) of a snapshot entry, 6 when it is not in the snapshot; -1 takes
 * the entry out of the snapshot (0 also when it was not in it). */
TAZU_API tazu_err tazu_store_update_conversation_snapshot(tazu_store* store, const char* channel_id,
                                                          uint8_t channel_type, int64_t unread);
/* The entries in snapshot order; read whole before the first callback. */
TAZU_API tazu_err tazu_store_list_conversation_snapshot(tazu_store* store,
                                                        tazu_snapshot_row_fn callback,
                                                        void* user_data);
TAZU_API tazu_err tazu_store_list_conversation_snapshot_v2(tazu_store* store,
                                                           tazu_snapshot_row_v2_fn callback,
                                                           void* user_data);
/* Calls back once with the highest sync version of the snapshot's conversations and the cursor
 * "id:type:seq|id:type:seq..." of those holding messages, in byte order of id, then type (ids
 * with ':' or '|' are left out of the text). */
TAZU_API tazu_err tazu_store_projected_conversation_cursor(tazu_store* store,
                                                           tazu_conversation_cursor_fn callback,
                                                           void* user_data);
/* The sync acknowledgement waiting to be sent, one per uid and device: staging replaces it;
 * pending reads it (6 when none); clearing removes it only while it still has that version, so
 * a newer one staged in between survives. */
TAZU_API tazu_err tazu_store_stage_empty_conversation_ack(tazu_store* store, const char* uid,
                                                          const char* device_uuid,
                                                          int64_t cmd_version);
TAZU_API tazu_err tazu_store_pending_conversation_ack(tazu_store* store, const char* uid,
                                                      const char* device_uuid,
                                                      int64_t* out_cmd_version);
TAZU_API tazu_err tazu_store_clear_conversation_ack(tazu_store* store, const char* uid,
                                                    const char* device_uuid, int64_t cmd_version);

/* ---- Outbox ----
 * Items are numbered 1..4294967295 in increasing order, never reused. An item is queued (0), in
 * flight (1) or failed (2); a transition from the wrong state, or for a missing item, is 6 and
 * changes nothing, so of two handles claiming one item only one succeeds. None of these calls a
 * change callback. */

TAZU_API tazu_err tazu_outbox_enqueue(tazu_store* store, const char* channel_id,
                                      uint8_t channel_type, const char* content_json,
                                      uint32_t* out_id);
/* queued -> in flight. */
TAZU_API tazu_err tazu_outbox_claim(tazu_store* store, uint32_t id);
/* queued -> in flight, giving the item its wire number (32 lowercase hex characters) unless it
 * has one; buffer receives it and a NUL (capacity at least 33), else an empty text. */
TAZU_API tazu_err tazu_outbox_claim_with_client_no(tazu_store* store, uint32_t id, char* buffer,
                                                   int32_t capacity);
/* in flight -> queued, keeping the wire number. */
TAZU_API tazu_err tazu_outbox_release(tazu_store* store, uint32_t id);
/* queued or in flight -> failed. */
TAZU_API tazu_err tazu_outbox_fail(tazu_store* store, uint32_t id);
/* Every queued item of the channel -> failed. */
TAZU_API tazu_err tazu_outbox_fail_queued_channel(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type);
/* failed -> queued for an item of that channel; it is sent under a new wire number. */
TAZU_API tazu_err tazu_outbox_retry(tazu_store* store, uint32_t id, const char* channel_id,
                                    uint8_t channel_type);
/* Deletes a queued or failed item. */
TAZU_API tazu_err tazu_outbox_cancel(tazu_store* store, uint32_t id);
/* Deletes the in-flight item of the message's channel and stores the confirmed message (its
 * first nine fields, as sent) in the history, in one transaction. A client_msg_no beginning
 * "desktop-cache:" stores it as an imported copy that the live message replaces later. */
TAZU_API tazu_err tazu_outbox_confirm(tazu_store* store, uint32_t id, const tazu_message* message);
/* The in-flight item of the channel sent under wire_client_msg_no; 6 when there is none. */
TAZU_API tazu_err tazu_outbox_find_submitted(tazu_store* store, const char* channel_id,
                                             uint8_t channel_type, const char* wire_client_msg_no,
                                             uint32_t* out_id);
/* Takes over items of an older outbox with their numbers and states, each number only once
 * ever; all or nothing. */
TAZU_API tazu_err tazu_outbox_import(tazu_store* store, const tazu_outbox_item* items,
                                     int32_t count);
/* Items numbered above after_id in increasing order, at most limit (1..1000); the queued variant
 * lists queued items only. */
TAZU_API tazu_err tazu_outbox_list(tazu_store* store, uint32_t after_id, int32_t limit,
                                   tazu_outbox_row_fn callback, void* user_data);
TAZU_API tazu_err tazu_outbox_list_queued(tazu_store* store, uint32_t after_id, int32_t limit,
                                          tazu_outbox_row_fn callback, void* user_data);
/* Each group channel (type 2) with queued items once, in byte order of channel_id. */
TAZU_API tazu_err tazu_outbox_list_queued_groups(tazu_store* store, tazu_outbox_channel_fn callback,
                                                 void* user_data);

/* ---- Pending drafts and unread clears ----
 * Two queues of what waits for the service, one entry per conversation: put stages a value,
 * list hands out every entry (ordered by channel_id, then channel_type), confirm removes an entry
 * only when it still holds the value the caller sent, so a value staged meanwhile stays queued.
 * Confirming what is not queued is not an error. None of these calls a change callback; listed
 * texts are valid only during the callback. */

/* Drafts are bytes of a given length (0 allowed, NULs allowed); draft must not be null. */
typedef void (*tazu_pending_draft_fn)(const char* channel_id, uint8_t channel_type,
                                      const char* draft, uint32_t draft_len, void* user_data);
typedef void (*tazu_pending_unread_clear_fn)(const char* channel_id, uint8_t channel_type,
                                             uint32_t read_through, void* user_data);

/* Replaces a staged draft of the conversation. */
TAZU_API tazu_err tazu_store_put_pending_draft(tazu_store* store, const char* channel_id,
                                               uint8_t channel_type, const char* draft,
                                               int32_t draft_len);
/* The draft bytes are followed by a NUL that draft_len does not count. */
TAZU_API tazu_err tazu_store_list_pending_drafts(tazu_store* store, tazu_pending_draft_fn callback,
                                                 void* user_data);
/* Removes the staged draft only if it is byte for byte the given one. */
TAZU_API tazu_err tazu_store_confirm_pending_draft(tazu_store* store, const char* channel_id,
                                                   uint8_t channel_type, const char* draft,
                                                   int32_t draft_len);
/* Stages the position read through (above 0), keeping the larger one. */
TAZU_API tazu_err tazu_store_put_pending_unread_clear(tazu_store* store, const char* channel_id,
                                                      uint8_t channel_type, uint32_t read_through);
TAZU_API tazu_err tazu_store_list_pending_unread_clears(tazu_store* store,
                                                        tazu_pending_unread_clear_fn callback,
                                                        void* user_data);
/* Removes the staged clear only if its position is not above read_through. */
TAZU_API tazu_err tazu_store_confirm_pending_unread_clear(tazu_store* store, const char* channel_id,
                                                          uint8_t channel_type,
                                                          uint32_t read_through);

/* ---- Read receipts and read reports ----
 * Message ids are above 0. None of these calls a change callback. */

/* Records how many have read the message (count above 0); a count never goes down, and one for
 * a message not stored yet waits for it. */
TAZU_API tazu_err tazu_store_merge_read_receipt(tazu_store* store, const char* channel_id,
                                                uint8_t channel_type, int64_t message_id,
                                                int32_t read_count);
/* The stored, visible message's count; 0 when there is none. */
TAZU_API tazu_err tazu_store_get_read_receipt(tazu_store* store, const char* channel_id,
                                              uint8_t channel_type, int64_t message_id,
                                              int32_t* out_read_count);
/* Queues a read report per id unless one is queued; a report carries the stored message's
 * sequence number, else fallback_seq. *out_added receives how many were new. */
TAZU_API tazu_err tazu_store_enqueue_read_reports(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type, const int64_t* message_ids,
                                                  int32_t count, uint32_t fallback_seq,
                                                  int32_t* out_added);
/* A batch of one conversation's queued reports: 1 to 100 ids, ascending; valid only during the
 * call. */
typedef void (*tazu_read_report_batch_fn)(const char* channel_id, uint8_t channel_type,
                                          const int64_t* message_ids, int32_t count,
                                          void* user_data);
/* Calls back at most once with the next batch, the conversations taking turns; reports of
 * deleted, hidden or cleared messages are dropped on the way. The reports stay queued until
 * cancelled. */
TAZU_API tazu_err tazu_store_next_read_reports(tazu_store* store,
                                               tazu_read_report_batch_fn callback, void* user_data);
/* Removes the listed reports, or every report of the conversation when message_ids is null and
 * count is 0. */
TAZU_API tazu_err tazu_store_cancel_read_reports(tazu_store* store, const char* channel_id,
                                                 uint8_t channel_type, const int64_t* message_ids,
                                                 int32_t count);

/* ---- Reactions ----
 * One reaction per message, user and emoji; a reaction taken back is kept as deleted. Local
 * writes always apply; a synced reaction applies only when nothing newer of that user on that
 * message is known, and replaces the user's other emojis there. The four writing calls fire the
 * reaction callback once per record after the write, also when it changed nothing. */

typedef struct tazu_reaction {
    int64_t message_id;
    const char* channel_id; /* null counts as empty on input */
    uint8_t channel_type;
    const char* uid;   /* required on input */
    const char* emoji; /* required on input */
    int64_t timestamp; /* seconds */
    uint8_t deleted;   /* 1 when taken back */
} tazu_reaction;

typedef struct tazu_synced_reaction {
    int64_t message_id;
    const char* channel_id;
    uint8_t channel_type;
    const char* uid;
    const char* emoji;
    int64_t timestamp;
    uint8_t deleted;
    int64_t server_seq; /* the service's reaction sequence number */
} tazu_synced_reaction;

typedef struct tazu_reaction_count {
    const char* emoji;
    int32_t count;
} tazu_reaction_count;

typedef void (*tazu_reaction_row_fn)(const tazu_reaction* reaction, void* user_data);
typedef void (*tazu_synced_reaction_row_fn)(const tazu_synced_reaction* reaction, void* user_data);
typedef void (*tazu_reaction_count_fn)(const tazu_reaction_count* count, void* user_data);

TAZU_API tazu_err tazu_store_put_reaction(tazu_store* store, const tazu_reaction* reaction);
/* All records or none. */
TAZU_API tazu_err tazu_store_put_reactions(tazu_store* store, const tazu_reaction* reactions,
                                           int32_t count);
/* Marks the reaction taken back. */
TAZU_API tazu_err tazu_store_remove_reaction(tazu_store* store, int64_t message_id, const char* uid,
                                             const char* emoji);
/* Merges one page of the conversation's reaction sync, all records or none (each of that
 * conversation, with message_id and server_seq above 0, a uid, an emoji of at most 64 bytes that
 * is empty only when taken back), and raises its cursor to cursor unless that is 0. */
TAZU_API tazu_err tazu_store_merge_synced_reactions(tazu_store* store, const char* channel_id,
                                                    uint8_t channel_type,
                                                    const tazu_synced_reaction* reactions,
                                                    int32_t count, int64_t cursor);
/* The message's active reactions by time, then uid. */
TAZU_API tazu_err tazu_store_list_reactions(tazu_store* store, int64_t message_id,
                                            tazu_reaction_row_fn callback, void* user_data,
                                            int32_t* out_count);
/* The message's synced reactions by server_seq, taken-back ones included. */
TAZU_API tazu_err tazu_store_list_synced_reactions(tazu_store* store, int64_t message_id,
                                                   tazu_synced_reaction_row_fn callback,
                                                   void* user_data);
/* One row per emoji with its count of active reactions, most frequent first, then by emoji. */
TAZU_API tazu_err tazu_store_reaction_summary(tazu_store* store, int64_t message_id,
                                              tazu_reaction_count_fn callback, void* user_data,
                                              int32_t* out_count);
/* The conversation's reaction sync position (channel_type 1 or 2), 0 when never synced. */
TAZU_API tazu_err tazu_store_reaction_sync_cursor(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type, int64_t* out_cursor);
/* ---- Channels and members ----
 * A small profile per channel and the member list of each channel; the JSON texts are kept as
 * given and never read. Null texts of input records count as empty; texts of returned records
 * are never null. A get that finds nothing (or fails) is 6; a listing whose query fails still
 * returns 0 with fewer rows. Writes fire their callback only after they completed. */

struct tazu_channel {
    const char* channel_id;
    uint8_t channel_type;
    const char* name;
    const char* avatar;
    uint8_t mute; /* 0 or 1; any nonzero input is stored as 1 */
    const char* extra_json;
};

/* role: 0 member, 1 administrator, 2 owner; any value is kept and orders the list. */
typedef struct tazu_member {
    const char* channel_id;
    uint8_t channel_type;
    const char* uid;
    const char* name;
    const char* avatar;
    int32_t role;
    const char* extra_json;
} tazu_member;

typedef void (*tazu_member_row_fn)(const tazu_member* member, void* user_data);

/* Inserts the channel or replaces its name, avatar, mute and extra_json; then the channel
 * callback with the values written (texts valid until the next channel notice). */
TAZU_API tazu_err tazu_store_put_channel(tazu_store* store, const tazu_channel* channel);
/* Texts valid until the next tazu_store_get_channel on the handle; out untouched on 6. */
TAZU_API tazu_err tazu_store_get_channel(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type, tazu_channel* out);
/* Inserts the member or replaces its name, avatar, role and extra_json; then the members
 * callback with the member's channel. */
TAZU_API tazu_err tazu_store_put_member(tazu_store* store, const tazu_member* member);
/* All in one transaction, all or nothing (1 when any member lacks channel_id or uid, nothing
 * written); then one members callback per member in array order. count <= 0 writes nothing. */
TAZU_API tazu_err tazu_store_put_members(tazu_store* store, const tazu_member* members,
                                         int32_t count);
/* Texts valid until the next tazu_store_get_member on the handle. */
TAZU_API tazu_err tazu_store_get_member(tazu_store* store, const char* channel_id,
                                        uint8_t channel_type, const char* uid, tazu_member* out);
/* By role, highest first, then uid in byte order; at most limit when limit > 0. The list is read
 * whole before the first callback. */
TAZU_API tazu_err tazu_store_list_members(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type, int32_t limit,
                                          tazu_member_row_fn callback, void* user_data,
                                          int32_t* out_count);
/* -1 on failure. */
TAZU_API int32_t tazu_store_member_count(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type);
/* Both succeed also when nothing matched, and then fire the members callback. */
TAZU_API tazu_err tazu_store_remove_member(tazu_store* store, const char* channel_id,
                                           uint8_t channel_type, const char* uid);
TAZU_API tazu_err tazu_store_clear_members(tazu_store* store, const char* channel_id,
                                           uint8_t channel_type);

/* ---- Reminders ----
 * The service's reminders, keyed by its reminder number across all channels; never deleted.
 * Every write fires the reminder callback once after it completed. */

typedef struct tazu_reminder {
    int64_t reminder_id;
    const char* channel_id;
    uint8_t channel_type;
    int32_t reminder_type; /* kept, never interpreted */
    uint32_t message_seq;  /* the message the reminder points at */
    const char* uid;
    const char* text;
    uint8_t done; /* 0 or 1; any nonzero input is stored as 1 */
    const char* data_json;
} tazu_reminder;

typedef void (*tazu_reminder_row_fn)(const tazu_reminder* reminder, void* user_data);

/* Inserts the reminder or overwrites every other field of the one with its number (which may so
 * move to another channel). */
TAZU_API tazu_err tazu_store_put_reminder(tazu_store* store, const tazu_reminder* reminder);
/* All in one transaction, all or nothing (1 when any lacks channel_id, nothing written). */
TAZU_API tazu_err tazu_store_put_reminders(tazu_store* store, const tazu_reminder* reminders,
                                           int32_t count);
/* By message_seq ascending; only undone ones when undone_only is nonzero; at most limit when
 * limit > 0. Read whole before the first callback. */
TAZU_API tazu_err tazu_store_list_reminders(tazu_store* store, const char* channel_id,
                                            uint8_t channel_type, uint8_t undone_only,
                                            int32_t limit, tazu_reminder_row_fn callback,
                                            void* user_data, int32_t* out_count);
/* 0 also when no reminder has the number. */
TAZU_API tazu_err tazu_store_mark_reminder_done(tazu_store* store, int64_t reminder_id);
/* Undone reminders of the channel, or of all channels when channel_id is null or empty; -1 on
 * failure. */
TAZU_API int32_t tazu_store_undone_reminder_count(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type);

/* ---- Original-image cache ----
 * Bytes (1 to 26214400 each) under a key of exactly 64 characters 0-9a-f. At most 8 entries and
 * 64 MiB of stored bytes are kept; a put evicts the least recently stored or read entries beyond
 * either limit (never the one it stores). Sealed like content in a protected store. No change
 * callback fires. */

/* The bytes are valid only during the call. */
typedef void (*tazu_image_bytes_fn)(const uint8_t* data, uint32_t size, void* user_data);

/* Stores the bytes under the key, replacing an entry of that key, as the newest entry. */
TAZU_API tazu_err tazu_image_cache_put(tazu_store* store, const char* key, const uint8_t* data,
                                       uint32_t size);
/* Calls back once with the bytes and makes the entry the newest; 6 when there is none. */
TAZU_API tazu_err tazu_image_cache_get(tazu_store* store, const char* key,
                                       tazu_image_bytes_fn callback, void* user_data);
/* Deletes the entry with the key, or every entry when key is null; 0 also when none was there. */
TAZU_API tazu_err tazu_image_cache_remove(tazu_store* store, const char* key);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_CLIENT_H */
