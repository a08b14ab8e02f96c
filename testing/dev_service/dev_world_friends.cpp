// The world's friend requests, friendships, remarks and personal blacklists.
#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {

// Holds the social state between accounts and reloads it, with group state, invitations, pins and
// reactions, from the store. load_social fills the in-memory members; the public methods then
// answer from memory, and those that change something take mutex_, check, and write both memory
// and store. A friend request goes from apply_friend to accept_friend or refuse_friend, which act
// only while its status is 0. Friendship is kept in both directions, while remarks and blacklists
// belong to one side. The helpers name_of and blocked take no lock and rely on their callers for
// it.
void DevWorld::load_social() {
    store_.each(
        "SELECT to_uid, from_uid, remark, token, status FROM friend_requests ORDER BY rowid", {},
        [&](const StoreRow& row) {
            friend_requests_.push_back(FriendRequest{row.text(0), row.text(1), row.text(2),
                                                     row.text(3),
                                                     static_cast<int>(row.integer(4))});
        });
    store_.each("SELECT uid, friend_uid, remark FROM remarks", {}, [&](const StoreRow& row) {
        remarks_[{row.text(0), row.text(1)}] = row.text(2);
    });
    store_.each("SELECT uid, blocked_uid FROM blacklist ORDER BY rowid", {},
                [&](const StoreRow& row) { blacklist_[row.text(0)].push_back(row.text(1)); });
    store_.each("SELECT key, notice, forbidden, invite, status FROM group_state", {},
                [&](const StoreRow& row) {
                    // Indexing creates an empty Conversation when the key is not there yet, here
                    // and in the handlers below.
                    Conversation& group = conversations_[row.text(0)];
                    group.notice = row.text(1);
                    group.forbidden = row.integer(2) != 0;
                    group.invite = row.integer(3) != 0;
                    group.status = static_cast<int>(row.integer(4));
                });
    store_.each("SELECT key, uid, unsaved, blacklisted, muted_until, left_group FROM group_flags",
                {}, [&](const StoreRow& row) {
                    conversations_[row.text(0)].flags[row.text(1)] = Conversation::Flags{
                        row.integer(2) != 0, row.integer(3) != 0,
                        static_cast<std::uint64_t>(row.integer(4)), row.integer(5) != 0};
                });
    store_.each("SELECT invite_no, key, inviter, remark, uids, status, auth_code FROM invites", {},
                [&](const StoreRow& row) {
                    Invite invite{
                        row.text(1), row.text(2), row.text(3), {}, static_cast<int>(row.integer(5)),
                        row.text(6)};
                    // With exceptions turned off, text that does not parse gives a discarded value
                    // instead of a throw, and the is_string check keeps anything but strings out
                    // of uids.
                    for (const Json& uid : Json::parse(row.text(4), nullptr, false)) {
                        if (uid.is_string()) {
                            invite.uids.push_back(uid.get<std::string>());
                        }
                    }
                    invites_[row.text(0)] = std::move(invite);
                });
    // Rows marked deleted are loaded too, with their flag, and the order by version keeps the list
    // in the order of the changes.
    store_.each("SELECT key, seq, version, deleted FROM pins ORDER BY version", {},
                [&](const StoreRow& row) {
                    const auto version = static_cast<std::uint64_t>(row.integer(2));
                    conversations_[row.text(0)].pins.push_back(
                        {static_cast<std::uint32_t>(row.integer(1)), version, row.integer(3) != 0});
                    // Pins and reactions share one version counter, so it must end at the highest
                    // of both tables: pins up to 7 and reactions up to 9 leave it at 9.
                    marks_version_ = std::max(marks_version_, version);
                });
    store_.each("SELECT key, seq, uid, emoji, version, deleted FROM reactions ORDER BY version", {},
                [&](const StoreRow& row) {
                    const auto version = static_cast<std::uint64_t>(row.integer(4));
                    conversations_[row.text(0)].reactions.push_back(
                        {static_cast<std::uint32_t>(row.integer(1)), row.text(2), row.text(3),
                         version, row.integer(5) != 0});
                    marks_version_ = std::max(marks_version_, version);
                });
}

