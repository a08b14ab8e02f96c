// The signed-in workspace on the real worker against the scripted service: the service's list
// shows pinned first with marks, badges, times and previews; a pushed message moves its row to
// the top; opening a row with unread messages asks for its history, reports it read to the service
// (its unread count cleared once) and the badge goes; the service's draft lands in the composer.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPlainTextEdit>

#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/conversation_list.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/service_records.hpp"
#include "window_e2e_fixture.hpp"

namespace mirvok::app {
namespace {

using namespace window_e2e;
using components::ElidedLabel;
using components::SelectableLabel;
using window::ConversationList;
using window::ConversationRow;

// 2021-03-04 12:00 UTC: a date of another year than today's.
constexpr std::int64_t kOld = 1'614'859'200;

using mirvok::testing::conversation_element;
using mirvok::testing::server_text_message;

// The result is an array holding one message, the form in which each conversation below carries
// its newest message; `at` is in Unix seconds.
JsonValue recents(std::uint64_t seq, std::string from, std::string text, std::int64_t at) {
    return JsonValue::array({server_text_message(seq, std::move(from), std::move(text), at)});
}

// The constructor scripts the service's replies before a test can launch the shell. A test calls
// signed_in() first: it sets window_, which list() and the helpers built on it dereference
// unchecked.
class WorkspaceEndToEnd : public WindowEndToEnd {
  protected:
    WorkspaceEndToEnd() {
        // Read once and kept, so the scripted timestamps and the clock texts expected later come
        // from the same second.
        now_ = QDateTime::currentSecsSinceEpoch();
        // The two flags after the unread count are pinned, then muted. g1 is pinned yet has the
        // oldest time, a minute before u3, so finding it on top shows that the pin outranks the
        // time. The text of u2 has two lines to show what the preview does with a line break.
        const JsonValue list = JsonValue::array(
            {conversation_element({"u2", 1, now_ - 30, 3, false, false,
                                   recents(3, "u2", "明天见\r\n第二行", now_ - 30)}),
             conversation_element(
                 {"u3", 1, kOld, 2, false, true, recents(9, "u3", "很久以前", kOld)}),
             conversation_element(
                 {"g1", 2, kOld - 60, 0, true, false, recents(4, "u2", "置顶的群", kOld - 60)})});
        // The list elements carry bare ids; the names come in the same reply, matched by uid for
        // people and by group_no for groups.
        answer("POST", "conversation/sync",
               mirvok::testing::conversation_sync_reply(
                   list,
                   JsonValue::array({JsonValue{{"uid", "u2"}, {"name", "贝"}},
                                     JsonValue{{"uid", "u3"}, {"name", "丙"}}}),
                   JsonValue::array(
                       {JsonValue{{"group_no", "g1"}, {"name", "项目群"}, {"status", 1}}}))
                   .dump());
        answer("POST", "conversation/extra/sync",
               R"([{"channel_id":"u2","channel_type":1,"version":5,"draft":"未发出的草稿"}])");
        JsonValue page = JsonValue::array();
        for (std::uint64_t seq = 1; seq <= 3; ++seq) {
            // Messages are 30 seconds apart, oldest first: seq 1 falls at now_ - 60, seq 2 at now_
            // - 30 and seq 3 at now_. The cast keeps the sum signed.
            page.push_back(server_text_message(seq, "u2", "第 " + std::to_string(seq) + " 条",
                                               now_ - 90 + 30 * static_cast<std::int64_t>(seq)));
        }
        answer("POST", "message/channel/sync",
               JsonValue{{"start_message_seq", 1},
                         {"end_message_seq", 3},
                         {"more", 0},
                         {"messages", std::move(page)}}
                   .dump());
        mirvok::testing::answer_empty_extras(
            [this](const std::string& method, const std::string& path, std::string body) {
                answer(method, path, std::move(body));
            });
        answer("GET", "users/u2", R"({"uid":"u2","name":"贝"})");
        answer("POST", "message/readed", "{}");
        // The path's spelling has to match the request exactly, and the test counts requests under
        // this same string.
        answer("PUT", "coversation/clearUnread", R"({"unread":0})");
    }

