// The composer of the message pane driven like a user would, with QTest keys and input-method
// events, read back through what the fake worker recorded: the submit's requests and texts, the
// Enter keys and compositions, the input's growth, the delayed draft save, the queued report and
// a failed send, the strip's blocks and the mention menu; screenshots in light and dark.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/composer_input.hpp"
#include "mirvok-window/chat/mention_menu.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/build_paths.hpp"
#include "testing/workspace_pane.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;

// Builds one directory entry for the fixture's group. The blacklisted argument lands in the
// entry's suspended flag, the one field that tells "u3" from the members the mention menu must
// offer.
core::DirectoryEntry member(std::string uid, std::string name, bool blacklisted = false) {
    core::DirectoryEntry entry;
    entry.key = {std::move(uid), kPersonConversation};
    entry.name = std::move(name);
    entry.suspended = blacklisted;
    return entry;
}

// Quotes message 3 of kOther in the given conversation, which the expected request lines show as
// quote=90003. The text has two lines joined by CRLF, so the strip test can check that only 第一行
// reaches the reply label.
ReplyQuote quote_of(const ConversationKey& conversation) {
    const ChatMessage quoted = numbered(conversation, kOther, 3);
    return ReplyQuote{quoted.id, quoted.seq, kOther, "小李", "第一行\r\n第二行", std::nullopt};
}

// One submitted request as a line: kind, conversation, text and what the kind carries.
std::string describe(const testing::SubmittedRequest& s) {
    // The kind is written as its enum value, so expected strings carry bare numbers: 98 for
    // SendText, 24 for SendReply, 25 for SendMention, 87 for EditMessage, 71 for
    // SaveConversationDraft. Renumbering the kinds changes those strings.
    std::string line = std::to_string(static_cast<int>(s.kind));
    // A request is matched against one kind after another. A kind without a branch here still
    // gives a line, holding just its number, so an unexpected request shows up in a comparison
    // instead of vanishing.
    if (const auto* r = core::as<WorkerRequest::SendText>(*s.request)) {
        line += " " + r->conversation.channel_id + " " + r->text;
    } else if (const auto* r = core::as<WorkerRequest::SendReply>(*s.request)) {
        line += " " + r->conversation.channel_id + " " + r->text + " quote=" + r->quote.message_id;
    } else if (const auto* r = core::as<WorkerRequest::SendMention>(*s.request)) {
        line += " " + r->conversation.channel_id + " " + r->text;
        if (std::holds_alternative<core::MentionAll>(r->target)) {
            line += " everyone";
        } else if (const auto* named = std::get_if<core::MentionNamedUsers>(&r->target)) {
            // uids and names are parallel lists. The checked at() throws when names is shorter
            // than uids, so a mismatch fails the test. Two members give "members=u2:小红,u1:阿明",
            // which also pins their order.
            line += " members=";
            for (std::size_t i = 0; i < named->uids.size(); ++i) {
                line += (i ? "," : "") + named->uids[i] + ":" + named->names.at(i);
            }
        }
        // The quote of a mention is optional, unlike that of a reply: a reply that also mentions
        // someone goes out as one SendMention with the quote inside, not as a SendReply.
        if (r->quote) {
            line += " quote=" + r->quote->message_id;
        }
    } else if (const auto* r = core::as<WorkerRequest::EditMessage>(*s.request)) {
        line += " " + r->message.id + " " + r->new_text;
    } else if (const auto* r = core::as<WorkerRequest::SaveConversationDraft>(*s.request)) {
        // The brackets make an empty draft visible: clearing the group's draft reads "71
        // group-chat []".
        line += " " + r->conversation.channel_id + " [" + r->text + "]";
    }
    return s.accepted ? line : line + " (refused)";
}

// A window with one conversation open and its message pane shown. Tests write state straight into
// chat, call render() to bring it to the widgets, act through keys or clicks, and compare posted()
// with the expected lines.
struct ComposerFixture : ConversationFixture {
    MessagePane* pane = nullptr;

