// Applies byte-chosen events and window actions to one session model and checks after each step
// what must always hold: every message list in sequence order (0 last) without duplicates, no
// empty pending table, the notice containers within their limits, and a view over every
// conversation whose positions all read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>

#include "mirvok-core/worker/event.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_lists.hpp"
#include "mirvok-session/session_model.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::core::WorkerEvent;
using mirvok::session::SessionModel;

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

ConversationKey conversation(Bytes& in) {
    const std::uint8_t b = in.next();
    return {std::string(1, static_cast<char>('a' + b % 3)),
            static_cast<std::uint8_t>(b & 4 ? mirvok::kGroupConversation : mirvok::kPersonConversation)};
}

std::string small_id(Bytes& in) {
    const std::uint8_t b = in.next() % 9;
    return b == 0 ? std::string() : "m" + std::to_string(b);
}

ChatMessage message(Bytes& in) {
    ChatMessage m;
    m.conversation = conversation(in);
    m.id = small_id(in);
    m.seq = in.next() % 12;
    const std::uint8_t flags = in.next();
    if (flags & 1) {
        m.outbox_id = flags >> 5;
    }
    m.sender = flags & 2 ? "me" : "peer";
    if (flags & 4) {
        m.sent_at = static_cast<std::int8_t>(in.next());
    }
    m.content_type = flags & 8 ? 1 : 3;
    m.text = "t" + std::to_string(in.next() % 3);
    return m;
}

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void check_invariants(const SessionModel& model) {
    for (const auto& [key, list] : model.stored_messages) {
        std::unordered_set<std::string> ids;
        std::unordered_set<std::uint64_t> seqs;
        std::unordered_set<std::uint32_t> outbox;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ChatMessage& m = list[i];
            if (i > 0) {
                check(mirvok::session::order_seq(list[i - 1].seq) <= mirvok::session::order_seq(m.seq));
            }
            check(m.id.empty() || ids.insert(m.id).second);
            check(m.seq == 0 || seqs.insert(m.seq).second);
            check(!m.outbox_id || outbox.insert(*m.outbox_id).second);
        }
    }
    for (const auto& [key, table] : model.pending_messages) {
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
        for (const ChatMessage& m : view) {
            (void)m;
            ++n;
        }
        check(n == view.len() && view.get(n) == nullptr);
        const auto patches = view.patches();
        for (std::size_t i = 1; i < patches.size(); ++i) {
            check(patches[i - 1].position <= patches[i].position);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    SessionModel model;
    model.own_user_id = "me";
    while (!in.empty()) {
        const std::uint8_t op = in.next();
        const bool in_view = op & 0x80;
        switch (op % 10) {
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
                model.begin_bot_callback(small_id(in));
                break;
            case 4:
                model.apply_event(std::make_unique<WorkerEvent::LoggedOut>(), in_view);
                model.own_user_id = "me";
                break;
            case 5: {
                // What a pending send or edit leaves in the model.
                ChatMessage m = message(in);
                const ConversationKey key = m.conversation;
                const std::string id = m.id;
                model.pending_messages[key][id] = {std::move(m), "t" + std::to_string(in.next() % 3)};
                break;
            }
            case 6: {
                const ConversationKey key = conversation(in);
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
        }
        check_invariants(model);
        while (model.pop_notice()) {
        }
    }
    return 0;
}
