// Random call sequences on the exported interface of an in-memory store, plain or protected, read
// from the input: each step picks a function and its arguments (texts from a small pool that
// collides often, or raw bytes; ids, counts and limits from the input, null pointers included).
// Besides the sanitizers, it checks what no correct store can break: result codes of the calls
// are 0, 1, 6 or 7; out counts equal the rows delivered; returned texts are never null; unread
// counts are never negative; outbox numbers only grow; a stored image and a staged draft read
// back as written. A callback sometimes closes the handle, after which the sequence goes on with
// a new store.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tazu_client.h"

namespace {

// Prints before aborting, so the broken rule stands in the log next to the crash. abort skips
// atexit handlers, so the folder that remove_data_home would delete stays behind after a failure.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "store invariant broken: %s\n", what);
    std::abort();
}

// The condition is evaluated before the call, so one that reads an output must guard it itself, as
// in rc != TAZU_OK || out.unread >= 0.
void check(bool holds, const char* what) {
    if (!holds) {
        broken(what);
    }
}

// Also applied to calls on a handle that a callback has just closed: these too must answer with
// one of the four codes.
void check_code(tazu_err rc) {
    check(rc == TAZU_OK || rc == TAZU_ERR_INVALID_ARGUMENT || rc == TAZU_ERR_NOT_FOUND ||
              rc == TAZU_ERR_FAILED,
          "result code out of range");
}

// Turns the raw input into decisions, one byte at a time from the front. Reading past the end
// gives zeros instead of failing, so a step begun on the last byte still completes: number() then
// gives 0, count() gives -1 and text() gives null.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The first byte picks the kind and only the default takes a second one: 2 gives 2147483647,
    // while 4 followed by 9 gives 9 % 6 = 3. Callers that cast to 32 bits turn both -1 and
    // INT64_MAX into 4294967295 when unsigned and into -1 when signed.
    std::int64_t number() {
        // Mostly small values, sometimes the edges.
        switch (byte() % 8) {
            case 0:
                return 0;
            case 1:
                return -1;
            case 2:
                return INT32_MAX;
            case 3:
                return INT64_MAX;
            default:
                return byte() % 6;
        }
    }
    // Runs from -1 to 3, so about one count in five is negative. A caller with two elements takes
    // it % 3, which turns 3 into 0 and keeps -1, giving -1 to 2.
    std::int32_t count() { return static_cast<std::int32_t>(byte() % 5) - 1; }
    // Owned texts stay valid for the whole step.
    const char* text() {
        static const char* const kPool[] = {"", "a", "b", "g", "u", "a:1", "x|y", "me"};
        // Of sixteen picks one gives null and one a raw text; the others index the pool by pick %
        // 8, so 10 gives "b". The first two pool entries come up half as often as the rest,
        // because picks 0 and 1 are taken.
        const std::uint8_t pick = byte();
        if (pick % 16 == 0) {
            return nullptr;
        }
        if (pick % 16 == 1) {
            // From 0 to 11 bytes, so a raw text can be empty too. Its bytes need not form valid
            // UTF-8.
            const std::size_t length = byte() % 12;
            std::string raw;
            for (std::size_t i = 0; i < length; ++i) {
                raw.push_back(static_cast<char>(byte() | 1));  // no NUL inside
            }
            texts_.push_back(std::move(raw));
            return texts_.back().c_str();
        }
        return kPool[pick % 8];
    }
    // Frees the raw texts handed out so far, so a pointer from text() must not be kept from one
    // step to the next.
    void end_step() { texts_.clear(); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    // Short strings keep their characters inside the string object, so a container that moved its
    // elements while growing would leave earlier pointers from text() dangling.
    std::deque<std::string> texts_;  // a deque keeps earlier texts in place
};

// State shared by the steps and callbacks of one input. store, closed and highest_outbox_id start
// afresh with each store opened, while rows runs on over the whole input, so a count is taken as a
// difference from the start of the step.
struct Run {
    tazu_store* store = nullptr;
    bool protect = false;
    bool close_in_callback = false;
    bool closed = false;
    std::uint32_t highest_outbox_id = 0;
    int rows = 0;
};

// The one run in progress. Callbacks compare their user data with it before using the pointer, so
// a store that hands back a wrong pointer, or calls after the run has ended, is caught.
Run* current = nullptr;

// Every callback comes here first: count it, and close the handle when the step asked for it.
void seen(void* user_data) {
    auto* run = static_cast<Run*>(user_data);
    check(run == current, "callback with foreign user data");
    ++run->rows;
    if (run->close_in_callback && !run->closed) {
        // Set before the close, so that a callback raised by the closing itself would not close a
        // second time. The old handle stays in run->store, and the check below needs the store to
        // recognise it as closed and answer -1.
        run->closed = true;
        tazu_store_close(run->store);
        check(tazu_store_schema_version(run->store) == -1, "closed handle still answers");
    }
}

