// One member's own view of its conversations: history clears, messages deleted for it alone,
// its settings of a conversation and the conversations it removed from its list; and the
// recalls, edits and reads every member syncs.
#include <algorithm>

#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {

// Needs the conversations and their messages in place first, since extras and reads are attached
// to messages by position and rows that match no message are skipped. It takes no lock itself.
void DevWorld::load_clears() {
    store_.each("SELECT uid, key, seq FROM clears", {}, [&](const StoreRow& row) {
        clears_[{row.text(0), row.text(1)}] = static_cast<std::uint32_t>(row.integer(2));
    });
    store_.each("SELECT uid, key, seq FROM hidden", {}, [&](const StoreRow& row) {
        hidden_.emplace(row.text(0), row.text(1), static_cast<std::uint32_t>(row.integer(2)));
    });
    store_.each("SELECT key, seq, version FROM message_extras", {}, [&](const StoreRow& row) {
        auto& messages = conversations_[row.text(0)].messages;
        const auto seq = static_cast<std::size_t>(row.integer(1));
        if (seq >= 1 && seq <= messages.size()) {
            messages[seq - 1].extra_version = static_cast<std::uint64_t>(row.integer(2));
            // The counter resumes from the highest stored version, so the next change ranks above
            // all loaded ones. Rows with versions 4, 9 and 7 leave it at 9, and the next change
            // gets 10.
            message_extras_version_ =
                std::max(message_extras_version_, messages[seq - 1].extra_version);
        }
    });
    store_.each("SELECT key, seq, uid FROM message_reads", {}, [&](const StoreRow& row) {
        // A lookup that does not insert, so reads of an unknown key create no empty conversation.
        const auto it = conversations_.find(row.text(0));
        const auto seq = static_cast<std::size_t>(row.integer(1));
        if (it != conversations_.end() && seq >= 1 && seq <= it->second.messages.size()) {
            it->second.messages[seq - 1].readers.insert(row.text(2));
        }
    });
    store_.each("SELECT uid, key, top, mute, receipt, removed_through FROM conversation_settings",
                {}, [&](const StoreRow& row) {
                    settings_[{row.text(0), row.text(1)}] =
                        OwnSetting{row.integer(2) != 0, row.integer(3) != 0, row.integer(4) != 0,
                                   static_cast<std::uint32_t>(row.integer(5))};
                });
}

// Returns a copy, or the defaults when the member has stored nothing. Callers change the copy and
// hand it to save_setting, and hold mutex_ meanwhile.
DevWorld::OwnSetting DevWorld::setting(const std::string& uid, const std::string& key) const {
    const auto it = settings_.find({uid, key});
    return it != settings_.end() ? it->second : OwnSetting{};
}

// Replaces the whole entry in memory and in the store, so the value passed in must start from
// setting(); otherwise flags or removed_through set earlier are lost.
void DevWorld::save_setting(const std::string& uid, const std::string& key,
                            const OwnSetting& setting) {
    settings_[{uid, key}] = setting;
    store_.run(
        "INSERT INTO conversation_settings(uid, key, top, mute, receipt, removed_through) "
        "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(uid, key) DO UPDATE SET top = excluded.top, "
        "mute = excluded.mute, receipt = excluded.receipt, "
        "removed_through = excluded.removed_through",
        {uid, key, std::int64_t{setting.top}, std::int64_t{setting.mute},
         std::int64_t{setting.receipt}, std::int64_t{setting.removed_through}});
}

