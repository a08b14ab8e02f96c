// A recall, an edit, a pin and a reaction through the core's own clients are told to the
// conversation's other members over their real-time links, as a reaction sync, a pin sync and a
// refresh of the conversation; the member who made the change is not told. A deletion for oneself
// reaches the account's other devices. The group's seeded pins and reaction. A notice change
// is stored and told to the group's other members.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/messages/message_changes.hpp"
#include "mirvok-core/messages/pins.hpp"
#include "mirvok-core/messages/reactions_bots.hpp"

namespace mirvok::dev {
namespace {

using namespace std::chrono_literals;
using core::WorkerEvent;

// True when the event is of the given kind and concerns the given conversation. Each instance is
// an ordinary function, so it fits the function pointer in the case table below. The cast gives
// null for another kind, so that is tested before the conversation is read.
template <class Event>
bool names(const core::WorkerEvent& e, const ConversationKey& conversation) {
    const auto* told = core::as<Event>(e);
    return told != nullptr && told->conversation == conversation;
}

TEST_F(DevServiceTest, RecallEditPinAndReactionAreToldToTheOtherMembers) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    auto changer = connected(lin);
    auto member = connected(chen);
    // Both links must be up before the first change, because the test waits for pushes on open
    // links.
    ASSERT_TRUE(changer->client && member->client);
    const ChatMessage mine = own_message(lin, "Hi! Saturday works for me.");
    // Each side names a one-to-one conversation by the other person: it is "u-lin" for chen and
    // kWithChen for lin. The member's events are therefore matched against one key and the
    // changer's against the other.
    const ConversationKey as_chen_names_it{"u-lin", kPersonChannel};
    struct Case {
        const char* change;
        std::function<bool()> make;
        bool (*told)(const core::WorkerEvent&, const ConversationKey&);
    };
    // All four changes act on the same message, so the order matters: the recall withdraws it and
    // has to come last. Edit and recall are both announced by the refresh hint, so they share a
    // predicate.
    const Case cases[] = {
        {"reaction", [&] { return core::toggle_reaction(lin, mine, "👍").has_value(); },
         names<WorkerEvent::ReactionsSyncRequested>},
        {"pin", [&] { return core::pin_message(lin, mine, true).has_value(); },
         names<WorkerEvent::PinnedMessagesSyncRequested>},
        {"edit", [&] { return core::edit_message(lin, mine, "Hi! Sunday too.").has_value(); },
         names<WorkerEvent::ConversationRefreshHint>},
        {"recall", [&] { return core::revoke_message(lin, mine).has_value(); },
         names<WorkerEvent::ConversationRefreshHint>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(c.make());
        // The matching event is read as the last one returned, and an empty result as no match.
        // The assertion on emptiness comes first because back() on an empty vector is undefined.
        const auto seen = member->poll_until(
            [&](const core::WorkerEvent& e) { return c.told(e, as_chen_names_it); });
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(c.told(*seen.back(), as_chen_names_it));
        // An absence can only be observed for a while, so the changer's link is watched for 200
        // ms, after the member's push has already arrived.
        for (const auto& event : changer->poll_for(200ms)) {
            EXPECT_FALSE(c.told(*event, kWithChen)) << "the changer is not told";
        }
    }
}

TEST_F(DevServiceTest, ADeletionReachesTheAccountsOtherDevicesOnly) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    // This link uses the same account that deletes, so it stands for another device of that
    // account.
    auto other_device = connected(lin);
    auto member = connected(chen);
    ASSERT_TRUE(other_device->client && member->client);
    const ChatMessage gone = own_message(lin, "当然！Let's go early.");
    ASSERT_TRUE(core::delete_messages(lin, {gone}));
    // The lambda returns the cast's pointer, and null counts as no match.
    const auto seen = other_device->poll_until(
        [](const core::WorkerEvent& e) { return core::as<WorkerEvent::MessagesDeleted>(e); });
    ASSERT_FALSE(seen.empty());
    const auto* told = core::as<WorkerEvent::MessagesDeleted>(*seen.back());
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->conversation, kWithChen);
    // The whole list is compared, so an extra id would fail as well as a missing one.
    EXPECT_EQ(told->message_ids, std::vector<std::string>{gone.id});
    for (const auto& event : member->poll_for(200ms)) {
        // Stricter than a check by conversation: a deletion event for any conversation fails here.
        EXPECT_EQ(core::as<WorkerEvent::MessagesDeleted>(*event), nullptr)
            << "the other member keeps the message";
    }
}