void text_ok(const char* text) {
    check(text != nullptr, "null text in a returned record");
}

// Row callback of both history calls and of the text search. The fields are checked before seen(),
// because seen() may close the store and the record must not be relied on after that.
void on_message(const tazu_message* m, void* u) {
    text_ok(m->channel_id);
    text_ok(m->client_msg_no);
    text_ok(m->content_json);
    text_ok(m->revoker);
    text_ok(m->content_edited);
    seen(u);
}

// Serves both as the row callback of the conversation list and as a change callback of each store,
// so a write that reports a changed conversation adds to rows as well.
void on_conversation(const tazu_conversation* c, void* u) {
    text_ok(c->channel_id);
    text_ok(c->last_content_json);
    check(c->unread >= 0, "negative unread count");
    seen(u);
}

// Opens an empty store and sets its change callbacks, at the start of an input and again after a
// callback closed the store before it. The address of run is handed over as user data, so run must
// stay in place until the store is closed.
void open_store(Run& run) {
    run.store = nullptr;
    run.closed = false;
    run.highest_outbox_id = 0;
    const tazu_err rc = run.protect ? tazu_store_open_protected(":memory:", &run.store)
                                    : tazu_store_open(":memory:", &run.store);
    check(rc == TAZU_OK && run.store != nullptr, "in-memory store does not open");
    // A fixed number: when the store's schema version changes, this must change with it, or each
    // input fails at its first open.
    check(tazu_store_schema_version(run.store) == 27, "schema version of a new store");
    // The change callbacks set here end in seen(), so a step with close_in_callback can lose its
    // store in the middle of a write as well as during a listing.
    tazu_store_on_conversation_changed(run.store, on_conversation, &run);
    tazu_store_on_channel_changed(
        run.store,
        [](const tazu_channel* c, void* u) {
            text_ok(c->name);
            seen(u);
        },
        &run);
    tazu_store_on_members_changed(
        run.store, [](const char* id, uint8_t, void* u) { text_ok(id), seen(u); }, &run);
    tazu_store_on_reminder_changed(
        run.store, [](void* u) { seen(u); }, &run);
    tazu_store_on_reaction_changed(
        run.store, [](int64_t, void* u) { seen(u); }, &run);
    tazu_store_on_message_changed(
        run.store, [](int64_t, void* u) { seen(u); }, &run);
}

// Fields are drawn in the order of the lines, so moving one changes what a saved input means. The
// text pointers borrow from the input and hold only until end_step().
tazu_message message_from(Input& in) {
    tazu_message m{};
    m.channel_id = in.text();
    m.channel_type = in.byte() % 3;
    m.client_msg_no = in.text();
    // Ids repeat often because half the kinds of number() give 0 to 5, so later steps that delete,
    // edit or revoke by number can hit a message put earlier.
    m.message_id = in.number();
    m.message_seq = static_cast<std::uint32_t>(in.number());
    m.from_uid = in.text();
    m.content_type = in.byte() % 3;
    m.content_json = in.text();
    m.timestamp = in.number();
    m.status = in.byte() % 3;
    m.revoked = in.byte() % 2;
    m.revoker = in.text();
    m.edited = in.byte() % 2;
    m.content_edited = in.text();
    m.deleted = in.byte() % 2;
    m.readed = in.byte() % 2;
    // From -2 to 2: a draw of -1 gives -1 % 4 - 1 = -2, and INT32_MAX gives 3 - 1 = 2.
    m.readed_count = static_cast<std::int32_t>(in.number() % 4) - 1;
    return m;
}

// A call with out_count: the count must equal the rows delivered (unless a callback closed the
// handle, which stops the delivery).
void check_rows(Run& run, tazu_err rc, int32_t out_count, int rows_before) {
    check_code(rc);
    // The count is compared on success only, as a failed call need not write it. rows_before must
    // date from before this call with no other callback in between, since a change callback would
    // add to the difference too.
    if (rc == TAZU_OK && !run.closed) {
        check(out_count == run.rows - rows_before, "out count differs from rows delivered");
    }
}

