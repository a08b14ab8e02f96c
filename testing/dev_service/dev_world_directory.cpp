// 周航's contacts directory: enough friends, presence, requests and a blacklist to show every
// state of the contacts pane.
#include <array>

#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

// Seeds one account's contacts: friends from a fixed table, a remark, a group, friend requests in
// several states and a blacklisted user. seed_directory writes the social rows to the store and to
// the matching members in memory, since load_social is what reads those tables back. seed_cards
// looks up the group made here with at(), so this seeding has to come first. presence_of answers
// from the same fixed table and touches no world state.
constexpr const char* kDirectoryOwner = "u-zhou";
constexpr const char* kDirectoryPassword = "dir-pass";
// Two hours and three days before the seeded history's first minute.
constexpr std::int64_t kRecentOffline = 1'765'000'000 - 7'200;
constexpr std::int64_t kEarlierOffline = 1'765'000'000 - 3 * 86'400;

// An empty presence means nothing is known, which differs from a DevPresence that says offline
// since a given time.
struct DirectoryContact {
    const char* uid;
    const char* name;
    const char* username;
    std::optional<DevPresence> presence;
};

const std::array<DirectoryContact, 12>& directory_friends() {
    static const std::array<DirectoryContact, 12> friends{{
        {"u-dir01", "安然", "dir01", DevPresence{true, 0}},
        {"u-dir02", "Bella", "dir02", DevPresence{true, 0}},
        {"u-dir03", "蔡明", "dir03", DevPresence{false, kRecentOffline}},
        {"u-dir04", "dora", "dir04", DevPresence{false, kEarlierOffline}},
        {"u-dir05", "范彬", "dir05", std::nullopt},
        {"u-dir06", "郭涛", "dir06", std::nullopt},
        {"u-dir07", "韩梅", "dir07", std::nullopt},
        {"u-dir08", "Ivan", "dir08", std::nullopt},
        {"u-dir09", "江南", "dir09", std::nullopt},
        {"u-dir10", "柯蓝", "dir10", std::nullopt},
        {"u-dir11", "李想", "dir11", std::nullopt},
        {"u-dir12", "马丁", "dir12", std::nullopt},
    }};
    return friends;
}

}  // namespace

// Gives nullopt both for a listed friend without presence and for a uid outside the table.
std::optional<DevPresence> presence_of(const std::string& uid) {
    for (const DirectoryContact& contact : directory_friends()) {
        if (uid == contact.uid) {
            return contact.presence;
        }
    }
    return std::nullopt;
}

void DevWorld::seed_directory() {
    for (const DirectoryContact& contact : directory_friends()) {
        add_account({contact.uid, contact.name, contact.username, kDirectoryPassword, false});
        befriend(kDirectoryOwner, contact.uid);
    }
    // A plain INSERT, unlike the upsert in set_remark, so it expects a table without this pair.
    store_.run("INSERT INTO remarks(uid, friend_uid, remark) VALUES(?, ?, ?)",
               {std::string(kDirectoryOwner), std::string("u-dir06"), std::string("老同学郭涛")});
    remarks_[{kDirectoryOwner, "u-dir06"}] = "老同学郭涛";

    add_conversation(
        "g:g-reading", kGroupChannel, "g-reading", "读书会",
        {{kDirectoryOwner, kOwnerRole}, {"u-dir01", kMemberRole}, {"u-dir02", kMemberRole}});

    // Someone to find by "passerby", and the users whose requests wait in every state.
    add_account({"u-passerby", "路人甲", "passerby", kDirectoryPassword, false});
    // The last number is the request's status: 0 waits, 1 is accepted, 2 is refused, as
    // accept_friend and refuse_friend set them. The request with the empty token can be refused or
    // deleted but not accepted, because accept_friend turns empty tokens away.
    const std::array<std::tuple<const char*, const char*, const char*, const char*, int>, 4>
        requests{{
            {"u-dir13", "高远", "你好，我是高远", "tok-dir13", 0},
            {"u-dir14", "何静", "", "tok-dir14", 1},
            {"u-dir15", "金鑫", "加个好友", "tok-dir15", 2},
            {"u-dir16", "孔亮", "旧的申请", "", 0},
        }};
    for (const auto& [uid, name, remark, token, status] : requests) {
        // Dropping the first two characters turns "u-dir13" into "dir13". The pointer comes from a
        // temporary string and is valid only during this call.
        add_account({uid, name, std::string(uid).substr(2).c_str(), kDirectoryPassword, false});
        friend_requests_.push_back(FriendRequest{kDirectoryOwner, uid, remark, token, status});
        store_.run(
            "INSERT INTO friend_requests(to_uid, from_uid, remark, token, status) "
            "VALUES(?, ?, ?, ?, ?)",
            {std::string(kDirectoryOwner), std::string(uid), std::string(remark),
             std::string(token), std::int64_t{status}});
    }
    // The request seeded with status 1 did not pass through accept_friend, so its friendship is
    // made here.
    befriend(kDirectoryOwner, "u-dir14");

    add_account({"u-dir17", "雷鸣", "dir17", kDirectoryPassword, false});
    store_.run("INSERT INTO blacklist(uid, blocked_uid) VALUES(?, ?)",
               {std::string(kDirectoryOwner), std::string("u-dir17")});
    blacklist_[kDirectoryOwner].push_back("u-dir17");
}

}  // namespace mirvok::dev
