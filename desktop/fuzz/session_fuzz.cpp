// Applies byte-chosen events (received and sent messages, pending sends, history pages, clears,
// side tables, account, conversation list, directory and groups) and window actions to one session
// model and checks after each step what must always hold: every message list in sequence order (0
// last) without duplicates, no empty pending table, the notice containers within their limits, and
// a view over every conversation whose positions all read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_lists.hpp"
#include "mirvok-session/session_model.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::core::WorkerEvent;
using mirvok::session::SessionModel;

// Hands out the input one byte at a time. The generators below share a single reader, so what a
// byte means depends on the reads before it. It borrows the buffer without copying, so it must not
// outlive the call that passed the data in.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    // Past the end this gives 0 and stays put, so a generator that runs out in the middle still
    // finishes: the remaining counts become 0, ids become empty and optional values stay unset.
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The remainder picks channel "a", "b" or "c" and bit 2 picks group or person, which makes six
// possible keys. Byte 5 gives "c" as a group, since 5 % 3 is 2 and bit 2 is set. So few keys make
// separate events meet in the same conversation.
ConversationKey conversation(Bytes& in) {
    const std::uint8_t b = in.next();
    return {std::string(1, static_cast<char>('a' + b % 3)),
            static_cast<std::uint8_t>(b & 4 ? mirvok::kGroupConversation
                                            : mirvok::kPersonConversation)};
}

// Gives an empty id or one of "m1" to "m8": byte 12 becomes 3 and so "m3", while byte 9 becomes 0
// and so the empty id. The small range makes repeated ids common, which the duplicate check needs
// in order to have something to test.
std::string small_id(Bytes& in) {
    const std::uint8_t b = in.next() % 9;
    return b == 0 ? std::string() : "m" + std::to_string(b);
}

// Builds a message whose id, sequence and outbox id are chosen independently, so two messages may
// agree in one and differ in the others. Flags 0x61 mean outbox id 3, sender "peer", no sent time
// and content type 3.
ChatMessage message(Bytes& in) {
    ChatMessage m;
    m.conversation = conversation(in);
    m.id = small_id(in);
    // Sequences run from 0 to 11. Zero marks a message that has no place in the order yet;
    // check_invariants lets it repeat.
    m.seq = in.next() % 12;
    const std::uint8_t flags = in.next();
    if (flags & 1) {
        // The top three bits give 0 to 7, the same range that the outbox events below draw from,
        // so those events can hit a message made here. An outbox id of 0 is still a set value,
        // unlike a sequence of 0.
        m.outbox_id = flags >> 5;
    }
    m.sender = flags & 2 ? "me" : "peer";
    if (flags & 4) {
        // The signed cast gives times from -128 to 127, so negative ones occur too. This byte is
        // read only when bit 2 is set, which shifts the meaning of the bytes after it.
        m.sent_at = static_cast<std::int8_t>(in.next());
    }
    m.content_type = flags & 8 ? 1 : 3;
    m.text = "t" + std::to_string(in.next() % 3);
    return m;
}

// Gives up to four messages just as they were drawn: unsorted, perhaps repeated and perhaps from
// several conversations. Putting them in order is left to the model, so do not sort them here.
std::vector<ChatMessage> messages(Bytes& in) {
    std::vector<ChatMessage> out(in.next() % 5);
    for (ChatMessage& m : out) {
        m = message(in);
    }
    return out;
}

// Up to three ids, which may repeat, be empty or match no stored message.
std::vector<std::string> id_list(Bytes& in) {
    std::vector<std::string> out(in.next() % 4);
    for (std::string& id : out) {
        id = small_id(in);
    }
    return out;
}

// An odd byte gives a value from bits 1 to 4, an even byte gives none. Byte 7 gives 3 and byte 31
// gives 15. The range of 0 to 15 goes past the highest message sequence, 11, so a cursor may lie
// beyond the stored messages.
std::optional<std::uint64_t> maybe_seq(Bytes& in) {
    const std::uint8_t b = in.next();
    return b & 1 ? std::optional<std::uint64_t>(b >> 1 & 15) : std::nullopt;
}

// Keeps two cases apart: no text at all, and a text that is present but empty. The second byte is
// read only when the first one is odd.
std::optional<std::string> maybe_text(Bytes& in) {
    return in.next() & 1 ? std::optional(small_id(in)) : std::nullopt;
}