// Falls back to the uid itself, so a reply has some name to show even for an unknown account.
std::string DevWorld::name_of(const std::string& uid) const {
    const auto it = std::ranges::find(accounts_, uid, &DevAccount::uid);
    return it != accounts_.end() ? it->name : uid;
}

// Asks whether `by` has put `uid` on their list; the order of the arguments matters, as blacklists
// are one-sided.
bool DevWorld::blocked(const std::string& by, const std::string& uid) const {
    const auto it = blacklist_.find(by);
    return it != blacklist_.end() && has(it->second, uid);
}

Change DevWorld::apply_friend(const std::string& uid, const std::string& to_uid,
                              const std::string& vercode, const std::string& remark) {
    const std::lock_guard lock(mutex_);
    // The code has to match the one card_of puts on a card, such as "dev-u-passerby" for
    // u-passerby. Applying to oneself, an unknown account and a wrong code share one refusal, so
    // the reply does not tell which it was.
    if (to_uid == uid || !has(accounts_, to_uid, &DevAccount::uid) || vercode != "dev-" + to_uid) {
        return std::unexpected(Refusal{400, "该用户不可添加"});
    }
    if (are_friends(uid, to_uid)) {
        return std::unexpected(Refusal{400, "你们已经是好友"});
    }
    // It is the recipient's blacklist that counts here, not the applicant's.
    if (blocked(to_uid, uid)) {
        return std::unexpected(Refusal{400, "对方拒绝添加好友"});
    }
    // A new application replaces an earlier one of the same applicant.
    std::erase_if(friend_requests_, [&](const FriendRequest& request) {
        return request.to_uid == to_uid && request.from_uid == uid;
    });
    friend_requests_.push_back(FriendRequest{to_uid, uid, remark, random_hex(16), 0});
    // The token is read back from the added entry because another random_hex call would store a
    // different one than memory holds.
    const FriendRequest& added = friend_requests_.back();
    // One row exists per recipient and applicant, so the upsert mirrors the erase above. Status
    // returns to 0, which lets a refused applicant ask again under a new token.
    store_.run(
        "INSERT INTO friend_requests(to_uid, from_uid, remark, token, status) "
        "VALUES(?, ?, ?, ?, 0) ON CONFLICT(to_uid, from_uid) DO UPDATE SET "
        "remark = excluded.remark, token = excluded.token, status = 0",
        {to_uid, uid, remark, added.token});
    return {};
}

Json DevWorld::friend_requests(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    // Walks backwards so that the request added last is listed first.
    for (auto it = friend_requests_.rbegin(); it != friend_requests_.rend(); ++it) {
        if (it->to_uid == uid) {
            // In the reply, to_uid and to_name describe the applicant, which is the stored
            // request's from_uid.
            list.push_back(Json{{"to_uid", it->from_uid},
                                {"to_name", name_of(it->from_uid)},
                                {"remark", it->remark},
                                {"token", it->token},
                                {"status", it->status}});
        }
    }
    return list;
}

Change DevWorld::accept_friend(const std::string& uid, const std::string& token) {
    const std::lock_guard lock(mutex_);
    const auto it = std::ranges::find_if(friend_requests_, [&](const FriendRequest& request) {
        // The token counts only among requests addressed to uid, so knowing another member's token
        // is not enough. The empty check keeps an empty token from matching a request stored
        // without one.
        return request.to_uid == uid && !token.empty() && request.token == token;
    });
    if (it == friend_requests_.end() || it->status != 0) {
        return std::unexpected(Refusal{400, "好友申请不存在或已处理"});
    }
    // Covers the status change and the friendship rows, which belong together.
    const StoreTransaction transaction(store_);
    it->status = 1;
    store_.run("UPDATE friend_requests SET status = 1 WHERE to_uid = ? AND from_uid = ?",
               {uid, it->from_uid});
    // Two members may have applied to each other: once one request is accepted they are friends,
    // and accepting the second must not add the friendship again.
    if (!are_friends(uid, it->from_uid)) {
        befriend(uid, it->from_uid);
    }
    return {};
}

