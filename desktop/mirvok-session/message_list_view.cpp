/*
 * Lays a conversation's visible pending sends and edits over its stored timeline without copying
 * that timeline. SessionModel::conversation_messages gathers the stored list, the visible pending
 * entries and the id index, and build_patches turns them into patches sorted by view position. The
 * view then answers a position from the patch that sits there or, after subtracting the inserts
 * ahead of it, from the stored list.
 */
#include "mirvok-session/message_list_view.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "mirvok-session/session_lists.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

namespace {

// Where one visible pending message lands before the sort.
struct Placement {
    const PendingMessage* pending;
    std::size_t below;  // stored messages with a non-zero sequence below its own
    // A stored message already holds this sequence, so the pending message is not inserted beside
    // it.
    bool seq_taken = false;
    // Index in the stored list of the message with the same id. When set, the pending entry can
    // only replace that message's text; when empty, it can only be inserted.
    std::optional<std::size_t> candidate;
    bool needs_scan = false;
};

// Compares stored-list positions, before they are shifted. At one position the insert goes ahead
// of the replacement, because it lands in front of the stored message there.
bool patch_before(const MessageListPatch& a, const MessageListPatch& b) {
    if (a.position != b.position) {
        return a.position < b.position;
    }
    if (a.inserted != b.inserted) {
        return a.inserted;
    }
    const std::uint64_t sa = order_seq(a.message.seq), sb = order_seq(b.message.seq);
    if (sa != sb) {
        return sa < sb;
    }
    return std::string_view(a.message.id) < std::string_view(b.message.id);
}

}  // namespace

// The stored list must be ordered by order_seq, since places are found by binary search. With
// stored sequences 10, 20, 30, pending sends at 15 and 25 and an edit of 20, the patches begin as
// insert 1, insert 2, replace 1. Sorted and shifted they are insert 1, replace 2, insert 3, and
// the view reads 10, 15, edited 20, 25, 30.
std::vector<MessageListPatch> build_patches(std::span<const ChatMessage> base,
                                            std::span<const PendingMessage* const> visible,
                                            const std::unordered_set<std::string>* indexed_ids) {
    std::vector<Placement> placements;
    placements.reserve(visible.size());
    std::unordered_map<std::string_view, std::optional<std::size_t>> scanned;
    for (const PendingMessage* pending : visible) {
        const std::uint64_t seq = pending->message.seq;
        const std::uint64_t bound = order_seq(seq);
        // Stored messages with sequence 0 sit at the end and never count.
        const auto below_end = std::ranges::lower_bound(
            base, bound, {}, [](const ChatMessage& m) { return order_seq(m.seq); });
        Placement p{pending, static_cast<std::size_t>(below_end - base.begin()), false,
                    std::nullopt, false};
        if (p.below < base.size() && base[p.below].seq == seq) {
            p.seq_taken = true;
            if (base[p.below].id == pending->message.id) {
                p.candidate = p.below;
            }
        }
        // The index can only rule an id out. Without an index, or when it holds the id, the stored
        // list has to be searched.
        if (!p.candidate && !(indexed_ids && (indexed_ids->empty() ||
                                              !indexed_ids->contains(pending->message.id)))) {
            p.needs_scan = true;
            scanned.emplace(pending->message.id, std::nullopt);
        }
        placements.push_back(p);
    }
    // One pass over the stored list finds the first message of every id still looked for.
    if (!scanned.empty()) {
        // Counts distinct ids: two pending entries with one id share a slot, and the pass stops
        // when all slots are filled.
        std::size_t left = scanned.size();
        for (std::size_t i = 0; i < base.size() && left > 0; ++i) {
            const auto wanted = scanned.find(base[i].id);
            if (wanted != scanned.end() && !wanted->second) {
                wanted->second = i;
                --left;
            }
        }
    }

    std::vector<MessageListPatch> patches;
    for (Placement& p : placements) {
        if (p.needs_scan) {
            p.candidate = scanned.at(p.pending->message.id);
        }
        if (!p.candidate) {
            if (!p.seq_taken) {
                patches.push_back({p.below, true, p.pending->message});
            }
            continue;
        }
        const ChatMessage& stored = base[*p.candidate];
        // An edit shows only over the unedited text it was based on; a stored message that has
        // changed since then wins.
        if (stored.content_type != static_cast<std::uint16_t>(PayloadType::Text) || stored.edited ||
            stored.text != p.pending->base_text) {
            continue;
        }
        MessageListPatch patch{*p.candidate, false, stored};
        patch.message.text = p.pending->message.text;
        patches.push_back(std::move(patch));
    }

    std::ranges::stable_sort(patches, patch_before);
    // Two inserted messages with one sequence: only the first shows.
    std::vector<MessageListPatch> kept;
    kept.reserve(patches.size());
    for (MessageListPatch& patch : patches) {
        // The sort puts inserts with one sequence side by side, so comparing with the last kept
        // patch is enough.
        if (!kept.empty() && patch.inserted && kept.back().inserted &&
            kept.back().message.seq == patch.message.seq) {
            continue;
        }
        kept.push_back(std::move(patch));
    }
    std::uint64_t inserted_before = 0;
    for (MessageListPatch& patch : kept) {
        // Turns a stored index into a view position. This has to follow the dropping of
        // duplicates, or a dropped insert would still push later patches up by one.
        patch.position += inserted_before;
        inserted_before += patch.inserted ? 1 : 0;
    }
    return kept;
}

