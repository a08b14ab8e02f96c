// What the tests of the jobs on local history, media, groups and claimed packets share: an
// account's real cache file with its store handed over (from the history-mirror set-up), the
// event queue the jobs post into, and short texts of what they posted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sdk_history_test_support.hpp"
#include "mirvok-core/channel.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/threads/queues.hpp"

namespace mirvok::core::store_jobs_test {

using sdk_migration::test::text_message;

inline std::string joined_ids(const std::vector<ChatMessage>& messages) {
    std::string out;
    for (const auto& m : messages) {
        out += (out.empty() ? "" : ",") + m.id;
    }
    return out;
}

// One line per event: the kind number and what the tests look at.
inline std::string describe(const WorkerEvent& event) {
    using E = WorkerEvent;
    const std::string kind = std::to_string(static_cast<int>(event.kind()));
    if (const auto* e = as<E::CachedHistoryLoaded>(event)) {
        return kind + ":" + joined_ids(e->messages);
    }
    if (const auto* e = as<E::OlderHistoryLoadedLocally>(event)) {
        return kind + ":" + std::to_string(e->older_cursor.value_or(0)) + ":" +
               joined_ids(e->messages);
    }
    if (const auto* e = as<E::MessageLocatedLocally>(event)) {
        return kind + ":" + (e->page ? joined_ids(*e->page) : "!" + e->page.error());
    }
    if (const auto* e = as<E::ReadCounts>(event)) {
        std::string out = kind + ":";
        for (const auto& c : e->counts) {
            out += c.message_id + "=" + std::to_string(c.count) + ";";
        }
        return out;
    }
    if (const auto* e = as<E::PageReactions>(event)) {
        std::string out = kind + ":";
        for (const auto& r : e->reactions) {
            out += r.message_id + "/" + r.uid + "/" + r.emoji + ";";
        }
        return out;
    }
    if (const auto* e = as<E::ReactionsSynced>(event)) {
        return kind + ":" + std::to_string(e->reactions.size()) + "@" + std::to_string(e->cursor);
    }
    if (const auto* e = as<E::ReactionsChanged>(event)) {
        return kind + ":" + e->message_id + (e->failure ? "!" + *e->failure : "");
    }
    if (const auto* e = as<E::OperationFailed>(event)) {
        return kind + ":" + std::string(label(e->scope)) + ":" + e->message;
    }
    if (const auto* e = as<E::MediaReady>(event)) {
        return kind + ":" + e->key + "=" + std::string(e->bytes.begin(), e->bytes.end());
    }
    if (const auto* e = as<E::MediaFailed>(event)) {
        return kind + ":" + e->key + "!" + e->text;
    }
    if (const auto* e = as<E::VoiceReady>(event)) {
        return kind + ":" + (e->key ? *e->key : "<none>") + "=" +
               (e->clip ? std::string(e->clip->begin(), e->clip->end()) : "!" + e->clip.error());
    }
    if (const auto* e = as<E::GroupLeft>(event)) {
        return kind + ":" + e->group.channel_id + ":" + std::to_string(e->action) + ":" +
               std::to_string(e->value) + (e->cleanup_error ? "!" : "");
    }
    if (const auto* e = as<E::ClaimedRedPacketsLoaded>(event)) {
        std::string out = kind + ":";
        for (const auto& id : e->packet_ids) {
            out += id + ";";
        }
        return out;
    }
    return kind;
}

class StoreJobsTest : public sdk_migration::test::HistoryStoreTest {
  protected:
    std::pair<EventSender, EventReceiver> queue_ = unbounded<EventPtr>();
    EventSender& events() { return queue_.first; }

    // Everything posted since the last call, in order.
    std::vector<std::string> posted() {
        std::vector<std::string> out;
        while (auto event = queue_.second.try_receive()) {
            out.push_back(describe(**event));
        }
        return out;
    }
    void import() {
        auto imported = sdk_migration::import_history_into_sdk("s", "me", cache_path());
        ASSERT_TRUE(imported) << imported.error();
    }
    // Once the outbox was handed over, a store file that went missing fails every later opening.
    void remove_store_file() { ASSERT_TRUE(std::filesystem::remove(store_path())); }
};

// Bytes that begin as a PNG file does.
inline const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png bytes";

}  // namespace mirvok::core::store_jobs_test
