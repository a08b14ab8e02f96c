// The payload type numbers the program knows: the number under "type" in a message payload, kept
// as a message's content type. The service may send any 16-bit number; those not named here are
// kinds this version does not support, and a payload without a usable type counts as `None`.
// Where two numbers share one meaning, the service sends either.
#pragma once

#include <cstdint>

namespace mirvok {

enum class PayloadType : std::uint16_t {
    None = 0,
    Text = 1,
    Image = 2,
    AnimatedImage = 3,
    Voice = 4,
    Video = 5,
    Location = 6,
    ContactCard = 7,
    File = 8,
    RedPacket = 9,
    MergedForward = 11,
    Sticker = 12,
    StickerAlternate = 13,
    RichText = 14,
    Table = 15,
    OrganisationInvite = 16,
    Screenshot = 20,
    Malformed = 97,
    Undecryptable = 98,
    Game = 101,
    // Notices.
    FriendRequest = 1000,
    GroupCreated = 1001,
    MemberJoined = 1002,
    MemberRemoved = 1003,
    FriendAccepted = 1004,
    GroupProfileUpdated = 1005,
    Recalled = 1006,
    MemberJoinedAlternate = 1007,
    GroupOwnerChanged = 1008,
    MemberInviteReview = 1009,
    MemberRemovedAlternate = 1020,
    MemberLeft = 1021,
    GroupUpgraded = 1022,
    ServiceAssigned = 1200,
    ServiceResolved = 1201,
    ServiceReopened = 1202,
    SystemNotice = 2000,
    // Calls.
    CallRecord = 9989,
    CallVideoRequested = 9990,
    CallVideoAnswered = 9991,
    CallCancelled = 9992,
    CallSwitchedToVoice = 9993,
    CallMissed = 9995,
    CallReceived = 9996,
    CallRejected = 9997,
    CallAnswered = 9998,
    CallEnded = 9999,
};

constexpr std::uint16_t type_number(PayloadType type) {
    return static_cast<std::uint16_t>(type);
}

}  // namespace mirvok
