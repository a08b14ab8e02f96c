// Opening the preview from a card and the rules that close it, on a window with a fake worker and
// events through `apply_session_event`: the request and status per content type, a full-size
// image the cache holds, refused queues, the viewer's retry, the viewer's slot (reused, a late
// close, a refused creation), and the closing by a conversation switch, a history clear and a
// removal.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>

#include "mirvok-window/attachments/media_playback.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "preview_fixture.hpp"

namespace mirvok::window::test {

namespace {

// Puts a preview into media.file_preview, by a card click or by open_attachment_preview, and then
// checks how requests, worker events and window actions change it. The preview itself changes at
// once, while the viewer window comes and goes as the event loop turns, so viewer checks wait with
// run_until or run_briefly. Types 2 and 3 ask for FetchFile and open the viewer; types 5 and 8 ask
// for FetchMedia and show a status text without one. The click tests at the end use a second
// fixture that presses painted elements by name. An OpeningCase pairs a content type with the
// outcome expected of its click.
struct OpeningCase {
    std::uint16_t type;
    K request;
    std::string status;
    bool viewer;
};

TEST(PreviewOpening, CardClickRequestsByContentType) {
    const OpeningCase cases[] = {
        {2, K::FetchFile, "", true},
        {3, K::FetchFile, "", true},
        {5, K::FetchMedia, "正在下载…", false},
    };
    // A new fixture for each type keeps requests and viewers of one case out of the next.
    for (const OpeningCase& c : cases) {
        PreviewFixture t;
        const ChatMessage m = attachment_message(7, c.type, "media/key-" + std::to_string(c.type));
        t.load({m});
        t.click(m);
        ASSERT_TRUE(t.preview()) << c.type;
        EXPECT_EQ(t.kinds(), std::vector<K>{c.request}) << c.type;
        EXPECT_EQ(t.preview()->status, c.status) << c.type;
        EXPECT_FALSE(t.preview()->download_failed) << c.type;
        // The preview remembers the conversation and sequence it came from, which the closing
        // tests below rely on.
        EXPECT_EQ(t.preview()->message, (PreviewedMessage{kPeer, 7})) << c.type;
        EXPECT_TRUE(c.viewer ? t.viewer_opens() : t.viewer_stays_closed()) << c.type;
    }
}

TEST(PreviewOpening, FileOpensThePaneWhileItsCardSavesInstead) {
    PreviewFixture t;
    const ChatMessage m = attachment_message(7, 8, "files/report.pdf");
    t.load({m});
    t.click(m);
    EXPECT_FALSE(t.preview()) << "a file card is its save button";
    t.opening.open_attachment_preview(
        AttachmentRef{8, "files/report.pdf", "report.pdf", PreviewedMessage{kPeer, 7}, {}, {}});
    ASSERT_TRUE(t.preview());
    // The list was not cleared after the card click, so a single FetchMedia also shows that the
    // click sent no request of its own.
    EXPECT_EQ(t.kinds(), std::vector<K>{K::FetchMedia});
    EXPECT_EQ(t.preview()->status, "正在下载…");
    EXPECT_TRUE(t.viewer_stays_closed());
}

TEST(PreviewOpening, CachedFullImageIsUsedAtOnce) {
    PreviewFixture t;
    const Bytes png = encoded_bytes(40, 30, "png");
    const auto bytes = std::make_shared<const Bytes>(png);
    const EncodedImageRef image = decode_image_limited(png, kStillPixelBudget, false);
    // Stored under the same key as the message's attachment, which is what lets the click find it.
    t.media.cache.remember_full_image("media/full", bytes, image);
    const ChatMessage m = attachment_message(9, 2, "media/full");
    t.load({m});
    t.click(m);
    ASSERT_TRUE(t.preview());
    EXPECT_TRUE(t.kinds().empty());
    EXPECT_TRUE(t.preview()->has_full_image);
    EXPECT_EQ(t.preview()->image, image);
    // The size shown is that of the encoded file, not of the decoded pixels.
    EXPECT_EQ(t.preview()->status, std::to_string(png.size()) + " 字节");
}

// A video whose bytes the cache holds (the latest one fetched, or the one playing in its card)
// asks for nothing and starts playing at once.
TEST(PreviewOpening, CachedVideoStartsPlayingAtOnce) {
    const auto mp4 = std::make_shared<const Bytes>(
        Bytes{0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0});
    // The two runs fill different places, the remembered video and the inline one, and both must
    // lead to the same preview.
    for (const bool inline_preview : {false, true}) {
        PreviewFixture t;
        if (inline_preview) {
            // Key, conversation and sequence 4 match the message clicked below.
            t.media.cache.inline_video = InlineVideo{"media/tide.mp4", kPeer, 4, {}, {}, mp4};
        } else {
            t.media.cache.remember_video("media/tide.mp4", mp4);
        }
        const ChatMessage m = attachment_message(4, 5, "media/tide.mp4");
        t.load({m});
        t.click(m);
        ASSERT_TRUE(t.preview()) << inline_preview;
        EXPECT_TRUE(t.kinds().empty()) << inline_preview;
        // mp4 is a shared pointer, so this checks that the preview shares the cached bytes and
        // does not hold a copy.
        EXPECT_EQ(t.preview()->content, mp4) << inline_preview;
        EXPECT_TRUE(t.preview()->playback_token) << inline_preview;
        EXPECT_EQ(t.preview()->status, kPreparingPlaybackText) << inline_preview;
    }
}

// The refused kind has to be the one its content type asks for; otherwise the script would refuse
// nothing and the preview would not fail.
struct RefusedCase {
    std::uint16_t type;
    K refused;
};

TEST(PreviewOpening, RefusedQueueMarksThePreviewFailed) {
    for (const RefusedCase& c : {RefusedCase{2, K::FetchFile}, RefusedCase{5, K::FetchMedia},
                                 RefusedCase{8, K::FetchMedia}}) {
        PreviewFixture t;
        t.refuse({c.refused});
        t.opening.open_attachment_preview(
            AttachmentRef{c.type, "media/busy", "busy", PreviewedMessage{kPeer, 3}, {}, {}});
        // A refused request still leaves the preview open, so that it can show the failure.
        ASSERT_TRUE(t.preview()) << c.type;
        EXPECT_EQ(t.preview()->status, kDownloadQueueBusyText) << c.type;
        EXPECT_TRUE(t.preview()->download_failed) << c.type;
        // The refusal shows in two places with separate texts: the queue text in the preview and
        // the general busy text in the session.
        EXPECT_EQ(t.chat.session.status_text, kBusyText) << c.type;
    }
}

TEST(PreviewOpening, ViewerRetryClearsTheFailureOnlyWhenAccepted) {
    for (const bool accepted : {true, false}) {
        PreviewFixture t;
        // No message is loaded here: the reference carries the key, name, conversation and
        // sequence that the preview needs.
        t.opening.open_attachment_preview(
            AttachmentRef{2, "media/retry", "retry", PreviewedMessage{kPeer, 3}, {}, {}});
        // A worker failure sets the starting state; its key is the one the preview was opened
        // with.
        t.apply(std::make_unique<WorkerEvent::MediaFailed>("media/retry", "下载失败"));
        ASSERT_TRUE(t.preview()->download_failed);
        ASSERT_EQ(t.preview()->status, "下载失败");
        // Drops the request made by the opening, so the list below shows the retry alone.
        t.f.worker().clear();
        if (!accepted) {
            t.refuse({K::FetchFile});
        }
        t.opening.retry_viewer_download();
        // Holds for both runs, because the worker records a refused request as well.
        EXPECT_EQ(t.kinds(), std::vector<K>{K::FetchFile}) << accepted;
        EXPECT_EQ(t.preview()->download_failed, !accepted) << accepted;
        // A refused retry keeps the earlier failure text and does not switch to a queue or busy
        // text.
        EXPECT_EQ(t.preview()->status, accepted ? "" : "下载失败") << accepted;
    }
}

TEST(PreviewOpening, PaneRetryAsksAgainForAFile) {
    PreviewFixture t;
    t.opening.open_attachment_preview(
        AttachmentRef{8, "files/a.txt", "a.txt", PreviewedMessage{kPeer, 3}, {}, {}});
    t.apply(std::make_unique<WorkerEvent::MediaFailed>("files/a.txt", "下载失败"));
    t.f.worker().clear();
    // The pane retries through the media feature, whereas the viewer's retry goes through the
    // preview opening; for a file this asks for FetchMedia again.
    EXPECT_TRUE(t.media.retry_preview_download());
    EXPECT_EQ(t.kinds(), std::vector<K>{K::FetchMedia});
    EXPECT_EQ(t.preview()->status, "正在下载…");
}

// The sequence is that of the previewed message, held against a clear that reaches sequence 10.
struct ClearCase {
    std::uint64_t seq;
    bool closed;
};

TEST(PreviewOpening, HistoryClearClosesPreviewsThroughItsSequence) {
    // The bound is inclusive, so 10 closes and 11 stays. Sequence 0 stays open although it is
    // below 10, so the range that closes is 1 to 10.
    for (const ClearCase& c :
         {ClearCase{10, true}, ClearCase{11, false}, ClearCase{0, false}, ClearCase{1, true}}) {
        PreviewFixture t;
        t.opening.open_attachment_preview(
            AttachmentRef{2, "media/c", "c", PreviewedMessage{kPeer, c.seq}, {}, {}});
        // The viewer must be up before the clear; otherwise its absence afterwards would prove
        // nothing.
        ASSERT_TRUE(t.viewer_opens());
        t.apply(std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 10));
        EXPECT_EQ(!t.preview(), c.closed) << c.seq;
        if (c.closed) {
            EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }))
                << c.seq;
        } else {
            // Gives a wrongly requested close time to take effect before the viewer is checked.
            run_briefly();
            EXPECT_NE(t.opening.image_viewer_window(), nullptr) << c.seq;
        }
    }
}