// Only the sender's text messages take an edit: not 陈默's, not 林晓's own picture.
TEST_F(DevServiceTest, OnlyTheSendersTextMessagesAreEdited) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    // Adds a picture from lin herself, the case that a check of the sender alone would let
    // through. The temporary link lives until the end of this statement, long enough for the send.
    sent_seq(*connected(lin), kWithChen,
             R"({"type":2,"url":"file/preview/lake.jpg","width":64,"height":48})",
             core::realtime::SendContent::Payload);
    const auto page = core::fetch_history_page(lin, kWithChen, 0, 0);
    ASSERT_TRUE(page);
    // Two pictures on the page show that the new one has arrived beside one that was already
    // there; otherwise the loop could pass without meeting an own picture.
    ASSERT_EQ(std::ranges::count(page->messages, 2, &ChatMessage::content_type), 2);
    for (const ChatMessage& m : page->messages) {
        SCOPED_TRACE(m.text);
        // Both conditions must hold: lin's text can be edited, while lin's picture fails on the
        // type and chen's text on the sender. Every message on the page is tried, so a refusal is
        // checked as well as a success.
        const bool editable = m.sender == "u-lin" && m.content_type == 1;
        EXPECT_EQ(core::edit_message(lin, m, "改过").has_value(), editable);
    }
}

TEST_F(DevServiceTest, TheGroupStartsWithPinnedMessagesAndAReaction) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    const ConversationKey weekend{"g-weekend", kGroupChannel};
    const auto page = core::fetch_history_page(lin, weekend, 0, 0);
    ASSERT_TRUE(page) << page.error().message;
    // Weeks of talk (141 messages) and three days of history (eight), then the greeting, a
    // welcome and the camera: the newest page ends with those three.
    ASSERT_GE(page->messages.size(), 3u);
    ASSERT_EQ(page->messages.back().seq, 157u);
    // The size is unsigned, so the check above for at least three messages keeps this from
    // wrapping round. With 30 messages the greeting is at index 27, the third from the end.
    const std::size_t greeting = page->messages.size() - 3;
    const auto pins = core::sync_pinned_messages(lin, weekend);
    ASSERT_TRUE(pins) << pins.error();
    ASSERT_EQ(pins->size(), 2u);
    // A set makes the order of the pins irrelevant. If both pins named the same message it would
    // hold one id and the comparison would fail.
    const std::set<std::string> pinned{pins->front().message_id, pins->back().message_id};
    EXPECT_EQ(pinned,
              (std::set<std::string>{page->messages[greeting].id, page->messages.back().id}))
        << "the greeting and the camera";
    const auto reactions = core::sync_reactions(lin, weekend, 0);
    ASSERT_TRUE(reactions) << reactions.error();
    ASSERT_EQ(reactions->reactions.size(), 1u);
    EXPECT_EQ(reactions->reactions[0].uid, "u-wang");
    EXPECT_EQ(reactions->reactions[0].emoji, "👍");
    // The reaction sits on the newest message, which is also one of the two pinned ones.
    EXPECT_EQ(reactions->reactions[0].message_id, page->messages.back().id);
}

}  // namespace
}  // namespace mirvok::dev

namespace mirvok::dev {
namespace {

TEST_F(DevServiceTest, ANoticeChangeIsStoredAndToldToTheGroupsOtherMembers) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    auto changer = connected(lin);
    auto member = connected(chen);
    ASSERT_TRUE(changer->client && member->client);
    // The markup in the text is deliberate input for the comparison at the end, which passes only
    // if the tags come back exactly as written.
    const std::string notice = "周六 8:00 集合 <b>不是粗体</b>";
    ASSERT_EQ(failure(core::update_group_notice(lin, kWeekend, notice)), "");
    // Shared by both sides: the member must receive such an event and the changer must not.
    const auto told = [](const core::WorkerEvent& e) {
        const auto* changed = core::as<core::WorkerEvent::GroupProfileChanged>(e);
        return changed != nullptr && changed->group == kWeekend;
    };
    EXPECT_FALSE(member->poll_until(told).empty());
    for (const auto& event : changer->poll_for(std::chrono::milliseconds(200))) {
        EXPECT_FALSE(told(*event)) << "the changer is not told";
    }
    // Read back through the other member's client, so the text has to come from the service and
    // not from anything the changer's client holds.
    const auto seen_by_chen = core::fetch_group_settings(chen, kWeekend);
    ASSERT_TRUE(seen_by_chen) << seen_by_chen.error();
    EXPECT_EQ(seen_by_chen->notice, notice);
}

}  // namespace
}  // namespace mirvok::dev
