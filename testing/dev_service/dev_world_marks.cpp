// The world's pinned messages and reactions, versioned together over the world, and its files.
#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

// The mark `matches` finds flipped between set and withdrawn (`fresh`, withdrawn, added when
// there is none), with the next version.
template <class Mark, class Matches>
const Mark& toggled(std::vector<Mark>& marks, Matches matches, Mark fresh, std::uint64_t& version) {
    // The match runs over withdrawn marks too, so a mark set again reuses its old entry and the
    // list keeps one entry per match.
    auto it = std::ranges::find_if(marks, matches);
    if (it == marks.end()) {
        marks.push_back(std::move(fresh));
        // The push may move the list's storage, so the iterator is taken again from the new end.
        it = std::prev(marks.end());
    }
    // A fresh mark comes in as withdrawn so that this one flip sets it. With the counter at 7, the
    // first call leaves deleted false at version 8, and a second call finds the same entry and
    // leaves deleted true at version 9.
    it->deleted = !it->deleted;
    it->version = ++version;
    return *it;
}

}  // namespace

// Separates three results: a pointer to the conversation, a null pointer for friends who have none
// yet, and a 404 for everyone else. Callers test the Answer first and then the pointer, since null
// here means an empty conversation and not a failure.
Answer<const DevWorld::Conversation*> DevWorld::readable(const std::string& uid,
                                                         const std::string& channel_id,
                                                         std::uint8_t channel_type) const {
    if (const Conversation* conversation = find(uid, channel_id, channel_type)) {
        return conversation;
    }
    if (channel_type == kPersonChannel && are_friends(uid, channel_id)) {
        return nullptr;
    }
    return std::unexpected(Refusal{404, "会话不存在"});
}

// Finds the message by id and returns its conversation's key with a pointer into the stored list.
// It takes no lock, so the caller holds mutex_ for as long as it uses the pointer. A person
// conversation that does not exist yet is refused here even between friends, since it has no
// message to mark.
Answer<std::pair<std::string, const DevWorld::Message*>> DevWorld::message_of(
    const std::string& uid, const std::string& channel_id, std::uint8_t channel_type,
    std::uint64_t message_id) const {
    const Conversation* conversation = find(uid, channel_id, channel_type);
    if (conversation == nullptr) {
        return std::unexpected(Refusal{404, "会话不存在"});
    }
    const auto it = std::ranges::find(conversation->messages, message_id, &Message::id);
    if (it == conversation->messages.end()) {
        return std::unexpected(Refusal{404, "消息不存在"});
    }
    if (it->revoked) {
        return std::unexpected(Refusal{400, "消息已撤回"});
    }
    return std::pair{key_of(uid, channel_id, channel_type), &*it};
}

Change DevWorld::toggle_pin(const std::string& uid, const std::string& channel_id,
                            std::uint8_t channel_type, std::uint64_t message_id) {
    const std::lock_guard lock(mutex_);
    const auto found = message_of(uid, channel_id, channel_type, message_id);
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto& [key, message] = *found;
    // The push inside toggled grows the pins, not the messages, so the message pointer stays valid
    // for the match and for the fresh pin. The counter is shared with reactions: if a pin takes
    // version 8, the next reaction takes 9.
    const auto* pin = &toggled(
        conversations_.at(key).pins,
        [&](const Conversation::Pin& pin) { return pin.seq == message->seq; },
        Conversation::Pin{message->seq, 0, true}, marks_version_);
    // Withdrawing a pin updates its row with deleted = 1 instead of removing it, so the row keeps
    // the version of the withdrawal.
    store_.run(
        "INSERT INTO pins(key, seq, version, deleted) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(key, seq) DO UPDATE SET version = excluded.version, "
        "deleted = excluded.deleted",
        {key, std::int64_t{pin->seq}, static_cast<std::int64_t>(pin->version),
         std::int64_t{pin->deleted}});
    return {};
}

