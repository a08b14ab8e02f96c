// The reminders the world keeps for each account: a group message that mentions a member (or
// everybody) reminds the member of it until the member marks it done.
#include <algorithm>

#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

// These values are stored in the type column and sent as reminder_type, so changing them would
// change the meaning of reminders already stored.
constexpr int kMentionReminder = 1;
constexpr int kPlainReminder = 2;

}  // namespace

// Reads in id order because new ids are made from the last element: the next one is
// reminders_.back().id + 1.
void DevWorld::load_reminders() {
    store_.each(
        "SELECT id, uid, key, seq, publisher, text, version, done, type FROM reminders ORDER BY id",
        {}, [&](const StoreRow& row) {
            reminders_.push_back(Reminder{static_cast<std::uint64_t>(row.integer(0)), row.text(1),
                                          row.text(2), static_cast<std::uint32_t>(row.integer(3)),
                                          row.text(4), row.text(5),
                                          static_cast<std::uint64_t>(row.integer(6)),
                                          row.integer(7) != 0, static_cast<int>(row.integer(8))});
            // The highest version need not be in the last row, as completing a reminder gives it a
            // new version. With reminders 1 to 3 at versions 1 to 3, completing the first puts it
            // at 4, and counting must go on from there.
            reminders_version_ = std::max(reminders_version_, reminders_.back().version);
        });
}

// Serves new and changed reminders alike. For an id already stored only version and done are
// updated, so a change to any other field would stay in memory and be gone after a reload.
void DevWorld::save_reminder(const Reminder& reminder) {
    store_.run(
        "INSERT INTO reminders(id, uid, key, seq, publisher, text, version, done, type) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
        "version = excluded.version, done = excluded.done",
        {static_cast<std::int64_t>(reminder.id), reminder.uid, reminder.key,
         std::int64_t{reminder.seq}, reminder.publisher, reminder.text,
         static_cast<std::int64_t>(reminder.version), std::int64_t{reminder.done},
         std::int64_t{reminder.type}});
}

// Adds at most one reminder for each entry in the member list, even if a member is named twice or
// named along with everybody. A message without a mention object adds none.
void DevWorld::remind_mentioned(const std::string& key, const Conversation& group,
                                const Message& message) {
    const auto mention = message.payload.find("mention");
    if (mention == message.payload.end() || !mention->is_object()) {
        return;
    }
    const auto all = mention->find("all");
    const bool everybody = all != mention->end() && *all == 1;
    const auto uids = mention->find("uids");
    const auto content = message.payload.find("content");
    for (const std::string& member : group.members) {
        // The member is compared as a JSON string, so entries of other types in the list simply do
        // not match.
        const bool named = uids != mention->end() && uids->is_array() &&
                           std::find(uids->begin(), uids->end(), Json(member)) != uids->end();
        // Senders are not reminded of their own messages, even when they mention everybody.
        if (member == message.from_uid || !(everybody || named)) {
            continue;
        }
        const std::uint64_t id = reminders_.empty() ? 1 : reminders_.back().id + 1;
        // Content that is absent or not a string gives an empty text. Each reminder takes its own
        // version, so two members mentioned at version 7 get 8 and 9.
        reminders_.push_back(Reminder{id, member, key, message.seq, message.from_uid,
                                      content != message.payload.end() && content->is_string()
                                          ? content->get<std::string>()
                                          : std::string(),
                                      ++reminders_version_, false, kMentionReminder});
        save_reminder(reminders_.back());
    }
}

// Reminds one given account, with the publisher and text chosen by the caller. Unlike
// remind_mentioned, it looks at neither the payload nor whether the account sent the message.
void DevWorld::remind_of(const std::string& uid, const std::string& key, const Message& message,
                         const std::string& publisher, const std::string& text) {
    const std::uint64_t id = reminders_.empty() ? 1 : reminders_.back().id + 1;
    reminders_.push_back(Reminder{id, uid, key, message.seq, publisher, text, ++reminders_version_,
                                  false, kPlainReminder});
    save_reminder(reminders_.back());
}

std::uint64_t DevWorld::reminders_version() const {
    const std::lock_guard lock(mutex_);
    return reminders_version_;
}

// Versions are counted across all accounts, so the ones a single account sees may have gaps.
// Completed reminders are not filtered out here, so a client can learn of a completion from
// "done".
Json DevWorld::reminders(const std::string& uid, std::uint64_t version, std::size_t limit) const {
    const std::lock_guard lock(mutex_);
    Json items = Json::array();
    for (const Reminder* reminder :
         changed_since(reminders_, &Reminder::version, version, limit,
                       [&](const Reminder& reminder) { return reminder.uid == uid; })) {
        // A reminder whose conversation is not found is still listed, with an empty channel_id.
        const auto group = conversations_.find(reminder->key);
        items.push_back(Json{
            {"version", reminder->version},
            {"id", reminder->id},
            {"channel_id", group != conversations_.end() ? group->second.group_no : std::string()},
            {"channel_type", kGroupChannel},
            {"reminder_type", reminder->type},
            {"done", reminder->done ? 1 : 0},
            {"publisher", reminder->publisher},
            {"message_seq", reminder->seq},
            {"text", reminder->text},
            {"is_locate", 1}});
    }
    return items;
}

// Ids of other accounts, unknown ids and reminders already done are passed over without an error.
// Repeating a call therefore changes no version, and the reminders do not count as changed again.
Change DevWorld::complete_reminders(const std::string& uid, const std::vector<std::uint64_t>& ids) {
    const std::lock_guard lock(mutex_);
    const StoreTransaction transaction(store_);
    for (Reminder& reminder : reminders_) {
        if (reminder.uid == uid && !reminder.done && has(ids, reminder.id)) {
            reminder.done = true;
            reminder.version = ++reminders_version_;
            save_reminder(reminder);
        }
    }
    return {};
}

}  // namespace mirvok::dev
