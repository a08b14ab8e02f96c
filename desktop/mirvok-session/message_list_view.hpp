// `MessageListView`: one conversation's stored timeline read by position, with the visible
// pending sends and edits laid over it.
//
// The view borrows the stored list (the model must not change while it lives) and owns only its
// patches, which are sorted by view position. An inserted patch shifts the following stored
// messages up by one; a replacing patch shows an edit in place of the stored message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-core/records/messages.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::session {

struct MessageListPatch {
    std::uint64_t position = 0;
    bool inserted = false;
    ChatMessage message;
    bool operator==(const MessageListPatch&) const = default;
};

class MessageListView {
  public:
    // No patches: the stored list as it is.
    explicit MessageListView(std::span<const ChatMessage> base) : base_(base) {}
    MessageListView(std::span<const ChatMessage> base, std::vector<MessageListPatch> patches)
        : base_(base), patches_(std::move(patches)) {}
    // Borrowed patches, owned by someone else.
    MessageListView(std::span<const ChatMessage> base, std::span<const MessageListPatch> patches)
        : base_(base), shared_(patches) {}

    std::uint64_t len() const;
    std::pair<bool, std::uint64_t> len_and_is_empty() const;
    const ChatMessage* get(std::uint64_t position) const;
    // The caller guarantees a position below the length; past the end stops the program.
    const ChatMessage& index(std::uint64_t position) const;

    class Iterator {
      public:
        using value_type = ChatMessage;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const MessageListView* view, std::uint64_t position)
            : view_(view), position_(position) {}
        const ChatMessage& operator*() const { return view_->index(position_); }
        Iterator& operator++() {
            ++position_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++position_;
            return old;
        }
        bool operator==(const Iterator& other) const { return position_ == other.position_; }

      private:
        const MessageListView* view_ = nullptr;
        std::uint64_t position_ = 0;
    };

    struct Range {
        Iterator first;
        Iterator last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, len()); }
    // Positions from min(start, len) up to, not including, min(end, len).
    Range range(std::uint64_t start, std::uint64_t end) const;

    // The patches as an owned list: borrowed ones copied, owned ones moved out.
    std::vector<MessageListPatch> take_patches();
    std::span<const MessageListPatch> patches() const;
    bool has_patches() const { return patches_.has_value() || shared_.has_value(); }

  private:
    std::span<const ChatMessage> base_;
    std::optional<std::vector<MessageListPatch>> patches_;
    std::optional<std::span<const MessageListPatch>> shared_;
};

// Builds the overlay of visible pending messages on a stored list (the model's
// `conversation_messages` feeds it).
std::vector<MessageListPatch> build_patches(std::span<const ChatMessage> base,
                                            std::span<const core::PendingMessage* const> visible,
                                            const std::unordered_set<std::string>* indexed_ids);

}  // namespace mirvok::session