// A batch may hold several records for the same message, user and emoji, with sequences in any
// order and some marked as deleted, so additions and removals can arrive out of turn.
std::vector<mirvok::core::payload::MessageReaction> reactions(Bytes& in) {
    std::vector<mirvok::core::payload::MessageReaction> out(in.next() % 4);
    for (auto& r : out) {
        r.message_id = small_id(in);
        r.uid = small_id(in);
        r.emoji = small_id(in);
        r.seq = in.next() % 12;
        r.is_deleted = in.next() & 1;
    }
    return out;
}

// The message, history and side-table events, chosen by one byte.
std::unique_ptr<WorkerEvent> message_or_history_event(Bytes& in) {
    using mirvok::core::HistoryClear;
    using mirvok::core::MessageExtraChange;
    using mirvok::core::ReadCount;
    using mirvok::core::ServerReminder;
    // The remainder covers 0 to 31 and the named cases stop at 30, so the default stands for 31
    // alone. When adding a case, raise the divisor as well, or the new case cannot be reached.
    switch (in.next() % 32) {
        case 0:
            return std::make_unique<WorkerEvent::ForwardQueued>(message(in));
        case 1:
            return std::make_unique<WorkerEvent::LocalMessageQueued>(message(in), 0);
        case 2:
            return std::make_unique<WorkerEvent::MessageQueued>(message(in));
        case 3: {
            ChatMessage m = message(in);
            // The pending text comes from the same "t0" to "t2" as the message's own text, so the
            // two may be equal or differ.
            return std::make_unique<WorkerEvent::PendingMessages>(
                mirvok::core::PendingMessage{std::move(m), "t" + std::to_string(in.next() % 3)});
        }
        case 4: {
            // The key is read in a statement of its own, because C++ does not fix the order in
            // which call arguments are evaluated. This way its byte comes before the id's byte
            // with any compiler. Many cases below do the same.
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::StreamMessage>(key, small_id(in));
        }
        case 5:
            return std::make_unique<WorkerEvent::PendingMessageConfirmed>(message(in));
        case 6:
            return std::make_unique<WorkerEvent::MessageUpdated>(message(in));
        case 7:
            return std::make_unique<WorkerEvent::MessagesStored>(messages(in));
        case 8: {
            const std::uint8_t b = in.next();
            // Ids come from both halves of the 64-bit range: 0x30 gives 3, and 0x31 gives 2^63 +
            // 3. Bit 1 of the same byte also supplies the event's last argument, so 0x33 gives
            // 2^63 + 3 with true.
            const std::uint64_t id = b & 1 ? (std::uint64_t{1} << 63) + (b >> 4) : b >> 4;
            return std::make_unique<WorkerEvent::MessageSent>(id, in.next() % 8, in.next() % 12,
                                                              b & 2);
        }
        case 9:
            return std::make_unique<WorkerEvent::OutboxListChanged>(in.next() % 8);
        case 10: {
            const ConversationKey key = conversation(in);
            // The outbox id is drawn apart from the key, so it may belong to a message of another
            // conversation or to none.
            return std::make_unique<WorkerEvent::OutboxMessageCancelled>(key, in.next() % 8);
        }
        case 11: {
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::OutboxRetrying>(key, in.next() % 8);
        }
        case 12: {
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::OutboxSendFailed>(key, small_id(in),
                                                                   in.next() % 8);
        }
        case 13:
            return std::make_unique<WorkerEvent::DeliveryFlags>(in.next() % 8);
        case 14: {
            const ConversationKey key = conversation(in);
            std::vector<MessageExtraChange> changes(in.next() % 3);
            for (auto& c : changes) {
                c.message_id = small_id(in);
                // A change may carry no new text or an empty one, and two changes in one event may
                // name the same message.
                c.new_text = maybe_text(in);
            }
            return std::make_unique<WorkerEvent::MessageExtrasSynced>(key, std::move(changes));
        }
        case 15: {
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::MessagesDeletedLocally>(key, id_list(in));
        }
        case 16: {
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::MessagesDeleted>(key, id_list(in));
        }
        case 17: {
            // Cursor, key and page are drawn separately. The cursor may be unset, and the page may
            // hold messages whose own conversation differs from the event's key.
            const auto cursor = maybe_seq(in);
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::HistoryPageLoaded>(cursor, key, messages(in));
        }
        case 18: {
            const auto cursor = maybe_seq(in);
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::HistoryPageReloaded>(cursor, key, messages(in));
        }
        case 19: {
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::CachedHistoryLoaded>(key, messages(in));
        }
        case 20: {
            const auto cursor = maybe_seq(in);
            const ConversationKey key = conversation(in);
            // The page is complete before the call, so the sequence byte inside the call is the
            // only read left there and comes after the page's bytes.
            auto page = messages(in);
            return std::make_unique<WorkerEvent::OlderHistoryLoadedLocally>(
                cursor, key, std::move(page), in.next() % 12);
        }
        case 21: {
            const ConversationKey key = conversation(in);
            auto page = messages(in);
            return std::make_unique<WorkerEvent::OlderHistoryLoaded>(key, std::move(page),
                                                                     in.next() % 12);
        }
        case 22: {
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::OlderHistoryLoadFailed>(key, small_id(in),
                                                                         in.next() % 12);
        }
        case 23: {
            const ConversationKey key = conversation(in);
            // The clear may fall before, inside or after the stored range, because it is drawn
            // from the same 0 to 11 as the message sequences.
            return std::make_unique<WorkerEvent::HistoryCleared>(key, in.next() % 12);
        }
        case 24: {
            // Both clears may name the same conversation, with the lower sequence coming second.
            std::vector<HistoryClear> clears(in.next() % 3);
            for (auto& c : clears) {
                c.conversation = conversation(in);
                c.cleared_through = in.next() % 12;
            }
            return std::make_unique<WorkerEvent::HistoryClearsLoaded>(std::move(clears));
        }
        case 25: {
            const ConversationKey key = conversation(in);
            std::vector<mirvok::core::payload::PinnedMessageRef> pinned(in.next() % 3);
            for (auto& p : pinned) {
                // Id and sequence are drawn apart, so a pin may pair the id of one stored message
                // with the sequence of another.
                p.message_id = small_id(in);
                p.message_seq = in.next() % 12;
            }
            return std::make_unique<WorkerEvent::PinnedMessagesLoaded>(key, std::move(pinned));
        }
        case 26: {
            const ConversationKey key = conversation(in);
            auto list = reactions(in);
            return std::make_unique<WorkerEvent::ReactionsSynced>(key, std::move(list),
                                                                  in.next() % 12);
        }
        case 27: {
            const ConversationKey key = conversation(in);
            return std::make_unique<WorkerEvent::PageReactions>(key, reactions(in));
        }
        case 28: {
            const ConversationKey key = conversation(in);
            std::string id = small_id(in);
            return std::make_unique<WorkerEvent::ReactionsChanged>(key, std::move(id),
                                                                   maybe_text(in));
        }
        case 29: {
            const ConversationKey key = conversation(in);
            std::vector<ReadCount> counts(in.next() % 3);
            for (auto& c : counts) {
                c.message_id = small_id(in);
                c.count = in.next() % 4;
            }
            return std::make_unique<WorkerEvent::ReadCounts>(key, std::move(counts));
        }
        case 30: {
            std::vector<ServerReminder> reminders(in.next() % 3);
            for (auto& r : reminders) {
                r.conversation = conversation(in);
                // Reminder ids run from 0 to 3, as do the completed ids in the default case, so a
                // completion often names a loaded reminder but may also come before it.
                r.id = in.next() % 4;
                r.message_seq = in.next() % 12;
            }
            return std::make_unique<WorkerEvent::RemindersLoaded>(std::move(reminders));
        }
        default: {
            std::vector<std::uint64_t> done(in.next() % 3);
            for (auto& id : done) {
                id = in.next() % 4;
            }
            return std::make_unique<WorkerEvent::RemindersCompleted>(std::move(done),
                                                                     maybe_text(in));
        }
    }
}

