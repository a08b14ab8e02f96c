// The image viewer drawn from the record: the loading text despite the card's thumbnail, the
// picture after the full-size download and its check, one decode per picture, the menu's items per
// state, the two keys, the clipboard's formats (and the limited decode they pass), and the bot
// card's box at small window heights.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "animated_gifs.hpp"
#include "mirvok-window/attachments/clipboard_image.hpp"
#include "preview_fixture.hpp"

namespace mirvok::window::test {
namespace {

// The viewer tests load one message with an attachment, open its preview and hand over the
// picture's bytes as a worker event. They then compare the record, read through image_viewer_facts
// and preview(), with what the canvas, the menu and the window show. Delivery has to follow
// opening and use the same key. Work that finishes later is awaited with run_until before it is
// checked. The clipboard and card box tests need no window and call their functions directly,
// while the forward tests start from a viewer whose picture is already decoded.
struct ViewerFixture : PreviewFixture {
    // The message and the attachment reference share the key, and the pair kPeer and 7 ties the
    // preview to the loaded row. Gives null when no viewer opens, so callers check the result
    // before using it.
    ImageViewer* open_image(const std::string& key, EncodedImageRef card_image = nullptr) {
        const ChatMessage m = attachment_message(7, 2, key);
        load({m});
        opening.open_attachment_preview(
            AttachmentRef{2, key, "photo.jpg", PreviewedMessage{kPeer, 7}, {}, card_image});
        return viewer_opens() ? opening.image_viewer() : nullptr;
    }
    // Stands in for the finished full-size download. The bytes are moved into the event, and the
    // key must be the one the preview was opened with.
    void deliver(const std::string& key, Bytes bytes) {
        apply(std::make_unique<WorkerEvent::MediaReady>(key, std::move(bytes)));
    }
    bool loading_shown(ImageViewer& viewer) {
        // Asks about visibility relative to the viewer, so the answer does not depend on whether
        // the viewer's window is itself on screen.
        return viewer.findChild<QWidget*>(QStringLiteral("image-viewer-loading"))
            ->isVisibleTo(&viewer);
    }
    QString status(ImageViewer& viewer) {
        return viewer.findChild<QLabel*>(QStringLiteral("image-viewer-status"))->text();
    }
};

TEST(ImageViewer, ShowsLoadingNotTheCardThumbnailThenThePicture) {
    ViewerFixture t;
    const Bytes thumbnail = encoded_bytes(20, 20, "png");
    // The card's image is a real, decodable 20 by 20 picture, so a viewer that fell back to it
    // would have something to show and the checks below would notice.
    ImageViewer* viewer =
        t.open_image("media/photo", decode_image_limited(thumbnail, kStillPixelBudget, false));
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(t.loading_shown(*viewer));
    const std::optional<ImageViewerFacts> waiting = image_viewer_facts(t.preview(), t.chat.session);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->image, nullptr) << "the card's thumbnail is never shown here";
    // Zero shows that the canvas has not decoded the thumbnail either, beyond the record not
    // offering it.
    EXPECT_EQ(viewer->canvas().decode_count(), 0);

    t.deliver("media/photo", encoded_bytes(300, 200, "jpeg"));
    ASSERT_TRUE(run_until([&] { return viewer->canvas().has_pixels(); }));
    EXPECT_FALSE(t.loading_shown(*viewer));
    EXPECT_TRUE(t.preview()->has_full_image);
    EXPECT_EQ(viewer->canvas().decode_count(), 1);
    const QRect shown = viewer->canvas().picture_rect();
    // 300 by 200 is a ratio of 1.5. The rectangle has whole pixels, so a fitted size can miss it
    // slightly: 100 by 67 gives about 1.493, which the tolerance of 0.02 accepts.
    EXPECT_NEAR(static_cast<double>(shown.width()) / shown.height(), 1.5, 0.02);