// Finds the request by applicant rather than by token, so one stored without a token can be
// refused as well.
Change DevWorld::refuse_friend(const std::string& uid, const std::string& from_uid) {
    const std::lock_guard lock(mutex_);
    const auto it = std::ranges::find_if(friend_requests_, [&](const FriendRequest& request) {
        return request.to_uid == uid && request.from_uid == from_uid;
    });
    if (it == friend_requests_.end() || it->status != 0) {
        return std::unexpected(Refusal{400, "好友申请不存在或已处理"});
    }
    it->status = 2;
    store_.run("UPDATE friend_requests SET status = 2 WHERE to_uid = ? AND from_uid = ?",
               {uid, from_uid});
    return {};
}

// Works on a request in any status, and refuses only when nothing was erased.
Change DevWorld::delete_friend_request(const std::string& uid, const std::string& from_uid) {
    const std::lock_guard lock(mutex_);
    if (std::erase_if(friend_requests_, [&](const FriendRequest& request) {
            return request.to_uid == uid && request.from_uid == from_uid;
        }) == 0) {
        return std::unexpected(Refusal{400, "好友申请不存在或已处理"});
    }
    store_.run("DELETE FROM friend_requests WHERE to_uid = ? AND from_uid = ?", {uid, from_uid});
    return {};
}

Change DevWorld::unfriend(const std::string& uid, const std::string& other) {
    const std::lock_guard lock(mutex_);
    if (!are_friends(uid, other)) {
        return std::unexpected(Refusal{400, "对方不是你的好友"});
    }
    const StoreTransaction transaction(store_);
    // Each side has its own entry and row, so both directions are removed.
    for (const auto& [from, to] : {std::pair{uid, other}, std::pair{other, uid}}) {
        std::erase(friends_[from], to);
        store_.run("DELETE FROM friends WHERE uid = ? AND friend_uid = ?", {from, to});
    }
    return {};
}

Change DevWorld::set_remark(const std::string& uid, const std::string& other,
                            const std::string& remark) {
    const std::lock_guard lock(mutex_);
    if (!are_friends(uid, other)) {
        return std::unexpected(Refusal{400, "对方不是你的好友"});
    }
    // An empty remark is stored as an empty string; the entry is not removed.
    remarks_[{uid, other}] = remark;
    store_.run(
        "INSERT INTO remarks(uid, friend_uid, remark) VALUES(?, ?, ?) "
        "ON CONFLICT(uid, friend_uid) DO UPDATE SET remark = excluded.remark",
        {uid, other, remark});
    return {};
}

Change DevWorld::set_blacklisted(const std::string& uid, const std::string& other, bool add) {
    const std::lock_guard lock(mutex_);
    if (other == uid || !has(accounts_, other, &DevAccount::uid)) {
        return std::unexpected(Refusal{400, "用户不存在"});
    }
    std::vector<std::string>& list = blacklist_[uid];
    // The has check keeps a repeated add from inserting a second row. Adding someone already
    // listed, or removing someone who is not, changes nothing and still succeeds.
    if (add && !has(list, other)) {
        list.push_back(other);
        store_.run("INSERT INTO blacklist(uid, blocked_uid) VALUES(?, ?)", {uid, other});
    } else if (!add) {
        std::erase(list, other);
        store_.run("DELETE FROM blacklist WHERE uid = ? AND blocked_uid = ?", {uid, other});
    }
    return {};
}

Json DevWorld::blacklist(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    const auto it = blacklist_.find(uid);
    // Both branches yield a list by value, so the loop runs over a copy that lives until it ends.
    // The lookup uses find because a const method cannot create the entry by indexing.
    for (const std::string& other :
         it == blacklist_.end() ? std::vector<std::string>() : it->second) {
        list.push_back(Json{{"uid", other}, {"name", name_of(other)}});
    }
    return list;
}

}  // namespace mirvok::dev