// Up to three rows, in which a conversation may appear twice with different titles and counts.
std::vector<mirvok::core::ConversationSummary> rows(Bytes& in) {
    std::vector<mirvok::core::ConversationSummary> out(in.next() % 4);
    for (auto& r : out) {
        r.key = conversation(in);
        // One byte steers the row. Bit 0 makes the title equal to the channel id, bit 1 adds an
        // activity time and the top three bits are the unread count. 0x62 gives a drawn title, 3
        // unread and an activity time.
        const std::uint8_t b = in.next();
        r.title = b & 1 ? r.key.channel_id : small_id(in);
        r.unread = b >> 5;
        if (b & 2) {
            r.last_activity_at = static_cast<std::int8_t>(in.next());
        }
    }
    return out;
}

// Serves the directory, the saved groups and the group members alike, so keys may be of either
// kind and may repeat within a list.
std::vector<mirvok::core::DirectoryEntry> entries(Bytes& in) {
    std::vector<mirvok::core::DirectoryEntry> out(in.next() % 4);
    for (auto& e : out) {
        e.key = conversation(in);
        e.name = small_id(in);
        e.role = in.next() % 3;
    }
    return out;
}

// The account, conversation list, directory and group events, chosen by one byte.
std::unique_ptr<WorkerEvent> account_or_directory_event(Bytes& in) {
    using mirvok::core::OperationScope;
    // The key is taken before the choice byte in each case, even where the event has no use for
    // it. The second byte of an event from this function is therefore the one that picks it.
    const ConversationKey key = conversation(in);
    switch (in.next() % 36) {
        case 0:
            return std::make_unique<WorkerEvent::HistoryLoadFailed>(key, small_id(in));
        case 1:
            return std::make_unique<WorkerEvent::ConversationStatusText>(key, small_id(in), true);
        case 2:
            return std::make_unique<WorkerEvent::LoginDeviceRevoked>(small_id(in));
        case 3:
            return std::make_unique<WorkerEvent::AvatarMissing>(key, maybe_text(in));
        case 4:
            return std::make_unique<WorkerEvent::ConnectionState>(in.next() % 5);
        case 5: {
            static constexpr OperationScope scopes[] = {OperationScope::Send, OperationScope::Login,
                                                        OperationScope::Sync,
                                                        OperationScope::MessageSearch};
            const std::uint8_t b = in.next();
            // Bit 0 adds the prefix that reports a failed network request, and bits 1 and 2 index
            // the scopes. Byte 5 gives the prefix and index 2, Sync. The mask 3 fits exactly four
            // entries, so a longer array needs a wider mask.
            return std::make_unique<WorkerEvent::OperationFailed>(
                b & 1 ? "网络请求失败：" + small_id(in) : small_id(in), scopes[b >> 1 & 3]);
        }
        case 6:
            return std::make_unique<WorkerEvent::ConversationRemoved>(key);
        case 7: {
            const std::uint8_t b = in.next();
            return std::make_unique<WorkerEvent::ConversationSettingChanged>(key, b & 1, b & 2);
        }
        case 8:
            return std::make_unique<WorkerEvent::ConversationListSnapshot>(rows(in));
        case 9: {
            std::unordered_map<ConversationKey, std::uint64_t> read_to;
            read_to[key] = in.next() % 12;
            return std::make_unique<WorkerEvent::ReadCursors>(std::move(read_to));
        }
        case 10:
            return std::make_unique<WorkerEvent::UnreadCleared>(key);
        case 11:
            return std::make_unique<WorkerEvent::ReadCursorUpdated>(key, in.next() % 4);
        case 12: {
            // The three fields are independent, so the read position may lie beyond the last
            // sequence and the unread count need not fit either of them.
            mirvok::UnreadSnapshot snapshot;
            snapshot.unread = in.next() % 8;
            snapshot.last_seq = in.next() % 12;
            snapshot.read_to = in.next() % 12;
            return std::make_unique<WorkerEvent::UnreadSnapshotApplied>(key, snapshot);
        }
        case 13:
            return std::make_unique<WorkerEvent::GroupInviteAccepted>(key, small_id(in));
        case 14:
            return std::make_unique<WorkerEvent::GroupInviteFailed>(key, small_id(in),
                                                                    small_id(in));
        case 15: {
            mirvok::core::GroupSettings settings;
            settings.mute_until = in.next() % 4;
            return std::make_unique<WorkerEvent::GroupProfileLoaded>(key, settings);
        }
        case 16: {
            mirvok::core::GroupSettings settings;
            settings.mute_until = in.next() % 4;
            return std::make_unique<WorkerEvent::GroupActionDone>(key, settings);
        }
        case 17: {
            auto error = maybe_text(in);
            // The third argument is 3 or 4. The error is drawn beforehand so that its bytes come
            // first.
            return std::make_unique<WorkerEvent::GroupLeft>(key, std::move(error),
                                                            3 + in.next() % 2, 0);
        }
        case 18:
            return std::make_unique<WorkerEvent::DirectoryLoaded>(entries(in));
        case 19:
            return std::make_unique<WorkerEvent::SavedGroupsLoaded>(entries(in));
        case 20:
            return std::make_unique<WorkerEvent::UserSearchResult>(
                in.next() & 1 ? std::optional(mirvok::FriendCandidate{small_id(in), "n", "v"})
                              : std::nullopt);
        case 21:
            return std::make_unique<WorkerEvent::FriendRequestSent>(small_id(in));
        case 22:
            return std::make_unique<WorkerEvent::FriendDeleted>(key);
        case 23: {
            mirvok::core::DirectoryEntry entry;
            entry.key = key;
            entry.name = small_id(in);
            return std::make_unique<WorkerEvent::FriendRemarkSaved>(std::move(entry));
        }
        case 24:
            return std::make_unique<WorkerEvent::GroupMembersLoaded>(key, entries(in));
        case 25:
            return std::make_unique<WorkerEvent::GroupMembersLoadFailed>(key, small_id(in));
        case 26:
            return std::make_unique<WorkerEvent::GroupMembersRefreshFailed>(key, small_id(in));
        case 27: {
            mirvok::core::DirectoryEntry entry;
            entry.key = key;
            entry.name = small_id(in);
            return std::make_unique<WorkerEvent::GroupCreated>(std::move(entry));
        }
        case 28:
            return std::make_unique<WorkerEvent::GroupRenamed>(key, small_id(in));
        case 29:
            return std::make_unique<WorkerEvent::GroupTitleLoaded>(key, small_id(in));
        case 30:
            return std::make_unique<WorkerEvent::GroupNoticeUpdated>(
                mirvok::expected<std::string, std::string>(small_id(in)), key);
        case 31:
            // Names the same two users that message() uses as senders, so the mute can concern the
            // model's own user.
            return std::make_unique<WorkerEvent::GroupMemberMuted>(
                key, in.next() & 1 ? "me" : "peer", in.next() % 4);
        case 32:
            return std::make_unique<WorkerEvent::SendRejected>(key, in.next() % 3);
        case 33:
            return std::make_unique<WorkerEvent::LoggedIn>("me", small_id(in));
        case 34:
            return std::make_unique<WorkerEvent::OwnProfileLoaded>(small_id(in), "1", 0);
        default:
            return std::make_unique<WorkerEvent::FriendRequestFailed>(small_id(in), small_id(in));
    }
}