    // A status change redraws the strip and decodes nothing again.
    t.media.file_preview->status = "已复制图片";
    // The status was written straight into the record, so a render is requested to bring it to the
    // label.
    t.chat.request_render();
    ASSERT_TRUE(run_until([&] { return t.status(*viewer) == QStringLiteral("已复制图片"); }));
    EXPECT_EQ(viewer->canvas().decode_count(), 1);
}

// A two-frame GIF plays in the viewer, frame after frame on the canvas, from the one decode of its
// still; once the viewer closes its player runs no more.
TEST(ImageViewer, PlaysAnAnimatedGifUntilItCloses) {
    ViewerFixture t;
    ImageViewer* viewer = t.open_image("media/waves.gif");
    ASSERT_NE(viewer, nullptr);
    const QByteArray gif = colour_frames_gif({GifColour::Red, GifColour::Blue});
    t.deliver("media/waves.gif", Bytes(gif.begin(), gif.end()));
    // The canvas may be destroyed with the viewer, and the last check looks at it after the close;
    // the guarded pointer then reads as null.
    QPointer<ViewerCanvas> canvas(&viewer->canvas());
    ASSERT_TRUE(run_until([&] { return canvas->has_pixels(); }));
    // Samples the centre of the drawn picture, where a frame of one colour shows that colour
    // whatever size the picture is fitted to.
    const auto middle = [&] {
        return canvas->grab().toImage().pixelColor(canvas->picture_rect().center());
    };
    EXPECT_EQ(middle(), QColor(Qt::red)) << "the first frame";
    ASSERT_TRUE(run_until([&] { return middle() == QColor(Qt::blue); })) << "never the second";
    // Red after blue can only come from starting over, since the file has one red frame followed
    // by one blue.
    ASSERT_TRUE(run_until([&] { return middle() == QColor(Qt::red); })) << "it does not loop";
    EXPECT_TRUE(canvas->animations().running());
    // By now the picture has changed at least twice, yet both counters remain at one: changing
    // frames costs no further decode.
    EXPECT_EQ(canvas->decode_count(), 1);
    EXPECT_EQ(canvas->animations().decodes(), 1u);

    QTest::keyClick(viewer, Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
    // Either outcome is accepted: the canvas is gone, or it still exists with its player stopped.
    EXPECT_TRUE(run_until([&] { return !canvas || !canvas->animations().running(); }))
        << "the closed viewer's player still runs";
}

TEST(ImageViewer, MenuItemsFollowTheRecord) {
    ImageViewerFacts facts;
    // Facts with nothing set still offer Close, so the viewer can be left while its picture is
    // loading.
    EXPECT_EQ(image_viewer_menu_items(facts), std::vector<ViewerMenuItem>{ViewerMenuItem::Close});
    facts.can_copy = true;
    EXPECT_EQ(image_viewer_menu_items(facts),
              (std::vector<ViewerMenuItem>{ViewerMenuItem::Copy, ViewerMenuItem::Close}));
    // A message adds Forward and Delete, and can_save adds Save. The vectors are compared in
    // order, so the new items must stand between Copy and Close.
    facts.message = ChatMessage{};
    facts.can_save = true;
    EXPECT_EQ(image_viewer_menu_items(facts),
              (std::vector<ViewerMenuItem>{ViewerMenuItem::Copy, ViewerMenuItem::Forward,
                                           ViewerMenuItem::Delete, ViewerMenuItem::Save,
                                           ViewerMenuItem::Close}));
    // The location is a separate fact from the message, and it puts Locate ahead of Copy.
    facts.location = PreviewedMessage{kPeer, 7};
    EXPECT_EQ(image_viewer_menu_items(facts).front(), ViewerMenuItem::Locate);

    ViewerFixture t;
    ImageViewer* viewer = t.open_image("media/menu");
    ASSERT_NE(viewer, nullptr);
    QMenu* waiting = viewer->build_image_viewer_menu(QPoint(10, 10));
    ASSERT_NE(waiting, nullptr);
    // The picture has not arrived yet, so there is nothing to copy, and the item is absent rather
    // than present and disabled.
    EXPECT_EQ(waiting->findChild<QAction*>(QStringLiteral("viewer-copy-image")), nullptr);
    EXPECT_NE(waiting->findChild<QAction*>(QStringLiteral("viewer-close")), nullptr);
    waiting->close();
    t.deliver("media/menu", encoded_bytes(30, 30, "png"));
    // First the record gets the full image, then the canvas decodes it. Both are awaited so that
    // the second menu is built for a picture that is ready.
    ASSERT_TRUE(run_until([&] { return t.preview()->has_full_image; }));
    t.chat.request_render();
    run_until([&] { return viewer->canvas().decode_count() == 1; });
    QMenu* ready = viewer->build_image_viewer_menu(QPoint(10, 10));
    EXPECT_NE(ready->findChild<QAction*>(QStringLiteral("viewer-copy-image")), nullptr);
    ready->findChild<QAction*>(QStringLiteral("viewer-close"))->trigger();
    EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
}

// "定位到消息" closes the viewer and, after the menu's handler, locates the image's message in the
// main window: a loaded one becomes the timeline's scroll target, one no longer loaded is asked
// of the service.
TEST(ImageViewer, LocateClosesTheViewerAndLocatesTheMessageInTheMainWindow) {
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "loaded" : "no longer loaded");
        ViewerFixture t;
        ImageViewer* viewer = t.open_image("media/locate");
        ASSERT_NE(viewer, nullptr);
        // The row is removed after the viewer has opened. The menu must still offer Locate,
        // because the preview keeps the conversation and sequence by itself.
        if (!loaded) {
            t.chat.session.stored_messages[kPeer].clear();
        }
        // Opening the preview may have submitted requests of its own; dropping them leaves what
        // the locate action sends.
        t.f.worker().clear();
        QMenu* menu = viewer->build_image_viewer_menu(QPoint(5, 5));
        QAction* locate = menu->findChild<QAction*>(QStringLiteral("viewer-locate-message"));
        ASSERT_NE(locate, nullptr);
        locate->trigger();
        EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
        if (loaded) {
            EXPECT_TRUE(
                run_until([&] { return t.chat.features().timeline.timeline.scroll_target == 7u; }));
            // A loaded message is reached by scrolling alone. This is checked once the target is
            // set, when the locating has already run.
            EXPECT_TRUE(t.f.worker().submitted.empty());
        } else {
            EXPECT_TRUE(run_until([&] { return !t.f.worker().submitted.empty(); }));
            EXPECT_EQ(t.f.worker().kinds(), std::vector<K>{K::LocateMessage});
        }
    }
}

