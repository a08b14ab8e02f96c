// No older page is asked for while a located context shows in place of the timeline: the
// timeline under it keeps its place; a popup context leaves the timeline in view and asking.
#include <gtest/gtest.h>

#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test::located_older_history {
namespace {

TEST(LocatedOlderHistory, AnInlineContextHoldsBackTheOlderPage) {
    struct Case {
        const char* name;
        std::optional<bool> context;  // none: no context; else shown inline or not
        bool asked;
    };
    const Case cases[] = {
        {"no context", std::nullopt, true},
        {"an inline context", true, false},
        {"a popup context", false, true},
    };
    for (const Case& c : cases) {
        PaneFixture x;
        std::vector<ChatMessage>& stored = x.chat().session.stored_messages[kPeer];
        for (std::uint64_t seq = 50; seq < 90; ++seq) {
            stored.push_back(numbered(kPeer, kOther, seq));
        }
        x.chat().features().history.requests.loaded.insert(kPeer);
        ++x.chat().session.revision;
        x.chat().request_render();
        x.settle();
        TimelineFeature& timeline = x.chat().features().timeline;
        timeline.timeline.set_scroll_top({1, 0});
        x.settle();
        ASSERT_LE(timeline.timeline.first_visible_index(), 3u) << c.name;
        if (c.context) {
            x.chat().features().located.locate_message(kPeer, 7, *c.context, false);
        }
        x.worker().clear();
        timeline.load_older_history_if_near_top();
        EXPECT_EQ(x.worker().requests<WorkerRequest::LoadOlderHistory>().size(), c.asked ? 1u : 0u)
            << c.name;
        if (c.context == true) {
            x.chat().features().located.close_located_context();
            timeline.load_older_history_if_near_top();
            EXPECT_EQ(x.worker().requests<WorkerRequest::LoadOlderHistory>().size(), 1u)
                << "closed: asked again";
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test::located_older_history