// Aborts instead of using assert, which a build with NDEBUG would remove. The fuzzer records the
// abort as a crash and keeps the input.
void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Runs after each step and only reads the model. A failure therefore points at the step just
// applied, or at state that an earlier step left and this one brought out.
void check_invariants(const SessionModel& model) {
    for (const auto& [key, list] : model.stored_messages) {
        // The sets are made anew for each conversation, so the same id may occur in two
        // conversations but not twice in one.
        std::unordered_set<std::string> ids;
        std::unordered_set<std::uint64_t> seqs;
        std::unordered_set<std::uint32_t> outbox;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ChatMessage& m = list[i];
            if (i > 0) {
                // Equal neighbours must pass, because several messages with sequence 0 may stand
                // together at the end. The list 3, 7, 0, 0 holds and 0, 3 fails. Repeated nonzero
                // sequences pass here and are caught by the set below.
                check(mirvok::session::order_seq(list[i - 1].seq) <=
                      mirvok::session::order_seq(m.seq));
            }
            // insert().second is false when the value was already there. Empty ids, sequence 0 and
            // unset outbox ids are left out because many messages may lack them, but two messages
            // with outbox id 0 do fail.
            check(m.id.empty() || ids.insert(m.id).second);
            check(m.seq == 0 || seqs.insert(m.seq).second);
            check(!m.outbox_id || outbox.insert(*m.outbox_id).second);
        }
    }
    for (const auto& [key, table] : model.pending_messages) {
        // Whoever removes the last pending entry must also drop the conversation's table, so that
        // a key in the outer map means that something is pending.
        check(!table.empty());
    }
    const auto& notices = model.notice_state;
    check(notices.notice_queue.size() <= mirvok::session::kNoticeLimit);
    check(notices.waiting_bot_answers.size() <= mirvok::session::kNoticeLimit);
    check(notices.pending_bot_callbacks.size() <= mirvok::session::kNoticeLimit);
    check(notices.early_bot_answer_texts.size() <= mirvok::session::kNoticeLimit);
    for (const auto& [key, list] : model.stored_messages) {
        const auto view = model.conversation_messages(key);
        std::uint64_t n = 0;
        // Walking the view makes it produce each element, and the count must agree with len(). For
        // an empty list n stays 0, and get(0) must then give null.
        for (const ChatMessage& m : view) {
            (void)m;
            ++n;
        }
        check(n == view.len() && view.get(n) == nullptr);
        const auto patches = view.patches();
        for (std::size_t i = 1; i < patches.size(); ++i) {
            // Patches must come in rising position; several at the same position are allowed.
            check(patches[i - 1].position <= patches[i].position);
        }
    }
}

}  // namespace