    explicit ComposerFixture(const ConversationKey& open = kPeer, QSize size = {640, 480}) {
        // The open conversation and the group's members are in place before the pane is shown, so
        // its first render already has them.
        chat.session.open_conversation = open;
        // The members cover the menu's three cases: the user, who is left out, two who can be
        // mentioned, and a suspended one, who is left out too.
        chat.session.group_members[kGroup] = {member(kMe, "我"), member("u1", "阿明"),
                                              member("u2", "小红"), member("u3", "黑名单", true)};
        pane = &testing::show_message_pane(*f.window, size);
        settle();
        // Drops whatever showing the pane submitted, so posted() starts with the test's own
        // actions.
        f.worker().clear();
    }
    // The cast is unchecked and the pointer is dereferenced at once, so this holds only once the
    // pane has built its input, which the constructor sees to.
    ComposerInput& input() {
        return static_cast<ComposerInput&>(*chat.features().composer.message_input());
    }
    // One pass may queue further events, such as a render that in turn asks for a layout, hence
    // several passes. It doesn't wait for time to pass: a timer like the 700 ms draft save needs
    // run_until.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    void render() {
        chat.request_render();
        settle();
    }
    // Settles after the key, so the render that follows a submit has run on return. A test that
    // needs the moment before that render must use QTest::keyClick directly.
    void enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::Key key = Qt::Key_Return) {
        QTest::keyClick(&input(), key, modifiers);
        settle();
    }
    // Gives null when no child has that object name. For a class without a meta-object of its own
    // Qt matches by the nearest base that has one and then casts, so the caller must name the
    // right type for the id.
    template <class W = QWidget>
    W* find(const char* id) const {
        return pane->findChild<W*>(QString::fromUtf8(id));
    }
    // A missing widget counts as not shown, so a false result covers both a block that was removed
    // and one that is merely hidden. Being visible is judged up to the pane, which also catches a
    // hidden parent in between.
    bool shown(const char* id) const {
        const QWidget* w = find(id);
        return w != nullptr && w->isVisibleTo(pane);
    }
    // Lists the requests in the order they were submitted since the last clear(). Refused ones are
    // included, marked by describe().
    std::vector<std::string> posted() const {
        std::vector<std::string> lines;
        for (const testing::SubmittedRequest& s : f.fake->last().submitted) {
            lines.push_back(describe(s));
        }
        return lines;
    }
    // The texts of the text blocks shown.
    QStringList texts() const {
        QStringList shown_texts;
        // The widget library's classes carry no meta-object: the cast tells them apart.
        for (const QWidget* widget : pane->findChildren<QWidget*>()) {
            const auto* block = dynamic_cast<const components::TextBlock*>(widget);
            if (block != nullptr && block->isVisibleTo(pane)) {
                shown_texts << block->text();
            }
        }
        return shown_texts;
    }
    // A widget reports hasFocus() only in the active window, so tests that check focus call this
    // first and assert its result, which is false if the window didn't become active in time.
    bool activate() {
        f.window->activateWindow();
        return run_until([&] { return f.window->isActiveWindow(); });
    }
};

