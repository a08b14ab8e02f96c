// The message detail panel over the signed-in window on the fake worker: its opening, the
// location and merged-forward views, and the rules that hide and close it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "fake_player_views.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

using WR = core::WorkerRequest;
using components::Button;

// Latitude comes first and longitude second, the order in which the panel prints them. No range is
// checked here, so a test can pass a latitude of 91 and see how the view treats it.
MessageDetail location_detail(double lat, double lng, std::string title, std::string address) {
    return MessageDetail{MessageDetail::Location{lat, lng, std::move(title), std::move(address)}};
}

// The index goes into the text so that neighbouring cards can be told apart: text_item(3) reads "第
// 3 条". The two empty optionals leave out the attachment and the contact, which makes a plain text
// card.
ForwardItem text_item(std::size_t i) {
    return ForwardItem{"王芳", 0, "第 " + std::to_string(i) + " 条", std::nullopt, std::nullopt};
}

// total is the count the forward states, and carried is how many messages it really holds. They
// are separate so that a test can make them differ: forward_detail(25, 20) states 25 messages and
// holds the items numbered 0 to 19.
MessageDetail forward_detail(std::uint64_t total, std::size_t carried) {
    MessageDetail::Forward forward{total, {}};
    for (std::size_t i = 0; i < carried; ++i) {
        forward.messages.push_back(text_item(i));
    }
    return MessageDetail{forward};
}