    // The caller owns the shell because window_ and the returned chat window are used through it
    // for the rest of the test. The checks are EXPECT because gtest's ASSERT macros need a
    // function returning void; after a failed wait the test therefore goes on.
    ChatWindow& signed_in(LaunchedShell& shell) {
        shell = launch();
        window_ = &main_window(shell);
        ChatWindow& chat = *window_->chat();
        chat.set_foreground_test([] { return true; });
        EXPECT_TRUE(run_until([&] {
            return chat.features().login.login.probes.at(0).state ==
                   window::LineProbeState::kMeasured;
        }));
        EXPECT_TRUE(chat.post_command(
            std::make_unique<core::WorkerRequest::LoginWithPassword>(line(), "ann", "secret-pw")));
        // Being online does not yet mean that the list is filled, so both are awaited. The order
        // matters too: list() is not looked up until the connection state is 3.
        EXPECT_TRUE(run_until([&] {
            return chat.session.connection_state == 3 && list().shown().size() == 3;
        })) << "signed in with the service's three conversations";
        return chat;
    }
    ConversationList& list() const {
        return *window_->findChild<ConversationList*>("conversations");
    }
    // The id is "conversation-{type}-{channel id}", so group g1 of type 2 is "conversation-2-g1".
    // The result can be null, which text_of() and badge() check for.
    ConversationRow* row(const char* id) const { return list().find_row(QString::fromUtf8(id)); }
    template <class W>
    QString text_of(const char* id, const char* part) const {
        ConversationRow* r = row(id);
        if (!r) {
            // A marker text makes a missing row or label fail the comparison with a readable value
            // instead of crashing the test.
            return QStringLiteral("<no row>");
        }
        W* w = r->findChild<W*>(QString::fromUtf8(part));
        // Visibility is asked relative to the row, so a label counts as shown even when the row
        // itself is not on screen.
        return w && w->isVisibleTo(r) ? w->text() : QStringLiteral("<hidden>");
    }
    // The unread badge's text, empty while it is hidden.
    QString badge(const char* id) const {
        ConversationRow* r = row(id);
        // The marker is not empty, so waiting for an empty badge cannot succeed just because the
        // row is gone.
        return r ? r->badge_text() : QStringLiteral("<no row>");
    }
    // Channel types are dropped here, which is unambiguous as long as the scripted ids differ.
    std::vector<std::string> order() const {
        std::vector<std::string> keys;
        for (const ConversationKey& key : *list().shown().keys) {
            keys.push_back(key.channel_id);
        }
        return keys;
    }
    void click(ConversationRow& r) {
        const QPointF at(r.width() - 8, r.height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, r.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers synchronously, so both events have been handled when click()
        // returns.
        QApplication::sendEvent(&r, &press);
        // Qt's button state describes the moment after the event: left is held after the press,
        // none after the release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, r.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&r, &release);
    }

    static const std::vector<ChatMessage>& stored(ChatWindow& chat, const char* id) {
        // Indexing creates an empty entry for an unknown conversation, so polling its size reads 0
        // until messages arrive.
        return chat.session.stored_messages[ConversationKey{id, kPersonConversation}];
    }

    std::int64_t now_ = 0;
    MainWindow* window_ = nullptr;
};

TEST_F(WorkspaceEndToEnd, ListFollowsTheServiceAndOpeningARowReadsIt) {
    LaunchedShell shell;
    ChatWindow& chat = signed_in(shell);

    // Pinned first, then the service's order (newest first).
    EXPECT_EQ(order(), (std::vector<std::string>{"g1", "u2", "u3"}));
    EXPECT_EQ(text_of<SelectableLabel>("conversation-1-u2", "conversation-name"), "贝");
    EXPECT_EQ(text_of<ElidedLabel>("conversation-1-u2", "conversation-preview"), "明天见");
    EXPECT_EQ(badge("conversation-1-u2"), "3");
    EXPECT_EQ(text_of<ElidedLabel>("conversation-1-u2", "conversation-time"),
              QDateTime::fromSecsSinceEpoch(now_ - 30).toString(QStringLiteral("HH:mm")));
    // Noon UTC keeps the local date on 4 March in time zones from UTC-12 to just short of UTC+12.
    EXPECT_EQ(text_of<ElidedLabel>("conversation-1-u3", "conversation-time"), "2021-03-04");
    EXPECT_TRUE(row("conversation-1-u3")
                    ->findChild<QWidget*>("conversation-muted")
                    ->isVisibleTo(row("conversation-1-u3")));
    EXPECT_TRUE(row("conversation-2-g1")
                    ->findChild<QWidget*>("conversation-pinned")
                    ->isVisibleTo(row("conversation-2-g1")));
    EXPECT_EQ(badge("conversation-2-g1"), "");
    grab(*window_, "workspace-list");

    // A message to the lowest unpinned row moves it up, with its preview and badge.
    realtime_->push_message(
        0, qv::testing::OutgoingMessage{.from_uid = "u3",
                                        .channel_id = "u3",
                                        .channel_type = 1,
                                        .message_id = 9010,
                                        .message_seq = 10,
                                        .timestamp = static_cast<std::uint32_t>(now_),
                                        .payload = R"({"type":1,"content":"新消息到了"})"});
    ASSERT_TRUE(run_until([&] {
        // u3 at now_ passes u2 at now_ - 30, but stays below the pinned g1.
        return order() == std::vector<std::string>{"g1", "u3", "u2"};
    })) << "the pushed row did not move up";
    EXPECT_EQ(text_of<ElidedLabel>("conversation-1-u3", "conversation-preview"), "新消息到了");
    // Two unread from the service plus the pushed one; being muted does not stop the count.
    EXPECT_EQ(badge("conversation-1-u3"), "3");
    EXPECT_EQ(text_of<ElidedLabel>("conversation-1-u3", "conversation-time"),
              QDateTime::fromSecsSinceEpoch(now_).toString(QStringLiteral("HH:mm")));

    // Opening the row with three unread asks for its history and reports it read once.
    const std::size_t syncs_before = requests_to("POST", "message/channel/sync");
    ConversationRow* unread = row("conversation-1-u2");
    ASSERT_TRUE(unread);
    click(*unread);
    EXPECT_EQ(chat.session.open_conversation, (ConversationKey{"u2", kPersonConversation}));
    // Compared with the count taken before the click, so an earlier history request cannot satisfy
    // the wait.
    ASSERT_TRUE(
        run_until([&] { return requests_to("POST", "message/channel/sync") > syncs_before; }));
    ASSERT_TRUE(run_until([&] { return requests_to("PUT", "coversation/clearUnread") >= 1; }))
        << "the service's unread count was not cleared";
    ASSERT_TRUE(run_until([&] { return badge("conversation-1-u2").isEmpty(); }))
        << "the badge stayed";
    // The wait above accepts one or more requests; this check rules out a second. It is repeated
    // after the draft and history have arrived, to catch a late duplicate.
    EXPECT_EQ(requests_to("PUT", "coversation/clearUnread"), 1u);
    // The service's draft of that conversation is in the composer.
    ASSERT_TRUE(run_until([&] {
        return chat.features().composer.message_input()->toPlainText() == "未发出的草稿";
    })) << chat.features().composer.message_input()->toPlainText().toStdString();
    // The service's page fills the timeline; nothing failed on the way.
    ASSERT_TRUE(run_until([&] { return stored(chat, "u2").size() == 3; }));
    // The front of the stored messages is the oldest, seq 1.
    EXPECT_EQ(stored(chat, "u2").front().text, "第 1 条");
    EXPECT_EQ(chat.session.status_text, "");
    // Read receipts are off for this peer: the sender is not told.
    EXPECT_EQ(requests_to("POST", "message/readed"), 0u);
    EXPECT_EQ(requests_to("PUT", "coversation/clearUnread"), 1u) << "read twice";
    grab(*window_, "workspace-open");

    int quits = 0;
    chat.set_quit_action([&] { ++quits; });
    EXPECT_TRUE(chat.quit_app());
}

}  // namespace
}  // namespace mirvok::app
