// The exports of libtazu-client.so that the program binds, in table order. Kept apart from the
// binding so that the stub libraries of the tests export the same names.
#pragma once

// Holds one list of exported function names as an X-macro: the user passes a one-argument macro as
// X, and the list expands it once per entry, from top to bottom. Nothing separates the entries, so
// X must supply its own comma or semicolon; if X(name) gives #name followed by a comma, the result
// is the start of an array of strings. An entry's place becomes its index in a table built this
// way, so inserting or moving one shifts those after it. Each line but the last needs its trailing
// backslash, or the list ends there.
#define MIRVOK_STORE_EXPORTS(X)                 \
    X(tazu_store_open_protected)                \
    X(tazu_store_apply_conversation_page)       \
    X(tazu_store_stage_empty_conversation_ack)  \
    X(tazu_store_projected_conversation_cursor) \
    X(tazu_store_pending_conversation_ack)      \
    X(tazu_store_clear_conversation_ack)        \
    X(tazu_store_put_pending_draft)             \
    X(tazu_store_list_pending_drafts)           \
    X(tazu_store_confirm_pending_draft)         \
    X(tazu_store_put_pending_unread_clear)      \
    X(tazu_store_list_pending_unread_clears)    \
    X(tazu_store_confirm_pending_unread_clear)  \
    X(tazu_store_apply_conversation_sync_v2)    \
    X(tazu_store_update_conversation_snapshot)  \
    X(tazu_store_apply_unread_snapshot)         \
    X(tazu_store_list_conversation_snapshot_v2) \
    X(tazu_store_close)                         \
    X(tazu_store_import_history)                \
    X(tazu_store_project_confirmed)             \
    X(tazu_store_replay_history)                \
    X(tazu_outbox_import)                       \
    X(tazu_outbox_list)                         \
    X(tazu_outbox_list_queued)                  \
    X(tazu_outbox_enqueue)                      \
    X(tazu_outbox_claim)                        \
    X(tazu_outbox_claim_with_client_no)         \
    X(tazu_outbox_find_submitted)               \
    X(tazu_outbox_cancel)                       \
    X(tazu_outbox_retry)                        \
    X(tazu_outbox_release)                      \
    X(tazu_outbox_fail)                         \
    X(tazu_outbox_fail_queued_channel)          \
    X(tazu_outbox_list_queued_groups)           \
    X(tazu_image_cache_get)                     \
    X(tazu_image_cache_put)                     \
    X(tazu_image_cache_remove)                  \
    X(tazu_store_merge_read_receipt)            \
    X(tazu_store_get_read_receipt)              \
    X(tazu_store_merge_synced_reactions)        \
    X(tazu_store_reaction_sync_cursor)          \
    X(tazu_store_list_synced_reactions)         \
    X(tazu_outbox_confirm)                      \
    X(tazu_store_hide_message)                  \
    X(tazu_store_visible_history)               \
    X(tazu_store_search_text)                   \
    X(tazu_store_enqueue_read_reports)          \
    X(tazu_store_cancel_read_reports)           \
    X(tazu_store_next_read_reports)