// Starts with kGroup open unless the caller passes another key, or std::nullopt for a window with
// no open conversation. Panel state and drawn widgets are read by separate helpers because they
// can differ: a hidden panel keeps its state.
struct DetailFixture : PaneFixture {
    explicit DetailFixture(std::optional<ConversationKey> open = kGroup) : PaneFixture(open) {
        // The map settings are filled in before a detail is opened, as the location cases expect
        // an enabled map button for valid coordinates.
        details().map_marker_url = "https://maps.example.com/marker";
        details().map_coordinate = "gcj02";
        // Drops what the base fixture's setup posted, so that a test counts only the requests it
        // caused itself.
        worker().clear();
    }
    DetailsFeature& details() { return chat().features().details; }
    // Settles before it returns, so the widget lookups that follow see the window as drawn for
    // this detail and not for the one before.
    void open_detail(const MessageDetail& detail, std::uint64_t seq) {
        details().open_message_detail(detail, seq);
        settle();
    }
    template <class W = QWidget>
    W* find(const QString& id) {
        // The search starts at the top-level window, so it also reaches widgets outside the pane.
        // It gives null both when the name is absent and when the widget of that name has another
        // class than W.
        return pane->window()->findChild<W*>(id);
    }
    // Tells whether the panel is drawn, while details().panel() tells whether it is open. A null
    // here does not prove that the panel was closed.
    QWidget* shown_panel() { return find(QStringLiteral("message-detail")); }
    QString title() {
        QWidget* panel = shown_panel();
        // Looks only below the panel, so a label called "title" elsewhere in the window cannot be
        // taken for this one.
        auto* label =
            panel ? panel->findChild<components::ElidedLabel*>(QStringLiteral("title")) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString text_of(const QString& id) {
        auto* block = find<components::TextBlock>(id);
        return block ? block->text() : QStringLiteral("<none>");
    }
};

TEST(DetailPanel, OpensOnlyWithAnOpenConversationAndReplacesTheTarget) {
    {
        // The inner scope destroys this window before the second fixture builds its own.
        DetailFixture f(std::nullopt);
        f.open_detail(location_detail(1, 2, "a", ""), 5);
        EXPECT_FALSE(f.details().panel());
        EXPECT_EQ(f.shown_panel(), nullptr);
    }
    DetailFixture f;
    f.open_detail(location_detail(1, 2, "a", ""), 5);
    // An assertion that stops the test, because the next line dereferences the panel.
    ASSERT_TRUE(f.details().panel());
    EXPECT_EQ(f.details().panel()->conversation, kGroup);
    EXPECT_EQ(f.title(), "位置");
    // Nothing closes the location first: the second open must swap both the stored sequence number
    // and the title by itself.
    f.open_detail(forward_detail(2, 2), 6);
    EXPECT_EQ(f.details().panel()->message_seq, 6u);
    EXPECT_EQ(f.title(), "合并转发 · 2 条消息") << "the second link replaces the first at once";
    // State and drawing part here: the panel holds the contact card detail, yet no widget of that
    // name exists.
    f.open_detail(MessageDetail{MessageDetail::ContactCard{}}, 7);
    EXPECT_TRUE(f.details().panel()) << "a detail without a view stays open";
    EXPECT_EQ(f.shown_panel(), nullptr) << "and draws nothing";
}

TEST(DetailPanel, TheLocationViewShowsUntrimmedTextsSixDigitsAndItsButtons) {
    struct Case {
        const char* name;
        MessageDetail detail;
        QString place;
        QString address;
        QString coordinates;
        bool map_enabled;
    };
    // The name is trimmed only to judge it, not to show it: " 天安门 " keeps its spaces, while a name
    // of two spaces gets no block. The address " 公园" is dropped because it equals the name once
    // trimmed. Latitude 91 lies beyond the limit of 90, which disables the map button but still
    // leaves the coordinates shown and ready to copy.
    const Case cases[] = {
        {"name and address", location_detail(39.9, 116.4, " 天安门 ", "北京市东城区"), " 天安门 ",
         "北京市东城区", "39.900000, 116.400000", true},
        {"blank name", location_detail(1, 2, "  ", "某路"), "<none>", "某路", "1.000000, 2.000000",
         true},
        {"address equal to the trimmed name", location_detail(1, 2, "公园", " 公园"), "公园",
         "<none>", "1.000000, 2.000000", true},
        {"latitude 91", location_detail(91, 116.4, "x", ""), "x", "<none>", "91.000000, 116.400000",
         false},
    };
    for (const Case& c : cases) {
        DetailFixture f;
        f.open_detail(c.detail, 3);
        EXPECT_EQ(f.text_of(QStringLiteral("message-detail-place")), c.place) << c.name;
        EXPECT_EQ(f.text_of(QStringLiteral("message-detail-address")), c.address) << c.name;
        EXPECT_EQ(f.text_of(QStringLiteral("message-detail-coordinates")), c.coordinates) << c.name;
        auto* map = f.find<Button>(QStringLiteral("open-message-map"));
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(map->label(), "在地图中查看");
        EXPECT_EQ(map->isEnabled(), c.map_enabled) << c.name;
        auto* copy = f.find<Button>(QStringLiteral("copy-message-coordinates"));
        ASSERT_NE(copy, nullptr) << c.name;
        // The clipboard belongs to the application and outlives the fixture. Two cases expect the
        // same "1.000000, 2.000000", so without this a copy that did nothing could pass on the
        // text left by the case before.
        QApplication::clipboard()->clear();
        copy->click();
        EXPECT_EQ(QApplication::clipboard()->text(), c.coordinates) << c.name;
    }
}

TEST(DetailPanel, TheMergedForwardShowsOneCardPerCarriedMessageAndTheShownCount) {
    struct Case {
        std::uint64_t total;
        std::size_t carried;
        QString count_line;
    };
    // With 25 stated and 20 carried, the title says 25 and an extra line says that the first 20
    // are shown. With 3 of 3 nothing is left out, so that line must be absent.
    const Case cases[] = {{25, 20, "显示前 20 条"}, {3, 3, "<none>"}};
    for (const Case& c : cases) {
        DetailFixture f;
        f.open_detail(forward_detail(c.total, c.carried), 9);
        EXPECT_EQ(f.title(), QStringLiteral("合并转发 · %1 条消息").arg(c.total));
        for (std::size_t n = 0; n < c.carried; ++n) {
            auto* sender =
                f.find<components::SelectableLabel>(QStringLiteral("forward-sender-%1").arg(n));
            ASSERT_NE(sender, nullptr) << n;
            EXPECT_EQ(sender->text(), "王芳");
            EXPECT_EQ(f.text_of(QStringLiteral("forward-text-%1").arg(n)),
                      QStringLiteral("第 %1 条").arg(n));
        }
        // Cards count from 0, so the index equal to carried is one past the last: with 20 carried,
        // the cards end at 19 and number 20 must not exist.
        EXPECT_EQ(f.find(QStringLiteral("forward-sender-%1").arg(c.carried)), nullptr);
        EXPECT_EQ(f.text_of(QStringLiteral("message-detail-shown-count")), c.count_line) << c.total;
    }
}

TEST(DetailPanel, ForwardCardsShowContactsVoiceRowsAndAttachmentCards) {
    DetailFixture f;
    MessageAttachment image;
    image.kind = 2;
    image.path = "media/photo-1";
    MessageAttachment voice;
    voice.kind = 4;
    voice.path = "media/voice-1";
    MessageAttachment file;
    file.kind = 8;
    file.path = "media/sheet.csv";
    file.name = "sheet.csv";
    MessageDetail::Forward forward{4, {}};
    // The position in this list becomes the suffix of the widget names: 0 is the contact, 1 the
    // picture, 2 the voice clip and 3 the file. Reordering the rows would break the lookups below.
    forward.messages = {
        {"陈默", 0, "", std::nullopt, FriendCandidate{"u1", "  ", ""}},
        {"王芳", 0, "[图片]", image, std::nullopt},
        {"王芳", 0, "语音 · 0:07", voice, std::nullopt},
        {"陈默", 0, "[文件] sheet.csv", file, std::nullopt},
    };
    // The sequence number 12 comes back at the end of the test, as part of the message that the
    // file preview refers to.
    f.open_detail(MessageDetail{forward}, 12);
    auto* contact = f.find<Button>(QStringLiteral("forward-contact-card-0"));
    ASSERT_NE(contact, nullptr);
    // The contact's name is two spaces, so the label falls back to the user id. The card opened by
    // the click carries that id as its name too.
    EXPECT_EQ(contact->label(), "查看 u1 的名片");
    contact->click();
    ASSERT_TRUE(f.chat().features().contact_card.card()) << "the contact opens its card";
    EXPECT_EQ(f.chat().features().contact_card.card()->person, (FriendCandidate{"u1", "u1", ""}));
    EXPECT_EQ(f.find(QStringLiteral("forward-text-0")), nullptr) << "a contact has no text line";
    EXPECT_NE(f.find(QStringLiteral("forward-preview-1")), nullptr);
    EXPECT_EQ(f.find(QStringLiteral("forward-text-2")), nullptr) << "a voice clip has no text";
    QWidget* voice_row = f.find(QStringLiteral("forward-preview-2"));
    ASSERT_NE(voice_row, nullptr);
    // The row is searched by class alone, without a name. The message text is "语音 · 0:07", and
    // only the part after the separator is expected here.
    auto* duration = voice_row->findChild<components::TextBlock*>();
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(duration->text(), "0:07");
    // Exactly one request: the voice clip and the sheet also have paths, but opening the panel
    // must not fetch them.
    const auto fetched = f.worker().requests<WR::FetchFile>();
    ASSERT_EQ(fetched.size(), 1u) << "opening asks for the first missing picture";
    EXPECT_EQ(fetched[0]->file_key, "media/photo-1");

    // The forwarded file's card opens the preview, which hides the panel without closing it.
    QWidget* sheet = f.find(QStringLiteral("forward-preview-3"));
    ASSERT_NE(sheet, nullptr);
    f.worker().clear();
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    f.settle();
    ASSERT_TRUE(f.chat().features().media.file_preview);
    EXPECT_EQ(f.chat().features().media.file_preview->media_key, "media/sheet.csv");
    // The preview remembers its source by conversation and sequence number, the same pair the
    // panel was opened with.
    EXPECT_EQ(f.chat().features().media.file_preview->message, (PreviewedMessage{kGroup, 12}));
    EXPECT_TRUE(f.details().panel());
    EXPECT_EQ(f.shown_panel(), nullptr);
}

TEST(DetailPanel, APreviewHidesThePanelAndEscapeClosesThePreviewFirst) {
    DetailFixture f;
    f.open_detail(forward_detail(1, 1), 4);
    ASSERT_NE(f.shown_panel(), nullptr);
    // A default preview is enough, since its presence alone hides the panel. It is written
    // straight into the state, so the test has to ask for a new render itself.
    f.chat().features().media.file_preview = FilePreview{};
    f.chat().request_render();
    f.settle();
    EXPECT_EQ(f.shown_panel(), nullptr);
    EXPECT_TRUE(f.details().panel());
    // Each call closes one layer. The first ends the preview and brings the panel back, and only
    // the second ends the panel.
    f.chat().features().workspace.close_overlay_on_escape();
    f.settle();
    EXPECT_FALSE(f.chat().features().media.file_preview);
    EXPECT_NE(f.shown_panel(), nullptr) << "it reappears";
    f.chat().features().workspace.close_overlay_on_escape();
    f.settle();
    EXPECT_FALSE(f.details().panel());
    EXPECT_EQ(f.shown_panel(), nullptr);
}

TEST(DetailPanel, AMediaPlayerWindowHidesThePanelUntilItCloses) {
    DetailFixture f;
    FakeViews views;
    MediaPlaybackFeature& playback = f.chat().features().media_playback;
    // The factory has to be in place before playback is prepared, so that the player gets the fake
    // views.
    playback.player_views = views.factory();
    f.open_detail(forward_detail(1, 1), 4);
    ASSERT_NE(f.shown_panel(), nullptr);

    // A video: its player opens and its preview goes, the player alone stands in the way.
    Bytes video = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    video.resize(64, 0);
    FilePreview preview;
    preview.media_key = "media/clip";
    preview.file_name = "clip.mp4";
    preview.content_type = 5;
    preview.content = std::make_shared<const Bytes>(std::move(video));
    f.chat().features().media.file_preview = std::move(preview);
    playback.prepare_media_playback();
    // The player does not have to exist when prepare_media_playback returns, so the test polls for
    // it before it looks at the preview.
    ASSERT_TRUE(run_until([&] { return playback.media_player().has_value(); }));
    ASSERT_FALSE(f.chat().features().media.file_preview) << "a video's preview goes";
    f.chat().request_render();
    f.settle();
    EXPECT_EQ(f.shown_panel(), nullptr) << "hidden under the player";
    EXPECT_TRUE(f.details().panel()) << "hidden, not closed";

    // Taken before the close, while the player can still be reached. A QPointer turns null when
    // its widget is destroyed, so the wait below ends on the real end of the window and not just
    // on a cleared state.
    QPointer<QWidget> player = playback.media_player()->window.data();
    playback.close_media_playback();
    ASSERT_TRUE(run_until([&] { return !player; }));
    f.chat().request_render();
    f.settle();
    EXPECT_NE(f.shown_panel(), nullptr) << "back once the player closed";
}

TEST(DetailPanel, ClosesOnItsTriggersOnly) {
    struct Case {
        const char* name;
        // Set per case because clearing a history compares its bound with the sequence number of
        // the shown message.
        std::uint64_t seq;
        std::function<void(DetailFixture&)> act;
        bool closed;
    };
    // Most events come in pairs, one that hits the panel and one that just misses it. Removing
    // kGroup closes it and removing kPeer does not. Clearing through 5 takes message 5 with it,
    // while clearing through 4 leaves it.
    const Case cases[] = {
        {"close button", 5,
         [](DetailFixture& f) { f.find<Button>(QStringLiteral("close-message-detail"))->click(); },
         true},
        {"another conversation", 5,
         [](DetailFixture& f) { f.chat().select_conversation(kPeer, false, true); }, true},
        {"the same conversation again", 5,
         [](DetailFixture& f) { f.chat().activate_conversation(kGroup, std::nullopt); }, true},
        {"the open conversation removed", 5,
         [](DetailFixture& f) {
             f.apply(std::make_unique<WorkerEvent::ConversationRemoved>(kGroup));
         },
         true},
        {"another conversation removed", 5,
         [](DetailFixture& f) {
             f.apply(std::make_unique<WorkerEvent::ConversationRemoved>(kPeer));
         },
         false},
        {"the group left", 5,
         [](DetailFixture& f) {
             f.apply(std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, 0, 0));
         },
         true},
        {"cleared through the message", 5,
         [](DetailFixture& f) {
             f.apply(std::make_unique<WorkerEvent::HistoryCleared>(kGroup, 5));
         },
         true},
        {"cleared below the message", 5,
         [](DetailFixture& f) {
             f.apply(std::make_unique<WorkerEvent::HistoryCleared>(kGroup, 4));
         },
         false},
        {"cleared with seq 0", 0,
         [](DetailFixture& f) {
             // By number alone 0 lies below 100, yet the panel must stay: a message with sequence
             // number 0 is exempt from the comparison.
             f.apply(std::make_unique<WorkerEvent::HistoryCleared>(kGroup, 100));
         },
         false},
        {"another conversation cleared", 5,
         [](DetailFixture& f) { f.apply(std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 9)); },
         false},
    };
    for (const Case& c : cases) {
        DetailFixture f;
        f.open_detail(location_detail(1, 2, "x", ""), c.seq);
        ASSERT_NE(f.shown_panel(), nullptr) << c.name;
        c.act(f);
        f.settle();
        // State and widget are checked together, so a case that should stay open fails both when
        // the panel closes and when it is merely hidden.
        EXPECT_EQ(!f.details().panel(), c.closed) << c.name;
        EXPECT_EQ(f.shown_panel() == nullptr, c.closed) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test