// Draws one operation with its arguments and runs it on the current store. The cases leave by
// break, not return, so that end_step() is reached. Once run.closed is set, s is a dead handle for
// the rest of the step: a further call may be checked for its code, but checks on its values have
// to be skipped.
void step(Run& run, Input& in) {
    tazu_store* s = run.store;
    const int rows_before = run.rows;
    // No difference in rows can be -5, so a call that succeeds without writing its count fails the
    // comparison even when it delivered nothing.
    int32_t out_count = -5;
    // Values 0 to 38 have a case of their own and 39 goes to the default. As 256 is 6 * 40 + 16,
    // operations 0 to 15 come up for seven byte values and the others for six. A new case needs a
    // larger modulus, which gives bytes from 40 up a new meaning in saved inputs.
    const std::uint8_t op = in.byte() % 40;
    switch (op) {
        case 0: {
            const tazu_message m = message_from(in);
            check_code(tazu_store_put_message(s, &m));
            break;
        }
        case 1: {
            const tazu_message m = message_from(in);
            tazu_conversation out{};
            // The out record is left null for even bytes, so taking in a message is also tried
            // without asking for the conversation.
            const tazu_err rc = tazu_store_ingest_message(s, &m, in.byte() % 2 ? &out : nullptr);
            check_code(rc);
            break;
        }
        case 2: {
            tazu_message out{};
            const tazu_err rc =
                tazu_store_get_message(s, in.text(), in.byte() % 3, in.text(), &out);
            check_code(rc);
            // Only a successful lookup has to fill the record; after a failure it may still be
            // zeroed, with null texts.
            if (rc == TAZU_OK) {
                text_ok(out.content_json);
            }
            break;
        }
        case 3:
            check_code(tazu_store_delete_message(s, in.number()));
            break;
        case 4:
            check_code(tazu_store_edit_message(s, in.number(), in.text()));
            break;
        case 5:
            check_code(tazu_store_revoke_message(s, in.number(), in.text()));
            break;
        case 6:
            check_code(tazu_store_hide_message(s, in.text(), in.byte() % 3, in.number()));
            break;
        case 7:
            // An answer of -1 is let through, so only values below it fail.
            check(tazu_store_message_count(s, in.text(), in.byte() % 3) >= -1, "message count");
            break;
        case 8: {
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            const auto seq = static_cast<std::uint32_t>(in.number());
            // Gives -1 to 5, or 7, since INT32_MAX and INT64_MAX both leave 7 when divided by 30.
            // Negative and zero limits are thus part of the mix.
            const auto limit = static_cast<std::int32_t>(in.number() % 30);
            // The result is taken into rc first, so out_count has been written by the time it is
            // passed by value to check_rows.
            const tazu_err rc =
                in.byte() % 2
                    ? tazu_store_history(s, channel, type, seq, limit, on_message, &run, &out_count)
                    : tazu_store_visible_history(s, channel, type, seq, limit, on_message, &run,
                                                 &out_count);
            check_rows(run, rc, out_count, rows_before);
            break;
        }
        case 9: {
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            const char* query = in.text();
            const auto limit = static_cast<std::int32_t>(in.number() % 120);
            // From -2 to 1: a draw of -1 gives -1 % 3 - 1 = -2, and 2 gives 1. Negative offsets
            // therefore reach the search too.
            const auto offset = static_cast<std::int32_t>(in.number() % 3) - 1;
            check_rows(run,
                       tazu_store_search_text(s, channel, type, query, limit, offset, on_message,
                                              &run, &out_count),
                       out_count, rows_before);
            break;
        }
        case 10: {
            check_rows(run,
                       tazu_store_list_conversations(s, static_cast<std::int32_t>(in.number() % 9),
                                                     on_conversation, &run, &out_count),
                       out_count, rows_before);
            // A callback of the listing may have closed the store, and a closed handle is not held
            // to a total of 0 or more.
            if (!run.closed) {
                check(tazu_store_conversation_unread_total(s) >= 0,
                      "unread total of an open store");
            }
            break;
        }
        case 11: {
            // Braces evaluate from left to right, so the input bytes fill the fields in their
            // order.
            const tazu_conversation c{
                in.text(), static_cast<uint8_t>(in.byte() % 3), static_cast<int32_t>(in.number()),
                in.text(), static_cast<uint32_t>(in.number()),  in.number(),
                in.text()};
            check_code(tazu_store_put_conversation(s, &c));
            break;
        }
        case 12:
            check_code(tazu_store_clear_unread(s, in.text(), in.byte() % 3));
            break;
        case 13: {
            tazu_unread_snapshot out{};
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            const char* self = in.text();
            // last and read_to are drawn apart, so read_to can lie beyond last, for example 2 and
            // 5. The unread number that comes back must still not be negative.
            const auto last = static_cast<uint32_t>(in.number());
            const auto read_to = static_cast<uint32_t>(in.number());
            const tazu_err rc =
                tazu_store_apply_unread_snapshot(s, channel, type, self, last, read_to, &out);
            check_code(rc);
            check(rc != TAZU_OK || out.unread >= 0, "negative unread after a snapshot");
            break;
        }
        case 14: {
            tazu_history_boundary boundaries[2];
            // From -1 to 3, cut to the array's length further down. The arrays are filled whatever
            // the count is, so a count within bounds never meets an unset element.
            const int32_t boundary_count = in.count();
            for (auto& b : boundaries) {
                b = {in.text(), static_cast<uint8_t>(in.byte() % 3),
                     static_cast<uint32_t>(in.number())};
            }
            tazu_message messages[3];
            const int32_t message_count = in.count();
            for (auto& m : messages) {
                m = message_from(in);
            }
            const std::uint8_t kind = in.byte() % 3;
            // Null for one byte in four, whatever the count, so a null pointer with a positive
            // count is passed, and a valid pointer with a negative count as well.
            const tazu_history_boundary* bp = in.byte() % 4 ? boundaries : nullptr;
            const tazu_message* mp = in.byte() % 4 ? messages : nullptr;
            // Only the upper end is cut: 3 becomes 2 so that the call stays inside the array,
            // while -1 goes through as it is.
            const int32_t bc = boundary_count > 2 ? 2 : boundary_count;
            const int32_t mc = message_count > 3 ? 3 : message_count;
            check_code(kind == 0   ? tazu_store_import_history(s, bp, bc, mp, mc)
                       : kind == 1 ? tazu_store_import_confirmed(s, mp, mc)
                                   : tazu_store_project_confirmed(s, mp, mc));
            break;
        }
        case 15: {
            const int64_t hidden[] = {in.number(), in.number()};
            tazu_message messages[2] = {message_from(in), message_from(in)};
            // From -1 to 2, since 3 % 3 is 0, and so never more than the two elements above.
            const int32_t hidden_count = in.count() % 3;
            const int32_t message_count = in.count() % 3;
            check_code(tazu_store_replay_history(s, in.text(), in.byte() % 3,
                                                 static_cast<uint32_t>(in.number()), hidden,
                                                 hidden_count, messages, message_count));
            break;
        }
        case 16: {
            tazu_snapshot_item items[3];
            int64_t times[3];
            int64_t versions[3];
            for (int j = 0; j < 3; ++j) {
                items[j] = {in.text(),
                            static_cast<uint8_t>(in.byte() % 3),
                            in.text(),
                            in.text(),
                            in.number(),
                            static_cast<uint8_t>(in.byte() % 3),
                            static_cast<uint8_t>(in.byte() % 3)};
                times[j] = in.number();
                versions[j] = in.number();
            }
            // The remainder by 4 leaves -1 to 3 as they are, which fits three items. message_count
            // below comes out as -1, 0 or 1 to fit the single message m.
            const int32_t count = in.count() % 4;
            const tazu_message m = message_from(in);
            const int32_t message_count = in.count() % 2;
            switch (in.byte() % 4) {
                case 0:
                    // times and versions become null apart from each other and from count, so a
                    // page can come with both, either or neither.
                    check_code(tazu_store_apply_conversation_page(
                        s, items, in.byte() % 2 ? times : nullptr,
                        in.byte() % 2 ? versions : nullptr, count, &m, message_count, in.text(),
                        in.text(), in.number()));
                    break;
                case 1:
                    check_code(
                        tazu_store_apply_conversation_sync(s, items, count, &m, message_count));
                    break;
                case 2:
                    check_code(tazu_store_apply_conversation_sync_v2(s, items, times, count, &m,
                                                                     message_count));
                    break;
                default:
                    check_code(tazu_store_replace_conversation_snapshot(s, items, count));
                    break;
            }
            break;
        }
        case 17:
            // number() is never below -1, so the lowest value passed is -3 and the subtraction
            // cannot overflow.
            check_code(tazu_store_update_conversation_snapshot(s, in.text(), in.byte() % 3,
                                                               in.number() - 2));
            break;
        case 18:
            // Only the first form looks into the items; the second is held to its result code and
            // the checks in seen().
            if (in.byte() % 2) {
                check_code(tazu_store_list_conversation_snapshot(
                    s,
                    [](const tazu_snapshot_item* item, void* u) {
                        text_ok(item->title);
                        check(item->unread >= 0, "negative snapshot unread");
                        seen(u);
                    },
                    &run));
            } else {
                check_code(tazu_store_list_conversation_snapshot_v2(
                    s, [](const tazu_snapshot_item*, int64_t, void* u) { seen(u); }, &run));
            }
            break;
        case 19: {
            check_code(tazu_store_projected_conversation_cursor(
                s,
                [](int64_t, const char* cursor, void* u) {
                    text_ok(cursor);
                    seen(u);
                },
                &run));
            break;
        }
        case 20: {
            const char* uid = in.text();
            const char* device = in.text();
            const std::int64_t version = in.number();
            int64_t pending = -1;
            // uid and device come mostly from the small pool, so a later step can name the same
            // pair and find or clear what an earlier one staged.
            switch (in.byte() % 3) {
                case 0:
                    check_code(tazu_store_stage_empty_conversation_ack(s, uid, device, version));
                    break;
                case 1:
                    check_code(tazu_store_pending_conversation_ack(s, uid, device, &pending));
                    break;
                default:
                    check_code(tazu_store_clear_conversation_ack(s, uid, device, version));
                    break;
            }
            break;
        }
        case 21: {
            uint32_t id = 0;
            const tazu_err rc = tazu_outbox_enqueue(s, in.text(), in.byte() % 3, in.text(), &id);
            check_code(rc);
            if (rc == TAZU_OK) {
                // highest_outbox_id is 0 for a new store, so a number of 0 fails here as well.
                // Items imported by case 25 do not raise it: the rule compares enqueued numbers
                // with each other only.
                check(id > run.highest_outbox_id, "outbox number did not grow");
                run.highest_outbox_id = id;
            }
            break;
        }
        case 22: {
            // Numbers 0 to 5 lie within the 0 to 7 that case 25 imports, so these calls can meet
            // items that exist as well as ones that do not.
            const auto id = static_cast<uint32_t>(in.byte() % 6);
            switch (in.byte() % 5) {
                case 0:
                    check_code(tazu_outbox_claim(s, id));
                    break;
                case 1:
                    check_code(tazu_outbox_release(s, id));
                    break;
                case 2:
                    check_code(tazu_outbox_fail(s, id));
                    break;
                case 3:
                    check_code(tazu_outbox_cancel(s, id));
                    break;
                default:
                    check_code(tazu_outbox_retry(s, id, in.text(), in.byte() % 3));
                    break;
            }
            break;
        }
        case 23: {
            char buffer[40];
            const auto id = static_cast<uint32_t>(in.byte() % 6);
            const tazu_err rc = tazu_outbox_claim_with_client_no(s, id, buffer, 40);
            check_code(rc);
            // The length is read only on success, as the buffer is otherwise uninitialised. The 32
            // characters and their NUL fit into the 40 bytes offered.
            check(rc != TAZU_OK || std::strlen(buffer) == 32, "wire number length");
            break;
        }
        case 24: {
            const auto id = static_cast<uint32_t>(in.byte() % 6);
            const tazu_message m = message_from(in);
            check_code(tazu_outbox_confirm(s, id, &m));
            uint32_t found = 0;
            // Runs even when a callback of the confirm closed the store; the closed handle must
            // then still give one of the known codes.
            check_code(tazu_outbox_find_submitted(s, in.text(), in.byte() % 3, in.text(), &found));
            break;
        }
        case 25: {
            tazu_outbox_item items[2];
            for (auto& item : items) {
                item = {static_cast<uint32_t>(in.byte() % 8), in.text(),
                        static_cast<uint8_t>(in.byte() % 3), in.text(),
                        static_cast<uint8_t>(in.byte() % 4)};
            }
            const tazu_err rc = tazu_outbox_import(s, items, in.count() % 3);
            check_code(rc);
            break;
        }
        case 26: {
            const auto after = static_cast<uint32_t>(in.byte() % 4);
            // Gives -1 to 5, 253 or 775, the last two being what INT32_MAX and INT64_MAX leave
            // when divided by 1002.
            const auto limit = static_cast<int32_t>(in.number() % 1002);
            // Captures nothing, so it converts to the plain function pointer that both list calls
            // take; the run travels in the user data instead.
            const auto row = [](const tazu_outbox_item* item, void* u) {
                text_ok(item->content_json);
                check(item->state <= 2, "outbox state out of range");
                seen(u);
            };
            check_code(in.byte() % 2 ? tazu_outbox_list(s, after, limit, row, &run)
                                     : tazu_outbox_list_queued(s, after, limit, row, &run));
            if (!run.closed) {
                check_code(tazu_outbox_list_queued_groups(
                    s, [](const char* id, void* u) { text_ok(id), seen(u); }, &run));
            }
            break;
        }
        case 27: {
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            // Up to five bytes of any value, NUL included, so the length has to travel with the
            // draft and no C string function may be used on it.
            const std::size_t length = in.byte() % 6;
            std::string draft;
            for (std::size_t i = 0; i < length; ++i) {
                draft.push_back(static_cast<char>(in.byte()));
            }
            const tazu_err rc = tazu_store_put_pending_draft(s, channel, type, draft.data(),
                                                             static_cast<int32_t>(draft.size()));
            check_code(rc);
            if (rc != TAZU_OK) {
                break;
            }
            // The callback needs more than the run, so Look carries the run along and hands it on
            // to seen(), which accepts no other pointer.
            struct Look {
                Run* run;
                std::string channel;
                std::uint8_t type;
                std::string draft;
                bool found = false;
            } look{&run, channel, type, draft};
            check_code(tazu_store_list_pending_drafts(
                s,
                [](const char* id, uint8_t t, const char* bytes, uint32_t n, void* u) {
                    auto* l = static_cast<Look*>(u);
                    // Reads one byte past the given length: for a draft of 3 bytes the store owes
                    // a NUL at bytes[3] that n does not count.
                    check(bytes[n] == '\0', "draft not followed by a NUL");
                    // Drafts staged by earlier steps in the same store can be listed too, but only
                    // the one just written has a content known here.
                    if (l->channel == id && l->type == t) {
                        check(std::string(bytes, n) == l->draft, "draft reads back changed");
                        l->found = true;
                    }
                    seen(l->run);
                },
                &look));
            // A close inside the callback can end the listing before the draft is reached, so
            // finding it is required only while the store is open.
            check(run.closed || look.found, "staged draft not listed");
            if (!run.closed && in.byte() % 2) {
                // Confirms with exactly the bytes that were staged. When this is skipped, the
                // draft stays for later steps to list or write over.
                check_code(tazu_store_confirm_pending_draft(s, channel, type, draft.data(),
                                                            static_cast<int32_t>(draft.size())));
            }
            break;
        }
        case 28: {
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            const auto through = static_cast<uint32_t>(in.number());
            check_code(in.byte() % 2
                           ? tazu_store_put_pending_unread_clear(s, channel, type, through)
                           : tazu_store_confirm_pending_unread_clear(s, channel, type, through));
            check_code(tazu_store_list_pending_unread_clears(
                s,
                [](const char*, uint8_t, uint32_t through_seq, void* u) {
                    // through can be drawn as 0, so the store has to refuse or ignore such a clear
                    // and must not stage it.
                    check(through_seq > 0, "staged clear at 0");
                    seen(u);
                },
                &run));
            break;
        }
        case 29: {
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            const std::int64_t id = in.number();
            // The count can be -1, drawn as such or as INT64_MAX cut to 32 bits, yet the receipt
            // read back below must not be negative.
            check_code(tazu_store_merge_read_receipt(s, channel, type, id,
                                                     static_cast<int32_t>(in.number())));
            if (run.closed) {
                break;
            }
            int32_t count = -1;
            const tazu_err rc = tazu_store_get_read_receipt(s, channel, type, id, &count);
            check_code(rc);
            check(rc != TAZU_OK || count >= 0, "negative read count");
            break;
        }
        case 30: {
            const int64_t ids[] = {in.number(), in.number(), in.number()};
            int32_t added = -1;
            const int32_t count = in.count() % 4;
            const tazu_err rc = tazu_store_enqueue_read_reports(
                s, in.text(), in.byte() % 3, in.byte() % 4 ? ids : nullptr, count,
                static_cast<uint32_t>(in.number()), &added);
            check_code(rc);
            // With count 2, added may be 0, 1 or 2, which leaves room for ids that add nothing
            // new. With count -1 no value meets both bounds, so a negative count must not return
            // TAZU_OK.
            check(rc != TAZU_OK || (added >= 0 && added <= count), "reports added out of range");
            break;
        }
        case 31: {
            check_code(tazu_store_next_read_reports(
                s,
                [](const char*, uint8_t, const int64_t* ids, int32_t count, void* u) {
                    check(count >= 1 && count <= 100, "read report batch size");
                    // Strictly ascending also rules out the same id twice in a batch: 3 followed
                    // by 3 fails. A batch of one has no pair to compare.
                    for (int32_t i = 1; i < count; ++i) {
                        check(ids[i - 1] < ids[i], "read report batch not ascending");
                    }
                    seen(u);
                },
                &run));
            if (!run.closed) {
                const int64_t ids[] = {in.number()};
                // The count of 0 or 1 is drawn apart from the pointer, so null with a count of 1
                // is passed too.
                check_code(tazu_store_cancel_read_reports(
                    s, in.text(), in.byte() % 3, in.byte() % 2 ? ids : nullptr, in.byte() % 2));
            }
            break;
        }
        case 32: {
            tazu_reaction reactions[2];
            for (auto& r : reactions) {
                r = {in.number(), in.text(),   static_cast<uint8_t>(in.byte() % 3), in.text(),
                     in.text(),   in.number(), static_cast<uint8_t>(in.byte() % 2)};
            }
            switch (in.byte() % 3) {
                case 0:
                    check_code(tazu_store_put_reaction(s, &reactions[0]));
                    break;
                case 1:
                    check_code(tazu_store_put_reactions(s, reactions, in.count() % 3));
                    break;
                default:
                    // Takes only the key fields of the first record, which this step has not
                    // stored itself; a match comes from an earlier step that drew the same values.
                    check_code(tazu_store_remove_reaction(s, reactions[0].message_id,
                                                          reactions[0].uid, reactions[0].emoji));
                    break;
            }
            break;
        }
        case 33: {
            tazu_synced_reaction synced[2];
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            for (auto& r : synced) {
                // Three records in four carry the channel the merge is called for. The others draw
                // their own text, so a merge can meet records of another channel.
                r = {in.number(),
                     in.byte() % 4 ? channel : in.text(),
                     type,
                     in.text(),
                     in.text(),
                     in.number(),
                     static_cast<uint8_t>(in.byte() % 2),
                     in.number()};
            }
            check_code(tazu_store_merge_synced_reactions(s, channel, type, synced, in.count() % 3,
                                                         in.number()));
            if (!run.closed) {
                int64_t cursor = -1;
                const tazu_err rc = tazu_store_reaction_sync_cursor(s, channel, type, &cursor);
                check_code(rc);
                // The last argument of the merge can be -1, but the cursor read back must not be
                // negative. As cursor starts at -1, a call that succeeds without writing it fails
                // here too.
                check(rc != TAZU_OK || cursor >= 0, "negative reaction cursor");
            }
            break;
        }
        case 34: {
            const std::int64_t id = in.number();
            switch (in.byte() % 3) {
                case 0:
                    check_rows(run,
                               tazu_store_list_reactions(
                                   s, id,
                                   [](const tazu_reaction* r, void* u) {
                                       text_ok(r->emoji);
                                       // This listing must leave out reactions marked as deleted;
                                       // the synced listing below is not held to that.
                                       check(r->deleted == 0, "taken-back reaction listed");
                                       seen(u);
                                   },
                                   &run, &out_count),
                               out_count, rows_before);
                    break;
                case 1:
                    check_code(tazu_store_list_synced_reactions(
                        s, id, [](const tazu_synced_reaction*, void* u) { seen(u); }, &run));
                    break;
                default:
                    check_rows(run,
                               tazu_store_reaction_summary(
                                   s, id,
                                   [](const tazu_reaction_count* c, void* u) {
                                       // An emoji that nobody uses must be missing from the
                                       // summary, not listed with 0.
                                       check(c->count > 0, "empty emoji in a summary");
                                       seen(u);
                                   },
                                   &run, &out_count),
                               out_count, rows_before);
                    break;
            }
            break;
        }
        case 35: {
            const tazu_channel channel{in.text(), static_cast<uint8_t>(in.byte() % 3),
                                       in.text(), in.text(),
                                       in.byte(), in.text()};
            check_code(tazu_store_put_channel(s, &channel));
            if (!run.closed) {
                tazu_channel out{};
                const tazu_err rc = tazu_store_get_channel(s, in.text(), in.byte() % 3, &out);
                check_code(rc);
                // The lookup draws its own channel, often not the one just put. After a failure
                // the zeroed record may still hold null texts, so rc is tested first.
                check(rc != TAZU_OK ||
                          (out.name != nullptr && out.extra_json != nullptr && out.mute <= 1),
                      "channel record");
            }
            break;
        }
        case 36: {
            tazu_member members[2];
            for (auto& m : members) {
                m = {in.text(), static_cast<uint8_t>(in.byte() % 3),   in.text(), in.text(),
                     in.text(), static_cast<int32_t>(in.number() % 4), in.text()};
            }
            // Both members are filled, though only the call with an array can use the second; the
            // other branches take their arguments from the first.
            switch (in.byte() % 5) {
                case 0:
                    check_code(tazu_store_put_member(s, &members[0]));
                    break;
                case 1:
                    check_code(tazu_store_put_members(s, members, in.count() % 3));
                    break;
                case 2:
                    check_code(tazu_store_remove_member(s, members[0].channel_id,
                                                        members[0].channel_type, members[0].uid));
                    break;
                case 3:
                    check_code(tazu_store_clear_members(s, members[0].channel_id,
                                                        members[0].channel_type));
                    break;
                default: {
                    tazu_member out{};
                    check_code(tazu_store_get_member(
                        s, members[0].channel_id, members[0].channel_type, members[0].uid, &out));
                    break;
                }
            }
            break;
        }
        case 37: {
            const char* channel = in.text();
            const std::uint8_t type = in.byte() % 3;
            const auto limit = static_cast<int32_t>(in.number() % 5);
            const tazu_err rc = tazu_store_list_members(
                s, channel, type, limit,
                [](const tazu_member* m, void* u) {
                    text_ok(m->uid);
                    text_ok(m->extra_json);
                    seen(u);
                },
                &run, &out_count);
            check_rows(run, rc, out_count, rows_before);
            // A limit of 0 or below is held to mean no limit, so the listing is complete and must
            // agree with the count. With 1 to 4 it may be cut short, and the two numbers can
            // differ.
            if (!run.closed && rc == TAZU_OK && limit <= 0) {
                check(tazu_store_member_count(s, channel, type) == out_count,
                      "member count differs from the listed members");
            }
            break;
        }
        case 38: {
            tazu_reminder reminders[2];
            for (auto& r : reminders) {
                r = {in.number(),
                     in.text(),
                     static_cast<uint8_t>(in.byte() % 3),
                     static_cast<int32_t>(in.byte()),
                     static_cast<uint32_t>(in.number()),
                     in.text(),
                     in.text(),
                     in.byte(),
                     in.text()};
            }
            switch (in.byte() % 4) {
                case 0:
                    check_code(tazu_store_put_reminder(s, &reminders[0]));
                    break;
                case 1:
                    check_code(tazu_store_put_reminders(s, reminders, in.count() % 3));
                    break;
                case 2:
                    check_code(tazu_store_mark_reminder_done(s, reminders[0].reminder_id));
                    break;
                default: {
                    const tazu_err rc = tazu_store_list_reminders(
                        s, reminders[0].channel_id, reminders[0].channel_type, in.byte() % 2,
                        static_cast<int32_t>(in.number() % 4),
                        [](const tazu_reminder* r, void* u) {
                            check(r->done <= 1, "reminder done flag");
                            seen(u);
                        },
                        &run, &out_count);
                    // The listing is the first call on the store in this step, so rows_before
                    // still fits it.
                    check_rows(run, rc, out_count, rows_before);
                    if (!run.closed) {
                        // Asks for a channel drawn anew, and accepts -1 as an answer. Skipped once
                        // the store is closed.
                        check(tazu_store_undone_reminder_count(s, in.text(), in.byte() % 3) >= -1,
                              "undone count");
                    }
                    break;
                }
            }
            break;
        }
        default: {
            // The row length of 65 holds 64 characters and a NUL. The third key is much shorter;
            // whether the store takes it is not laid down here, only what must follow from its
            // answer.
            static const char kKeys[][65] = {
                "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
                "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100",
                "0011223344556677"};
            const char* key = kKeys[in.byte() % 3];
            // From 0 to 39 bytes. An empty image is tried too, and the vector may then give a null
            // pointer with length 0.
            const std::size_t size = in.byte() % 40;
            std::vector<std::uint8_t> bytes(size);
            for (auto& b : bytes) {
                b = in.byte();
            }
            const tazu_err put =
                tazu_image_cache_put(s, key, bytes.data(), static_cast<uint32_t>(bytes.size()));
            check_code(put);
            if (run.closed) {
                break;
            }
            struct Look {
                Run* run;
                std::vector<std::uint8_t> bytes;
                bool same = false;
            } look{&run, bytes};
            const tazu_err got = tazu_image_cache_get(
                s, key,
                [](const uint8_t* data, uint32_t n, void* u) {
                    auto* l = static_cast<Look*>(u);
                    // Set before seen(), which may close the store. It stays false when a get
                    // succeeds without calling back, so the check further down catches a missing
                    // delivery as well as changed bytes.
                    l->same = std::vector<std::uint8_t>(data, data + n) == l->bytes;
                    seen(l->run);
                },
                &look);
            check_code(got);
            // Binds the get only after a successful put. When the put is refused, the get may
            // miss, or may find an image stored under that key by an earlier step.
            check(put != TAZU_OK || got == TAZU_OK, "a stored image is gone");
            check(put != TAZU_OK || look.same || run.closed, "a stored image reads back changed");
            if (!run.closed && in.byte() % 4 == 0) {
                // Removal follows for one byte in four, with the key just used or with null, so
                // images often stay for later steps to replace.
                check_code(tazu_image_cache_remove(s, in.byte() % 2 ? key : nullptr));
            }
            break;
        }
    }
    // Placed after the switch because the cases use their texts up to their last call, some of
    // them inside callbacks.
    in.end_step();
}

