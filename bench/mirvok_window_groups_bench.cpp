// A group of 10,000 members with my record last, part of mirvok-window-bench: my role and the
// speaking rule asked together, as every render of the composer and of a member row asks them,
// against a raw linear find of my record by uid in the same list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "mirvok-session/session_model.hpp"
#include "mirvok-window/groups/group_roles.hpp"
#include "mirvok-window/groups/speak_rule.hpp"

namespace {

// One model is built on first use and shared by both benchmarks, which only read it. The first
// makes two calls into the window's group functions per iteration, the second runs one
// std::find_if over the member vector of the same model. Each counts one item per iteration, so
// their rates compare directly: one pair of answers against one search of the whole list.
constexpr std::size_t kRoleBenchMembers = 10'000;
constexpr std::uint64_t kGroupBenchNow = 1'700'000'000;
const ConversationKey kRoleBenchGroup{"g-bench", mirvok::kGroupConversation};

const mirvok::session::SessionModel& group_model() {
    static const mirvok::session::SessionModel* shared = [] {
        auto* model = new mirvok::session::SessionModel();
        // The loop below gives its last member, i = 9999, this same uid through %05zu, so a
        // front-to-back search compares all 10,000 records before it matches. A change to the
        // member count or the uid format needs a matching change here.
        model->own_user_id = "u-member-09999";
        std::vector<mirvok::core::DirectoryEntry>& members = model->group_members[kRoleBenchGroup];
        members.reserve(kRoleBenchMembers);
        for (std::size_t i = 0; i < kRoleBenchMembers; ++i) {
            char uid[32];
            std::snprintf(uid, sizeof uid, "u-member-%05zu", i);
            mirvok::core::DirectoryEntry entry;
            entry.key = ConversationKey{uid, mirvok::kPersonConversation};
            entry.name = std::string("成员 ") + uid;
            members.push_back(std::move(entry));
        }
        // The role and the mute-all flag go into the group's settings; the member records above
        // leave their own role unset.
        mirvok::core::GroupSettings profile;
        profile.role = mirvok::core::kGroupRoleMember;
        profile.all_muted = true;
        model->group_states[kRoleBenchGroup] = profile;
        return model;
    }();
    return *shared;
}

void BM_GroupRoleAndSpeakBlock(benchmark::State& state) {
    const mirvok::session::SessionModel& model = group_model();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mirvok::window::my_group_role(model, kRoleBenchGroup));
        benchmark::DoNotOptimize(
            mirvok::window::group_speak_block_at(model, kRoleBenchGroup, kGroupBenchNow));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_GroupRoleAndSpeakBlock)->UseRealTime();

void BM_GroupMemberFindBaseline(benchmark::State& state) {
    const mirvok::session::SessionModel& model = group_model();
    // at() because the model is const and operator[] is not; it throws if group_model() has not
    // filled this key.
    const std::vector<mirvok::core::DirectoryEntry>& members =
        model.group_members.at(kRoleBenchGroup);
    for (auto _ : state) {
        const auto found = std::find_if(members.begin(), members.end(),
                                        [&](const mirvok::core::DirectoryEntry& m) {
                                            return m.key.channel_id == model.own_user_id;
                                        });
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_GroupMemberFindBaseline)->UseRealTime();

}  // namespace