std::span<const MessageListPatch> MessageListView::patches() const {
    if (patches_) {
        return *patches_;
    }
    if (shared_) {
        return *shared_;
    }
    return {};
}

std::uint64_t MessageListView::len() const {
    const auto all = patches();
    return base_.size() +
           static_cast<std::uint64_t>(std::ranges::count(all, true, &MessageListPatch::inserted));
}

std::pair<bool, std::uint64_t> MessageListView::len_and_is_empty() const {
    const std::uint64_t n = len();
    return {n == 0, n};
}

// Null past the end. In the example at build_patches, position 4 has no patch and two inserts
// ahead of it, so it reads stored index 2, the message with sequence 30.
const ChatMessage* MessageListView::get(std::uint64_t position) const {
    const auto all = patches();
    const auto at = std::ranges::lower_bound(all, position, {}, &MessageListPatch::position);
    if (at != all.end() && at->position == position) {
        return &at->message;
    }
    const auto inserted_before =
        std::ranges::count(all.begin(), at, true, &MessageListPatch::inserted);
    const std::uint64_t base_index = position - static_cast<std::uint64_t>(inserted_before);
    return base_index < base_.size() ? &base_[base_index] : nullptr;
}

const ChatMessage& MessageListView::index(std::uint64_t position) const {
    const ChatMessage* message = get(position);
    if (!message) {
        std::fputs("message index\n", stderr);
        std::abort();
    }
    return *message;
}

// With a length of 5, range(3, 9) covers positions 3 and 4, and range(4, 2) is empty because the
// end is never put before the start.
MessageListView::Range MessageListView::range(std::uint64_t start, std::uint64_t end) const {
    const std::uint64_t n = len();
    const std::uint64_t first = std::min(start, n);
    return {Iterator(this, first), Iterator(this, std::max(first, std::min(end, n)))};
}

std::vector<MessageListPatch> MessageListView::take_patches() {
    if (patches_) {
        std::vector<MessageListPatch> out = std::move(*patches_);
        patches_.reset();
        // An empty owned list stays behind, so has_patches remains true while the view now reads
        // as the plain stored list.
        patches_.emplace();
        return out;
    }
    if (shared_) {
        return {shared_->begin(), shared_->end()};
    }
    return {};
}

MessageListView SessionModel::conversation_messages(const ConversationKey& conversation) const {
    std::span<const ChatMessage> base;
    if (const auto list = stored_messages.find(conversation); list != stored_messages.end()) {
        base = list->second;
    }
    const auto table = pending_messages.find(conversation);
    if (table == pending_messages.end()) {
        return MessageListView(base);
    }
    std::vector<const PendingMessage*> visible;
    visible.reserve(table->second.size());
    for (const auto& [local_id, pending] : table->second) {
        if (pending_message_visible(pending)) {
            visible.push_back(&pending);
        }
    }
    const auto index = message_index.find(conversation);
    // Null means that nothing is known about the ids and makes build_patches search; an empty set
    // would tell it that no id is stored.
    const std::unordered_set<std::string>* ids =
        index == message_index.end() ? nullptr : &index->second.ids;
    return MessageListView(base, build_patches(base, visible, ids));
}

}  // namespace mirvok::session
