// The changes the core's client asks of the development service, each through the core's own
// function and read back through its own reader: friend requests and their answers, remarks,
// the blacklist and friend removal; group creation, names, notices, switches, members, managers,
// ownership, the group's blacklist, mutes, invitations, the QR code, leaving and disbanding;
// pinned messages and reactions. The cases run in order on one world, each from the state the
// previous ones left.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/groups/invitations_moderation.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/media/attachment_upload.hpp"
#include "mirvok-core/media/avatar.hpp"
#include "mirvok-core/messages/pins.hpp"
#include "mirvok-core/messages/reactions_bots.hpp"
#include "mirvok-core/messages/red_packet_claims.hpp"
#include "mirvok-core/messages/red_packet_send.hpp"
#include "mirvok-core/messages/red_packets.hpp"
#include "mirvok/message_detail.hpp"
#include "testing/test_images.hpp"

namespace mirvok::dev {
namespace {

using core::ApiClient;
using core::DirectoryEntry;

// The third account of the cases; the service knows it as u-wang and shows it as 王芳. The first two
// accounts' names and passwords come from the fixture.
constexpr const char* kThird = "wangfang";
constexpr const char* kThirdPassword = "mirvok-demo-3";
// A one-to-one conversation is keyed by the other person's uid, so its two sides use different
// keys for it. This one is 林晓's key for her conversation with 王芳.
const ConversationKey kWithWang{"u-wang", kPersonChannel};
// The key under which 陈默 names his conversation with 林晓; 林晓 names the same conversation kWithChen.
const ConversationKey kWithLin{"u-lin", kPersonChannel};

// 林晓's message of the one-to-one conversation, as 陈默 names the conversation.
ChatMessage as_chen_sees(ChatMessage message) {
    // A message carries its conversation's key, and pin_message and toggle_reaction are given no
    // other key. A message read as 林晓 points at 陈默, so a request made as 陈默 needs it to point at
    // 林晓 instead. The id and sequence stay as they were.
    message.conversation = kWithLin;
    return message;
}

bool lists(const std::vector<DirectoryEntry>& entries, const std::string& id) {
    // Only the id is compared, not the kind of channel, so the same helper serves friend lists,
    // blacklists and group lists. An empty list gives false.
    return std::ranges::any_of(entries,
                               [&](const DirectoryEntry& e) { return e.key.channel_id == id; });
}

// The member's entry of the group's list, or none.
std::optional<DirectoryEntry> member_of(ApiClient& client, const ConversationKey& group,
                                        const std::string& uid) {
    // The list is fetched anew on each call, so the result shows the group at that moment. Cases
    // that compare two states must therefore call this once before the change and once after it.
    const auto list = core::fetch_group_members(client, group);
    // A failed fetch gives none, just as an absent member does; the error text is dropped.
    if (!list) {
        return std::nullopt;
    }
    const auto it = std::ranges::find(list->members, uid,
                                      [](const DirectoryEntry& e) { return e.key.channel_id; });
    // The entry is copied out because the fetched list dies with this call.
    return it == list->members.end() ? std::nullopt : std::optional(*it);
}

// One test holds all the cases because each builds on the world the earlier ones changed: the
// friendship, the created group, the approval switch and the wallet balances are carried from case
// to case. Moving, removing or adding a case can change what later ones find, so follow the shared
// state before reordering.
TEST_F(DevServiceTest, EveryChangeOfTheCoresClientTakesEffectInTheWorld) {
    // The three clients stay signed in for the whole test and the case functions hold them by
    // reference, so they are declared before the list of cases. A change is often made with one
    // client and read back with another, which shows that the service kept it and did not merely
    // echo it.
    ApiClient lin = signed_in(kFirst, kFirstPassword);
    ApiClient chen = signed_in(kSecond, kSecondPassword);
    ApiClient wang = signed_in(kThird, kThirdPassword);
    // The id is empty until the group creation case fills it in. The cases after that one, up to
    // the disbanding, address the group through this key and cannot work without it.
    ConversationKey created{"", kGroupChannel};
    // The application 王芳 sends 林晓, as 林晓 lists it.
    const auto apply = [&]() -> std::string {
        // Two cases call this, and it returns an empty text when the application arrived as
        // expected. The search result has two layers: the request may fail, or it may succeed and
        // find nobody.
        const auto found = core::search_user(wang, "linxiao");
        if (!found || !*found) {
            return "林晓 not found";
        }
        if (auto sent = core::apply_friend(wang, **found, "我是王芳"); !sent) {
            return failure(sent);
        }
        // The list must hold exactly one row with status 0. On the second call 王芳's refused
        // application is still known to the service, so the new one has to take its place: a
        // second row, or a row still at status 2, would fail here.
        const auto requests = core::fetch_friend_requests(lin);
        return !requests ? failure(requests)
               : requests->size() == 1 && requests->front().to_uid == "u-wang" &&
                       requests->front().to_name == "王芳" &&
                       requests->front().remark == "我是王芳" && requests->front().status == 0
                   ? ""
                   : "the application is not listed";
    };
    // A failed refresh gives an empty list, so a check that somebody is a friend fails along with
    // it. The directory is fetched anew at each call.
    const auto friends_of = [](ApiClient& client) {
        const auto directory = core::refresh_directory(client);
        return directory ? directory->entries : std::vector<DirectoryEntry>();
    };
    // The request text labels the case in a failure report. The check returns an empty text on
    // success and otherwise the reason, which then appears in the failed comparison.
    struct Case {
        const char* request;
        std::function<std::string()> check;
    };
    // The functions capture by reference and run in the loop at the end, not here. Building the
    // list sends no request.
    const std::vector<Case> cases = {
        {"POST friend/apply, GET friend/apply, PUT friend/refuse/{uid}",
         [&]() -> std::string {
             if (auto listed = apply(); !listed.empty()) {
                 return listed;
             }
             // apply hands back only a text, so the row to answer is fetched again. It has just
             // checked that exactly one row is listed, which is why front() is the right one.
             const auto requests = core::fetch_friend_requests(lin);
             if (auto refused = core::answer_friend_request(lin, requests->front(), false);
                 !refused) {
                 return failure(refused);
             }
             // A refusal keeps the row and moves it from status 0 to status 2. The size is checked
             // too, since the row must not vanish, and the friend list must still lack 王芳.
             const auto after = core::fetch_friend_requests(lin);
             return after && after->size() == 1 && after->front().status == 2 &&
                            !lists(friends_of(lin), "u-wang")
                        ? ""
                        : "not refused";
         }},
        {"POST friend/sure",
         [&]() -> std::string {
             // 王芳 applies a second time here, so this also checks that a refusal does not stop a
             // later application.
             if (auto listed = apply(); !listed.empty()) {
                 return listed;
             }
             const auto requests = core::fetch_friend_requests(lin);
             if (auto accepted = core::answer_friend_request(lin, requests->front(), true);
                 !accepted) {
                 return failure(accepted);
             }
             // One acceptance has to make both sides friends, so 林晓's and 王芳's lists are each read
             // with their own client.
             return lists(friends_of(lin), "u-wang") && lists(friends_of(wang), "u-lin")
                        ? ""
                        : "not friends";
         }},
        {"DELETE friend/apply/{uid}",
         [&]() -> std::string {
             // The row is addressed by the applicant's uid. It was the only one, so the list must
             // be empty afterwards and not merely changed.
             if (auto deleted = core::delete_friend_request(lin, "u-wang"); !deleted) {
                 return failure(deleted);
             }
             const auto requests = core::fetch_friend_requests(lin);
             return !requests ? failure(requests) : requests->empty() ? "" : "still listed";
         }},
        {"PUT friend/remark",
         [&]() -> std::string {
             // The returned entry shows the remark in place of the account's own name, so 小王 and
             // not 王芳 is expected.
             const auto entry = core::set_friend_remark(lin, kWithWang, "小王");
             return !entry ? failure(entry) : entry->name == "小王" ? "" : "no remark";
         }},
        {"POST user/blacklist/{uid}, DELETE user/blacklist/{uid}",
         [&]() -> std::string {
             if (auto added = core::set_user_blacklisted(lin, kWithWang, true); !added) {
                 return failure(added);
             }
             // This read has to come between the two changes; after the removal nothing would show
             // that the addition ever took effect.
             const auto listed = core::fetch_blacklist(lin);
             if (!listed || !lists(*listed, "u-wang")) {
                 return "not blacklisted";
             }
             if (auto removed = core::set_user_blacklisted(lin, kWithWang, false); !removed) {
                 return failure(removed);
             }
             // The blacklist must be wholly empty again, so the case leaves no block between the
             // two accounts for the cases that follow.
             const auto after = core::fetch_blacklist(lin);
             return after && after->empty() ? "" : "still blacklisted";
         }},
        {"DELETE friends/{uid}",
         [&]() -> std::string {
             if (auto deleted = core::delete_friend(lin, kWithWang); !deleted) {
                 return failure(deleted);
             }
             // 林晓 alone deletes, yet the friendship must end on both sides. The later group cases
             // thus run with 林晓 and 王芳 no longer friends.
             return !lists(friends_of(lin), "u-wang") && !lists(friends_of(wang), "u-lin")
                        ? ""
                        : "still friends";
         }},
        {"POST group/create, PUT groups/{group}/setting (saved)",
         [&]() -> std::string {
             // Only 陈默 is named as a member, and 林晓 joins by creating the group. 王芳 is left out
             // because a later case adds her and checks that she was not there afterwards.
             const std::vector<std::string> members{"u-chen"};
             const auto entry = core::create_group(lin, "新群", members);
             if (!entry) {
                 return failure(entry);
             }
             // The key is stored before the checks below, so the later cases can still reach the
             // group if one of them fails.
             created = entry->key;
             // Two views are needed: 林晓's group list shows that the group was saved for her, and
             // 陈默's profile of it shows that he was made a plain member.
             const auto groups = core::fetch_my_groups(lin);
             const auto profile = core::fetch_group_profile(chen, created);
             return groups && lists(*groups, created.channel_id) && profile &&
                            profile->role == core::kGroupRoleMember
                        ? ""
                        : "not created";
         }},
        {"PUT groups/{group} (name, notice)",
         [&]() -> std::string {
             if (auto renamed = core::rename_group(lin, created, "新群名"); !renamed) {
                 return failure(renamed);
             }
             if (auto noticed = core::update_group_notice(lin, created, "周六见"); !noticed) {
                 return failure(noticed);
             }
             // The value is true when the rename went through, so a true value is the failure
             // here. The attempt comes before the profile is read: had it changed the name to 不行,
             // the comparison below would notice that as well.
             const auto refused = core::rename_group(chen, created, "不行");
             const auto profile = core::fetch_group_profile(chen, created);
             return refused    ? "a plain member renamed the group"
                    : !profile ? failure(profile)
                    : profile->name == "新群名" && profile->notice == "周六见" ? ""
                                                                               : "not changed";
         }},
        {"POST groups/{group}/members, members_delete",
         [&]() -> std::string {
             // The same list serves both calls; the last argument decides the direction, with
             // false adding the members and true removing them.
             const std::vector<std::string> wang_only{"u-wang"};
             if (auto added = core::change_group_members(lin, created, wang_only, false); !added) {
                 return failure(added);
             }
             // The membership is noted before the removal, since the group looks the same
             // afterwards as if 王芳 had never joined.
             const bool joined = member_of(lin, created, "u-wang").has_value();
             if (auto removed = core::change_group_members(lin, created, wang_only, true);
                 !removed) {
                 return failure(removed);
             }
             // A removed member's request for the profile must still succeed, with quit set. An
             // error answer would fail the case, so the client can tell a member who is out from a
             // request that went wrong.
             const auto quit = core::fetch_group_profile(wang, created);
             return joined && !member_of(lin, created, "u-wang") && quit && quit->quit
                        ? ""
                        : "not added and removed";
         }},
        {"POST groups/{group}/managers, DELETE groups/{group}/managers",
         [&]() -> std::string {
             // The last argument selects the change: 1 appoints a manager, 2 takes the role away,
             // and 0, used in the next case, hands over the ownership.
             if (auto appointed = core::change_group_manager(lin, created, "u-chen", 1);
                 !appointed) {
                 return failure(appointed);
             }
             // The role is read between the two changes. The final role equals the one 陈默 began
             // with, so only this middle reading shows the appointment.
             const auto manager = member_of(lin, created, "u-chen");
             if (auto revoked = core::change_group_manager(lin, created, "u-chen", 2); !revoked) {
                 return failure(revoked);
             }
             const auto member = member_of(lin, created, "u-chen");
             return manager && manager->role == core::kGroupRoleAdministrator && member &&
                            member->role == core::kGroupRoleMember
                        ? ""
                        : "roles not changed";
         }},
        {"POST groups/{group}/transfer/{uid}, DELETE groups/{group}/disband",
         [&]() -> std::string {
             if (auto handed = core::change_group_manager(lin, created, "u-chen", 0); !handed) {
                 return failure(handed);
             }
             // Read before the disbanding, while the group still answers with a role for its new
             // owner.
             const auto owner = core::fetch_group_profile(chen, created);
             // 林晓 has just given up the ownership, so her attempt to disband must fail. It has to
             // come before 陈默's, or the refusal could be due to the group being gone and would say
             // nothing about her rights.
             const auto refused = core::group_action(lin, created, 4, 0);
             if (auto disbanded = core::group_action(chen, created, 4, 0); !disbanded) {
                 return failure(disbanded);
             }
             // A disbanded group answers with its own error text, and the case compares that text
             // because a mere failure could have another cause. From here on the cases turn to the
             // seeded weekend group.
             const auto name = core::fetch_group_name(lin, created);
             return owner && owner->role == core::kGroupRoleOwner && !refused && !name &&
                            name.error() == core::kGroupDisbandedText
                        ? ""
                        : "not handed over and disbanded";
         }},
        {"POST groups/{group}/blacklist/add, remove, GET groups/{group}/blacklist",
         [&]() -> std::string {
             // The flag before the last number picks the list: true works on the group's blacklist
             // and false on mutes. For the blacklist, 1 puts the member on it and 0 takes the
             // member off.
             if (auto added = core::manage_group_member(lin, kWeekend, "u-wang", true, 1); !added) {
                 return failure(added);
             }
             // The same state is read from both ends while it lasts: 王芳 sees that she is
             // blacklisted, and the member list shows her as suspended. She therefore stays in the
             // list and is not removed from the group.
             const auto listed = core::fetch_group_profile(wang, kWeekend);
             const auto shown = member_of(lin, kWeekend, "u-wang");
             if (auto removed = core::manage_group_member(lin, kWeekend, "u-wang", true, 0);
                 !removed) {
                 return failure(removed);
             }
             const auto after = core::fetch_group_profile(wang, kWeekend);
             return listed && listed->self_blacklisted && shown && shown->suspended && after &&
                            !after->self_blacklisted
                        ? ""
                        : "not blacklisted and back";
         }},
        {"POST groups/{group}/forbidden_with_member",
         [&]() -> std::string {
             // 陈默 acts here as the group's manager and 王芳 is a plain member, so the mute is
             // allowed. The value 2 gives it an end time, and 0 lifts it.
             if (auto muted = core::manage_group_member(chen, kWeekend, "u-wang", false, 2);
                 !muted) {
                 return failure(muted);
             }
             // Taken before the mute is lifted, since an end time above zero can be seen only now.
             const auto mute = member_of(lin, kWeekend, "u-wang");
             // 林晓 owns the group, so the manager's same request against her must be refused.
             const auto refused = core::manage_group_member(chen, kWeekend, "u-lin", false, 2);
             if (auto lifted = core::manage_group_member(chen, kWeekend, "u-wang", false, 0);
                 !lifted) {
                 return failure(lifted);
             }
             // An end time of 0 stands for a member who is not muted.
             const auto after = member_of(lin, kWeekend, "u-wang");
             return mute && mute->mute_until > 0 && !refused && after && after->mute_until == 0
                        ? ""
                        : "not muted and lifted";
         }},
        {"POST groups/{group}/forbidden/{on}, PUT groups/{group}/setting (invite)",
         [&]() -> std::string {
             // The third argument picks the action and the fourth gives its value. In these cases
             // 0 is the saved switch, 1 mutes everyone, 2 makes invitations need approval, 3
             // leaves the group and 4 disbands it.
             if (auto on = core::group_action(lin, kWeekend, 1, 1); !on) {
                 return failure(on);
             }
             // 王芳 reads the settings while the switch is on, so a switch kept only for the owner
             // who set it would fail.
             const auto muted = core::fetch_group_settings(wang, kWeekend);
             if (auto off = core::group_action(lin, kWeekend, 1, 0); !off) {
                 return failure(off);
             }
             // This switch stays on at the end of the case. The next one relies on it: without it
             // 王芳's invitation would add the member at once and nothing would wait for approval.
             if (auto approval = core::group_action(lin, kWeekend, 2, 1); !approval) {
                 return failure(approval);
             }
             const auto after = core::fetch_group_settings(wang, kWeekend);
             return muted && muted->all_muted && after && !after->all_muted &&
                            after->invite_needs_approval
                        ? ""
                        : "switches not kept";
         }},
        {"POST groups/{group}/member/invite, GET group/invites/{no}, GET "
         "groups/{group}/member/h5confirm, POST group/invite/sure",
         [&]() -> std::string {
             const std::vector<std::string> zhao{"u-zhao"};
             // Three outcomes are told apart: the request failed, it succeeded with false because
             // the member was added at once, or it succeeded with true because the invitation
             // waits. Only the last is wanted.
             const auto asked = core::invite_group_members(wang, kWeekend, zhao);
             if (!asked || !*asked) {
                 return asked ? "added without approval" : failure(asked);
             }
             // The invitation's number is taken straight from the service's world, because no
             // client call in this case supplies it. Exactly one may be waiting, so the first
             // entry is the one just made.
             const auto waiting = service_->world().waiting_invites("g-weekend");
             if (waiting.size() != 1) {
                 return "no invitation waiting";
             }
             // The details are fetched before the approval and kept, so that the same invitation
             // can be shown to go from not approved to approved.
             const auto details = core::fetch_group_invite(lin, kWeekend, waiting[0]);
             if (!details) {
                 return failure(details);
             }
             if (auto accepted = core::accept_group_invite(lin, kWeekend, waiting[0]); !accepted) {
                 return failure(accepted);
             }
             // An accepted invitation can still be read by its number. Its flag and the new member
             // in the group's list must both agree with the approval.
             const auto after = core::fetch_group_invite(lin, kWeekend, waiting[0]);
             return details->inviter_name == "王芳" && details->invitees.size() == 1 &&
                            details->invitees[0] == "赵磊" && !details->approved && after &&
                            after->approved && member_of(lin, kWeekend, "u-zhao")
                        ? ""
                        : "not invited";
         }},
        {"GET groups/{group}/qrcode",
         [&]() -> std::string {
             const auto code = core::fetch_group_qrcode(wang, kWeekend);
             return !code ? failure(code) : code->qrcode.starts_with("https://") ? "" : "no code";
         }},
        {"POST groups/{group}/exit, PUT groups/{group}/setting (saved)",
         [&]() -> std::string {
             // Clearing the saved switch takes the group off 陈默's own list but does not take him
             // out of it; he still acts as its manager in the avatar case further down.
             if (auto unsaved = core::group_action(chen, kWeekend, 0, 0); !unsaved) {
                 return failure(unsaved);
             }
             const auto saved = core::fetch_my_groups(chen);
             // 王芳 leaves for good, so no later case may count on her in this group. Her own
             // profile of it then reports quit, and 林晓's member list lacks her.
             if (auto left = core::group_action(wang, kWeekend, 3, 0); !left) {
                 return failure(left);
             }
             const auto quit = core::fetch_group_profile(wang, kWeekend);
             return saved && !lists(*saved, "g-weekend") && quit && quit->quit &&
                            !member_of(lin, kWeekend, "u-wang")
                        ? ""
                        : "not left";
         }},
        {"POST message/pinned, POST message/pinned/sync",
         [&]() -> std::string {
             // The message is found by its text, so the case depends on the seeded wording and on
             // nobody having edited or recalled it.
             const ChatMessage mine = own_message(lin, "Hi! Saturday works for me.");
             // The answer is the conversation's pinned list after the change, which is why the
             // result can be checked without another request.
             const auto pinned = core::pin_message(lin, mine, true);
             if (!pinned) {
                 return failure(pinned);
             }
             // 陈默 asks under his own key for the same conversation and must see the pin that 林晓
             // made.
             const auto seen = core::sync_pinned_messages(chen, kWithLin);
             // The one who did not pin may unpin. The list that comes back is empty, so the
             // conversation is left without pins.
             const auto unpinned = core::pin_message(chen, as_chen_sees(mine), false);
             return pinned->size() == 1 && pinned->front().message_id == mine.id && seen &&
                            seen->size() == 1 && unpinned && unpinned->empty()
                        ? ""
                        : "not pinned and unpinned";
         }},
        {"POST reactions, POST reaction/sync",
         [&]() -> std::string {
             const ChatMessage mine = own_message(lin, "Hi! Saturday works for me.");
             // The call is a toggle: the first time it adds the reaction, and the identical call
             // below withdraws it.
             if (auto added = core::toggle_reaction(chen, as_chen_sees(mine), "👍"); !added) {
                 return failure(added);
             }
             // A cursor of 0 asks from the beginning, so the reaction just added must be the
             // single row. The sync has to run before the second toggle, or the reaction would
             // already be withdrawn.
             const auto first = core::sync_reactions(lin, kWithChen, 0);
             if (auto removed = core::toggle_reaction(chen, as_chen_sees(mine), "👍"); !removed) {
                 return failure(removed);
             }
             // Continuing from the first cursor must bring the change made since then. A withdrawn
             // reaction arrives as a row marked deleted and does not simply go missing, so a
             // client that already shows it learns to take it down.
             const auto second = core::sync_reactions(lin, kWithChen, first ? first->cursor : 0);
             return first && first->reactions.size() == 1 && first->reactions[0].uid == "u-chen" &&
                            first->reactions[0].emoji == "👍" &&
                            first->reactions[0].message_id == mine.id && second &&
                            second->reactions.size() == 1 && second->reactions[0].is_deleted
                        ? ""
                        : "not reacted and withdrawn";
         }},
        {"POST file/presign, POST file/upload, GET file/preview/...",
         [&]() -> std::string {
             // Two pixels in one row take six bytes of colour, three for each pixel: 255, 0, 0 is
             // red and 0, 0, 255 is blue.
             const testing::ImageBytes png =
                 testing::png_rgb(2, 1, testing::ImageBytes{255, 0, 0, 0, 0, 255});
             const auto uploaded = core::upload_attachment(lin, kWithChen, "照片", "png",
                                                           std::vector<std::uint8_t>(png));
             if (!uploaded) {
                 return failure(uploaded);
             }
             // The path is taken from the payload the upload returned and is not built here, so
             // the download follows the same address that the message would carry to its receiver.
             const auto payload = Json::parse(uploaded->payload_json, nullptr, false);
             const std::string path = payload.value("url", "");
             // The other account downloads with its own token, which shows that the file is not
             // tied to the one who uploaded it. The bytes must match the upload exactly.
             const auto read = core::download_attachment(chen, path, chen.token());
             // A file that the world brings with it is served under the same kind of path. Its
             // content is not known here, so it only has to be non-empty.
             const auto seeded =
                 core::download_attachment(chen, "file/preview/chat/dev/lake.png", chen.token());
             return !read     ? failure(read)
                    : !seeded ? failure(seeded)
                    : *read == std::vector<std::uint8_t>(png) && !seeded->empty()
                        ? ""
                        : "not the uploaded bytes";
         }},
        {"POST users/{uid}/avatar, POST groups/{group}/avatar",
         [&]() -> std::string {
             const testing::ImageBytes png = testing::png_rgb(1, 1, testing::ImageBytes{1, 2, 3});
             // The result holds either the new image or an error text, so each outcome is tested
             // by asking which of the two it holds. 林晓 may change her own avatar and that of the
             // group she owns.
             const auto own = core::upload_cropped_avatar(lin, {"u-lin", kPersonChannel},
                                                          std::vector<std::uint8_t>(png));
             const auto group =
                 core::upload_cropped_avatar(lin, kWeekend, std::vector<std::uint8_t>(png));
             // 陈默 asks to replace 林晓's avatar and must get an error. The read below then has to
             // find her own upload still in place.
             const auto refused = core::upload_cropped_avatar(chen, {"u-lin", kPersonChannel},
                                                              std::vector<std::uint8_t>(png));
             // The reader says that it already has version 1. It must get the image all the same,
             // under another version, which shows that the upload moved the version on and that a
             // client with an older copy will fetch the new one.
             const auto seen = core::fetch_user_avatar(chen, kWithLin, std::string("1"));
             const auto* fetched = std::get_if<core::avatar_fetch::Fetched>(&seen);
             if (const auto* error = std::get_if<std::string>(&own)) {
                 return "failed: " + *error;
             }
             return std::holds_alternative<core::avatar_fetch::Fetched>(group) &&
                            std::holds_alternative<std::string>(refused) && fetched != nullptr &&
                            fetched->bytes == std::vector<std::uint8_t>(png) &&
                            fetched->version != "1"
                        ? ""
                        : "not uploaded";
         }},
        {"an avatar upload: 8 to 5,242,880 bytes of PNG, a group's only by its owner",
         [&]() -> std::string {
             const testing::ImageBytes png = testing::png_rgb(1, 1, testing::ImageBytes{4, 5, 6});
             // Cuts the image short or pads it with zeros to the wanted length. The eight
             // signature bytes stay in front for any size from 8 up, so the size rows differ from
             // one another only in length.
             const auto sized = [&](std::size_t size) {
                 std::vector<std::uint8_t> bytes(png.begin(), png.end());
                 bytes.resize(size, 0);
                 return bytes;
             };
             const std::string own = "users/u-lin/avatar";
             // The size rows sit on both sides of each limit: 8 bytes pass and 7 do not; 5 × 1024
             // × 1024 = 5,242,880 pass and one more does not. The row of sixteen x bytes is within
             // the limits, so only its missing signature can get it refused. The last two rows
             // send the same image and differ only in who asks.
             const struct {
                 const char* name;
                 ApiClient& client;
                 std::string path;
                 std::vector<std::uint8_t> bytes;
                 bool taken;
             } rows[] = {
                 {"the signature alone", lin, own, sized(8), true},
                 {"7 bytes", lin, own, sized(7), false},
                 {"5 MiB", lin, own, sized(5'242'880), true},
                 {"a byte more", lin, own, sized(5'242'881), false},
                 {"not a PNG", lin, own, std::vector<std::uint8_t>(16, 'x'), false},
                 {"the group's owner", lin, "groups/g-weekend/avatar", sized(png.size()), true},
                 {"its manager", chen, "groups/g-weekend/avatar", sized(png.size()), false},
             };
             for (const auto& row : rows) {
                 // A row fails in either direction, when a good upload is refused or a bad one is
                 // taken. Its name is returned as the reason, and the rows after it are then not
                 // tried.
                 if (core::upload_avatar_png(row.client, row.path, row.bytes).has_value() !=
                     row.taken) {
                     return row.name;
                 }
             }
             return "";
         }},
        {"GET payment/wallet/all, payment/currency/all",
         [&]() -> std::string {
             // These are the starting balances, so this case must run before the red packets move
             // any money. The order counts too: yuan come first, and the next case pays from the
             // front wallet.
             const auto wallets = core::fetch_wallets(lin);
             return !wallets ? failure(wallets)
                    : wallets->size() == 2 && wallets->front().currency_id == "cny" &&
                            wallets->front().balance == "1000.00" &&
                            wallets->back().currency_id == "usd" &&
                            wallets->back().balance == "200.00" &&
                            core::fetch_currencies(lin, "cny") == "¥" &&
                            core::fetch_currencies(lin, "usd") == "$"
                        ? ""
                        : "no wallet";
         }},
        {"POST payment/red-envelope/send, GET payment/red-envelope/{id}, PUT "
         "payment/red-envelope-claim/claiming, GET payment/red-envelope-claim/paging",
         [&]() -> std::string {
             const auto wallets = core::fetch_wallets(lin);
             if (!wallets || wallets->empty()) {
                 return "no wallet";
             }
             // The amount is in hundredths, so 300 is 3.00 yuan, split into 3 shares of 1.00 each.
             // The request starts out with a wrong payment password on purpose.
             core::RedPacketSendRequest request{
                 kWeekend, wallets->front(), "周末红包", "林晓", "654321", 300, 3};
             // This check returns a text only when it objects. It has to pass even with the wrong
             // password, so that the rejection below comes from sending the packet.
             if (const auto check = core::check_red_packet_request(lin, request)) {
                 return "refused before sending: " + *check;
             }
             // The failed attempt comes first, and the request is then sent again with nothing but
             // the password changed. The balance checked at the end shows that the first attempt
             // cost nothing.
             const auto wrong = core::send_red_packet(lin, request);
             request.payment_password = kDemoPaymentPassword;
             const auto sent = core::send_red_packet(lin, request);
             const auto* packet = std::get_if<core::red_packet_send::Sent>(&sent);
             if (packet == nullptr ||
                 !std::holds_alternative<core::red_packet_send::Rejected>(wrong)) {
                 return "not sent once";
             }
             // The packet's id is known only from the payload of the message it was sent with, and
             // the claims below need it.
             const std::string id =
                 Json::parse(packet->packet.payload, nullptr, false).value("red_packet_id", "");
             const auto claim = core::claim_red_packet(chen, id);
             // An account may claim a packet once, so the repeated claim must fail and leave the
             // count of shares alone.
             const auto again = core::claim_red_packet(chen, id);
             // After one successful claim 2 of the 3 shares remain, and both the packet and its
             // page of claims list a single claim.
             const auto info = core::fetch_red_packet(chen, id, true);
             const auto page = core::fetch_red_packet_claims(lin, id, 0);
             // The sender pays the whole packet at once: 1000.00 − 3.00 = 997.00, although only
             // one share has been claimed. The receiver gets his share: 1000.00 + 1.00 = 1001.00.
             const auto after = core::fetch_wallets(lin);
             const auto earned = core::fetch_wallets(chen);
             if (!claim || !info || !page) {
                 return !claim ? failure(claim) : !info ? failure(info) : failure(page);
             }
             return claim->amount == "1.00" && claim->receiver_id == "u-chen" && !again &&
                            info->remaining_count == 2 && info->total_count == 3 &&
                            info->currency_symbol == "¥" && info->claims.size() == 1 &&
                            page->claims.size() == 1 && after &&
                            after->front().balance == "997.00" && earned &&
                            earned->front().balance == "1001.00"
                        ? ""
                        : "not claimed";
         }},
        {"the seeded red packets: open with two pages of claims, expired, all claimed, claimed",
         [&]() -> std::string {
             const auto big = core::fetch_red_packet(lin, "rp-seed-big", true);
             // The packet itself brings all 35 claims, while the paged request stops at 30,
             // reports that more follow and gives 30 as the place to go on from.
             const auto first = core::fetch_red_packet_claims(lin, "rp-seed-big", 0);
             // A time written as date, separator and clock without a zone takes 10 + 1 + 8 = 19
             // characters. The state still reads Created, so a client cannot tell the expiry from
             // the state and has to go by the time; the claim must be refused all the same.
             const auto expired = core::fetch_red_packet(lin, "rp-seed-expired", true);
             const auto finished = core::fetch_red_packet(lin, "rp-seed-finished", true);
             const auto mine = core::fetch_red_packet(lin, "rp-seed-lin", true);
             if (!big || !first || !expired || !finished || !mine) {
                 return "not found";
             }
             if (big->state != "Created" || big->claims.size() != 35 || big->remaining_count != 5 ||
                 first->claims.size() != 30 || !first->more || first->next_skip != 30) {
                 return "big packet";
             }
             // A zone-less expiry in the past, and no claim of it.
             if (expired->expire_time.size() != 19 || expired->state != "Created" ||
                 core::claim_red_packet(chen, "rp-seed-expired")) {
                 return "expired packet";
             }
             // Two finished cases: a packet with no shares left, and one in which the reader's own
             // claim is on record.
             if (finished->remaining_count != 0 || finished->state != "Finished" ||
                 mine->claims.size() != 1 || mine->claims[0].receiver_id != "u-lin") {
                 return "claimed packets";
             }
             // Earlier cases have already changed this wallet, so the balance is read right before
             // the claim and the difference is compared, not a fixed amount.
             const auto before = core::fetch_wallets(lin);
             const auto claim = core::claim_red_packet(lin, "rp-seed-big");
             // Asked for after the claim, so the page covers 36 − 30 = 6 claims. The newest stands
             // last, and nothing follows it.
             const auto second = core::fetch_red_packet_claims(lin, "rp-seed-big", 30);
             const auto after = core::fetch_wallets(lin);
             if (!claim || !second || !before || !after) {
                 return !claim ? failure(claim) : "no second page";
             }
             return claim->amount == "1.00" && second->claims.size() == 6 && !second->more &&
                            second->claims.back().receiver_id == "u-lin" &&
                            std::stod(after->front().balance) ==
                                std::stod(before->front().balance) + 1
                        ? ""
                        : "not claimed";
         }},
        {"the pair's seeded red packet: first in their history, served, claimed by 林晓 alone",
         [&]() -> std::string {
             // The page runs from the oldest message to the newest, so its front must be the
             // conversation's first message, with sequence 1.
             const auto history = core::fetch_history_page(lin, kWithChen, 0, 0);
             if (!history || history->messages.empty()) {
                 return "no history";
             }
             const ChatMessage& first = history->messages.front();
             // A message may have no detail, or one of another kind; both end as a null pointer.
             // The pointer leads into the fetched page, which lives until the case returns.
             const auto* card = first.detail
                                    ? std::get_if<MessageDetail::RedPacket>(&first.detail->value)
                                    : nullptr;
             if (first.seq != 1 || first.sender != "u-chen" || card == nullptr ||
                 card->id != "rp-seed-pair") {
                 return "no packet card first";
             }
             const auto packet = core::fetch_red_packet(lin, "rp-seed-pair", true);
             // The packet has one share and no claims yet. 王芳 is outside this conversation, so her
             // request for it must fail.
             if (!packet || packet->state != "Created" || packet->remaining_count != 1 ||
                 !packet->claims.empty() || core::fetch_red_packet(wang, "rp-seed-pair", true)) {
                 return "not served to 林晓 alone";
             }
             const auto before = core::fetch_wallets(lin);
             // The sender tries first, while the share is still free, so the refusal shows that he
             // may not claim his own packet. After 林晓's claim it could just as well mean that
             // nothing was left.
             const auto own = core::claim_red_packet(chen, "rp-seed-pair");
             const auto claim = core::claim_red_packet(lin, "rp-seed-pair");
             const auto again = core::claim_red_packet(lin, "rp-seed-pair");
             const auto after = core::fetch_wallets(lin);
             // The sender, who could not claim, may still read who did.
             const auto page = core::fetch_red_packet_claims(chen, "rp-seed-pair", 0);
             if (!claim || !before || !after || !page) {
                 return !claim ? failure(claim) : "no wallet or claims";
             }
             return !own && !again && claim->amount == "5.20" && claim->receiver_id == "u-lin" &&
                            page->claims.size() == 1 && page->claims[0].receiver_id == "u-lin" &&
                            std::stod(after->front().balance) ==
                                std::stod(before->front().balance) + 5.2
                        ? ""
                        : "not claimed by 林晓";
         }},
        {"POST bots/table/page, POST bots/callback",
         [&]() -> std::string {
             // An ordinary message from a person, so no bot stands behind it. Both requests must
             // fail with the service's own text, which shows that its error reaches the caller
             // unchanged.
             const ChatMessage mine = own_message(lin, "Hi! Saturday works for me.");
             const auto page = core::fetch_bot_table_page(lin, kWithChen, mine.id, mine.seq, 1);
             const auto press = core::press_bot_button(lin, kWithChen, mine.id, mine.seq, "b1");
             return !page && page.error() == "该消息没有机器人" && !press &&
                            press.error() == "该消息没有机器人"
                        ? ""
                        : "a bot answered";
         }},
    };
    for (const Case& c : cases) {
        // Puts the request's name into the report of any failure in this round of the loop.
        SCOPED_TRACE(c.request);
        // A failed case does not stop the loop. Since later cases build on earlier ones, one
        // failure can bring on others, and the first one reported is the place to start.
        EXPECT_EQ(c.check(), "");
    }
}

}  // namespace
}  // namespace mirvok::dev
