#include "text_stream_table.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qv {
namespace {

struct Report {
    std::string key;
    std::string text;
    std::uint32_t state;
    friend bool operator==(const Report&, const Report&) = default;
};

struct Recorder {
    std::vector<Report> reports;
    std::function<void(const Report&)> during;  // runs inside the callback

    static void callback(const qv_message* m, const char* text, std::uint32_t length,
                         std::uint32_t state, void* user) {
        auto* self = static_cast<Recorder*>(user);
        EXPECT_EQ(text[length], '\0');
        self->reports.push_back({m->client_msg_no, std::string(text, length), state});
        if (self->during) {
            self->during(self->reports.back());
        }
    }
};

constexpr auto P = QV_TEXT_STREAM_PROGRESS;
constexpr auto E = QV_TEXT_STREAM_END;
constexpr auto D = QV_TEXT_STREAM_DROPPED;

net::IncomingMessage streamed(const std::string& key) {
    net::IncomingMessage m;
    m.from_uid = "bot";
    m.channel_id = "u1";
    m.channel_type = 1;
    m.message_id = 100;
    m.message_seq = 5;
    m.client_msg_no = key;
    m.stream = true;
    return m;
}

proto::EventPacket content(const std::string& key, const std::string& piece) {
    proto::EventPacket e;
    e.id = key;
    e.type = "___TextMessageContent";
    e.data = piece;
    return e;
}

proto::EventPacket end_event(const std::string& key) {
    proto::EventPacket e;
    e.id = key;
    e.type = "___TextMessageEnd";
    return e;
}

class TextStreams : public ::testing::Test {
  protected:
    void SetUp() override { table.set_callback(&Recorder::callback, &recorder); }
    std::vector<Report>& reports() { return recorder.reports; }

    TextStreamTable table;
    Recorder recorder;
};

TEST_F(TextStreams, PiecesBeforeTheMessageAreReportedWhenItArrives) {
    table.on_text_stream_event(content("k", "A"));
    table.on_text_stream_event(content("k", "B"));
    EXPECT_TRUE(reports().empty());
    table.track_message(streamed("k"));
    table.on_text_stream_event(content("k", "C"));
    table.on_text_stream_event(end_event("k"));
    EXPECT_EQ(reports(), (std::vector<Report>{{"k", "AB", P}, {"k", "ABC", P}, {"k", "ABC", E}}));
    EXPECT_EQ(table.size(), 0u);

    // A late piece starts a new entry that waits for a message that never comes again.
    table.on_text_stream_event(content("k", "late"));
    EXPECT_EQ(reports().size(), 3u);
    EXPECT_EQ(table.size(), 1u);
}

TEST_F(TextStreams, EndBeforeTheMessageEndsItWithEmptyText) {
    table.on_text_stream_event(end_event("k"));
    table.on_text_stream_event(content("k", "ignored after the end"));
    table.track_message(streamed("k"));
    EXPECT_EQ(reports(), (std::vector<Report>{{"k", "", E}}));
}

TEST_F(TextStreams, MessagesThatCannotStreamStartNothing) {
    const std::vector<std::function<void(net::IncomingMessage&)>> breaks = {
        [](auto& m) { m.stream = false; },
        [](auto& m) { m.not_persisted = true; },
        [](auto& m) { m.setting_bit5 = true; },
        [](auto& m) { m.message_id = 0; },
        [](auto& m) { m.message_id = 1ULL << 63; },  // negative as a signed id
        [](auto& m) { m.message_seq = 0; },
        [](auto& m) { m.client_msg_no = ""; },
        [](auto& m) { m.client_msg_no = std::string(257, 'k'); },
        [](auto& m) { m.channel_type = 3; },
    };
    for (const auto& broken : breaks) {
        net::IncomingMessage m = streamed("k");
        broken(m);
        table.track_message(m);
        table.on_text_stream_event(content(m.client_msg_no, "x"));
        table.on_text_stream_event(end_event(m.client_msg_no));
    }
    EXPECT_TRUE(reports().empty());

    // Ignored events: other types, empty pieces, unusable keys.
    table.track_message(streamed("ok"));
    proto::EventPacket other = content("ok", "x");
    other.type = "___TextMessageContentX";
    table.on_text_stream_event(other);
    table.on_text_stream_event(content("ok", ""));
    table.on_text_stream_event(content("", "x"));
    EXPECT_TRUE(reports().empty());
}

TEST_F(TextStreams, TextIsCutAtTheLastWholePieceThatFitted) {
    table.track_message(streamed("k"));
    table.on_text_stream_event(content("k", std::string(TextStreamTable::kMaxText, 'a')));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports().back().text.size(), TextStreamTable::kMaxText);

