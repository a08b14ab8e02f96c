// The switches of the user detail and the group management page on the fake worker: the
// read-receipt change accepted and refused; the group permissions by role, selection and the
// change in flight, as a table.
#include <gtest/gtest.h>

#include "conversation_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Each test toggles a setting on a fake worker, then checks three results: the requests the worker
// accepted, the status text, and the marker for a change still waiting for its answer. A request
// the worker refuses must leave that marker unset. For group changes the marker also blocks the
// next toggle until a GroupActionDone event is applied. Every case builds its own
// ConversationFixture, so no state passes from one loop round to the next.
TEST(SettingSwitches, ReadReceiptsAcceptedAndRefused) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        ConversationFixture x;
        ReceiptSettingFeature& receipts = x.chat.features().receipt_setting;
        // Both texts start out stale, so the accepted round proves they are cleared and the
        // refused round proves they are overwritten.
        receipts.receipt_setting_error = "earlier failure";
        x.chat.session.status_text = "old";
        if (refused) {
            x.refuse({K::SetReadReceiptSetting});
        }
        receipts.toggle_read_receipts(kPeer, false);
        EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::SetReadReceiptSetting),
                  refused ? 0 : 1);
        if (refused) {
            EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
            EXPECT_EQ(receipts.receipt_setting_error, "后台任务繁忙，请稍后重试");
            EXPECT_FALSE(receipts.pending_receipt_setting);
        } else {
            EXPECT_EQ(x.chat.session.status_text, "");
            EXPECT_FALSE(receipts.receipt_setting_error);
            // The marker holds the peer together with the value asked for, here false because the
            // switch is being turned off.
            EXPECT_EQ(receipts.pending_receipt_setting, std::pair(kPeer, false));
        }
    }
}

TEST(SettingSwitches, GroupPermissionsByRoleSelectionAndFlight) {
    struct Case {
        const char* name;
        std::uint8_t role;
        bool open;
        bool in_flight;
        bool refuse;
        bool posted;
        const char* status;
    };
    // The status column separates the two ways of posting nothing. A toggle stopped by role,
    // selection or a running change leaves "old" in place, while one that reached the full queue
    // replaces it with the busy text.
    const Case cases[] = {
        {"the owner", core::kGroupRoleOwner, true, false, false, true, ""},
        {"an admin", core::kGroupRoleAdministrator, true, false, false, true, ""},
        {"a plain member", core::kGroupRoleMember, true, false, false, false, "old"},
        {"no known role", core::kGroupRoleUnknown, true, false, false, false, "old"},
        {"another conversation open", core::kGroupRoleOwner, false, false, false, false, "old"},
        {"a change in flight", core::kGroupRoleOwner, true, true, false, false, "old"},
        {"queue full", core::kGroupRoleOwner, true, false, true, false, "后台任务繁忙，请稍后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationFixture x;
        x.chat.session.group_states[kGroup].role = c.role;
        x.chat.session.open_conversation = c.open ? kGroup : kPeer;
        MenuHandlers& handlers = x.chat.features().menu_handlers;
        handlers.group_action_in_flight = c.in_flight;
        x.chat.session.status_text = "old";
        if (c.refuse) {
            x.refuse({K::GroupAction});
        }
        handlers.toggle_group_permission(kGroup, 1, true);
        const auto sent = x.f.worker().requests<WorkerRequest::GroupAction>();
        EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::GroupAction),
                  c.posted ? 1 : 0);
        if (c.posted) {
            ASSERT_EQ(sent.size(), 1U);
            EXPECT_EQ(sent[0]->action, 1);
            EXPECT_EQ(sent[0]->value, 1);
            EXPECT_EQ(sent[0]->group, kGroup);
        }
        EXPECT_EQ(x.chat.session.status_text, c.status);
        // In the queue-full case both sides are false: a refused post must not leave the flag set,
        // or later changes would be blocked with no answer to wait for.
        EXPECT_EQ(handlers.group_action_in_flight, c.posted || c.in_flight);
    }
}

TEST(SettingSwitches, OneGroupChangeUntilTheWorkerAnswers) {
    ConversationFixture x;
    x.chat.session.group_states[kGroup].role = core::kGroupRoleAdministrator;
    x.chat.session.open_conversation = kGroup;
    MenuHandlers& handlers = x.chat.features().menu_handlers;
    handlers.toggle_group_permission(kGroup, 2, true);
    // The second toggle asks for the opposite value and is dropped, not queued, so the count stays
    // at 1.
    handlers.toggle_group_permission(kGroup, 2, false);
    EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::GroupAction), 1);
    core::GroupSettings answered;
    // The answer repeats the administrator role so that the later toggle passes the role check
    // even if the answer replaces the stored settings.
    answered.role = core::kGroupRoleAdministrator;
    answered.invite_needs_approval = true;
    x.f.apply(std::make_unique<WorkerEvent::GroupActionDone>(kGroup, answered));
    EXPECT_FALSE(handlers.group_action_in_flight);
    // Forget the first request, so that the list read below holds just the change made after the
    // answer.
    x.f.worker().clear();
    handlers.toggle_group_permission(kGroup, 2, false);
    const auto sent = x.f.worker().requests<WorkerRequest::GroupAction>();
    ASSERT_EQ(sent.size(), 1U) << "the next change goes once the answer came";
    EXPECT_EQ(sent[0]->value, 0);
}

}  // namespace
}  // namespace mirvok::window::test