TEST(PreviewOpening, HistoryClearOfAnotherConversationKeepsThePreview) {
    PreviewFixture t;
    t.opening.open_attachment_preview(
        AttachmentRef{8, "files/a", "a", PreviewedMessage{kPeer, 4}, {}, {}});
    // Sequence 4 lies within the cleared range, so the differing conversation alone keeps the
    // preview.
    t.apply(std::make_unique<WorkerEvent::HistoryCleared>(kGroup, 10));
    EXPECT_TRUE(t.preview());
}

TEST(PreviewOpening, RemovedMessageClosesItsPreview) {
    struct RemovalCase {
        std::vector<std::string> ids;
        bool closed;
    };
    for (const RemovalCase& c :
         {RemovalCase{{"90012"}, true}, RemovalCase{{"90013"}, false}, RemovalCase{{}, false}}) {
        PreviewFixture t;
        // The event names messages by id and the preview by sequence, so the messages are loaded
        // to connect the two: sequence 12 goes with id 90012 and 13 with 90013.
        t.load({attachment_message(12, 8, "files/x"), attachment_message(13, 1, "")});
        t.opening.open_attachment_preview(
            AttachmentRef{8, "files/x", "x", PreviewedMessage{kPeer, 12}, {}, {}});
        t.apply(std::make_unique<WorkerEvent::MessagesDeleted>(kPeer, c.ids));
        EXPECT_EQ(!t.preview(), c.closed) << c.ids.size();
    }
}