TEST(ImageViewer, CtrlCCopiesOnlyWithExactlyCtrlAndEscapeClosesJustTheViewer) {
    ViewerFixture t;
    ImageViewer* viewer = t.open_image("media/keys");
    ASSERT_NE(viewer, nullptr);
    t.deliver("media/keys", encoded_bytes(30, 20, "jpeg"));
    ASSERT_TRUE(run_until([&] { return t.preview()->has_full_image; }));
    // An image left on the clipboard by an earlier test would otherwise make the first check below
    // fail.
    QGuiApplication::clipboard()->clear();

    QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QMimeData* none = QGuiApplication::clipboard()->mimeData();
    // An empty clipboard may give no data object at all or one without the format; both mean that
    // Ctrl+Shift+C copied nothing.
    EXPECT_TRUE(none == nullptr || !none->hasFormat("image/png"));
    EXPECT_NE(t.preview()->status, kImageCopiedText);
    QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("image/png"));
    EXPECT_TRUE(data->hasFormat("image/bmp"));
    // The source is a JPEG, so its own format is offered next to the PNG and BMP forms.
    EXPECT_TRUE(data->hasFormat("image/jpeg"));
    EXPECT_EQ(t.preview()->status, kImageCopiedText);

    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
    // Escape must end at the viewer: the chat record still exists and its window is still shown.
    EXPECT_NE(t.f.window->chat(), nullptr);
    EXPECT_TRUE(t.chat.own_window->isVisible());
}

