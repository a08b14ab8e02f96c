// Attachment cards on real timeline rows: the card each cache and preview state gives (ids,
// labels, sizes, pixels), the row's layout following the picture, the pictures decoded once, an
// animated card playing only while it is in view, the cards of quote blocks and of merged-forward
// items, and the bot image card's overlays scaled to the shown card.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QScrollBar>

#include "animated_gifs.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "testing/encoded_images.hpp"

namespace mirvok::window {
namespace {

using test::kPeer;
using test::PaneFixture;
using test::run_briefly;
using test::run_until;

// A `w` × `h` PNG of one colour, as the media cache holds pictures.
EncodedImageRef solid_png(int w, int h, QColor colour) {
    // A format without alpha and a lossless file keep the colour exact, so the tests can look for
    // it among the painted pixels.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture is written through the buffer into `bytes`, and the buffer takes nothing until
    // it is open.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<const EncodedImage>(ImageFormat::Png, bytes);
}

// The sequence number 57 ends up in the element ids, as in `preview-57-None`, and the shared path
// is the cache key that the cases fill. Tests that need more messages change the id and the
// sequence number so that the elements stay apart.
ChatMessage card_message(std::uint16_t type, std::string text = {}) {
    ChatMessage m;
    m.conversation = kPeer;
    m.sender = test::kOther;
    m.id = "m57";
    m.seq = 57;
    m.sent_at = 1'700'000'000;
    m.content_type = type;
    m.text = std::move(text);
    // Set for plain text messages too, so callers that want a message without a card reset the
    // attachment.
    m.attachment = type == 8 ? "files/report.pdf" : "media/lake.png";
    return m;
}

// A wide pane (its rows' width limit is above 376 px) that fetches no media of its own, so each
// case holds the cache state it sets.
struct CardFixture : PaneFixture {
    CardFixture() : PaneFixture(kPeer, {900, 600}) { media().media_fetch_paused = true; }
    MediaFeature& media() { return chat().features().media; }
    void show(std::vector<ChatMessage> messages) {
        // Replaces the whole conversation behind the window's back. The revision is therefore
        // raised by hand and a render asked for before the rows are read.
        chat().session.stored_messages[kPeer] = std::move(messages);
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    // Gives null both for a row that is not painted and for a row without a card. The tests call
    // it again after a render instead of keeping the pointer.
    const AttachmentCardPart* card(std::size_t position = 0) {
        const MessageRow* row = view().painted_row(position);
        return row ? row->attachment() : nullptr;
    }
};

const QString kBase = QStringLiteral("preview-57-None");

// A text message (seq 60) that replies to the card message m57.
ChatMessage reply_to_57() {
    // Built from the card message but without its attachment, so a card on this row can only come
    // from the quoted message. The quote itself names message 57 and holds no attachment key,
    // which is why the quoted message has to be loaded for its card to appear.
    ChatMessage reply = card_message(1, "回复");
    reply.attachment.reset();
    reply.id = "m60";
    reply.seq = 60;
    reply.detail = MessageDetail{
        MessageDetail::Reply{ReplyQuote{"m57", 57, test::kOther, "小王", "原文", {}}}};
    return reply;
}

TEST(AttachmentCards, StatesOnRealRows) {
    struct Case {
        const char* name;
        std::uint16_t type;
        std::string text;
        std::function<void(CardFixture&)> prepare;
        CardBody body;
        QString label;
        QSize size;  // of the card's element; empty: a text button
        bool has_image_id;
    };
    // A 100 × 100 picture is smaller than the card's width limit, so the 376 × 376 expected for it
    // shows that small pictures are scaled up and keep their shape.
    const auto cached = [](CardFixture& f) {
        f.media().cache.insert("media/lake.png",
                               media_states::FullImage{solid_png(100, 100, Qt::red)});
    };
    const Case cases[] = {
        {"picture scaled up", 2, "[图片]", cached, CardBody::Picture, "预览图片", {376, 376}, true},
        {"video placeholder",
         5,
         "视频 · 00:12",
         {},
         CardBody::VideoPlaceholder,
         "全屏播放视频",
         {192, 96},
         false},
        {"downloading",
         2,
         "[图片]",
         [](CardFixture& f) {
             // An entry in this map is enough to make the card count as downloading; no request
             // runs.
             f.media().cache.file_downloads["media/lake.png"] = std::make_shared<MediaToken>();
         },
         CardBody::Loading,
         "正在加载图片，点击预览",
         {},
         false},
        {"failed",
         2,
         "[图片]",
         [](CardFixture& f) { f.media().cache.insert("media/lake.png", media_states::Failed{}); },
         CardBody::Button,
         "重试加载图片",
         {},
         false},
        {"not fetched", 3, "[动图]", {}, CardBody::Button, "预览图片", {}, false},
        {"sticker 12", 12, "[贴图]", {}, CardBody::Button, "播放贴图", {}, false},
        {"sticker 13", 13, "[贴图]", {}, CardBody::Button, "播放贴图", {}, false},
        {"file", 8, "[文件] report.pdf", {}, CardBody::SaveButton, "另存文件", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no cache entry carries over to the next one.
        CardFixture f;
        // Cases with `{}` hold an empty function, and calling one throws. The state is set before
        // the message is shown, so the first layout already sees it.
        if (c.prepare) {
            c.prepare(f);
        }
        f.show({card_message(c.type, c.text)});
        const AttachmentCardPart* card = f.card();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->look().body, c.body);
        EXPECT_EQ(card->look().label, c.label);
        EXPECT_FALSE(card->look().disabled);
        const auto rect = f.view().element_rect(kBase);
        ASSERT_TRUE(rect);
        // The size of a text button depends on the font, so only pictures and placeholders are
        // measured.
        if (!c.size.isEmpty()) {
            EXPECT_EQ(rect->size(), c.size);
        }
        // Only a card that shows a picture has this second element, which lies over the picture
        // itself.
        EXPECT_EQ(f.view().element_rect(kBase + QStringLiteral("-image")).has_value(),
                  c.has_image_id);
    }
}

TEST(AttachmentCards, AVisibleCardsFetchShowsTheSpinner) {
    CardFixture f;
    // Undoes the pause set by the fixture: this test needs the window to ask for the picture by
    // itself.
    f.media().media_fetch_paused = false;
    f.show({card_message(2, "[图片]")});
    f.chat().request_render();
    f.settle();
    ASSERT_TRUE(f.media().cache.current_request) << "the visible card's picture is asked for";
    ASSERT_TRUE(f.card());
    EXPECT_EQ(f.card()->look().body, CardBody::Loading);
    // The hint belongs to the current request. A card that is merely downloading has the label
    // "正在加载图片，点击预览" instead, as in the states above.
    EXPECT_EQ(f.card()->look().hint, "正在加载图片…");
    // No answer is applied here, so the request stays current and the spinner is still there to be
    // found.
    EXPECT_FALSE(f.view().painted_row(0)->spinner_rects().empty());
}

TEST(AttachmentCards, TextsTooltipsAndPixels) {
    CardFixture f;
    f.media().cache.insert("media/lake.png", media_states::FullImage{solid_png(100, 100, Qt::red)});
    f.show({card_message(2, "[图片]")});
    const auto image = f.view().element_rect(kBase + QStringLiteral("-image"));
    ASSERT_TRUE(image);
    EXPECT_EQ(f.tooltip(kBase + QStringLiteral("-image")), "预览图片");
    // A patch of 4 × 4 pixels from the centre on, well away from the rounded corners.
    EXPECT_TRUE(f.painted_in(QRect(image->center(), QSize(4, 4)), Qt::red));

    CardFixture video;
    video.show({card_message(5, "视频 · 00:12")});
    const AttachmentCardPart* card = video.card();
    ASSERT_TRUE(card && card->look().duration);
    // The duration is cut out of the message text: "视频 · 00:12" gives "00:12".
    EXPECT_EQ(*card->look().duration, "00:12");
    const auto box = video.view().element_rect(kBase);
    ASSERT_TRUE(box);
    EXPECT_EQ(video.tooltip(kBase), "全屏播放视频");
    // The play icon in the box's middle, and the duration beneath it.
    EXPECT_TRUE(video.painted_in(QRect(box->center() - QPoint(6, 6), QSize(12, 12)),
                                 muted_text_color(false)));
    // Looks in a strip 40 wide and 18 high that starts just under the box, and accepts either of
    // two dark text colours.
    EXPECT_TRUE(
        video.painted_in(QRect(box->left(), box->bottom() + 4, 40, 18), Qt::black) ||
        video.painted_in(QRect(box->left(), box->bottom() + 4, 40, 18), QColor(0x33, 0x33, 0x33)));

    CardFixture file;
    file.show({card_message(8, "[文件] report.pdf")});
    // The tooltip tells more than the button's label, which is "另存文件".
    EXPECT_EQ(file.tooltip(kBase), "下载并选择保存位置");
    const MessageRow* row = file.view().painted_row(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->body(), "[文件] report.pdf") << "the row shows the message text";
}

// Computes the looks straight from the inputs and a cache, with no window, so the expected sizes
// come from the arithmetic alone.
TEST(AttachmentCards, TheWidthLimitAndTheVideoSize) {
    AttachmentInputs in;
    in.base_id = attachment_base_id(57, std::nullopt);
    in.content_type = 2;
    in.media_key = "k";
    MediaCache cache;
    cache.insert("k", media_states::FullImage{solid_png(100, 100, Qt::red)});
    // Holds a pointer to the cache, not a copy, so the picture that replaces the first one under
    // the same key further down is seen without building this again.
    AttachmentSources sources{&cache, nullptr, false};
    EXPECT_EQ(attachment_card_look(in, sources).size, (CardSize{376, 376}));
    in.max_width = 300;
    EXPECT_EQ(attachment_card_look(in, sources).size, (CardSize{300, 300}));
    in.max_width = 100;
    cache.insert("k", media_states::FullImage{solid_png(400, 200, Qt::red)});
    // 400 × 200 limited to a width of 100 is scaled by 0.25, which gives 100 × 50.
    EXPECT_EQ(attachment_card_look(in, sources).size, (CardSize{100, 50}));

    AttachmentInputs video = in;
    video.content_type = 5;
    video.media_key = "v";
    // The inputs were copied with the limit of 100 still set; without a limit the width goes back
    // to 376.
    video.max_width = std::nullopt;
    video.video_size = Dimensions{1920, 1080};
    EXPECT_EQ(attachment_card_look(video, sources).size.width, 376);
    // A width of 0 gives no ratio to scale by, so the card falls back to the size of a video whose
    // dimensions are not known.
    video.video_size = Dimensions{0, 1080};
    EXPECT_EQ(attachment_card_look(video, sources).size, (CardSize{192, 96}));
    // The second number is the position of an item inside the message; "None" takes its place when
    // there is none, as in `kBase`.
    EXPECT_EQ(attachment_base_id(57, 3), "preview-57-3");
}

TEST(AttachmentCards, ClearMarkAndBusyVideo) {
    CardFixture f;
    f.media().clearing_full_images = true;
    ChatMessage image = card_message(2, "[图片]");
    ChatMessage video = card_message(5, "视频 · 00:12");
    // Cards find their elements by sequence number, so the three messages need different ones.
    video.id = "m58";
    video.seq = 58;
    video.attachment = "media/clip.mp4";
    ChatMessage file = card_message(8, "[文件] report.pdf");
    file.id = "m59";
    file.seq = 59;
    // The flag is set before the first render, so all three cards are built while the pictures are
    // being cleared.
    f.show({image, video, file});
    ASSERT_TRUE(f.card(0) && f.card(1) && f.card(2));
    EXPECT_TRUE(f.card(0)->look().disabled) << "image cards take no clicks while clearing";
    EXPECT_FALSE(f.card(1)->look().disabled);
    EXPECT_FALSE(f.card(2)->look().disabled);

    f.media().clearing_full_images = false;
    FilePreview preview;
    preview.media_key = "media/clip.mp4";
    preview.content_type = 5;
    // The busy state goes by the message as well as by the media key. Sequence number 58 is the
    // video's.
    preview.message = PreviewedMessage{kPeer, 58};
    f.media().file_preview = preview;
    f.chat().request_render();
    f.settle();
    // The card is fetched again after the render instead of being kept from before it.
    ASSERT_TRUE(f.card(1));
    EXPECT_TRUE(f.card(1)->look().busy);
    EXPECT_TRUE(f.card(1)->look().disabled);
    EXPECT_EQ(f.tooltip(QStringLiteral("preview-58-None")), "正在加载视频…");

    // Another message with the same key is not the one being loaded.
    f.media().file_preview->message = PreviewedMessage{kPeer, 99};
    f.chat().request_render();
    f.settle();
    EXPECT_FALSE(f.card(1)->look().busy);
    f.media().file_preview->message = PreviewedMessage{kPeer, 58};
    // The right message is put back first, so the failed download is the only reason left for the
    // card not to be busy.
    f.media().file_preview->download_failed = true;
    f.chat().request_render();
    f.settle();
    EXPECT_FALSE(f.card(1)->look().busy);
}

TEST(AttachmentCards, TheRowLaysOutAgainWhenThePictureComesAndDecodesItOnce) {
    CardFixture f;
    f.show({card_message(2, "[图片]")});
    ASSERT_TRUE(f.view().painted_row(0));
    const int before = f.view().painted_row(0)->height();
    // Guards the comparison below: had the row been tall from the start, the later height would
    // prove nothing.
    EXPECT_LT(before, 100) << "a labelled button";

    f.media().cache.insert("media/lake.png", media_states::FullImage{solid_png(100, 100, Qt::red)});
    f.chat().request_render();
    f.settle();
    ASSERT_TRUE(f.view().painted_row(0));
    // The message did not change, only the cache did, so a row height kept under the message alone
    // would still be that of the button.
    EXPECT_GE(f.view().painted_row(0)->height(), 376);
    const std::uint64_t decodes = f.chat().features().timeline.card_pixmaps->decodes();
    EXPECT_GE(decodes, 1u);
    // Renders with nothing changed must reuse the scaled picture. A decode for each render would
    // raise the count by at least 3.
    for (int i = 0; i < 3; ++i) {
        f.chat().request_render();
        f.settle();
    }
    EXPECT_EQ(f.chat().features().timeline.card_pixmaps->decodes(), decodes);
}

TEST(AttachmentCards, PixmapCacheIsBounded) {
    CardPixmaps pixmaps;
    const EncodedImageRef first = solid_png(40, 30, Qt::blue);
    // The size is given in logical pixels and the ratio is 2, so 20 × 15 has to come back as 40 ×
    // 30 real pixels; the last argument rounds the corners.
    const QPixmap shown = pixmaps.pixmap(*first, QSize(20, 15), 2.0, 4);
    EXPECT_EQ(shown.size(), QSize(40, 30)) << "device pixels";
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(20, 15));
    const QImage pixels = shown.toImage();
    EXPECT_EQ(pixels.pixelColor(20, 15), QColor(Qt::blue));
    EXPECT_EQ(pixels.pixelColor(0, 0).alpha(), 0) << "a rounded corner";
    // Each width from 1 up makes a different file, so no picture finds an earlier entry. Ten more
    // than the bound push out the first picture and some that follow it.
    for (int i = 0; i < static_cast<int>(kMaxCardPixmaps) + 10; ++i) {
        EXPECT_FALSE(pixmaps.pixmap(*solid_png(1 + i, 1, Qt::blue), QSize(8, 8), 1.0, 2).isNull());
    }
    EXPECT_EQ(pixmaps.size(), kMaxCardPixmaps);
    const std::uint64_t before = pixmaps.decodes();
    pixmaps.pixmap(*first, QSize(20, 15), 2.0, 4);
    EXPECT_EQ(pixmaps.decodes(), before + 1) << "the least recently used went first";
    const EncodedImage broken(ImageFormat::Png, QByteArray("not a picture"));
    // A picture that cannot be decoded gives a null pixmap, and the call after it finds that
    // result kept, so it leaves the decode count as it was.
    EXPECT_TRUE(pixmaps.pixmap(broken, QSize(8, 8), 1.0, 2).isNull());
    const std::uint64_t decodes = pixmaps.decodes();
    EXPECT_TRUE(pixmaps.pixmap(broken, QSize(8, 8), 1.0, 2).isNull());
    EXPECT_EQ(pixmaps.decodes(), decodes) << "a failed decode is not retried per frame";
}

TEST(AttachmentCards, AnAnimatedCardPlaysOnlyWhileInView) {
    CardFixture f;
    const auto gif = std::make_shared<const EncodedImage>(
        ImageFormat::Gif, test::colour_frames_gif({test::GifColour::Red, test::GifColour::Blue}));
    f.media().cache.insert("media/lake.png", media_states::FullImage{gif});
    f.show({card_message(3, "[动图]")});
    AnimatedImages& player = *f.chat().features().timeline.card_animations;
    const auto image = f.view().element_rect(kBase + QStringLiteral("-image"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(376, 376)) << "a 1 × 1 picture scaled up";
    const QRect middle(image->center(), QSize(4, 4));
    // The key and the number of layouts are taken before the frames are awaited and compared
    // afterwards. If the frame were part of the key, each tick would lay the row out again.
    const std::string key = f.card()->look().cache_key();
    const std::size_t layouts = f.view().layout_cache().size();
    // Both frames show, one after the other, in the painted frame.
    for (const QColor colour : {QColor(Qt::blue), QColor(Qt::red), QColor(Qt::blue)}) {
        EXPECT_TRUE(run_until([&] {
            f.settle();
            return f.painted_in(middle, colour);
        })) << colour.name().toStdString();
    }
    EXPECT_TRUE(player.running());
    EXPECT_EQ(player.decodes(), 1u) << "one decode for every frame";
    EXPECT_EQ(f.card()->look().cache_key(), key) << "frames leave the layout alone";
    EXPECT_EQ(f.view().layout_cache().size(), layouts);
    CardPixmaps& pixmaps = *f.chat().features().timeline.card_pixmaps;
    // One scaled pixmap for red and one for blue, although the loop above has already come round.
    EXPECT_EQ(pixmaps.frame_pixmaps(), 2u) << "each frame scaled once";
    EXPECT_LE(pixmaps.frame_bytes(), kMaxCardFramePixmapBytes);

    // Scrolled out of view under newer messages: the timer stops.
    std::vector<ChatMessage> messages = {card_message(3, "[动图]")};
    for (int i = 0; i < 40; ++i) {
        ChatMessage text = card_message(1, "第 " + std::to_string(i) + " 条");
        text.attachment.reset();
        text.id = "t" + std::to_string(i);
        // Numbers from 100 on keep these messages after the card's 57.
        text.seq = 100 + static_cast<std::uint64_t>(i);
        messages.push_back(text);
    }
    f.show(messages);
    ASSERT_TRUE(run_until([&] {
        f.settle();
        // The card may be gone from the view's elements or may still be listed outside the
        // viewport; either counts as out of view.
        return !f.view().element_rect(kBase).has_value() ||
               !f.view().element_rect(kBase)->intersects(f.view().viewport()->rect());
    })) << "the card left the viewport";
    EXPECT_TRUE(run_until([&] { return !player.running(); }));
    run_briefly();
    EXPECT_FALSE(player.running()) << "no timer while scrolled out";

    // Back in view it plays again; a hidden view stops it.
    f.view().verticalScrollBar()->setValue(0);
    EXPECT_TRUE(run_until([&] { return player.running(); }));
    f.pane->hide();
    // Checked right after the hide with no wait between, so hiding has to stop the timer at once.
    EXPECT_FALSE(player.running());
    // Leaving the view and coming back reuses the frames that were decoded at the start.
    EXPECT_EQ(player.decodes(), 1u);
}

// Each case shows message 57, if it is loaded, followed by a reply to it, and looks at the card
// inside the reply's quote block. The quoted message's own row carries a card with the same ids,
// which decides how the rectangles are found below.
TEST(AttachmentCards, QuoteBlocksShowTheQuotedMessagesCard) {
    struct Case {
        const char* name;
        std::uint16_t quoted_type;  // 0: a reply to a message that is not loaded
        std::string quoted_text;
        std::function<void(CardFixture&)> prepare;
        std::optional<CardBody> body;  // none: the quote has no card
        QString label;
        QSize size;  // of the card's element; empty: a text button
        bool disabled = false;
    };
    const auto cached = [](CardFixture& f) {
        f.media().cache.insert("media/lake.png",
                               media_states::FullImage{solid_png(100, 100, Qt::red)});
    };
    const Case cases[] = {
        {"picture", 2, "[图片]", cached, CardBody::Picture, "预览图片", {376, 376}},
        {"not fetched", 2, "[图片]", {}, CardBody::Button, "预览图片", {}},
        {"video placeholder",
         5,
         "视频 · 00:12",
         {},
         CardBody::VideoPlaceholder,
         "全屏播放视频",
         {192, 96}},
        {"file", 8, "[文件] report.pdf", {}, CardBody::SaveButton, "另存文件", {}},
        {"while clearing",
         2,
         "[图片]",
         [](CardFixture& f) {
             f.media().clearing_full_images = true;
             f.media().cache.insert("media/lake.png",
                                    media_states::FullImage{solid_png(100, 100, Qt::red)});
         },
         CardBody::Picture,
         "预览图片",
         {376, 376},
         true},
        {"text only", 1, "你好", {}, std::nullopt, {}, {}},
        {"not loaded", 0, "", {}, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        if (c.prepare) {
            c.prepare(f);
        }
        // With type 0 the message is built but never shown, so the 2 only keeps the call valid.
        ChatMessage quoted = card_message(c.quoted_type ? c.quoted_type : 2, c.quoted_text);
        if (c.quoted_type == 1) {
            quoted.attachment.reset();
        }
        const ChatMessage reply = reply_to_57();
        std::vector<ChatMessage> shown = {reply};
        if (c.quoted_type) {
            shown.insert(shown.begin(), quoted);
        }
        f.show(shown);
        // The reply comes last whether or not the quoted message stands before it.
        const MessageRow* row = f.view().painted_row(shown.size() - 1);
        ASSERT_TRUE(row);
        const AttachmentCardPart* card = row->quote_attachment();
        // Covers the cases without a card as well: both a quoted text and a message that is not
        // loaded must give null.
        ASSERT_EQ(card != nullptr, c.body.has_value());
        if (!card) {
            continue;
        }
        EXPECT_EQ(card->look().body, *c.body);
        EXPECT_EQ(card->look().label, c.label);
        EXPECT_EQ(card->look().id, kBase) << "the quoted message's own ids";
        EXPECT_EQ(card->look().disabled, c.disabled);
        // The card's element lies inside the reply's quote block, under its two lines.
        const auto quote_rect = f.view().element_rect(QStringLiteral("quoted-message-57"));
        ASSERT_TRUE(quote_rect);
        std::optional<QRect> in_quote, quote_in_row;
        // The view can have two elements named `kBase`, one on the quoted message's row and one in
        // the quote. Searching the reply's own elements makes sure that the second one is
        // measured.
        for (const RowElement& e : row->elements()) {
            if (e.id == kBase) {
                in_quote = e.rect;
            } else if (e.id == QStringLiteral("quoted-message-57")) {
                quote_in_row = e.rect;
            }
        }
        ASSERT_TRUE(in_quote && quote_in_row);
        // The row's elements are in row coordinates and `quote_rect` is in view coordinates. The
        // distance between the two places of the block moves the card over: a block at (10, 5) in
        // the row and (10, 405) in the view shifts it by (0, 400).
        const QRect card_rect =
            in_quote->translated(quote_rect->topLeft() - quote_in_row->topLeft());
        EXPECT_TRUE(quote_rect->contains(card_rect)) << "inside the block";
        // The block's top 37 pixels belong to the sender's name and the quoted line.
        EXPECT_GE(card_rect.top(), quote_rect->top() + 37) << "under the sender and the line";
        if (!c.size.isEmpty()) {
            EXPECT_EQ(card_rect.size(), c.size);
        }
        // Only the start of the id is compared, because over a picture the topmost element may be
        // the one ending in "-image".
        EXPECT_TRUE(f.view().element_at(card_rect.center()).startsWith(kBase))
            << "the card takes the pointer inside the block";
        // A point 28 pixels below the top lies on the quoted line, above the 37 where the card may
        // begin.
        EXPECT_EQ(f.view().element_at(QPoint(quote_rect->left() + 12, quote_rect->top() + 28)),
                  QStringLiteral("quoted-message-57"))
            << "the quoted line above it is still the block";
        if (c.body == CardBody::Picture) {
            EXPECT_TRUE(f.painted_in(QRect(card_rect.center(), QSize(4, 4)), Qt::red));
        }
    }
}

TEST(AttachmentCards, TheQuoteGrowsWhenItsPictureComes) {
    CardFixture f;
    const ChatMessage reply = reply_to_57();
    f.show({card_message(2, "[图片]"), reply});
    ASSERT_TRUE(f.view().painted_row(1));
    // The height while the quote still holds a text button for the picture that is not fetched.
    const int before = f.view().painted_row(1)->height();
    f.media().cache.insert("media/lake.png", media_states::FullImage{solid_png(100, 100, Qt::red)});
    f.chat().request_render();
    f.settle();
    ASSERT_TRUE(f.view().painted_row(1));
    // The picture adds 376 pixels and the button goes away; 40 allows for the button's height, so
    // the row must grow by at least 336.
    EXPECT_GE(f.view().painted_row(1)->height(), before + 376 - 40)
        << "the reply's cached layout follows its quote's card";
}

// Takes the items through the same two steps as a row, first the inputs and then the look, without
// a window. An item that gives no inputs has no card.
TEST(AttachmentCards, MergedForwardItemsCards) {
    MediaCache cache;
    cache.insert("media/lake.png", media_states::FullImage{solid_png(100, 100, Qt::red)});
    const AttachmentSources sources{&cache, nullptr, false};
    const QByteArray jpeg = testing::encode_image(testing::filled(40, 30, Qt::green), "jpeg");
    struct Case {
        const char* name;
        std::size_t position;
        std::optional<MessageAttachment> attachment;
        std::string text;
        std::optional<CardBody> body;  // none: no card
        QString label;
        std::optional<QString> duration;
        CardSize size;
    };
    const auto attachment = [](std::uint16_t kind, std::string path) {
        MessageAttachment a;
        a.kind = kind;
        a.path = std::move(path);
        return a;
    };
    // The path has no entry in the cache, so a picture can only come from the JPEG held in the
    // item. It is 40 × 30, and at a width of 376 the height is 376 × 30 / 40 = 282.
    MessageAttachment inline_image = attachment(2, "media/other.png");
    inline_image.inline_jpeg = Bytes(jpeg.begin(), jpeg.end());
    MessageAttachment sized_video = attachment(5, "media/clip.mp4");
    // 1920 × 1080 at a width of 376 gives a height of 211.5, a fraction that the look keeps. The
    // case without dimensions gets 192 × 96.
    sized_video.video_dimensions = Dimensions{1920, 1080};
    // The positions differ from the order of the cases, so the ids checked below must come from
    // the position passed in. A file here gets a preview button, whereas on its own row it gets a
    // save button.
    const Case cases[] = {
        {"cached picture",
         0,
         attachment(2, "media/lake.png"),
         "[图片]",
         CardBody::Picture,
         "预览图片",
         std::nullopt,
         {376, 376}},
        {"inline preview",
         3,
         inline_image,
         "[图片]",
         CardBody::Picture,
         "预览图片",
         std::nullopt,
         {376, 282}},
        {"not fetched",
         1,
         attachment(3, "media/none.gif"),
         "[动图]",
         CardBody::Button,
         "预览图片",
         std::nullopt,
         {}},
        {"a file is a card",
         2,
         attachment(8, "files/a.pdf"),
         "[文件] a.pdf",
         CardBody::Button,
         "预览文件",
         std::nullopt,
         {}},
        {"video caption",
         4,
         sized_video,
         "视频 · 00:07",
         CardBody::VideoPlaceholder,
         "全屏播放视频",
         QStringLiteral("00:07"),
         {376, 211.5f}},
        {"short video text",
         5,
         attachment(5, "media/clip.mp4"),
         "视频",
         CardBody::VideoPlaceholder,
         "全屏播放视频",
         std::nullopt,
         {192, 96}},
        {"sticker",
         9,
         attachment(12, "media/s.webp"),
         "[贴图]",
         CardBody::Button,
         "播放贴图",
         std::nullopt,
         {}},
        {"voice clip",
         6,
         attachment(4, "media/v.amr"),
         "语音 · 0:07",
         std::nullopt,
         {},
         std::nullopt,
         {}},
        {"no attachment", 7, std::nullopt, "文字", std::nullopt, {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardItem item;
        item.sender = "小王";
        item.text = c.text;
        item.attachment = c.attachment;
        // The last argument is the message that holds the forwarded items, since they have no
        // sequence number of their own; it must come back unchanged in the inputs.
        const auto in = forward_attachment_inputs(item, c.position, PreviewedMessage{kPeer, 80});
        // A voice clip has an attachment and still gets no inputs, just like an item without one.
        ASSERT_EQ(in.has_value(), c.body.has_value());
        if (!in) {
            continue;
        }
        EXPECT_EQ(in->base_id, "forward-preview-" + std::to_string(c.position));
        EXPECT_EQ(in->message, (PreviewedMessage{kPeer, 80}));
        const CardLook look = attachment_card_look(*in, sources);
        EXPECT_EQ(look.body, *c.body);
        EXPECT_EQ(look.label, c.label);
        // Only the part after the dot is a duration: "视频 · 00:07" gives "00:07", and a bare "视频"
        // gives none.
        EXPECT_EQ(look.duration, c.duration);
        EXPECT_NEAR(look.size.width, c.size.width, 0.01);
        EXPECT_NEAR(look.size.height, c.size.height, 0.01);
    }
}

TEST(AttachmentCards, BotImageCardOverlaysScaleWithTheCard) {
    struct Case {
        std::optional<std::uint16_t> size;
        std::optional<std::string> colour;
        double title_px;  // at scale 0.5
        QColor shown;
    };
    // Sizes from 8 to 48 are used and then halved, so 48 gives 24. With 7, 49 or no size the
    // default of 16 applies and gives 8. A colour that is not # and six hex digits, such as
    // "#GG0000" or "red", turns white.
    const Case cases[] = {
        {7, "#00ff00", 8, QColor(0, 255, 0)},
        {8, "#0000FF", 4, QColor(0, 0, 255)},
        {48, "#GG0000", 24, Qt::white},
        {49, "red", 8, Qt::white},
        {std::nullopt, std::nullopt, 8, Qt::white},
    };
    for (const Case& c : cases) {
        BotImageCard card;
        card.dimensions = {752, 800};  // fitted: 376 × 400
        card.title = {"标题", 0.5f, 0.5f, ImageCardAnchor::Center, c.size, c.colour, {}};
        card.label = {"说明", 1, 1, ImageCardAnchor::BottomRight, c.size, c.colour, 700};
        // Half of the fitted 376 × 400, so positions and text sizes should come out at scale 0.5.
        const auto [title, label] = image_card_overlays(card, QSizeF(188, 200));
        EXPECT_DOUBLE_EQ(title.pixel_size, c.title_px) << (c.size ? *c.size : 0);
        EXPECT_EQ(title.color, c.shown);
        EXPECT_EQ(label.weight, 700);
        // The title gives no weight of its own, so 600 is the default.
        EXPECT_EQ(title.weight, 600);
        // Anchored at the bottom right corner, inside the card.
        EXPECT_DOUBLE_EQ(label.box.right(), 188);
        EXPECT_DOUBLE_EQ(label.box.bottom(), 200);
        EXPECT_NEAR(title.box.center().x(), 94, 0.01);
        // The line is 1.2 times the unscaled text size plus 4 pixels of padding, then scaled. For
        // a size of 16 that is (19.2 + 4) × 0.5 = 11.6.
        EXPECT_DOUBLE_EQ(title.box.height(), (1.2 * (c.title_px * 2) + 4) * 0.5);
    }

    CardFixture f;
    ChatMessage m = card_message(1, "卡片");
    // The message holds the card through a shared pointer, so the second half below changes a copy
    // and leaves this one as it is.
    auto card = std::make_shared<BotImageCard>();
    card->dimensions = {752, 800};
    card->title = {"标题标题", 0.5f, 0.5f, ImageCardAnchor::Center, 40, "#00ff00", {}};
    card->label = {"x", 0, 0, ImageCardAnchor::TopLeft, {}, {}, {}};
    m.detail = MessageDetail{MessageDetail::BotImageCard{card}};
    m.attachment = "media/card.png";
    f.show({m});
    const AttachmentCardPart* part = f.card();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->look().body, CardBody::BotImageCard);
    EXPECT_EQ(part->look().label, "预览图片卡片");
    const auto rect = f.view().element_rect(kBase);
    ASSERT_TRUE(rect);
    // 752 × 800 is scaled by 0.5 to the width of 376. The picture itself is not in the cache, so
    // the size comes from the card's dimensions.
    EXPECT_EQ(rect->size(), QSize(376, 400));
    EXPECT_TRUE(
        f.painted_in(QRect(rect->center() - QPoint(30, 10), QSize(60, 20)), QColor(0, 255, 0)))
        << "the title in its own colour at the card's middle";

    // A label wider than the card starts inside its padding at the card's left edge: its first
    // letter is shown, whatever runs past the right edge.
    CardFixture wide;
    auto wide_card = std::make_shared<BotImageCard>(*card);
    // The 100 spaces make the title wider than the card while painting nothing, so the only
    // magenta pixels are those of the "W".
    wide_card->title = {
        "W" + std::string(100, ' '), 0, 0, ImageCardAnchor::TopLeft, 40, "#ff00ff", {}};
    m.detail = MessageDetail{MessageDetail::BotImageCard{wide_card}};
    wide.show({m});
    const auto wide_rect = wide.view().element_rect(kBase);
    ASSERT_TRUE(wide_rect);
    const auto [wide_title, unused] = image_card_overlays(*wide_card, QSizeF(wide_rect->size()));
    EXPECT_EQ(wide_title.box.left(), 0);
    // The box is cut to the card's width; centring the full text in it would push the first letter
    // past the left edge.
    EXPECT_EQ(wide_title.box.width(), wide_rect->width());
    // The patch is as high as the title's box at full scale: 1.2 × 40 + 4 = 52.
    EXPECT_TRUE(wide.painted_in(QRect(wide_rect->topLeft(), QSize(50, 52)), QColor(255, 0, 255)))
        << "the first letter at the left";
}

}  // namespace
}  // namespace mirvok::window
