// The world's history clears and messages deleted for one member alone.
#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {

// Keeps two per-member ways of not showing a message: a mark per member and conversation up to
// which history counts as cleared, and a set of single hidden sequence numbers. load_clears fills
// clears_ and hidden_ from the store, clear_history and hide_messages change memory and store
// together under mutex_, and hidden_from combines both for one message. The messages themselves
// stay in the conversation, so other members still see them.
void DevWorld::load_clears() {
    store_.each("SELECT uid, key, seq FROM clears", {}, [&](const StoreRow& row) {
        clears_[{row.text(0), row.text(1)}] = static_cast<std::uint32_t>(row.integer(2));
    });
    store_.each("SELECT uid, key, seq FROM hidden", {}, [&](const StoreRow& row) {
        hidden_.emplace(row.text(0), row.text(1), static_cast<std::uint32_t>(row.integer(2)));
    });
}

// Takes no lock, because clear_history calls it while holding mutex_. 0 stands for nothing
// cleared.
std::uint32_t DevWorld::cleared_through(const std::string& uid, const std::string& key) const {
    const auto it = clears_.find({uid, key});
    return it != clears_.end() ? it->second : 0;
}

bool DevWorld::hidden_from(const std::string& uid, const std::string& key,
                           std::uint32_t seq) const {
    // The mark is inclusive: with a mark of 5, message 5 is hidden and 6 shows unless hidden
    // singly.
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
    // The minimum is taken in 64 bits before narrowing: with 40 as the last number, a seq of
    // 4294967301 gives 40, where narrowing first would give 5.
    const auto through = static_cast<std::uint32_t>(std::min<std::uint64_t>(seq, last));
    // The mark only moves forward, and an empty conversation gives 0, so nothing is stored.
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
        // Numbers outside 1 to the message count are skipped and the rest of the list still
        // applies.
        if (seq == 0 || seq > conversation->messages.size()) {
            continue;
        }
        hidden_.emplace(uid, key, static_cast<std::uint32_t>(seq));
        store_.run("INSERT OR IGNORE INTO hidden(uid, key, seq) VALUES(?, ?, ?)",
                   {uid, key, static_cast<std::int64_t>(seq)});
    }
    return {};
}

}  // namespace mirvok::dev