// One source encoding. The format name drives the encoder and the tag is what the image is
// declared as, so the two must agree in a row.
struct FormatCase {
    const char* format;
    ImageFormat tag;
    std::vector<QString> own;  // formats beside png and bmp
};

TEST(ClipboardImage, FormatsPerImageKind) {
    const FormatCase cases[] = {
        {"jpeg", ImageFormat::Jpeg, {QStringLiteral("image/jpeg")}},
        {"png", ImageFormat::Png, {}},
        {"bmp", ImageFormat::Bmp, {}},
    };
    for (const FormatCase& c : cases) {
        const QByteArray bytes =
            mirvok::testing::encode_image(mirvok::testing::filled(7, 5, Qt::green), c.format);
        const EncodedImage image(c.tag, bytes);
        auto data = clipboard_image_data(image);
        ASSERT_TRUE(data.has_value()) << c.format;
        // The list comparison includes order: PNG, then BMP, then the source's own format if it is
        // neither of these.
        QStringList expected{QStringLiteral("image/png"), QStringLiteral("image/bmp")};
        for (const QString& own : c.own) {
            expected << own;
        }
        EXPECT_EQ((*data)->formats(), expected) << c.format;
        for (const QString& own : c.own) {
            // The source's own format carries the original bytes unchanged, so a pasted JPEG loses
            // nothing to a second encoding.
            EXPECT_EQ((*data)->data(own), bytes) << c.format;
        }
        // A PNG source is likewise passed through byte for byte. For the other sources the PNG has
        // to be newly encoded, so its bytes are not compared with the input.
        if (c.tag == ImageFormat::Png) {
            EXPECT_EQ((*data)->data("image/png"), bytes);
        }
        const QByteArray bmp = (*data)->data("image/bmp");
        // A 14-byte file header, a 40-byte info header and 7 × 5 pixels of 4 bytes make 194 bytes.
        // With 4 bytes per pixel a row of 28 bytes already ends on a 4-byte boundary, so no
        // padding is added.
        ASSERT_EQ(bmp.size(), 14 + 40 + 7 * 5 * 4) << c.format;
        EXPECT_TRUE(bmp.startsWith("BM"));
        // The bit count sits 14 bytes into the info header, and that header starts at byte 14,
        // hence index 28.
        EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 32) << "bits per pixel";
        QImage back;
        ASSERT_TRUE(back.loadFromData(bmp, "BMP"));
        EXPECT_EQ(back.size(), QSize(7, 5));
        const QRgb pixel = back.pixel(3, 2);
        // The margins leave room for the JPEG row, whose lossy encoding need not return pure green
        // exactly.
        EXPECT_GT(qGreen(pixel), 240) << c.format;
        EXPECT_LT(qRed(pixel) + qBlue(pixel), 24) << c.format;
    }
}

TEST(ClipboardImage, CopyDecodesOnlyWithinTheLimits) {
    // A one-bit picture of 24,600,000 pixels: small bytes, refused by the limits it is shown under.
    QImage huge(4100, 6000, QImage::Format_Mono);
    // A new QImage holds undefined pixels. One uniform value makes the content predictable and
    // lets the PNG compress to very little.
    huge.fill(0);
    const QByteArray over = mirvok::testing::encode_image(huge, "png");
    EXPECT_FALSE(decode_image_pixels(EncodedImage(ImageFormat::Png, over)));
    // At four bytes per pixel this picture would need 98,400,000 bytes. The copy has to refuse it
    // as the decoder does, and it reports the same text as for unreadable data.
    EXPECT_EQ(copy_image_to_clipboard(EncodedImage(ImageFormat::Png, over)),
              std::string(kCopyUnreadableText));
    const QByteArray text("not a picture");
    // The tag claims PNG, but the bytes decide: an image that cannot be decoded is not put forward
    // under its declared type.
    EXPECT_EQ(copy_image_to_clipboard(EncodedImage(ImageFormat::Png, text)),
              std::string(kCopyUnreadableText));
    const QByteArray fine =
        mirvok::testing::encode_image(mirvok::testing::filled(40, 40, Qt::red), "png");
    // The counterpart to the refusals: an ordinary small picture decodes, so the failures above
    // come from their input.
    EXPECT_TRUE(decode_image_pixels(EncodedImage(ImageFormat::Png, fine)));
}

