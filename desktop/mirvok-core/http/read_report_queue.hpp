// The client's own queue of read reports, used while no account store is attached: entries
// served first in, first out, at most one per conversation, with an index from the conversation
// to its entry. The queue sits behind a use guard rather than a lock: a client is used by one
// thread at a time, and a second use taken while one is still held is a programming error that
// ends the process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "mirvok/chat_message.hpp"

namespace mirvok::core {

// A value that one thread uses at a time. `use` is const: operations that hold their owner only
// for reading may still change the value.
template <class T>
class UseGuarded {
  public:
    class Use {
      public:
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { owner_.in_use_ = false; }
        T& operator*() const { return owner_.value_; }
        T* operator->() const { return &owner_.value_; }

      private:
        friend UseGuarded;
        explicit Use(const UseGuarded& owner) : owner_(owner) {
            if (std::exchange(owner_.in_use_, true)) {
                std::abort();
            }
        }
        const UseGuarded& owner_;
    };

    UseGuarded() = default;
    UseGuarded(UseGuarded&&) noexcept = default;
    UseGuarded& operator=(UseGuarded&&) noexcept = default;

    Use use() const { return Use(*this); }

  private:
    mutable T value_{};
    mutable bool in_use_ = false;
};

struct PendingReadReport {
    ConversationKey key;
    std::set<std::int64_t> ids;  // positive, ascending, without duplicates
};

struct ConversationKeyOrder {
    bool operator()(const ConversationKey& a, const ConversationKey& b) const {
        return std::tie(a.kind, a.channel_id) < std::tie(b.kind, b.channel_id);
    }
};

// Moving keeps the index valid (list nodes move with the list); copying would not, so it is
// not offered.
struct ReadReportQueue {
    ReadReportQueue() = default;
    ReadReportQueue(ReadReportQueue&&) noexcept = default;
    ReadReportQueue& operator=(ReadReportQueue&&) noexcept = default;

    std::list<PendingReadReport> entries;  // the front is served first
    std::map<ConversationKey, std::list<PendingReadReport>::iterator, ConversationKeyOrder> index;
};

}  // namespace mirvok::core