TEST(PreviewOpening, ConversationSwitchClosesPreviewAndViewer) {
    PreviewFixture t;
    t.opening.open_attachment_preview(
        AttachmentRef{2, "media/s", "s", PreviewedMessage{kPeer, 5}, {}, {}});
    ASSERT_TRUE(t.viewer_opens());
    t.chat.select_conversation(kGroup, false, true);
    // The preview is gone as soon as the switch returns, while the viewer window may need further
    // turns of the loop.
    EXPECT_FALSE(t.preview());
    EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
}

TEST(PreviewOpening, ClosingTheViewerDropsTheImageAndActivatesTheMainWindow) {
    PreviewFixture t;
    t.opening.open_attachment_preview(
        AttachmentRef{2, "media/v", "v", PreviewedMessage{kPeer, 5}, {}, {}});
    ASSERT_TRUE(t.viewer_opens());
    // A QPointer turns null when the widget is destroyed, so the wait below can detect that
    // without touching a dangling pointer.
    QPointer<QWidget> viewer = t.opening.image_viewer_window();
    // The viewer has to be active first, or the last check could pass with the main window never
    // having lost activation.
    ASSERT_TRUE(run_until([&] { return QApplication::activeWindow() == viewer; }));
    // Closes the widget itself, not through close_image_viewer, so the opening has to notice a
    // close it did not start.
    viewer->close();
    ASSERT_TRUE(run_until([&] { return viewer.isNull(); }));
    EXPECT_FALSE(t.preview());
    EXPECT_TRUE(run_until([&] { return QApplication::activeWindow() == t.chat.own_window; }));
}