Answer<Json> DevWorld::pins(const std::string& uid, const std::string& channel_id,
                            std::uint8_t channel_type) const {
    const std::lock_guard lock(mutex_);
    const auto conversation = readable(uid, channel_id, channel_type);
    if (!conversation) {
        return std::unexpected(conversation.error());
    }
    Json pinned = Json::array();
    Json messages = Json::array();
    // Friends without a conversation get an empty temporary list, so the body, which dereferences
    // the conversation pointer, never runs on null. The loop keeps the temporary alive until it
    // ends.
    for (const Conversation::Pin& pin :
         *conversation ? (*conversation)->pins : std::vector<Conversation::Pin>()) {
        // Sequence numbers start at 1 and messages stand in that order, so the message with seq 3
        // is at index 2.
        const Message& message = (*conversation)->messages.at(pin.seq - 1);
        // A message can be recalled after it was pinned, and its pin is then left out of both
        // lists, which keeps them parallel.
        if (pin.deleted || message.revoked) {
            continue;
        }
        pinned.push_back(Json{{"message_id", std::to_string(message.id)},
                              {"message_seq", message.seq},
                              {"version", pin.version},
                              {"is_deleted", 0}});
        messages.push_back(record(message));
    }
    return Json{{"pinned_messages", std::move(pinned)}, {"messages", std::move(messages)}};
}

Change DevWorld::toggle_reaction(const std::string& uid, const std::string& channel_id,
                                 std::uint8_t channel_type, std::uint64_t message_id,
                                 const std::string& emoji) {
    const std::lock_guard lock(mutex_);
    const auto found = message_of(uid, channel_id, channel_type, message_id);
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto& [key, message] = *found;
    const auto* it = &toggled(
        conversations_.at(key).reactions,
        [&](const Conversation::Reaction& reaction) {
            // The member and the emoji are part of the match, so one member can hold several
            // different emoji on a message, and each is set and withdrawn by itself.
            return reaction.seq == message->seq && reaction.uid == uid && reaction.emoji == emoji;
        },
        Conversation::Reaction{message->seq, uid, emoji, 0, true}, marks_version_);
    store_.run(
        "INSERT INTO reactions(key, seq, uid, emoji, version, deleted) VALUES(?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(key, seq, uid, emoji) DO UPDATE SET version = excluded.version, "
        "deleted = excluded.deleted",
        {key, std::int64_t{it->seq}, uid, emoji, static_cast<std::int64_t>(it->version),
         std::int64_t{it->deleted}});
    return {};
}

Answer<Json> DevWorld::reactions(const std::string& uid, const std::string& channel_id,
                                 std::uint8_t channel_type, std::uint64_t after,
                                 std::size_t limit) const {
    const std::lock_guard lock(mutex_);
    const auto conversation = readable(uid, channel_id, channel_type);
    // Both cases without a conversation end here: null gives friends an empty list, and a refusal
    // is passed on.
    if (!conversation || *conversation == nullptr) {
        return conversation ? Answer<Json>(Json::array()) : std::unexpected(conversation.error());
    }
    Json list = Json::array();
    // Withdrawn reactions stay in the result so that a client can drop its copy. Sorting comes
    // before the cut, so paging loses nothing: with versions 5, 8 and 9, after = 5 and limit = 1
    // gives 8, and asking again after 8 gives 9.
    for (const Conversation::Reaction* reaction :
         changed_since((*conversation)->reactions, &Conversation::Reaction::version, after, limit,
                       [](const Conversation::Reaction&) { return true; })) {
        // The outgoing seq is the reaction's version, the value to pass as the next `after`. The
        // message's own sequence number serves just to look up its id.
        list.push_back(
            Json{{"channel_id", channel_id},
                 {"channel_type", channel_type},
                 {"message_id", std::to_string((*conversation)->messages.at(reaction->seq - 1).id)},
                 {"uid", reaction->uid},
                 {"emoji", reaction->emoji},
                 {"seq", reaction->version},
                 {"is_deleted", reaction->deleted ? 1 : 0}});
    }
    return list;
}

// Files are held in the store alone, with no copy in memory. A second file under the same path
// replaces the type and the bytes of the first.
void DevWorld::keep_file(const std::string& path, const File& file) {
    const std::lock_guard lock(mutex_);
    store_.run(
        "INSERT INTO files(path, content_type, bytes) VALUES(?, ?, ?) ON CONFLICT(path) DO "
        "UPDATE SET content_type = excluded.content_type, bytes = excluded.bytes",
        {path, file.content_type, StoreBlob{file.bytes}});
}

std::optional<DevWorld::File> DevWorld::file(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    // Stays empty when no row has the path, which is how a missing file is reported.
    std::optional<File> found;
    store_.each("SELECT content_type, bytes FROM files WHERE path = ?", {path},
                [&](const StoreRow& row) {
                    found = File{row.text(0), row.bytes(1)};
                });
    return found;
}

}  // namespace mirvok::dev
