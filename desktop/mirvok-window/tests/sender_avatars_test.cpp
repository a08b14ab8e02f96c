// The group's "显示消息头像" in the timeline: the sender labels keep their avatars only while it
// is on, and only then are the visible senders' avatars asked for.
#include <gtest/gtest.h>

#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

TEST(SenderAvatars, FollowTheGroupsAvatarSwitch) {
    PaneFixture f(kGroup, {640, 700});
    f.chat().session.stored_messages[kGroup] = {message(kGroup, "u-wang", 1),
                                                message(kGroup, "u-chen", 2)};
    ++f.chat().session.revision;
    ChatBackgroundFeature& backgrounds = f.chat().features().chat_background;
    AvatarFetching& avatars = f.chat().features().avatar_fetching;
    const auto shown = [&](std::uint8_t on) {
        ChatDisplaySettings settings = initial_chat_display_settings();
        settings.show_group_avatars = on;
        backgrounds.chat_display = ConversationDisplay{kMe, kGroup, settings};
        f.chat().request_render();
        f.settle();
    };
    for (const std::uint8_t on : {0, 1, 0}) {
        SCOPED_TRACE(on);
        shown(on);
        for (std::size_t position : {0U, 1U}) {
            const MessageRow* row = f.view().painted_row(position);
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(row->sender().has_value()) << "the name stays";
            EXPECT_EQ(row->sender_avatar_rect().has_value(), on == 1) << position;
        }
        EXPECT_EQ(avatars.profile_fetch_candidates().size(), on == 1 ? 2U : 0U);
    }

    // Switched on with visible senders: they are asked for at once.
    f.worker().clear();
    shown(1);
    avatars.fetch_visible_profiles();
    EXPECT_FALSE(f.worker().kinds().empty());
}

}  // namespace
}  // namespace mirvok::window::test
