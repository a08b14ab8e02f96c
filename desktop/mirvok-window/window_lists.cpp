/*
 * Filters the window's message, unseen, mention, id and action lists in place with
 * `std::erase_if`, whose removed count above zero becomes the answer where one is given. The
 * message and unseen filters share the two predicates below, so one bound or id list means the
 * same for both.
 */
#include "mirvok-window/window_lists.hpp"

#include <algorithm>

namespace mirvok::window {

namespace {

// With bound 5, sequence 5 is covered, 6 and 0 are not; bound 0 covers nothing.
bool covered(std::uint64_t seq, std::uint64_t bound) {
    return seq >= 1 && seq <= bound;
}

// A linear search for each entry, so the cost grows with entries times ids.
bool listed(std::span<const std::string> ids, const std::string& id) {
    return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

bool drop_messages_up_to_seq(std::vector<ChatMessage>& messages, std::uint64_t bound) {
    return std::erase_if(messages, [&](const ChatMessage& m) { return covered(m.seq, bound); }) > 0;
}

bool drop_listed_messages(std::vector<ChatMessage>& messages, std::span<const std::string> ids) {
    return std::erase_if(messages, [&](const ChatMessage& m) { return listed(ids, m.id); }) > 0;
}

bool drop_entries_with_listed_ids(std::vector<UnseenMessage>& unseen,
                                  std::span<const std::string> ids) {
    return std::erase_if(unseen, [&](const UnseenMessage& u) { return listed(ids, u.id); }) > 0;
}

bool drop_entries_up_to_seq(std::vector<UnseenMessage>& unseen, std::uint64_t bound) {
    return std::erase_if(unseen, [&](const UnseenMessage& u) { return covered(u.seq, bound); }) > 0;
}

// Compares the user id alone, so repeated pairs of one user all go, whatever their display names.
bool remove_entries_with_key(std::vector<std::pair<std::string, std::string>>& mentions,
                             const std::string& uid) {
    return std::erase_if(mentions, [&](const auto& mention) { return mention.first == uid; }) > 0;
}

bool drop_ids_in_set(std::vector<std::uint64_t>& ids,
                     const std::unordered_set<std::uint64_t>& pending) {
    return std::erase_if(ids, [&](std::uint64_t id) { return pending.contains(id); }) > 0;
}

// A retry removes both codes; awaiting confirmation alone turns {8, 9} into {9}, and a refused
// conversation alone turns it into {8}. Other codes stay.
void filter_message_actions(std::vector<std::uint8_t>& actions, bool awaiting_confirmation,
                            bool retrying, bool speak_blocked) {
    std::erase_if(actions, [&](std::uint8_t code) {
        return (code == kRetrySendAction && (retrying || speak_blocked)) ||
               (code == kRemoveUnsentAction && (awaiting_confirmation || retrying));
    });
}

}  // namespace mirvok::window