Change DevWorld::set_conversation_setting(const std::string& uid, const std::string& channel_id,
                                          std::uint8_t channel_type, const Json& body) {
    const std::lock_guard lock(mutex_);
    // Friends may store settings before their first message, when there is no conversation to
    // find.
    if (find(uid, channel_id, channel_type) == nullptr &&
        !(channel_type == kPersonChannel && are_friends(uid, channel_id))) {
        return std::unexpected(Refusal{404, "会话不存在"});
    }
    const std::string key = key_of(uid, channel_id, channel_type);
    // The flags are changed on a copy and saved after the loop, so a bad value leaves everything
    // as it was: with top 1 and mute 5 the request is refused and top is not stored either.
    OwnSetting changed = setting(uid, key);
    for (const auto& [name, flag] :
         {std::pair{"top", &changed.top}, std::pair{"mute", &changed.mute},
          std::pair{"receipt", &changed.receipt}}) {
        // A name missing from the body keeps its present value, so a client can send just the flag
        // it changes.
        if (const auto it = body.find(name); it != body.end()) {
            // The type is checked before the value, so true and 1.0 are refused along with
            // integers such as 2.
            if (!it->is_number_integer() || (*it != 0 && *it != 1)) {
                return std::unexpected(Refusal{400, "会话设置无效"});
            }
            *flag = *it == 1;
        }
    }
    save_setting(uid, key, changed);
    return {};
}

// Deletes no messages and leaves other members' lists alone. It records for this member the last
// sequence number at the time of removal, for example 12, which tells the messages removed with
// the conversation from those that come later.
Change DevWorld::remove_conversation(const std::string& uid, const std::string& channel_id,
                                     std::uint8_t channel_type) {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, channel_id, channel_type);
    if (conversation == nullptr) {
        if (channel_type == kPersonChannel && are_friends(uid, channel_id)) {
            return {};  // nothing listed yet
        }
        return std::unexpected(Refusal{404, "会话不存在"});
    }
    const std::string key = key_of(uid, channel_id, channel_type);
    OwnSetting changed = setting(uid, key);
    changed.removed_through =
        conversation->messages.empty() ? 0 : conversation->messages.back().seq;
    save_setting(uid, key, changed);
    return {};
}

// Locks mutex_ itself, unlike setting(), which relies on its caller's lock. The key is the same
// whichever of the two comes first, while the setting read is that of `uid` alone.
bool DevWorld::sends_receipts(const std::string& uid, const std::string& other) const {
    const std::lock_guard lock(mutex_);
    return setting(uid, person_key(uid, other)).receipt;
}

// Gives 0 for a member who never cleared, which hides nothing because sequence numbers start at 1.
std::uint32_t DevWorld::cleared_through(const std::string& uid, const std::string& key) const {
    const auto it = clears_.find({uid, key});
    return it != clears_.end() ? it->second : 0;
}

// Joins the two ways a message disappears for one member. After a clear through 10, seq 4 is
// hidden by the clear, while seq 12 is hidden if it was deleted singly.
bool DevWorld::hidden_from(const std::string& uid, const std::string& key,
                           std::uint32_t seq) const {
    return seq <= cleared_through(uid, key) || hidden_.contains({uid, key, seq});
}

Change DevWorld::clear_history(const std::string& uid, const std::string& channel_id,
                               std::uint8_t channel_type, std::uint64_t seq) {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, channel_id, channel_type);
    if (conversation == nullptr) {
        return std::unexpected(Refusal{404, "会话不存在"});
    }
    const std::string key = key_of(uid, channel_id, channel_type);
    const std::uint32_t last =
        conversation->messages.empty() ? 0 : conversation->messages.back().seq;
    // Limits the clear to messages that exist: a request for 500 when the last is 40 stores 40, so
    // message 41 will still show. Comparing in 64 bits first keeps a huge request from wrapping
    // when it is narrowed.
    const auto through = static_cast<std::uint32_t>(std::min<std::uint64_t>(seq, last));
    // A clear only moves forward. Asking for 20 after 30 succeeds and changes nothing, and so does
    // clearing an empty conversation, where the limit is 0.
    if (through > cleared_through(uid, key)) {
        clears_[{uid, key}] = through;
        store_.run(
            "INSERT INTO clears(uid, key, seq) VALUES(?, ?, ?) "
            "ON CONFLICT(uid, key) DO UPDATE SET seq = excluded.seq",
            {uid, key, std::int64_t{through}});
    }
    return {};
}

