/*
 * Checks the reasons for a block in order of precedence and returns at the first hit, so the order
 * of the tests decides which text is shown. The clock is read only in the wrapper, which lets one
 * `now` be passed in.
 */
#include "mirvok-window/groups/speak_rule.hpp"

namespace mirvok::window {

GroupSpeakBlock group_speak_block_at(const session::SessionModel& model, const ConversationKey& key,
                                     std::uint64_t now) {
    if (model.disbanded_groups.contains(key)) {
        return kGroupDissolvedText;
    }
    const core::GroupSettings* profile = group_profile(model, key);
    const core::DirectoryEntry* mine = my_member_record(model, key);
    std::optional<std::uint64_t> mute_until;
    // Only one source is consulted: with now 100, an announced 0 wins over a profile time of 500,
    // and the time test finds no mute.
    if (const auto announced = model.own_mute_until.find(key);
        announced != model.own_mute_until.end()) {
        mute_until = announced->second;
    } else if (profile != nullptr) {
        mute_until = profile->mute_until;
    } else if (mine != nullptr) {
        mute_until = mine->mute_until;
    }
    if (mute_until && *mute_until > now) {
        return kGroupMutedText;
    }
    const auto rejection = model.send_rejections.find(key);
    const bool rejected = rejection != model.send_rejections.end();
    // This rejection blocks even when the chosen mute time has passed or is missing.
    if (rejected && rejection->second == kMutedRejection) {
        return kGroupMutedText;
    }
    if ((profile != nullptr && profile->self_blacklisted) || (mine != nullptr && mine->suspended)) {
        return kGroupBlacklistedText;
    }
    if (profile != nullptr && profile->all_muted) {
        // My member record's role outranks the profile's.
        const std::uint8_t role = mine != nullptr ? mine->role : profile->role;
        if (role == core::kGroupRoleMember) {
            return kGroupAllMutedText;
        }
    }
    // Any other rejection blocks for as long as its entry stays in the model.
    if (rejected) {
        return kGroupCheckingText;
    }
    return std::nullopt;
}

GroupSpeakBlock group_speak_block(const session::SessionModel& model, const ConversationKey& key) {
    return group_speak_block_at(model, key, unix_seconds(std::chrono::system_clock::now()));
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point when) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // Casting -1 directly would give a huge time, at which every mute would seem over.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace mirvok::window
