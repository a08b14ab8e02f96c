/* tazu: the encrypted real-time messaging client.
 *
 * One qv_client handle is used from one thread. Every callback, timer and I/O completion runs
 * on that thread, inside qv_client_connect, qv_client_close, qv_client_set_transport,
 * qv_client_destroy, qv_poll or a send; nothing else runs in between. Record and text pointers
 * handed to a callback are valid only until it returns. Texts are NUL-terminated UTF-8 and are
 * copied before a call returns. Booleans are bytes: 0 is false, anything else true.
 *
 * Calls made from inside a callback: connect and set_transport return QV_ERR_BUSY, qv_poll
 * returns 0, close and destroy do nothing; sends, registrations and the queries proceed.
 */
#ifndef TAZU_H
#define TAZU_H

#include <stdint.h>

#if defined(__GNUC__)
#define QV_API __attribute__((visibility("default")))
#else
#define QV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qv_client qv_client;

typedef int32_t qv_err;
#define QV_OK 0
#define QV_ERR_INVALID_ARG 1
#define QV_ERR_BUSY 7
#define QV_ERR_INTERNAL 99

/* Session states reported by the state callback and qv_client_state. */
#define QV_STATE_IDLE 0
#define QV_STATE_CONNECTING 1
#define QV_STATE_HANDSHAKING 2
#define QV_STATE_CONNECTED 3
#define QV_STATE_RECONNECTING 4
#define QV_STATE_CLOSED 5

/* Text-stream states. */
#define QV_TEXT_STREAM_PROGRESS 0u
#define QV_TEXT_STREAM_END 1u
#define QV_TEXT_STREAM_DROPPED 2u

typedef struct qv_connect_options {
    const char* host; /* required: dotted IPv4 or host name; unused with a caller transport */
    uint16_t port;
    const char* uid;       /* required */
    const char* token;     /* required */
    const char* device_id; /* NULL means empty */
    uint8_t device_kind;   /* 0 means 2 */
    int64_t connect_value;
} qv_connect_options;

typedef struct qv_message {
    const char* from_uid;
    const char* channel_id;
    uint8_t channel_type;
    uint64_t message_id;
    uint32_t message_seq;
    const char* payload;
    uint8_t setting_bit7;
    const char* client_msg_no;
    uint64_t timestamp;
    uint8_t stream;
} qv_message;

typedef struct qv_game_message {
    const char* from_uid;
    const char* channel_id;
    uint8_t channel_type;
    uint64_t message_id;
    uint32_t message_seq;
    const char* action;
    const char* data;
    int32_t schema_version;
    uint8_t setting_bit7;
    const char* client_msg_no;
    uint64_t timestamp;
} qv_game_message;

typedef struct qv_cmd_message {
    const char* from_uid;
    const char* channel_id;
    uint8_t channel_type;
    uint64_t message_id;
    uint32_t message_seq;
    const char* cmd;
    const char* param;
    const char* sign;
    const char* client_msg_no;
    uint64_t timestamp;
} qv_cmd_message;

typedef struct qv_event {
    const char* id;
    const char* type;
    uint64_t number;
    const uint8_t* data; /* not terminated; may be NULL when data_len is 0 */
    uint32_t data_len;
} qv_event;

typedef struct qv_sub_result {
    const char* channel_id;
    uint8_t channel_type;
    uint8_t subscribe; /* 1 subscribe, 0 unsubscribe */
    uint8_t reason;    /* 0 when abandoned or timed out */
} qv_sub_result;

typedef struct qv_send_ack {
    uint32_t client_seq;
    uint64_t message_id;
    uint32_t message_seq;
    uint8_t reason; /* 1: stored */
} qv_send_ack;

/* A byte stream carried by the caller. All five functions run on the polling thread.
 * poll_read results: 0 nothing now; 1 connected; -2 the oldest accepted block was sent;
 * 2..16385 that many bytes minus one were written to the buffer; anything else: closed. */
typedef struct qv_transport {
    void* user_data;
    int32_t (*connect)(void* user_data);
    int32_t (*send)(void* user_data, const uint8_t* bytes, uint32_t length);
    int32_t (*poll_read)(void* user_data, uint8_t* buffer, uint32_t capacity);
    void (*close)(void* user_data);
} qv_transport;