TEST(ImageViewer, BotCardBoxAtSmallWindowHeights) {
    const Dimensions card{376, 400};
    struct BoxCase {
        QSizeF window;
        QSizeF box;
    };
    // At height 200 the card gets 96, a scale of 96/400 = 0.24, so its width is 90.24. At height
    // 100 the box stops at a height of 1 and the width becomes 376/400 = 0.94. At 188 by 2000 the
    // width is the limit: the scale is 188/376 = 0.5 and the height 200.
    for (const BoxCase& c : {BoxCase{QSizeF(400, 200), QSizeF(376 * 0.24, 96)},
                             BoxCase{QSizeF(400, 100), QSizeF(376.0 / 400, 1)},
                             BoxCase{QSizeF(188, 2000), QSizeF(188, 200)}}) {
        const QSizeF box = image_card_box(c.window, card);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-9) << c.window.height();
        EXPECT_NEAR(box.height(), c.box.height(), 1e-9) << c.window.height();
    }
}

}  // namespace
}  // namespace mirvok::window::test

namespace mirvok::window::test {
namespace {

struct ForwardFixture : ViewerFixture {
    ImageViewer* viewer = nullptr;
    // Takes the viewer to the point where its picture is decoded. The worker is cleared at the
    // end, so the requests a test sees come from forwarding and not from this preparation.
    ForwardFixture() {
        viewer = open_image("media/fwd");
        deliver("media/fwd", encoded_bytes(30, 30, "png"));
        run_until([&] { return preview() && preview()->has_full_image; });
        chat.request_render();
        run_until([&] { return viewer->canvas().decode_count() == 1; });
        f.worker().clear();
    }
    // Returns the slot itself and not a copy, so a check repeated inside run_until sees it being
    // filled.
    std::optional<ForwardDialogSlot>& forward_slot() {
        return chat.features().workspace.overlays.forward_dialog;
    }
};

TEST(ImageViewerForward, OpensTheForwardSlotWithAFreshCopy) {
    ForwardFixture t;
    ASSERT_NE(t.viewer, nullptr);
    QMenu* menu = t.viewer->build_image_viewer_menu(QPoint(5, 5));
    QAction* forward = menu->findChild<QAction*>(QStringLiteral("viewer-forward-image"));
    ASSERT_NE(forward, nullptr);
    // The loaded row changes after the menu opened, the message stays the same one.
    t.chat.session.stored_messages[kPeer][0].text = "edited";
    forward->trigger();
    EXPECT_FALSE(t.forward_slot()) << "forwarded inside the menu's handler";
    ASSERT_TRUE(run_until([&] { return t.forward_slot().has_value(); }));
    // The slot's source can hold other kinds, so the type is checked before the text. The new text
    // shows that the row was read after the menu was built.
    const auto* forwarded = std::get_if<ChatMessage>(&t.forward_slot()->source);
    ASSERT_NE(forwarded, nullptr);
    EXPECT_EQ(forwarded->text, "edited");
    // Just the question is open: no recipient has been chosen.
    EXPECT_FALSE(t.forward_slot()->destination);
    EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
    // These requests, in this order, are what opening the dialog sends. Nothing in the list is a
    // message being forwarded.
    EXPECT_EQ(t.kinds(),
              (std::vector<K>{K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist}));
}

TEST(ImageViewerForward, StaleMenuDoesNothing) {
    ForwardFixture t;
    ASSERT_NE(t.viewer, nullptr);
    QMenu* menu = t.viewer->build_image_viewer_menu(QPoint(5, 5));
    QAction* forward = menu->findChild<QAction*>(QStringLiteral("viewer-forward-image"));
    ASSERT_NE(forward, nullptr);
    // Another message now stands at the same sequence.
    t.chat.session.stored_messages[kPeer][0].id = "another";
    forward->trigger();
    // Forwarding normally happens after the handler returns, so an immediate check would pass even
    // if it were still to come.
    run_briefly();
    EXPECT_FALSE(t.forward_slot());
    EXPECT_NE(t.opening.image_viewer_window(), nullptr);
    EXPECT_TRUE(t.kinds().empty());
}

TEST(ImageViewerForward, NoForwardWithoutTheLoadedMessage) {
    ForwardFixture t;
    ASSERT_NE(t.viewer, nullptr);
    // Removes the row but leaves the preview with its picture. That is why Copy remains in the
    // menu while Forward, which needs the message itself, disappears.
    t.chat.session.stored_messages[kPeer].clear();
    t.chat.request_render();
    run_until([&] { return !image_viewer_facts(t.preview(), t.chat.session)->message; });
    // Gives the requested render time to run before the menu is built.
    run_briefly();
    QMenu* menu = t.viewer->build_image_viewer_menu(QPoint(5, 5));
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("viewer-forward-image")), nullptr);
    EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("viewer-copy-image")), nullptr);
}

}  // namespace
}  // namespace mirvok::window::test

