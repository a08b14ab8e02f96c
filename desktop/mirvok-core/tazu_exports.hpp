// The exports of libtazu.so that the program binds, in table order, as (entry, export). Kept
// apart from the binding so that the stub libraries of the tests export the same names.
#pragma once

#define MIRVOK_TAZU_EXPORTS(X)                                \
    X(create, qv_client_create)                               \
    X(destroy, qv_client_destroy)                             \
    X(connect, qv_client_connect)                             \
    X(close, qv_client_close)                                 \
    X(on_state, qv_client_on_state)                           \
    X(last_reason, qv_client_last_reason)                     \
    X(on_text_stream, qv_client_on_text_stream)               \
    X(on_persistent_message, qv_client_on_persistent_message) \
    X(on_cmd, qv_client_on_cmd)                               \
    X(on_sendack, qv_client_on_sendack)                       \
    X(send_content, qv_client_send_content)                   \
    X(send_content_with_id, qv_client_send_content_with_id)   \
    X(send_text, qv_client_send_text)                         \
    X(poll, qv_poll)