typedef void (*qv_state_cb)(int32_t state, void* user_data);
typedef void (*qv_message_cb)(const qv_message* message, void* user_data);
typedef void (*qv_game_cb)(const qv_game_message* message, void* user_data);
typedef void (*qv_cmd_cb)(const qv_cmd_message* message, void* user_data);
typedef void (*qv_event_cb)(const qv_event* event, void* user_data);
typedef void (*qv_sub_cb)(const qv_sub_result* result, void* user_data);
typedef void (*qv_sendack_cb)(const qv_send_ack* ack, void* user_data);
typedef void (*qv_text_stream_cb)(const qv_message* message, const char* text, uint32_t length,
                                  uint32_t state, void* user_data);

QV_API const char* qv_version(void); /* "1.0.0" */
QV_API uint8_t qv_proto_version(void);

QV_API qv_client* qv_client_create(void);
QV_API void qv_client_destroy(qv_client* client);
QV_API qv_err qv_client_connect(qv_client* client, const qv_connect_options* options);
QV_API void qv_client_close(qv_client* client);
QV_API qv_err qv_client_set_transport(qv_client* client, const qv_transport* transport);
/* Optional, for a caller transport whose work runs on other threads: fd is a descriptor (an
 * eventfd, a pipe's read end, a socket) that the transport keeps readable while poll_read has
 * something to report, and quiet once poll_read has reported 0. A waiting qv_poll then sleeps on
 * it and takes a report as soon as it is queued, instead of asking the transport again in short
 * steps (what it does without one, and after fd -1 removes it). The library only waits on it: it
 * never reads, writes or closes it. It must stay open until the handle is destroyed, another
 * transport (or NULL) is installed, which also removes it, or another descriptor is named.
 * Returns QV_ERR_INVALID_ARG without a caller transport, for fd below -1 and for a descriptor
 * that cannot be waited on (none is kept then), QV_ERR_BUSY from inside a callback. */
QV_API qv_err qv_client_set_transport_wakeup(qv_client* client, int32_t fd);
/* 1 when any work was done. A negative timeout waits for the next completion or timer. */
QV_API int32_t qv_poll(qv_client* client, int32_t timeout_ms);
QV_API int32_t qv_client_state(qv_client* client);
QV_API uint8_t qv_client_last_reason(qv_client* client);

QV_API void qv_client_on_state(qv_client* client, qv_state_cb callback, void* user_data);
QV_API void qv_client_on_message(qv_client* client, qv_message_cb callback, void* user_data);
QV_API void qv_client_on_persistent_message(qv_client* client, qv_message_cb callback,
                                            void* user_data);
QV_API void qv_client_on_game(qv_client* client, qv_game_cb callback, void* user_data);
QV_API void qv_client_on_cmd(qv_client* client, qv_cmd_cb callback, void* user_data);
QV_API void qv_client_on_event(qv_client* client, qv_event_cb callback, void* user_data);
QV_API void qv_client_on_sub(qv_client* client, qv_sub_cb callback, void* user_data);
QV_API void qv_client_on_sendack(qv_client* client, qv_sendack_cb callback, void* user_data);
QV_API void qv_client_on_text_stream(qv_client* client, qv_text_stream_cb callback,
                                     void* user_data);

/* Sends give the client_seq used, 0 when nothing was sent (not connected, bad arguments). The
 * outcome arrives through the send-acknowledgement callback. */
QV_API uint32_t qv_client_send_content(qv_client* client, const char* channel_id,
                                       uint8_t channel_type, const char* payload,
                                       uint8_t setting_bit7);
/* client_msg_no: exactly 32 characters of 0-9 and a-f. */
QV_API uint32_t qv_client_send_content_with_id(qv_client* client, const char* channel_id,
                                               uint8_t channel_type, const char* payload,
                                               uint8_t setting_bit7, const char* client_msg_no);
QV_API uint32_t qv_client_send_text(qv_client* client, const char* channel_id, uint8_t channel_type,
                                    const char* text, uint8_t setting_bit7);
QV_API uint32_t qv_client_send_cmd(qv_client* client, const char* channel_id, uint8_t channel_type,
                                   const char* cmd, const char* param);
QV_API uint32_t qv_client_send_game(qv_client* client, const char* channel_id, uint8_t channel_type,
                                    const char* action, const char* data, uint8_t setting_bit7);
/* 1 when the request was sent; the outcome arrives through the subscription-result callback. */
QV_API uint8_t qv_client_subscribe(qv_client* client, const char* channel_id, uint8_t channel_type,
                                   const char* param);
QV_API uint8_t qv_client_unsubscribe(qv_client* client, const char* channel_id,
                                     uint8_t channel_type);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_H */