Change DevWorld::hide_messages(const std::string& uid, const std::string& channel_id,
                               std::uint8_t channel_type, const std::vector<std::uint64_t>& seqs) {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, channel_id, channel_type);
    if (conversation == nullptr) {
        return std::unexpected(Refusal{404, "会话不存在"});
    }
    const std::string key = key_of(uid, channel_id, channel_type);
    const StoreTransaction transaction(store_);
    for (const std::uint64_t seq : seqs) {
        // Numbers outside the conversation are passed over without failing the rest, and those
        // that remain fit the narrower type below.
        if (seq == 0 || seq > conversation->messages.size()) {
            continue;
        }
        // Hiding the same message twice has no further effect, in memory or in the store.
        hidden_.emplace(uid, key, static_cast<std::uint32_t>(seq));
        store_.run("INSERT OR IGNORE INTO hidden(uid, key, seq) VALUES(?, ?, ?)",
                   {uid, key, static_cast<std::int64_t>(seq)});
    }
    return {};
}

// Gives the message the next version, so that clients syncing from an older one receive it again.
// The caller holds mutex_ and passes the stored message itself, not a copy. One row is kept per
// message, so several changes between two syncs arrive as one entry with the latest state.
void DevWorld::changed(const std::string& key, Message& message) {
    message.extra_version = ++message_extras_version_;
    store_.run(
        "INSERT INTO message_extras(key, seq, version) VALUES(?, ?, ?) "
        "ON CONFLICT(key, seq) DO UPDATE SET version = excluded.version",
        {key, std::int64_t{message.seq}, static_cast<std::int64_t>(message.extra_version)});
}

Change DevWorld::report_read(const std::string& uid, const std::string& channel_id,
                             std::uint8_t channel_type, const std::vector<std::uint64_t>& ids) {
    const std::lock_guard lock(mutex_);
    const auto conversation = readable(uid, channel_id, channel_type);
    if (!conversation || *conversation == nullptr) {
        return conversation ? Change() : std::unexpected(conversation.error());
    }
    const std::string key = key_of(uid, channel_id, channel_type);
    // The conversation from readable is const, so the messages are fetched again by key in order
    // to add readers.
    auto& messages = conversations_.at(key).messages;
    const StoreTransaction transaction(store_);
    for (const std::uint64_t id : ids) {
        const auto it = std::ranges::find(messages, id, &Message::id);
        // The insert stands last because it has an effect: it must not run for an unknown id or
        // for the member's own message. It fails when the member is already a reader, so a
        // repeated report raises no version and causes no new sync.
        if (it == messages.end() || it->from_uid == uid || !it->readers.insert(uid).second) {
            continue;
        }
        store_.run("INSERT OR IGNORE INTO message_reads(key, seq, uid) VALUES(?, ?, ?)",
                   {key, std::int64_t{it->seq}, uid});
        changed(key, *it);
    }
    return {};
}

Answer<Json> DevWorld::message_extras(const std::string& uid, const std::string& channel_id,
                                      std::uint8_t channel_type, std::uint64_t version,
                                      std::size_t limit) const {
    const std::lock_guard lock(mutex_);
    const auto conversation = readable(uid, channel_id, channel_type);
    if (!conversation || *conversation == nullptr) {
        return conversation ? Answer<Json>(Json::array()) : std::unexpected(conversation.error());
    }
    Json list = Json::array();
    // A message whose extra_version is 0 is never listed, since 0 is not above any requested
    // version.
    for (const Message* message :
         changed_since((*conversation)->messages, &Message::extra_version, version, limit,
                       [](const Message&) { return true; })) {
        // The id is sent as a number and as text, because a client that reads JSON numbers as
        // doubles loses digits above 2^53. Of the readers, only their count is sent.
        Json extra{{"message_id", message->id},
                   {"message_idstr", std::to_string(message->id)},
                   {"message_seq", message->seq},
                   {"revoke", message->revoked ? 1 : 0},
                   {"readed_count", message->readers.size()},
                   {"extra_version", message->extra_version}};
        // The field is present only for an edited message, so its absence means the original
        // content stands.
        if (!message->edit.is_null()) {
            extra["content_edit"] = message->edit;
        }
        list.push_back(std::move(extra));
    }
    return list;
}

}  // namespace mirvok::dev
