// The steps after the next frame: each runs once, past the sync that follows its registration,
// and not at once; one registered while they run waits for a later frame; the timeline's
// follow-up asks the media of the rows a shown window drew in that frame. The opacity submenu's
// eleven items.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "media_messages.hpp"
#include "mirvok-window/next_frame.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

TEST(NextFrame, StepsRunOnceAfterTheFrame) {
    WindowFixture f;
    ChatWindow& chat = f.open();
    NextFrameFeature& next = chat.features().next_frame;
    int first = 0;
    int inner = 0;
    std::uint64_t synced_at_first = 0;
    next.after_next_frame([&] {
        ++first;
        synced_at_first = chat.sync_count();
        next.after_next_frame([&] { ++inner; });
    });
    const std::uint64_t before = chat.sync_count();
    EXPECT_EQ(first, 0) << "never inside the asking handler";
    ASSERT_TRUE(run_until([&] { return first == 1; }));
    EXPECT_GT(synced_at_first, before) << "past a sync, which registering asked for";
    ASSERT_TRUE(run_until([&] { return inner == 1; }));
    EXPECT_GT(chat.sync_count(), synced_at_first) << "the inner step waited for a later frame";

    for (int i = 0; i < 3; ++i) {
        chat.request_render();
        run_briefly();
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(next.pending_steps(), 0U);
}

TEST(NextFrame, TimelineFollowUpAsksTheMediaOfTheRowsDrawnInTheFrame) {
    WindowFixture f;
    ChatWindow& chat = f.open();
    f.sign_in({kPeer});
    chat.session.connection_state = session::kConnected;
    chat.session.open_conversation = kPeer;
    f.window->resize(1000, 700);
    f.window->show();
    chat.request_render();
    run_briefly();
    f.worker().clear();

    ChatMessage picture = media_of(5, "v.mp4", cover_detail("c.jpg"));
    picture.conversation = kPeer;
    picture.sender = kOther;
    picture.seq = 3;
    picture.id = "m3";
    f.apply(std::make_unique<WorkerEvent::MessageReceived>(picture));
    const auto fetches = [&] { return f.worker().requests<WorkerRequest::FetchMedia>().size(); };
    ChatMessage later = picture;
    later.seq = 4;
    later.id = "m4";
    later.attachment = "w.mp4";
    later.detail = cover_detail("d.jpg");
    f.apply(std::make_unique<WorkerEvent::MessageReceived>(later));
    // Their rows were never drawn: the events' own asks have no visible range yet, and the two
    // share one step after the frame.
    EXPECT_EQ(fetches(), 0U);
    EXPECT_EQ(chat.features().next_frame.pending_steps(), 1U);
    ASSERT_TRUE(run_until([&] { return fetches() == 1; }));
    const std::string asked = f.worker().requests<WorkerRequest::FetchMedia>()[0]->key;
    EXPECT_TRUE(asked == "c.jpg" || asked == "d.jpg") << asked;
    EXPECT_EQ(chat.features().next_frame.pending_steps(), 0U);
    // A later event has its own step again.
    ChatMessage third = later;
    third.seq = 5;
    third.id = "m5";
    f.apply(std::make_unique<WorkerEvent::MessageReceived>(third));
    EXPECT_EQ(chat.features().next_frame.pending_steps(), 1U);
}

TEST(NextFrame, OpacitySubmenuItems) {
    struct Case {
        int in_effect;
        std::vector<int> checked;
    };
    for (const Case& c : {Case{20, {20}}, Case{0, {0}}, Case{100, {100}}, Case{25, {}}}) {
        const std::vector<OpacityItem> items = opacity_submenu_items(c.in_effect);
        ASSERT_EQ(items.size(), 11U);
        std::vector<int> checked;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].value, static_cast<int>(i) * 10);
            EXPECT_EQ(items[i].label, QString::number(i * 10) + QStringLiteral("%"));
            if (items[i].checked) {
                checked.push_back(items[i].value);
            }
        }
        EXPECT_EQ(checked, c.checked) << "opacity " << c.in_effect;
    }
}

}  // namespace
}  // namespace mirvok::window::test