// The run's own data home; removed when the run ends through exit, as libFuzzer's runs do.
char data_home[] = "/tmp/tazu_store_fuzz_XXXXXX";

// Takes the error_code form because it runs as an exit handler, where an exception that escapes
// would end the process through std::terminate. mkdtemp has by then put the real name into
// data_home.
void remove_data_home() {
    std::error_code ignored;
    std::filesystem::remove_all(data_home, ignored);
}

}  // namespace

// Runs once before the first input. The folder is made before the handler is registered, so the
// handler never sees the unfilled pattern, and the variable is set before a store can be opened. A
// failure of any of the three aborts, so no input runs against the user's real data home.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Protected stores seal with a per-user key under the data home: keep it in a folder of the
    // run's own.
    if (mkdtemp(data_home) == nullptr || std::atexit(remove_data_home) != 0 ||
        setenv("XDG_DATA_HOME", data_home, 1) != 0) {
        std::abort();
    }
    return 0;
}

// One input is one run: the first byte chooses plain or protected, a text sets the own uid, and
// the rest feeds the steps. With bytes 0, 2, 1, 3, 0 a plain store gets uid "b", 1 leaves
// close_in_callback off, 3 picks the delete and 0 makes its message id 0; the input is then used
// up and the store is closed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Run run;
    // Must be set before open_store(), since each callback compares its user data with it.
    current = &run;
    run.protect = in.byte() % 2 == 1;
    open_store(run);
    // Set on the first store only; a store opened after a close in a callback goes on without this
    // call.
    check_code(tazu_store_set_self_uid(run.store, in.text()));
    // The limit of 64 bounds the time spent on a long input; the bytes left over are ignored.
    for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
        // Drawn anew for each step, and true for 8 of the 256 byte values. It has an effect only
        // if the step raises a callback.
        run.close_in_callback = in.byte() % 32 == 0;
        step(run, in);
        // Reopening here, also after the last step, means that the next step and the final close
        // find an open store, so each handle is closed once.
        if (run.closed) {
            open_store(run);
        }
    }
    tazu_store_close(run.store);
    // The run is about to leave its scope; with current at null, a late callback fails the check
    // in seen() instead of touching dead memory.
    current = nullptr;
    return 0;
}
