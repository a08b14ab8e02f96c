// Contact cards in 周航's world: 安然 hands him 路人甲's card (a stranger, with the code a friend
// request needs) as the newest message of their chat, and in 读书会 several members talk and
// Bella shares 范彬's card (a friend already).
#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

constexpr const char* kCardReceiver = "u-zhou";
// An hour after the seeded history's first minute: these chats list first for 周航.
constexpr std::uint32_t kCardTalkStart = 1'765'000'000 + 3'600;

Json said(const char* content) {
    return Json{{"type", 1}, {"content", content}};
}

Json card_of(const char* uid, const char* name) {
    return Json{{"type", 7}, {"uid", uid}, {"name", name}, {"vercode", std::string("dev-") + uid}};
}

}  // namespace

void DevWorld::seed_cards() {
    std::uint32_t t = kCardTalkStart;
    const std::string pair_key = person_key(kCardReceiver, "u-dir01");
    Conversation& pair = add_conversation(pair_key, kPersonChannel, "", "",
                                          {{kCardReceiver, kMemberRole}, {"u-dir01", kMemberRole}});
    append(pair_key, pair, "u-dir01", said("上次说的那位朋友，我把名片发你。"), t += 60,
           random_hex(16));
    append(pair_key, pair, kCardReceiver, said("好的，谢谢！"), t += 60, random_hex(16));
    append(pair_key, pair, "u-dir01", card_of("u-passerby", "路人甲"), t += 60, random_hex(16));

    const std::string group_key = "g:g-reading";
    Conversation& group = conversations_.at(group_key);
    append(group_key, group, "u-dir01", said("这个月读《围城》吧。"), t += 60, random_hex(16));
    append(group_key, group, "u-dir02", said("同意，周五晚上讨论。"), t += 60, random_hex(16));
    append(group_key, group, kCardReceiver, said("我来订场地。"), t += 60, random_hex(16));
    append(group_key, group, "u-dir01", said("范彬也想来。"), t += 60, random_hex(16));
    append(group_key, group, "u-dir02", card_of("u-dir05", "范彬"), t += 60, random_hex(16));
    set_read(group_key, group, kCardReceiver, group.messages.back().seq);
    set_read(pair_key, pair, kCardReceiver, pair.messages.back().seq);
}

}  // namespace mirvok::dev
