// The world's groups as their pages need them: 周末小队 with a bot member, a muted member and a
// blacklisted one beside 林晓 (owner), 陈默 (admin) and 王芳; 安静小组, muted as a whole, where
// 林晓 is a plain member; and 七十人群 with seventy members. Their one message each is older than
// the rest of the world, so they list after every other conversation and shift no sequence number.
#include <cstdio>

#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

constexpr std::uint32_t kGroupSeedStart = 1'764'000'000;
// A mute that outlasts every run: 2096.
constexpr std::uint64_t kLongMute = 4'000'000'000;
constexpr int kCrowdMembers = 70;

constexpr DemoAccount kGroupAccounts[] = {
    {"u-qian", "钱多多", "qianduoduo", "mirvok-demo-7", false},
    {"u-he", "何平", "heping", "mirvok-demo-8", false},
    {"bot_5c2e8a1f04b7d93e6a10", "天气机器人", "weather-bot", "", false},
};

Json group_seed_text(const char* content) {
    return Json{{"type", 1}, {"content", content}};
}

}  // namespace

void DevWorld::seed_groups() {
    for (const DemoAccount& account : kGroupAccounts) {
        // The bot signs in with nobody's password.
        const std::string password = *account.password != '\0' ? account.password : random_hex(16);
        add_account({account.uid, account.name, account.username, password.c_str(), false});
    }
    std::uint32_t t = kGroupSeedStart;

    const std::string weekend_key = "g:g-weekend";
    Conversation& weekend = conversations_.at(weekend_key);
    for (const DemoAccount& account : kGroupAccounts) {
        add_member(weekend_key, weekend, account.uid);
    }
    weekend.flags["u-qian"].muted_until = kLongMute;
    save_flags(weekend_key, "u-qian", weekend.flags["u-qian"]);
    weekend.flags["u-he"].blacklisted = true;
    save_flags(weekend_key, "u-he", weekend.flags["u-he"]);

    const std::string quiet_key = "g:g-quiet";
    Conversation& quiet =
        add_conversation(quiet_key, kGroupChannel, "g-quiet", "安静小组",
                         {{"u-chen", kOwnerRole}, {"u-lin", kMemberRole}, {"u-wang", kMemberRole}});
    append(quiet_key, quiet, "u-chen", group_seed_text("本群只发通知。"), t += 60, random_hex(16));
    // Read long ago: 林晓's unread count stays the one the tray's test expects.
    set_read(quiet_key, quiet, "u-lin", quiet.messages.back().seq);
    quiet.forbidden = true;
    save_group(quiet_key, quiet);

    std::vector<std::pair<std::string, int>> crowd{{"u-lin", kOwnerRole}};
    for (int i = 1; i < kCrowdMembers; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        const std::string uid = std::string("u-crowd") + number;
        const std::string name = std::string("群友") + number;
        const std::string username = std::string("crowd") + number;
        add_account({uid.c_str(), name.c_str(), username.c_str(), random_hex(16).c_str(), false});
        crowd.emplace_back(uid, kMemberRole);
    }
    const std::string crowd_key = "g:g-crowd";
    Conversation& crowded =
        add_conversation(crowd_key, kGroupChannel, "g-crowd", "七十人群", crowd);
    append(crowd_key, crowded, "u-lin", group_seed_text("人齐了。"), t += 60, random_hex(16));
    save_group(crowd_key, crowded);
    // Not among 林晓's saved groups: her directory lists 周末小队 and 安静小组.
    crowded.flags["u-lin"].unsaved = true;
    save_flags(crowd_key, "u-lin", crowded.flags["u-lin"]);
}

}  // namespace mirvok::dev
