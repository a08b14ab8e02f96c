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
    TAZU_ERR_CANNOT_OPEN = 2,   /* opening: the database file cannot be opened */
    TAZU_ERR_CORRUPT = 3,       /* opening: corrupt or not a database */
    TAZU_ERR_SCHEMA = 4,        /* opening: the schema version cannot be read or upgraded */
    TAZU_ERR_BUSY = 5,          /* opening: busy or locked */
    TAZU_ERR_NOT_FOUND = 6,     /* no such record, or not in the required state */
    TAZU_ERR_FAILED = 7         /* any other failure, also a protection mode that does not match */
} tazu_err;

/* A conversation summary. As a callback argument its texts live in the handle's notice buffers. */
typedef struct tazu_conversation {
    const char* channel_id;
    uint8_t channel_type;
    int32_t unread;
    const char* last_client_msg_no;
    uint32_t last_message_seq;
    int64_t last_timestamp;     /* seconds */
    const char* last_content_json;
} tazu_conversation;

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

/* "2.0.0"; static, never freed. */
TAZU_API const char* tazu_version(void);

/* Opens or creates the store at path; ":memory:" opens a private in-memory store. The first open
 * of a new or empty store fixes its mode: plain, or protected (content columns sealed for the
 * current user). A store never opens in the other mode (7). On failure *out stays null. */
TAZU_API tazu_err tazu_store_open(const char* path, tazu_store** out);
TAZU_API tazu_err tazu_store_open_protected(const char* path, tazu_store** out);

/* Frees the handle and closes its connection; a null handle is ignored. */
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

#ifdef __cplusplus
}
#endif

#endif /* TAZU_CLIENT_H */