TEST(PreviewOpening, SecondImageReusesTheViewer) {
    PreviewFixture t;
    t.opening.open_attachment_preview(
        AttachmentRef{2, "media/one", "one", PreviewedMessage{kPeer, 5}, {}, {}});
    ASSERT_TRUE(t.viewer_opens());
    QWidget* first = t.opening.image_viewer_window();
    t.opening.open_attachment_preview(
        AttachmentRef{3, "media/two", "two", PreviewedMessage{kPeer, 6}, {}, {}});
    // Lets a second window appear if one was wrongly requested; without this the checks below
    // would run too early to see it.
    run_briefly();
    EXPECT_EQ(t.opening.image_viewer_window(), first);
    EXPECT_EQ(t.preview()->media_key, "media/two");
    const QWidgetList all = QApplication::allWidgets();
    // Counts by object name over all widgets, hidden ones included, since the handle comparison
    // alone would miss a stray extra viewer.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](QWidget* w) { return w->objectName() == "image-viewer-window"; }),
              1);
}

TEST(PreviewOpening, LateCloseOfAnOldViewerKeepsTheNewOne) {
    PreviewFixture t;
    t.opening.open_attachment_preview(
        AttachmentRef{2, "media/old", "old", PreviewedMessage{kPeer, 5}, {}, {}});
    ASSERT_TRUE(t.viewer_opens());
    QPointer<QWidget> old_viewer = t.opening.image_viewer_window();
    // The old window is closed but not yet gone when the next image asks for a viewer.
    t.opening.close_image_viewer();
    // Asked for before the loop turns, so the old window's end arrives when the preview already
    // belongs to the new image.
    t.opening.open_attachment_preview(
        AttachmentRef{2, "media/new", "new", PreviewedMessage{kPeer, 6}, {}, {}});
    // Both conditions are needed: the old window must be gone, so that its late close has been
    // handled, and the new one must exist.
    ASSERT_TRUE(run_until([&] { return old_viewer.isNull() && t.opening.image_viewer_window(); }));
    EXPECT_NE(t.opening.image_viewer_window(), nullptr);
    ASSERT_TRUE(t.preview());
    // Closing a viewer normally drops its preview, as tested above; here that must not take away
    // the preview of the newer image.
    EXPECT_EQ(t.preview()->media_key, "media/new");
}