namespace mirvok::window::test {
namespace {

TEST(ImageViewer, HidingTheMainWindowClosesTheViewerAndDropsItsPreview) {
    ViewerFixture t;
    ASSERT_NE(t.open_image("media/hidden"), nullptr);
    // The viewer is a window of its own, so hiding the main one has to close it explicitly or it
    // would stay on screen alone.
    t.chat.hide_to_tray();
    EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
    EXPECT_FALSE(t.preview());
}

TEST(ImageViewer, BotCardOfTheLoadedMessageIsDrawnInItsBox) {
    ViewerFixture t;
    auto card = std::make_shared<BotImageCard>();
    card->dimensions = Dimensions{376, 400};
    card->title.text = "标题";
    ChatMessage m = attachment_message(7, 2, "media/card");
    m.detail = MessageDetail{MessageDetail::BotImageCard{card}};
    t.load({m});
    t.opening.open_attachment_preview(
        AttachmentRef{2, "media/card", "card.png", PreviewedMessage{kPeer, 7}, {}, {}});
    ASSERT_TRUE(t.viewer_opens());
    ImageViewer* viewer = t.opening.image_viewer();
    const std::optional<ImageViewerFacts> facts = image_viewer_facts(t.preview(), t.chat.session);
    ASSERT_TRUE(facts);
    // Compares shared pointers: the facts must hand on the message's own card object and not an
    // equal copy.
    EXPECT_EQ(facts->bot_card, card);
    viewer->window()->resize(400, 200);
    t.chat.request_render();
    // 96 is the card's height for a 400 by 200 window, as in the box test. The resize and the
    // render may take effect later, so the size is awaited.
    run_until([&] { return viewer->canvas().picture_rect().height() == 96; });
    // The exact box is 90.24 by 96; rounding to whole pixels gives 90 by 96.
    EXPECT_EQ(viewer->canvas().picture_rect().size(),
              image_card_box(QSizeF(400, 200), card->dimensions).toSize());

    // The card goes when its message is no longer loaded.
    t.chat.session.stored_messages[kPeer].clear();
    // No render is needed here, because the facts are worked out from the session at the time of
    // the call.
    EXPECT_FALSE(image_viewer_facts(t.preview(), t.chat.session)->bot_card);
}

}  // namespace
}  // namespace mirvok::window::test