// Each input starts with a fresh model, so a run depends on its bytes alone and a failing input
// can be replayed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    SessionModel model;
    // Matches the "me" that message() gives as sender, so some of the messages count as the user's
    // own.
    model.own_user_id = "me";
    while (!in.empty()) {
        const std::uint8_t op = in.next();
        // The top bit tells whether the conversation is in view, and the whole byte also picks the
        // action. 0x82 is 130, so it gives action 0 in view; 0x0D gives action 0 out of view.
        const bool in_view = op & 0x80;
        switch (op % 13) {
            case 0:
                model.apply_event(std::make_unique<WorkerEvent::MessageReceived>(message(in)),
                                  in_view);
                break;
            case 1:
                model.apply_event(std::make_unique<WorkerEvent::BotButtonAnswered>(
                                      in.next() & 1, small_id(in), small_id(in)),
                                  in_view);
                break;
            case 2:
                model.apply_event(
                    std::make_unique<WorkerEvent::BotAnswerText>(small_id(in), small_id(in)),
                    in_view);
                break;
            case 3:
                // Uses the same small ids as the two answer events above, so an answer can come
                // before its callback, after it or not at all.
                model.begin_bot_callback(small_id(in));
                break;
            case 4:
                model.apply_event(std::make_unique<WorkerEvent::LoggedOut>(), in_view);
                // Set again so that later messages from "me" are still the user's own, whatever
                // the logout left in this field.
                model.own_user_id = "me";
                break;
            case 5: {
                // What a pending send or edit leaves in the model.
                ChatMessage m = message(in);
                // Key and id are copied out first because the message is moved into the table
                // below. A second pending entry with the same id replaces the first.
                const ConversationKey key = m.conversation;
                const std::string id = m.id;
                model.pending_messages[key][id] = {std::move(m),
                                                   "t" + std::to_string(in.next() % 3)};
                break;
            }
            case 6: {
                const ConversationKey key = conversation(in);
                // The entry may not exist, or it may be the table's last one, which is the case
                // that the empty-table check watches.
                model.remove_pending_message(key, small_id(in));
                break;
            }
            case 7: {
                const ConversationKey key = conversation(in);
                model.mark_read(key, in.next() % 12);
                break;
            }
            case 8:
                model.open_conversation = conversation(in);
                break;
            case 9: {
                const ConversationKey key = conversation(in);
                const std::uint8_t b = in.next();
                if (b & 1) {
                    // A plain assignment from the top four bits, so the cursor may also move back:
                    // 0x91 sets 9 and a later 0x21 sets 2.
                    model.clear_cursors[key] = b >> 4;
                } else {
                    model.hidden_message_ids[key].insert(small_id(in));
                }
                // An event whose only effect here is the pre-pass.
                model.apply_event(std::make_unique<WorkerEvent::CachedHistoryLoaded>(
                                      key, std::vector<ChatMessage>{}),
                                  in_view);
                break;
            }
            case 10:
                model.apply_event(message_or_history_event(in), in_view);
                break;
            case 12:
                model.apply_event(account_or_directory_event(in), in_view);
                break;
            case 11: {
                // The window asks for older history, or a toggled reaction awaits its answer.
                const ConversationKey key = conversation(in);
                const std::uint8_t b = in.next();
                if (b & 1) {
                    model.older_history_requests[key] = b >> 4;
                } else {
                    model.reaction_states[key].pending_toggles[small_id(in)] = std::nullopt;
                }
                break;
            }
        }
        // Must come before the notices are drained, since popping first would hide a queue that
        // had grown past its limit.
        check_invariants(model);
        while (model.pop_notice()) {
        }
    }
    return 0;
}
