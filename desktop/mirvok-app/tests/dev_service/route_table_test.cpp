// Every REST request the core's client makes in daily use, against the development service:
// each is answered with a status the core takes for success and a body its own reader accepts,
// or with the service's error answer where the world has nothing to give; the answers carry the
// world's data (the draft saved, the member list, the edited and recalled message). Then the
// world on disk: a restarted service keeps messages, sequences, tokens, drafts and profiles,
// and a reset forgets them; and the fourth account's sign-in through the slider captcha.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/http/account.hpp"
#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/http/update_info.hpp"
#include "mirvok-core/media/avatar.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/conversation_extras.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/messages/message_changes.hpp"
#include "mirvok-core/messages/message_extras.hpp"
#include "mirvok-core/messages/pins.hpp"
#include "mirvok-core/messages/reactions_bots.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/messages/search_reminders.hpp"

namespace mirvok::dev {
namespace {

using core::ApiClient;

// The cases share one signed-in client and one world, and several leave something for later ones:
// the cleared group history, the deleted conversation, the edited text and the recalled message.
// Their order is therefore part of the test, and the sign-out has to stay last.
TEST_F(DevServiceTest, EveryRequestOfTheCoresClientGetsAnAnswerItsReaderAccepts) {
    // 林晓's session, used by nearly all the cases. Where a case needs another view or no session at
    // all, it makes a client of its own.
    ApiClient client = signed_in(kFirst, kFirstPassword);
    // The address for the requests made before anyone is signed in, when a new client has no line
    // of its own yet.
    const std::string line = service_->line_url();
    // Declared outside the cases because two of them share it: the recall stores the id, and the
    // later sync of extras compares against it.
    std::string recalled_id;  // of the message the recall case recalls
    struct Case {
        const char* request;
        // Empty when the core took the answer as it should; else what went wrong.
        std::function<std::string()> check;
    };
    // Nothing is sent while the list is built; the loop below runs the functions in this order.
    const std::vector<Case> cases = {
        {"GET user/loginstatus (the line probe)",
         [&]() -> std::string {
             // A fresh client without a token, so the probe must be answered without a sign-in.
             ApiClient probe;
             return failure(core::probe_line_latency(probe, line));
         }},
        {"GET user/loginuuid, GET user/loginstatus?uuid",
         [&]() -> std::string {
             ApiClient qr;
             const auto ticket = core::request_login_qrcode(qr, line);
             if (!ticket) {
                 return failure(ticket);
             }
             // Nobody has scanned the code just issued, so the only right state is waiting. An
             // answer of any other kind fails, even if the request itself succeeded.
             const auto state = core::poll_qr_login(qr, line, ticket->uuid, false);
             return !state                                            ? failure(state)
                    : std::holds_alternative<core::QrWaiting>(*state) ? ""
                                                                      : "not waiting";
         }},
        {"POST user/login_authcode/{code}",
         [&]() -> std::string {
             ApiClient qr;
             // The code is unknown to the service, so a failure is the expected result, and its
             // exact text shows that the service's message reaches the caller.
             const auto refused = core::login_with_auth_code(qr, line, "no-such-code");
             return !refused && refused.error() == "授权码无效或已过期" ? "" : "not refused";
         }},
        {"GET users/{own uid} (restore)",
         [&]() -> std::string {
             // The saved credentials are put into a new client that has never signed in, so the
             // identity can come only from them and not from the state of the first client.
             const auto saved = core::to_credentials(client);
             if (!saved) {
                 return failure(saved);
             }
             ApiClient restored;
             const auto identity = core::restore_session(restored, *saved);
             return !identity                  ? failure(identity)
                    : identity->uid == "u-lin" ? ""
                                               : "another account";
         }},
        {"PUT user/current",
         [&]() -> std::string {
             // The answer holds the profile after the change, so the new value is checked there
             // without reading the profile again.
             const auto profile = core::update_own_profile(client, core::ProfileSexChange{1});
             return !profile ? failure(profile) : profile->sex == 1 ? "" : "sex not kept";
         }},
        {"GET users/{uid} (a contact card)",
         [&]() -> std::string {
             const auto card = core::fetch_contact_card(client, "u-wang");
             return !card ? failure(card) : card->name == "王芳" ? "" : "wrong name";
         }},
        {"GET user/qrcode",
         [&]() -> std::string { return failure(core::fetch_own_qrcode(client)); }},
        {"GET user/devices",
         [&]() -> std::string {
             const auto devices = core::fetch_login_devices(client);
             // The device of this session must come first and be marked as the current one; an
             // empty list fails before its front is looked at.
             return !devices                                           ? failure(devices)
                    : !devices->empty() && devices->front().is_current ? ""
                                                                       : "no own device";
         }},
        {"DELETE user/devices/{id}",
         [&]() -> std::string {
             // Success is the wrong outcome here, since no such device exists.
             const auto refused = core::revoke_login_device(client, "no-such-device");
             return refused ? "an unknown device was revoked" : "";
         }},
        {"GET common/appversion/windows/{version}",
         [&]() -> std::string {
             const auto offer = core::check_app_update_for_line(client);
             // Two layers: the request must succeed, and the offer inside it must be empty, which
             // is how the client learns that it is up to date.
             return !offer ? failure(offer) : *offer ? "an update offered" : "";
         }},
        {"GET user/search",
         [&]() -> std::string {
             const auto found = core::search_user(client, "chenmo");
             // The outer layer tells whether the request worked and the inner one whether anybody
             // was found, so a search without a hit is not taken for an error.
             return !found                                ? failure(found)
                    : *found && (*found)->uid == "u-chen" ? ""
                                                          : "not found";
         }},
        {"GET friend/sync, group/my, user/blacklists",
         [&]() -> std::string {
             // Three lists are read together, and each reports its own failure first, so that the
             // last text is left for answers that arrived with the wrong content.
             const auto directory = core::refresh_directory(client);
             const auto blacklist = core::fetch_blacklist(client);
             const auto groups = core::fetch_my_groups(client);
             return !directory                                  ? failure(directory)
                    : !blacklist                                ? failure(blacklist)
                    : !groups                                   ? failure(groups)
                    : groups->size() == 3 && blacklist->empty() ? ""
                                                                : "wrong lists";
         }},
        {"GET friend/apply",
         [&]() -> std::string { return failure(core::fetch_friend_requests(client)); }},
        {"POST conversation/sync",
         [&]() -> std::string {
             // Version 0 asks for everything. The five rows are also the starting point of the
             // later deletion, after which four must remain.
             const auto synced = core::sync_conversations(client, "dev-device", 0, "", 20);
             return !synced                             ? failure(synced)
                    : synced->conversations.size() == 5 ? ""
                                                        : "not five conversations";
         }},
        {"POST message/channel/sync (newer, from five before a sequence)",
         [&]() -> std::string {
             // Asked around sequence 8, the page begins five earlier: 8 − 5 = 3, so it holds the
             // six messages 3 to 8.
             const auto page = core::fetch_messages_around_seq(client, kWithChen, 8);
             if (!page) {
                 return failure(page);
             }
             std::vector<std::uint64_t> seqs;
             for (const ChatMessage& message : page->messages) {
                 seqs.push_back(message.seq);
             }
             // The whole list is compared, so a gap, a repeated message or a wrong order fails
             // just as a missing end would.
             return seqs == std::vector<std::uint64_t>{3, 4, 5, 6, 7, 8} ? "" : "not 3 to 8";
         }},
        {"message/channel/sync, message/extra/sync, reaction/sync, message/pinned/sync, "
         "coversation/clearUnread, conversations/{id}/1/extra (a friend not written to yet)",
         [&]() -> std::string {
             // 赵磊 is a friend with whom no message has been exchanged. Each request must still
             // succeed and bring empty lists, since the client opens such a conversation like any
             // other and would otherwise show an error.
             const ConversationKey zhao{"u-zhao", kPersonChannel};
             const auto page = core::fetch_history_page(client, zhao, 0, 0);
             const auto extras = core::sync_message_extras(client, zhao, 0);
             const auto reactions = core::sync_reactions(client, zhao, 0);
             const auto pins = core::sync_pinned_messages(client, zhao);
             const auto cleared = core::clear_unread(client, zhao, 0);
             // An empty text is saved on purpose. It must not be kept as a draft, because the
             // later draft case expects to find exactly one.
             const auto saved = core::save_conversation_extra(client, zhao, "");
             return !page        ? failure(page)
                    : !extras    ? failure(extras)
                    : !reactions ? failure(reactions)
                    : !pins      ? failure(pins)
                    : !cleared   ? failure(cleared)
                    : !saved     ? failure(saved)
                    : page->messages.empty() && extras->changes.empty() &&
                            reactions->reactions.empty() && pins->empty()
                        ? ""
                        : "not empty";
         }},
        {"GET users/{uid}/im",
         [&]() -> std::string {
             const auto endpoint = core::fetch_im_endpoint(client, "dev-device");
             return failure(endpoint);
         }},
        {"POST message/offset",
         [&]() -> std::string {
             // The result is the sequence through which the history was cleared, here that of the
             // last message, 157. It is a position and not a mere success flag.
             const auto cleared = core::clear_history_through(client, kWeekend);
             if (!cleared) {
                 return failure(cleared);
             }
             // The history is empty but still reports how far it was cleared, and the conversation
             // sync names the same group as its one boundary. A client can thus drop its own older
             // copies whichever answer it gets first.
             const auto page = core::fetch_history_page(client, kWeekend, 0, 0);
             const auto synced = core::sync_conversations(client, "dev-device", 0, "", 20);
             // The group's 157 messages.
             return *cleared == 157 && page && page->messages.empty() &&
                            page->cleared_through == 157u && synced &&
                            synced->history_clear_boundaries.size() == 1 &&
                            synced->history_clear_boundaries[0].conversation == kWeekend
                        ? ""
                        : "not cleared through the last";
         }},
        {"POST conversation/syncack",
         [&]() -> std::string {
             return failure(core::ack_conversation_sync(client, "dev-device", 0));
         }},
        {"PUT coversation/clearUnread",
         [&]() -> std::string { return failure(core::clear_unread(client, kWithChen, 8)); }},
        {"PUT users/{uid}/setting, PUT groups/{group}/setting, GET users/{uid} (receipts)",
         [&]() -> std::string {
             // The two conversations get different switches, a mute for the person and a pin for
             // the group. Checking that the muted one is not pinned shows that a switch does not
             // spill over into the other.
             const auto person = core::update_conversation_setting(
                 client, kWithChen, JsonValue{{"mute", 1}, {"receipt", 1}});
             const auto group =
                 core::update_conversation_setting(client, kWeekend, JsonValue{{"top", 1}});
             if (!person || !group) {
                 return !person ? failure(person) : failure(group);
             }
             // The settings are read back through the conversation sync, while the receipt switch
             // comes from the person's own record, hence two requests.
             const auto synced = core::sync_conversations(client, "dev-device", 0, "", 20);
             const auto receipts = core::fetch_read_receipt_setting(client, "u-chen");
             if (!synced || !receipts) {
                 return !synced ? failure(synced) : failure(receipts);
             }
             // The row of the conversation, or none.
             const auto row = [&](const ConversationKey& key) -> const core::ConversationSummary* {
                 // The pointer leads into the synced list and is valid only while that list lives,
                 // which is until the case returns.
                 const auto it =
                     std::ranges::find(synced->conversations, key, &core::ConversationSummary::key);
                 return it == synced->conversations.end() ? nullptr : &*it;
             };
             const auto* chen = row(kWithChen);
             const auto* weekend = row(kWeekend);
             return chen != nullptr && weekend != nullptr && chen->muted && !chen->pinned &&
                            weekend->pinned && *receipts
                        ? ""
                        : "settings not kept";
         }},
        {"DELETE conversations/{id}/{kind}",
         [&]() -> std::string {
             // Only the row in the list goes away. Later cases still search this conversation,
             // read its history and edit one of its messages, so its content must stay.
             if (auto removed = core::delete_conversation(client, kWithChen); !removed) {
                 return failure(removed);
             }
             const auto synced = core::sync_conversations(client, "dev-device", 0, "", 20);
             const auto listed = [&](const ConversationKey& key) {
                 // The list is used here without a check, so this may be called only once the sync
                 // is known to have worked. The condition below sees to that by testing it first.
                 return std::ranges::any_of(synced->conversations,
                                            [&](const auto& row) { return row.key == key; });
             };
             return synced && synced->conversations.size() == 4 && !listed(kWithChen) &&
                            listed(kWeekend)
                        ? ""
                        : "still listed";
         }},
        {"POST conversations/{id}/{kind}/extra, POST conversation/extra/sync",
         [&]() -> std::string {
             // This is the only draft in the world, as the empty text saved earlier does not
             // count. The sync from version 0 must return it alone, with its text and its group.
             if (auto saved = core::save_conversation_extra(client, kWeekend, "草稿"); !saved) {
                 return failure(saved);
             }
             const auto latest = core::latest_conversation_extra_version(client, 0);
             return !latest ? failure(latest)
                    : latest->drafts.size() == 1 && latest->drafts[0].text == "草稿" &&
                            latest->drafts[0].conversation == kWeekend
                        ? ""
                        : "the draft is not kept";
         }},
        {"POST message/pinned/sync",
         [&]() -> std::string { return failure(core::sync_pinned_messages(client, kWithChen)); }},
        {"POST search/global",
         [&]() -> std::string {
             // No conversation is given, so the search covers all of them. The single hit lies in
             // the conversation that was taken off the list before, which shows that its messages
             // can still be found.
             const auto found = core::search_messages(client, std::nullopt, "八点", 1);
             return !found ? failure(found)
                    : found->hits.size() == 1 && found->hits[0].conversation == kWithChen
                        ? ""
                        : "not one hit";
         }},
        {"POST message/reminder/sync, message/reminder/done (a mention in the group)",
         [&]() -> std::string {
             // The mention is sent over the realtime connection and not by a REST request. The
             // sequence it gets is kept, since it is what ties the reminder to this message.
             const std::uint32_t seq =
                 sent_seq(*connected(client), kWeekend,
                          R"({"type":1,"content":"@陈默 带伞","mention":{"uids":["u-chen"]}})",
                          core::realtime::SendContent::Payload);
             ApiClient chen = signed_in(kSecond, kSecondPassword);
             const std::vector<std::string> groups{"g-weekend"};
             const auto mentioned = core::sync_reminders(chen, groups);
             // The sender's reminders are fetched as well, because the mention must reach 陈默 and
             // not come back to the one who wrote it.
             const auto own = core::sync_reminders(client, groups);
             if (!mentioned || !own) {
                 return !mentioned ? failure(mentioned) : failure(own);
             }
             // Ids 1 and 2 are the reminders the world keeps for 林晓.
             const core::ServerReminder expected{kWeekend, "@陈默 带伞", 3, seq, true, true};
             // The reminder is compared as a whole, including its id: 1 and 2 are taken, so the
             // next one is 3. 林晓 may have other reminders, so for her only the sequence of this
             // message is ruled out.
             if (*mentioned != std::vector{expected} ||
                 std::ranges::any_of(
                     *own, [&](const core::ServerReminder& r) { return r.message_seq == seq; })) {
                 return "not one reminder of the mention for 陈默 alone";
             }
             // Completing the reminder must take it out of the next sync, which then has nothing
             // left for 陈默.
             if (auto done = core::complete_reminders(chen, {expected.id}); !done) {
                 return failure(done);
             }
             const auto after = core::sync_reminders(chen, groups);
             return !after ? failure(after) : after->empty() ? "" : "still reminded";
         }},
        {"POST reaction/sync",
         [&]() -> std::string { return failure(core::sync_reactions(client, kWithChen, 0)); }},
        {"POST message/extra/sync",
         [&]() -> std::string { return failure(core::sync_message_extras(client, kWithChen, 0)); }},
        {"POST message/readed (the sender's read count, by extras and history)",
         [&]() -> std::string {
             const std::int64_t ids[] = {100001};          // 陈默's first message
             for (int report = 0; report < 2; ++report) {  // a repeated report counts once
                 if (auto reported = core::report_read(client, kWithChen, ids); !reported) {
                     return failure(reported);
                 }
             }
             // The message is 陈默's, so he is the one to see its count, and he asks under his own
             // key for the conversation.
             ApiClient sender = signed_in(kSecond, kSecondPassword);
             const ConversationKey with_lin{"u-lin", kPersonChannel};
             const auto extras = core::sync_message_extras(sender, with_lin, 0);
             const auto page = core::fetch_history_page(sender, with_lin, 0, 0);
             // One reader who reported twice counts as 1. The extras and the history must agree,
             // because a client may learn the count from either.
             const std::vector<core::ReadCount> once{{"100001", 1}};
             return !extras                                                    ? failure(extras)
                    : !page                                                    ? failure(page)
                    : extras->read_counts == once && page->read_counts == once ? ""
                                                                               : "not counted once";
         }},
        {"POST message/edit",
         [&]() -> std::string {
             // The message to edit is looked up by its seeded text, which no longer exists
             // afterwards; later cases have to look for the new one.
             const auto edited =
                 core::edit_message(client, own_message(client, "Hi! Saturday works for me."),
                                    "Hi! Sunday works too.");
             // Finding the new text at sequence 3 shows that the edit changed the message in place
             // and did not add another at the end.
             return !edited                                                 ? failure(edited)
                    : own_message(client, "Hi! Sunday works too.").seq == 3 ? ""
                                                                            : "not edited";
         }},
        {"POST message/revoke",
         [&]() -> std::string {
             // This depends on the edit before it, since the message is found by its edited text.
             // Its id is noted for the case that follows.
             const ChatMessage mine = own_message(client, "Hi! Sunday works too.");
             recalled_id = mine.id;
             const auto recalled = core::revoke_message(client, mine);
             const auto page = core::fetch_history_page(client, kWithChen, 0, 0);
             // A recalled message stays in the history as a row with content type 1006. The seeded
             // conversation already has one, so this recall makes two.
             return !recalled ? failure(recalled)
                    : !page   ? failure(page)
                    : std::ranges::count(page->messages, 1006, &ChatMessage::content_type) == 2
                        ? ""
                        : "not recalled";
         }},
        {"POST message/extra/sync (the edit and the recall, as the other side syncs them)",
         [&]() -> std::string {
             ApiClient other = signed_in(kSecond, kSecondPassword);
             // The message was edited and then recalled, yet the other side gets a single change
             // for it, without the edited text. The recall has to win, or the withdrawn words
             // would still reach 陈默.
             const auto extras = core::sync_message_extras(other, {"u-lin", kPersonChannel}, 0);
             return !extras ? failure(extras)
                    : extras->changes.size() == 1 && extras->changes[0].message_id == recalled_id &&
                            !extras->changes[0].new_text && extras->version > 0
                        ? ""
                        : "the recall is not synced";
         }},
        {"DELETE message",
         [&]() -> std::string {
             // The message is kept in a variable because its sequence is needed after the
             // deletion, when it can no longer be looked up.
             const ChatMessage gone = own_message(client, "当然！Let's go early.");
             if (auto deleted = core::delete_messages(client, {gone}); !deleted) {
                 return failure(deleted);
             }
             const auto page = core::fetch_history_page(client, kWithChen, 0, 0);
             // Unlike a recalled message, a deleted one leaves no row behind, so its sequence must
             // be missing from the page.
             return page && std::ranges::none_of(
                                page->messages,
                                [&](const ChatMessage& m) { return m.seq == gone.seq; })
                        ? ""
                        : "still in the history";
         }},
        {"GET groups/{group}, membersync, members, blacklist",
         [&]() -> std::string {
             const auto profile = core::fetch_group_profile(client, kWeekend);
             const auto name = core::fetch_group_name(client, kWeekend);
             const auto settings = core::fetch_group_settings(client, kWeekend);
             const auto members = core::fetch_group_members(client, kWeekend);
             // All four answers are checked before any is read, and the first one that failed
             // gives the reason.
             if (!profile || !name || !settings || !members) {
                 return !profile    ? failure(profile)
                        : !name     ? failure(name)
                        : !settings ? failure(settings)
                                    : failure(members);
             }
             // The role appears both in the profile and beside the member list, and the two must
             // agree that 林晓 owns the group.
             return profile->role == core::kGroupRoleOwner && *name == "周末小队" &&
                            members->members.size() == 6 &&
                            members->my_role == core::kGroupRoleOwner
                        ? ""
                        : "wrong group";
         }},
        {"GET users/{uid}/avatar, groups/{group}/avatar",
         [&]() -> std::string {
             // No known version is passed, so the service has to send the image itself. The result
             // holds either that or an error text.
             const auto user = core::fetch_user_avatar(client, kWithChen, std::nullopt);
             const auto group = core::fetch_group_avatar(client, kWeekend, std::nullopt);
             const auto* fetched = std::get_if<core::avatar_fetch::Fetched>(&user);
             if (const auto* error = std::get_if<std::string>(&user)) {
                 return "failed: " + *error;
             }
             return fetched == nullptr || fetched->bytes.empty() ? "no user avatar"
                    : std::holds_alternative<core::avatar_fetch::Fetched>(group)
                        ? ""
                        : "no group avatar";
         }},
        {"POST user/pc/session/logout",
         [&]() -> std::string {
             // This must remain the last case: it ends the session that all the others use.
             if (auto out = core::logout_session(client, "pcs_"); !out) {
                 return failure(out);
             }
             // The same client asks once more with its old token. The request must fail and the
             // client must note that it is no longer authorized, which sets this apart from a
             // failure of another kind.
             const auto after = core::fetch_user_profile(client);
             return !after && client.unauthorized() ? "" : "the token still works";
         }},
    };
    for (const Case& c : cases) {
        // Names the request in the report, as the compared text alone does not say which case it
        // belongs to.
        SCOPED_TRACE(c.request);
        // The loop goes on after a failure. A case that lost its starting state will then fail
        // too, so read the report from the top.
        EXPECT_EQ(c.check(), "");
    }
}

}  // namespace
}  // namespace mirvok::dev