    table.track_message(streamed("j"));
    table.on_text_stream_event(content("j", "12"));
    table.on_text_stream_event(content("j", std::string(TextStreamTable::kMaxText - 1, 'b')));
    table.on_text_stream_event(content("j", "3"));  // frozen: dropped although it would fit
    table.on_text_stream_event(end_event("j"));
    EXPECT_EQ(reports().back(), (Report{"j", "12", E}));
}

TEST_F(TextStreams, TheLeastRecentlyUsedStreamIsEvicted) {
    for (int i = 0; i < 64; ++i) {
        table.track_message(streamed("k" + std::to_string(i)));
    }
    table.on_text_stream_event(content("k0", "fresh"));  // k0 is now the most recent
    reports().clear();
    table.on_text_stream_event(content("new", "x"));
    EXPECT_EQ(reports(), (std::vector<Report>{{"k1", "", D}}));
    EXPECT_EQ(table.size(), 64u);
    table.on_text_stream_event(end_event("k0"));
    EXPECT_EQ(reports().back(), (Report{"k0", "fresh", E}));
}

TEST_F(TextStreams, AConnectionDropDropsKnownStreamsAndKeepsThemForTheirEnd) {
    table.track_message(streamed("k"));
    table.on_text_stream_event(content("k", "part"));
    table.on_text_stream_event(content("orphan", "x"));
    table.on_session_state(net::SessionState::Connected);
    EXPECT_EQ(reports().size(), 1u);
    table.on_session_state(net::SessionState::Reconnecting);
    EXPECT_EQ(reports().back(), (Report{"k", "part", D}));
    EXPECT_EQ(table.size(), 1u);  // the orphan without its message is gone
    table.on_text_stream_event(content("k", "more"));
    table.on_text_stream_event(end_event("k"));
    EXPECT_EQ(reports().back(), (Report{"k", "", E}));
    EXPECT_EQ(reports().size(), 3u);
}

TEST_F(TextStreams, ClearingFromInsideAReportWaitsForTheWalk) {
    for (const char* key : {"a", "b", "c"}) {
        table.track_message(streamed(key));
    }
    recorder.during = [this](const Report&) { table.set_callback(nullptr, nullptr); };
    table.on_session_state(net::SessionState::Closed);
    EXPECT_EQ(reports().size(), 1u);  // the walk stopped after the first report
    EXPECT_EQ(table.size(), 0u);      // and the table was emptied once it returned

    // Without a callback nothing is tracked.
    table.track_message(streamed("d"));
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(TextStreams, ACallbackMayReplaceItself) {
    Recorder second;
    recorder.during = [&](const Report&) { table.set_callback(&Recorder::callback, &second); };
    table.track_message(streamed("k"));
    table.on_text_stream_event(content("k", "1"));
    table.on_text_stream_event(content("k", "2"));
    EXPECT_EQ(reports(), (std::vector<Report>{{"k", "1", P}}));
    EXPECT_EQ(second.reports, (std::vector<Report>{{"k", "12", P}}));
}

}  // namespace
}  // namespace qv