// Each case sets up a composer state, submits by Enter or by the button, and then checks the
// requests, the two message places, the two locks and the input together, so a change in one path
// can't silently disturb another.
TEST(ComposerSubmit, RequestsAndTextsByComposerState) {
    // The user's own message 7, whose id appears as 90007 in the expected edit lines.
    const ChatMessage target = [] {
        ChatMessage m = numbered(kPeer, kMe, 7);
        m.text = "旧文字";
        return m;
    }();
    const std::string busy(kBusyText);
    const std::string old_notice = "保存失败：旧";
    // Designated initializers must follow the order of these fields, so a new field has to be
    // placed where the cases below can name it in sequence. The defaults describe a plain "hi" to
    // a person, sent with one Enter.
    struct Case {
        const char* name;
        ConversationKey conversation = kPeer;
        std::string text = "hi";
        bool reply = false;
        bool everyone = false;
        std::vector<Mention> mentions = {};
        bool editing = false;
        // The request kinds the fake worker turns down in this case.
        std::set<K> refused = {};
        int presses = 1;
        bool via_button = false;
        std::vector<std::string> posted = {};
        // Every case starts with the status 旧状态. The empty default therefore expects the submit to
        // have cleared it, while the blank cases expect the old status to be left alone.
        std::string status = "";
        // Only editing cases start with an old notice. An accepted save expects it gone, a blank
        // edit expects it kept, and a refused one expects it replaced by the busy text.
        std::optional<std::string> notice = {};
        // A send and an edit save lock the composer through separate state: send_pending for the
        // one, the saving edit for the other. No case expects both, and the input must be enabled
        // when neither holds.
        bool in_flight = false;
        bool saving = false;
    };
    // The mention cases show the precedence: with everyone and 阿明 both set, the text is "@所有人 hi"
    // and the target is everyone, with no member named. In a person chat both are ignored and the
    // kind falls back to 98, or to 24 with a quote.
    const std::vector<Case> cases = {
        {.name = "blank text posts nothing", .text = " \n\t\u3000 ", .status = "旧状态"},
        {.name = "U+3000 at both ends is not sent",
         .text = "\u3000你好\u3000",
         .posted = {"98 peer-chat 你好"},
         .in_flight = true},
        {.name = "spaces and line breaks around are not sent",
         .text = " \n hi there \n",
         .posted = {"98 peer-chat hi there"},
         .in_flight = true},
        {.name = "Enter twice sends once",
         .presses = 2,
         .posted = {"98 peer-chat hi"},
         .in_flight = true},
        {.name = "the send button submits",
         .via_button = true,
         .posted = {"98 peer-chat hi"},
         .in_flight = true},
        {.name = "group reply with everyone and members",
         .conversation = kGroup,
         .reply = true,
         .everyone = true,
         .mentions = {{"u1", "阿明"}},
         .posted = {"25 group-chat @所有人 hi everyone quote=90003"},
         .in_flight = true},
        {.name = "group members in the order chosen",
         .conversation = kGroup,
         .mentions = {{"u2", "小红"}, {"u1", "阿明"}},
         .posted = {"25 group-chat @小红 @阿明 hi members=u2:小红,u1:阿明"},
         .in_flight = true},
        {.name = "group reply",
         .conversation = kGroup,
         .reply = true,
         .posted = {"24 group-chat hi quote=90003"},
         .in_flight = true},
        {.name = "person chat ignores mentions",
         .everyone = true,
         .mentions = {{"u1", "阿明"}},
         .posted = {"98 peer-chat hi"},
         .in_flight = true},
        {.name = "person chat reply ignores mentions",
         .reply = true,
         .mentions = {{"u1", "阿明"}},
         .posted = {"24 peer-chat hi quote=90003"},
         .in_flight = true},
        {.name = "refused send shows the busy text and can be repeated",
         .refused = {K::SendText},
         .presses = 2,
         .posted = {"98 peer-chat hi (refused)", "98 peer-chat hi (refused)"},
         .status = busy},
        {.name = "edit saves the trimmed text straight to the worker",
         .text = " 新文字\u3000",
         .editing = true,
         .posted = {"87 90007 新文字"},
         .saving = true},
        {.name = "saving an edit twice posts once",
         .text = "新文字",
         .editing = true,
         .presses = 2,
         .posted = {"87 90007 新文字"},
         .saving = true},
        {.name = "blank edit posts nothing",
         .text = "\u3000",
         .editing = true,
         .status = "旧状态",
         .notice = old_notice},
        {.name = "refused edit shows the busy notice",
         .text = "新文字",
         .editing = true,
         .refused = {K::EditMessage},
         .posted = {"87 90007 新文字 (refused)"},
         .notice = busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, since a submit leaves locks and texts behind that would leak
        // into the next one.
        ComposerFixture x(c.conversation);
        x.chat.session.status_text = "旧状态";
        if (c.reply) {
            x.chat.features().composer.reply_quote = quote_of(c.conversation);
        }
        // Set for person chats as well, where the expected lines show that the mentions must have
        // no effect.
        x.chat.features().composer.mention_everyone = c.everyone;
        x.chat.features().composer.mentions = c.mentions;
        if (c.editing) {
            x.chat.features().composer.edit_target = target;
            x.chat.features().composer.composer_notice = old_notice;
        }
        x.type(c.text);
        x.render();
        // The refusals start only after the setup has been rendered, so they meet the submit and
        // not the preparation.
        x.refuse(c.refused);
        // Each press is followed by a settle. After an accepted submit the second Enter meets a
        // disabled input and posts nothing; after a refusal the input is still enabled and the
        // same request goes out again, hence two refused lines.
        for (int i = 0; i < c.presses; ++i) {
            if (c.via_button) {
                x.find<Button>("send")->click();
                x.settle();
            } else {
                x.enter();
            }
        }
        EXPECT_EQ(x.posted(), c.posted);
        EXPECT_EQ(x.chat.session.status_text, c.status);
        EXPECT_EQ(x.chat.features().composer.composer_notice, c.notice);
        EXPECT_EQ(x.chat.session.send_pending, c.in_flight);
        // This is about a save under way, not about an edit being open: the refused edit expects
        // false here although its text stays for another try.
        EXPECT_EQ(x.chat.features().composer.edit_target_present(), c.saving);
        EXPECT_EQ(x.composer(), c.text) << "a submit never clears the input";
        EXPECT_EQ(x.input().isEnabled(), !c.in_flight && !c.saving);
    }
}

// One group message goes through its whole life: sent, failed, sent again and at last queued. In
// between come reports that belong to other messages and must not be taken for this one.
TEST(ComposerSubmit, QueuedReportClearsAndAFailedSendKeepsEverything) {
    ComposerFixture x(kGroup);
    ASSERT_TRUE(x.activate());
    x.chat.features().composer.reply_quote = quote_of(kGroup);
    x.chat.features().composer.mentions = {{"u1", "阿明"}};
    x.render();
    // The focus is set before the send because the disabled input loses it; the check after the
    // failure is that it returns.
    x.input().setFocus();
    QTest::keyClicks(&x.input(), "hi");
    x.enter();
    EXPECT_EQ(x.posted(),
              std::vector<std::string>{"25 group-chat @阿明 hi members=u1:阿明 quote=90003"});
    EXPECT_FALSE(x.input().isEnabled());
    EXPECT_FALSE(x.find("send")->isEnabled());
    EXPECT_FALSE(x.find("remove-mention-u1")->isEnabled());

    // The Send scope ties the failure to the message in flight: it unlocks the composer and its
    // text becomes the status.
    x.f.apply(std::make_unique<WorkerEvent::OperationFailed>("发送失败：连接已断开",
                                                             core::OperationScope::Send));
    x.settle();
    EXPECT_EQ(x.chat.session.status_text, "发送失败：连接已断开");
    EXPECT_TRUE(x.input().isEnabled());
    EXPECT_TRUE(x.input().hasFocus()) << "the focus comes back";
    EXPECT_EQ(x.composer(), "hi");
    EXPECT_TRUE(x.chat.features().composer.reply_quote);
    EXPECT_EQ(x.chat.features().composer.mentions.size(), 1u);

    x.f.worker().clear();
    x.enter();
    EXPECT_EQ(x.posted().size(), 1u) << "the kept text goes again";
    // A queued text of another conversation, or an attachment, leaves the composer alone.
    x.f.apply(
        std::make_unique<WorkerEvent::MessageQueued>(unsent_outbox_copy(8, kPeer, "别处", 0, kMe)));
    // This report is for the open group, so its conversation no longer tells it apart from the
    // send in flight; being an attachment has to.
    ChatMessage file = unsent_outbox_copy(9, kGroup, "[文件] a.pdf", 0, kMe);
    file.attachment = "media-key";
    x.f.apply(std::make_unique<WorkerEvent::MessageQueued>(file));
    EXPECT_EQ(x.composer(), "hi");
    EXPECT_TRUE(x.chat.features().composer.reply_quote);

    // Set by hand so that the false expected below can only come from the queued report.
    x.chat.features().composer.draft_dirty = true;
    x.f.worker().clear();
    // The queued text carries the mention prefix, "@阿明 hi", while the input holds just "hi". The
    // composer must still recognise it as its own message and clear.
    x.f.apply(std::make_unique<WorkerEvent::MessageQueued>(
        unsent_outbox_copy(7, kGroup, "@阿明 hi", 0, kMe)));
    x.settle();
    EXPECT_EQ(x.composer(), "");
    EXPECT_FALSE(x.chat.features().composer.reply_quote);
    EXPECT_TRUE(x.chat.features().composer.mentions.empty());
    EXPECT_FALSE(x.chat.features().composer.mention_everyone);
    EXPECT_FALSE(x.chat.features().composer.draft_dirty);
    // at() throws when there is no entry, so the cleared draft has to be recorded as an empty
    // text, not simply be absent. It is also posted at once, without waiting for the save timer.
    EXPECT_EQ(x.chat.features().composer.drafts.at(kGroup), "");
    EXPECT_EQ(x.posted(), std::vector<std::string>{"71 group-chat []"});
    // A save still pending from the typing finds nothing left to save.
    run_until([&] { return !x.chat.features().composer.draft_save_timer().isActive(); });
    EXPECT_EQ(x.posted().size(), 1u);
    EXPECT_FALSE(x.shown("composer-mentions"));
}

// Keys that land between Enter and the queued report (before the in-flight render disables the
// input) are the user's: only the sent text leaves the input, the rest stays and is its draft.
TEST(ComposerSubmit, QueuedReportKeepsWhatWasTypedAfterTheSend) {
    // after_enter runs between the Enter key and the first pass of the event loop, while the input
    // still accepts keys.
    struct Case {
        const char* name;
        const char* sent;
        std::function<void(ComposerInput&)> after_enter;
        std::string input;
    };
    // What was sent is cut from the front of the input: "hi there" less "hi" leaves " there". A
    // rest of blanks alone counts as empty, so "hi  " leaves nothing. "xhi" no longer starts with
    // "hi", so nothing is cut and the whole text stays.
    const std::vector<Case> cases = {
        {"nothing typed after", "hi", [](ComposerInput&) {}, ""},
        {"typed after", "hi", [](ComposerInput& in) { QTest::keyClicks(&in, " there"); }, " there"},
        {"a new line typed after", "one",
         [](ComposerInput& in) {
             QTest::keyClick(&in, Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClicks(&in, "next");
         },
         "\nnext"},
        {"only blanks typed after", "hi", [](ComposerInput& in) { QTest::keyClicks(&in, "  "); },
         ""},
        {"the sent text changed", "hi",
         [](ComposerInput& in) {
             QTest::keyClick(&in, Qt::Key_Home);
             QTest::keyClicks(&in, "x");
         },
         "xhi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerFixture x;
        x.input().setFocus();
        QTest::keyClicks(&x.input(), c.sent);
        // Not x.enter(), which would settle and let the in-flight render disable the input before
        // after_enter can type.
        QTest::keyClick(&x.input(), Qt::Key_Return);
        c.after_enter(x.input());
        x.settle();
        // Exactly one request also means that the draft save started by the typing hasn't fired
        // yet; it is still waiting on its timer.
        ASSERT_EQ(x.posted().size(), 1u);
        EXPECT_EQ(x.posted()[0], std::string("98 peer-chat ") + c.sent);
        x.f.worker().clear();
        x.f.apply(std::make_unique<WorkerEvent::MessageQueued>(
            unsent_outbox_copy(4, kPeer, c.sent, 0, kMe)));
        x.settle();
        EXPECT_EQ(x.composer(), c.input);
        EXPECT_EQ(x.chat.features().composer.drafts.at(kPeer), c.input);
        // The rest is saved as the draft in the same step as the report, once, even when it is
        // empty. draft_dirty is then false, so the pending timer has nothing left to do.
        EXPECT_EQ(x.posted(), std::vector<std::string>{"71 peer-chat [" + c.input + "]"});
        EXPECT_FALSE(x.chat.features().composer.draft_dirty);
        EXPECT_FALSE(x.chat.session.send_pending);
    }
}

// The worker answers an accepted edit save once: saved (103) or refused (104). Either ends the
// save, for the open edit and for one kept with a conversation the user left.
TEST(ComposerSubmit, AnEditsResultEndsItsSave) {
    // Each case starts a save of message 90007, may leave the conversation, delivers one result
    // and then looks at the composer after coming back.
    const std::string failure = "请输入有效的消息正文";
    // Cases hold functions that make the event, not the event itself: an initializer list copies
    // its elements, and a unique_ptr can't be copied. Number 7 is the message being edited; 8
    // stands for another message in the same conversation.
    const auto updated = [](std::uint64_t seq) {
        return [seq]() -> core::EventPtr {
            return std::make_unique<WorkerEvent::MessageUpdated>(numbered(kPeer, kMe, seq));
        };
    };
    const auto refused = [&failure]() -> core::EventPtr {
        return std::make_unique<WorkerEvent::MessageEdited>(kPeer, "90007", failure);
    };
    struct Case {
        const char* name;
        std::function<core::EventPtr()> result;
        // The edit waits with the conversation left while the result comes.
        bool left = false;
        // What the composer held before the edit began. It comes back when the edit is saved, and
        // for an edit left behind it decides whether anything is kept at all.
        std::string before_edit = "草稿";
        bool editing = false;
        std::string text;
        std::optional<std::string> notice = {};
        bool saving = false;
    };
    const std::vector<Case> cases = {
        {.name = "saved: the edit ends and the text from before comes back",
         .result = updated(7),
         .text = "草稿"},
        {.name = "refused: the failure is the notice and the edit stays",
         .result = refused,
         .editing = true,
         .text = "新文字",
         .notice = failure},
        {.name = "another message's update leaves the save",
         .result = updated(8),
         .editing = true,
         .text = "新文字",
         .saving = true},
        {.name = "saved while left: the kept edit is dropped, its draft stays",
         .result = updated(7),
         .left = true,
         .text = "草稿"},
        {.name = "saved while left with no draft: nothing is kept",
         .result = updated(7),
         .left = true,
         .before_edit = "",
         .text = ""},
        {.name = "refused while left: the kept edit takes the failure as its notice",
         .result = refused,
         .left = true,
         .editing = true,
         .text = "新文字",
         .notice = failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerFixture x;
        ComposerFeature& composer = x.chat.features().composer;
        composer.edit_target = numbered(kPeer, kMe, 7);
        // Set directly, as if the edit had been started with this text in the input.
        composer.saved_composer_text = c.before_edit;
        x.type("新文字");
        x.enter();
        ASSERT_EQ(x.posted(), std::vector<std::string>{"87 90007 新文字"});
        ASSERT_TRUE(composer.edit_target_present());
        // Leaving while the save is under way moves the edit into composer_stash, where the result
        // has to find it.
        if (c.left) {
            x.chat.select_conversation(kGroup, false, true);
        }
        x.f.apply(c.result());
        // Checked before going back, so the result itself must end the save, not the return to the
        // conversation.
        EXPECT_EQ(composer.edits_saving.contains(kPeer), c.saving);
        if (c.left) {
            // A stash entry remains for an edit still open or for a draft that isn't empty. A
            // saved edit over 草稿 keeps the entry; one over an empty text leaves none.
            EXPECT_EQ(composer.composer_stash.contains(kPeer), c.editing || !c.text.empty());
            x.chat.select_conversation(kPeer, false, true);
        }
        x.settle();
        EXPECT_EQ(composer.edit_target.has_value(), c.editing);
        EXPECT_EQ(x.composer(), c.text);
        EXPECT_EQ(composer.composer_notice, c.notice);
        EXPECT_EQ(composer.edit_target_present(), c.saving);
        EXPECT_EQ(x.input().isEnabled(), !c.saving);
    }
}

// Covers which Enter submits and which breaks the line, and that Enter during a composition does
// neither.
TEST(ComposerInput, EnterKeysAndInputMethodComposition) {
    ComposerFixture x;
    QTest::keyClicks(&x.input(), "a");
    x.enter(Qt::ShiftModifier);
    QTest::keyClicks(&x.input(), "b");
    x.enter(Qt::ControlModifier);
    QTest::keyClicks(&x.input(), "c");
    // The keypad modifier comes with Shift here and must not turn the line break into a submit. On
    // its own, at the end of the test, it submits.
    x.enter(Qt::ShiftModifier | Qt::KeypadModifier, Qt::Key_Enter);
    EXPECT_EQ(x.composer(), "a\nb\nc\n");
    EXPECT_TRUE(x.posted().empty()) << "Shift and Ctrl break the line";

    // The typing above marked the draft; it is reset so that a mark made by the composition would
    // show.
    x.chat.features().composer.draft_dirty = false;
    // Sends a preedit string with nothing committed, as an input method does while the user is
    // still choosing characters.
    const auto compose = [&](const char* preedit_text) {
        QInputMethodEvent preedit(QString::fromUtf8(preedit_text), {});
        QApplication::sendEvent(&x.input(), &preedit);
    };
    compose("zai");
    EXPECT_TRUE(x.input().composing());
    x.enter();
    EXPECT_TRUE(x.posted().empty()) << "Enter belongs to the composition, not the typed text";
    EXPECT_EQ(x.composer(), "a\nb\nc\n");
    EXPECT_FALSE(x.chat.features().composer.draft_dirty) << "a composition is no text yet";

    // The same again with an empty input, where the preedit is the only thing on screen and the
    // text itself is still "".
    x.input().clear();
    compose("nihao");
    x.enter();
    EXPECT_TRUE(x.posted().empty());
    EXPECT_EQ(x.composer(), "");

    // A commit string with an empty preedit puts the text in and ends the composition, so the next
    // Enter submits.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(&x.input(), &commit);
    EXPECT_FALSE(x.input().composing());
    EXPECT_EQ(x.composer(), "你好");
    EXPECT_TRUE(x.chat.features().composer.draft_dirty) << "a commit is a text change";
    x.enter();
    EXPECT_EQ(x.posted(), std::vector<std::string>{"98 peer-chat 你好"});

    // The queued report ends the send in flight. Without it the input would stay disabled and take
    // no "ok"; the clear() after it drops the draft save that the report caused.
    x.f.apply(
        std::make_unique<WorkerEvent::MessageQueued>(unsent_outbox_copy(3, kPeer, "你好", 0, kMe)));
    x.settle();
    x.f.worker().clear();
    QTest::keyClicks(&x.input(), "ok");
    x.enter(Qt::KeypadModifier, Qt::Key_Enter);
    EXPECT_EQ(x.posted(), std::vector<std::string>{"98 peer-chat ok"}) << "keypad Enter submits";
}

TEST(ComposerInput, GrowsFromOneToFourLinesWrappedLinesIncluded) {
    ComposerFixture x;
    ComposerInput& input = x.input();
    // The height is read only after settling, so that any layout or render the new text asked for
    // has run.
    const auto height_for = [&](const QString& text) {
        input.setPlainText(text);
        x.settle();
        return input.height();
    };
    // Heights are compared with each other, not with pixel values, so the test holds for whatever
    // font and style it runs with.
    const int one = height_for(QStringLiteral("a"));
    const int two = height_for(QStringLiteral("a\nb"));
    const int three = height_for(QStringLiteral("a\nb\nc"));
    const int four = height_for(QStringLiteral("a\nb\nc\nd"));
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_LT(three, four);
    // Reads the scroll range of the text set last, so it must directly follow the four-line case.
    // A maximum of 0 means there is nothing to scroll.
    EXPECT_EQ(input.verticalScrollBar()->maximum(), 0) << "four lines fit";
    EXPECT_EQ(height_for(QStringLiteral("1\n2\n3\n4\n5\n6")), four);
    EXPECT_GT(input.verticalScrollBar()->maximum(), 0) << "more lines scroll";
    EXPECT_EQ(height_for(QString()), one);

    // Wrapped lines count like broken ones.
    const QFontMetrics metrics(input.font());
    const int room = input.viewport()->width();
    // Adds words until the text is at least the given number of input widths long, overshooting by
    // less than one word. The spaces give it places to wrap. 1.5 widths make two lines; 12 widths
    // need far more than four and must stop at the height of four.
    const auto words_wider_than = [&](double widths) {
        QString text;
        while (metrics.horizontalAdvance(text) < room * widths) {
            text += QStringLiteral("词语 ");
        }
        return text;
    };
    EXPECT_EQ(height_for(words_wider_than(1.5)), two);
    EXPECT_EQ(height_for(words_wider_than(12)), four);
    // Typing into the last word of a full line wraps at once.
    input.setPlainText(words_wider_than(0.9));
    x.settle();
    ASSERT_EQ(input.height(), one);
    // setPlainText leaves the cursor at the start, and the keys have to extend the last word.
    input.moveCursor(QTextCursor::End);
    // The letters have no space between them, so the last word itself grows past the edge, from
    // 0.9 to 1.2 widths. There is no settle before the height check: growth put off to a later
    // event pass would fail it.
    while (metrics.horizontalAdvance(input.toPlainText()) < room * 1.2) {
        QTest::keyClick(&input, Qt::Key_W);
    }
    EXPECT_EQ(input.height(), two);
    // A narrower pane wraps the same text anew.
    input.setPlainText(words_wider_than(0.7));
    x.settle();
    ASSERT_EQ(input.height(), one);
    const int before = x.pane->width();
    // The text is about 0.7 widths long. Taking half a width from the window should leave about
    // 0.5, too little for one line.
    x.f.window->resize(x.f.window->width() - room / 2, x.f.window->height());
    x.render();
    // Makes sure that the pane, and not some other part of the window, gave up the space. Losing
    // more than 0.3 widths leaves less than 0.7, so the text can't fit on one line any more.
    ASSERT_LT(x.pane->width(), before - room * 3 / 10);
    EXPECT_EQ(input.height(), two);
}

// Three quick keys start one delay and lead to one save of the final text. The single-shot timer
// is restarted by typing, so "a" and "ab" are never posted.
TEST(ComposerDrafts, ChangesAreSavedOnce700MsAfterTheLast) {
    ComposerFixture x;
    QTest::keyClicks(&x.input(), "abc");
    EXPECT_TRUE(x.chat.features().composer.draft_dirty);
    EXPECT_TRUE(x.chat.features().composer.draft_save_timer().isActive());
    EXPECT_EQ(x.chat.features().composer.draft_save_timer().interval(), 700);
    EXPECT_TRUE(x.chat.features().composer.draft_save_timer().isSingleShot());
    EXPECT_TRUE(x.posted().empty());
    EXPECT_TRUE(run_until([&] { return !x.posted().empty(); }));
    // Leaves a little more time, in which a second save would show up.
    run_briefly();
    EXPECT_EQ(x.posted(), std::vector<std::string>{"71 peer-chat [abc]"});
    EXPECT_FALSE(x.chat.features().composer.draft_dirty);

    // While editing nothing is marked or saved.
    x.chat.features().composer.edit_target = numbered(kPeer, kMe, 7);
    QTest::keyClicks(&x.input(), "d");
    EXPECT_FALSE(x.chat.features().composer.draft_dirty);
    EXPECT_FALSE(x.chat.features().composer.draft_save_timer().isActive());
}

// Walks one composer through its states in sequence. Later steps build on what earlier ones left,
// such as the reply quote set at the start and the mentions chosen before the edit.
TEST(ComposerStrip, BlocksFollowTheWindowState) {
    ComposerFixture x(kGroup);
    const auto label = [&](const char* id) { return x.find<Button>(id)->label(); };
    EXPECT_TRUE(x.shown("chat.message-composer"));
    EXPECT_EQ(x.input().accessibleName(), "消息输入框");
    EXPECT_EQ(x.input().placeholderText(), "输入消息…");
    EXPECT_FALSE(x.shown("reply-draft-author") || x.shown("cancel-message-edit") ||
                 x.shown("composer-mentions"));
    EXPECT_TRUE(x.shown("mention-member"));
    EXPECT_TRUE(x.find("mention-member")->isEnabled());
    EXPECT_EQ(x.find("mention-member")->toolTip(), "提醒群成员");
    EXPECT_EQ(x.find("send")->toolTip(), "发送消息");

    x.chat.features().composer.reply_quote = quote_of(kGroup);
    x.chat.features().composer.mention_everyone = true;
    x.render();
    // The quoted text has a second line after a CRLF; the label keeps the first line only.
    EXPECT_EQ(x.find<components::SelectableLabel>("reply-draft-author")->text(),
              "回复 小李 · 第一行");
    EXPECT_EQ(label("remove-mention-all"), "@所有人 ×");
    x.chat.features().composer.mention_everyone = false;
    x.chat.features().composer.mentions = {{"u1", "阿明"}, {"u2", "小红"}};
    x.render();
    EXPECT_FALSE(x.shown("remove-mention-all"));
    EXPECT_EQ(label("remove-mention-u1"), "@阿明 ×");
    EXPECT_EQ(label("remove-mention-u2"), "@小红 ×");

    // A send in flight locks the input, the send button, the chips and the mention button.
    x.chat.session.send_pending = true;
    x.render();
    for (const char* id :
         {"chat.message-composer", "send", "remove-mention-u1", "mention-member"}) {
        EXPECT_FALSE(x.find(id)->isEnabled()) << id;
    }
    x.chat.session.send_pending = false;

    // Editing hides the reply, the mentions and the mention button, but keeps the reply.
    x.chat.features().composer.edit_target = numbered(kGroup, kMe, 7);
    x.render();
    EXPECT_FALSE(x.shown("reply-draft-author") || x.shown("composer-mentions") ||
                 x.shown("mention-member"));
    EXPECT_TRUE(x.chat.features().composer.reply_quote);
    EXPECT_EQ(x.find("send")->toolTip(), "保存修改");
    EXPECT_EQ(x.find("cancel-message-edit")->toolTip(), "取消编辑");
    EXPECT_TRUE(x.texts().contains("编辑消息"));
    // Marks the save as running directly in the state, keyed by conversation and then message id,
    // so no worker is involved.
    x.chat.features().composer.edits_saving[kGroup].insert(
        x.chat.features().composer.edit_target->id);
    x.render();
    EXPECT_TRUE(x.texts().contains("正在保存修改…"));
    EXPECT_FALSE(x.input().isEnabled());
    // The save is ended before the cancel button is used, so the edit is cancelled from its
    // unlocked state.
    x.chat.features().composer.edits_saving.clear();
    x.render();

    ASSERT_TRUE(x.activate());
    // The focus is moved away from the input first, so that finding it there after the cancel
    // proves that the cancel put it there.
    x.find("send")->setFocus();
    x.find<Button>("cancel-message-edit")->click();
    x.settle();
    EXPECT_FALSE(x.chat.features().composer.edit_target);
    EXPECT_TRUE(x.shown("reply-draft-author")) << "the reply comes back";
    EXPECT_TRUE(x.input().hasFocus());

    x.find<Button>("remove-mention-u1")->click();
    x.settle();
    EXPECT_EQ(x.chat.features().composer.mentions, (std::vector<Mention>{{"u2", "小红"}}));
    // Looks for the widget itself, not its visibility: the chip of a removed mention must be gone,
    // not hidden.
    EXPECT_FALSE(x.find("remove-mention-u1"));
    x.find<Button>("cancel-reply")->click();
    x.settle();
    EXPECT_FALSE(x.chat.features().composer.reply_quote);
    EXPECT_FALSE(x.shown("reply-draft-author"));

    // The composer notice shows as plain text; a group without members offers none to mention.
    x.chat.features().composer.composer_notice = "<b>后台任务繁忙，请稍后重试</b>";
    // The button stays visible in a group but is disabled, since there is nobody to offer. In a
    // person chat, further down, it isn't shown at all.
    x.chat.session.group_members.erase(kGroup);
    x.render();
    EXPECT_TRUE(x.texts().contains("<b>后台任务繁忙，请稍后重试</b>"));
    EXPECT_FALSE(x.find("mention-member")->isEnabled());

    // A person chat has no mention button; no conversation, no composer.
    x.chat.session.open_conversation = kPeer;
    x.render();
    EXPECT_FALSE(x.shown("mention-member"));
    x.chat.session.open_conversation.reset();
    x.render();
    EXPECT_FALSE(x.shown("chat-composer"));
}

// A plain member in a group where everyone is muted can't write: the refusal takes the place of
// the reply, the chips, the input and the buttons. The state behind them is kept, which the second
// half shows by lifting the mute alone.
TEST(ComposerStrip, ARefusalEndsTheStrip) {
    ComposerFixture x(kGroup);
    x.chat.features().composer.reply_quote = quote_of(kGroup);
    x.chat.features().composer.mention_everyone = true;
    x.chat.features().composer.composer_notice = "通知";
    x.chat.session.group_states[kGroup].role = core::kGroupRoleMember;
    x.chat.session.group_states[kGroup].all_muted = true;
    x.render();
    EXPECT_TRUE(x.texts().contains("此群已开启全员禁言"));
    EXPECT_TRUE(x.texts().contains("通知")) << "the notice stands above the refusal";
    for (const char* id : {"reply-draft-author", "composer-mentions", "chat.message-composer",
                           "send", "attachment-picker", "mention-member"}) {
        EXPECT_FALSE(x.shown(id)) << id;
    }
    // The mute lifted: everything comes back, the refusal goes.
    x.chat.session.group_states[kGroup].all_muted = false;
    x.render();
    EXPECT_FALSE(x.shown("composer-speak-block"));
    for (const char* id : {"reply-draft-author", "composer-mentions", "chat.message-composer",
                           "send", "mention-member"}) {
        EXPECT_TRUE(x.shown(id)) << id;
    }
}

TEST(ComposerMentions, MenuOffersEveryoneThenTheMembers) {
    ComposerFixture x(kGroup);
    // Clicks the button and waits until a menu is the active popup. The cast gives null for any
    // other kind of popup, and the wait can run out, so callers assert the result before using it.
    const auto open_menu = [&] {
        x.find<Button>("mention-member")->click();
        QMenu* menu = nullptr;
        run_until([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        });
        return menu;
    };
    // Picks an entry by its text. ASSERT_TRUE leaves only this lambda, and an entry that isn't in
    // the menu triggers nothing; in both cases it is the caller's later expectations that notice.
    const auto choose = [&](const QString& entry) {
        QMenu* menu = open_menu();
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                action->trigger();
            }
        }
        // trigger() runs the action without closing the menu as a click would, so it is closed
        // here; otherwise it would still be the active popup when the next one is opened.
        menu->close();
        x.settle();
    };
    QMenu* menu = open_menu();
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << action->text();
    }
    EXPECT_EQ(entries, (QStringList{"所有人", "阿明", "小红"})) << "not me, not the blacklisted";
    menu->close();
    x.settle();

    choose(QStringLiteral("阿明"));
    choose(QStringLiteral("小红"));
    // Choosing 阿明 a second time must neither add a duplicate nor move the entry: the order stays
    // that of the first choices.
    choose(QStringLiteral("阿明"));
    EXPECT_EQ(x.chat.features().composer.mentions,
              (std::vector<Mention>{{"u1", "阿明"}, {"u2", "小红"}}));
    // Everyone and named members exclude each other. Choosing 所有人 empties the list, and choosing a
    // member afterwards turns everyone off again.
    choose(QStringLiteral("所有人"));
    EXPECT_TRUE(x.chat.features().composer.mention_everyone);
    EXPECT_TRUE(x.chat.features().composer.mentions.empty());
    EXPECT_TRUE(x.shown("remove-mention-all"));
    EXPECT_FALSE(x.shown("remove-mention-u1"));
    choose(QStringLiteral("小红"));
    EXPECT_FALSE(x.chat.features().composer.mention_everyone);
    EXPECT_EQ(x.chat.features().composer.mentions, (std::vector<Mention>{{"u2", "小红"}}));

    // A menu of a conversation no longer open, or a choice during a send, changes nothing.
    menu = open_menu();
    ASSERT_TRUE(menu);
    // The conversation changes while the group's menu is still open. Entry 0 is 所有人, which would
    // otherwise replace the mention of 小红.
    x.chat.session.open_conversation = kPeer;
    menu->actions().at(0)->trigger();
    x.chat.session.open_conversation = kGroup;
    // The group is open again by now, so the send in flight is the only reason left for entry 1,
    // 阿明, to be ignored.
    x.chat.session.send_pending = true;
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_FALSE(x.chat.features().composer.mention_everyone);
    EXPECT_EQ(x.chat.features().composer.mentions, (std::vector<Mention>{{"u2", "小红"}}));
}

// Renders a group composer with a reply, two chips and a two-line text, and writes the picture
// into the artifacts directory. It compares nothing: it fails only if the directory can't be made
// or the image can't be saved.
void save_composer(bool dark, const char* name) {
    // The theme is set outside the fixture, so it is switched before the widgets are built. The
    // inner scope destroys them before the light theme is set again for the tests that follow.
    components::set_kit_theme_mode(dark);
    components::apply_theme_palette(dark);
    {
        ComposerFixture x(kGroup, {560, 360});
        x.chat.features().composer.reply_quote = quote_of(kGroup);
        x.chat.features().composer.mentions = {{"u1", "阿明"}, {"u2", "小红"}};
        x.chat.features().composer.message_input()->setPlainText(
            QStringLiteral("明天上午十点开会，\n请大家准时参加。"));
        x.render();
        const QDir dir(QString::fromStdString(mirvok::testing::artifacts_dir().string()));
        // mkpath(".") creates the artifacts directory itself, parents included, and also succeeds
        // when it is already there.
        ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
        ASSERT_TRUE(x.pane->grab().toImage().save(dir.filePath(QString::fromLatin1(name))));
    }
    components::set_kit_theme_mode(false);
    components::apply_theme_palette(false);
}

// Both runs build the same content, so the two pictures differ by theme alone and can be laid side
// by side.
TEST(ComposerScreenshots, ReplyAndMentionsLightAndDark) {
    save_composer(false, "composer-light.png");
    save_composer(true, "composer-dark.png");
}

}  // namespace
}  // namespace mirvok::window::test