TEST(PreviewOpening, RefusedCreationKeepsNoHandle) {
    PreviewFixture t;
    int attempts = 0;
    // Replaces the window creation with one that counts its calls and reports an error, so no real
    // widget is made.
    t.opening.creation = [&](const WindowSetup&) -> expected<std::unique_ptr<QWidget>, QString> {
        ++attempts;
        return unexpected(QStringLiteral("refused"));
    };
    t.opening.open_attachment_preview(
        AttachmentRef{2, "media/r", "r", PreviewedMessage{kPeer, 5}, {}, {}});
    // Creation is put off to a later turn of the event loop, so the counter is still zero when the
    // call returns.
    EXPECT_EQ(attempts, 0) << "the viewer opened inside the asking handler";
    ASSERT_TRUE(run_until([&] { return attempts == 1; }));
    EXPECT_EQ(t.opening.image_viewer_window(), nullptr);
    EXPECT_EQ(t.opening.image_viewer(), nullptr);
    // Losing the window does not close the preview, and the session's status text stays empty.
    EXPECT_TRUE(t.preview());
    EXPECT_EQ(t.chat.session.status_text, "");
}

}  // namespace
}  // namespace mirvok::window::test

#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

// The real click on a painted card, through the timeline's hit handling.
struct ClickFixture : PaneFixture {
    // Fetching of media is paused from the start; the test that needs the card's picture lifts
    // this before it shows the message.
    ClickFixture() : PaneFixture(kPeer, {900, 600}) {
        chat().features().media.media_fetch_paused = true;
    }
    // The message is written straight into the session, so the revision is raised by hand and a
    // render requested before settling. Element names such as preview-57-None can be looked up
    // only after that.
    void show(ChatMessage m) {
        chat().session.stored_messages[kPeer] = {std::move(m)};
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
};

TEST(PreviewOpeningClick, PaintedCardOpensThePreviewUnlessDisabled) {
    for (const bool clearing : {false, true}) {
        ClickFixture t;
        // Set before the message is shown, so the card is already painted in its disabled state.
        t.chat().features().media.clearing_full_images = clearing;
        ChatMessage m = attachment_message(57, 2, "media/lake.png");
        t.show(m);
        // The card must be painted in both runs, so that a missing preview comes from the
        // disabling and not from a click on nothing.
        ASSERT_TRUE(t.view().element_rect(QStringLiteral("preview-57-None"))) << clearing;
        // Removes requests caused by opening and painting, leaving those of the click.
        t.worker().clear();
        t.click(QStringLiteral("preview-57-None"));
        const std::optional<FilePreview>& preview = t.chat().features().media.file_preview;
        EXPECT_EQ(preview.has_value(), !clearing);
        if (!clearing) {
            EXPECT_EQ(preview->media_key, "media/lake.png");
            // An image message from attachment_message has no text, so the name shown comes from
            // the last part of the key.
            EXPECT_EQ(preview->file_name, "lake.png");
            EXPECT_EQ(t.worker().kinds(), std::vector<K>{K::FetchFile});
        }
    }
}

// Once the card shows its picture, the picture's element lies over the card's: a press on it
// opens the preview all the same.
TEST(PreviewOpeningClick, APressOnTheCardsShownPictureOpensThePreview) {
    ClickFixture t;
    t.chat().features().media.media_fetch_paused = false;
    t.show(attachment_message(58, 2, "media/harbour.jpg"));
    // The event delivers a key with the _t640.jpg suffix, not the attachment's own key. The full
    // image is therefore still not held, and the press below must ask for it with FetchFile.
    t.apply(std::make_unique<WorkerEvent::MediaReady>("media/harbour.jpg_t640.jpg",
                                                      encoded_bytes(64, 48, "jpeg")));
    const QString picture = QStringLiteral("preview-58-None-image");
    // The picture's element may take several rounds to appear after the event, so each round
    // settles the view and looks again.
    ASSERT_TRUE(run_until([&] {
        t.settle();
        return t.view().element_rect(picture).has_value();
    }));
    // Confirms that the picture is the topmost element at the point pressed; otherwise the click
    // would just repeat the plain card case.
    ASSERT_EQ(t.view().element_at(t.view().element_rect(picture)->center()), picture);
    t.worker().clear();
    t.click(picture);
    const std::optional<FilePreview>& preview = t.chat().features().media.file_preview;
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->media_key, "media/harbour.jpg");
    EXPECT_EQ(t.worker().kinds(), std::vector<K>{K::FetchFile});
}

}  // namespace
}  // namespace mirvok::window::test
