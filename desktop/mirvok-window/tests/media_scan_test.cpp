// The choice of the next media request: the request kind each message gets, the order of the
// walks around the visible rows, the budget of the look-ahead among the newest messages, and the
// merged forward of the detail panel before the timeline.
#include "mirvok-window/media/media_scan.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "media_messages.hpp"

namespace mirvok::window::test {
namespace {

namespace ms = media_states;

// Has no attachment, so a walk that read the key of such a message without checking would fail on
// it.
ChatMessage text() {
    ChatMessage m;
    m.content_type = 1;
    m.text = "hi";
    return m;
}

TEST(MediaFetchForMessage, PicksTheRequestKindByTypeAndCache) {
    struct Case {
        const char* name;
        ChatMessage message;
        // Fills the empty cache before the message is looked up, so each case states just the
        // entries that matter to it.
        std::function<void(MediaCache&)> prepare;
        // The key to request first, then the original's key. For p.png these are p.png_t640.jpg
        // and p.png; a video has no second key, whether its cover or the file itself is requested.
        std::optional<MediaFetch> fetch;
    };
    const auto none = [](MediaCache&) {};
    const std::vector<Case> cases = {
        {"png: preview first, original second (108)", media_of(2, "p.png"), none,
         MediaFetch{"p.png_t640.jpg", "p.png"}},
        {"gif image: whole (109)", media_of(2, "g.gif"), none, MediaFetch{"g.gif", "g.gif"}},
        {"animated image: whole (109)", media_of(3, "a.png"), none, MediaFetch{"a.png", "a.png"}},
        {"video with cover: the cover (105)", media_of(5, "v.mp4", cover_detail("c.jpg")), none,
         MediaFetch{"c.jpg", std::nullopt}},
        {"video without cover: the video (105)", media_of(5, "v.mp4"), none,
         MediaFetch{"v.mp4", std::nullopt}},
        {"unavailable preview: the original", media_of(2, "p.png"),
         [](MediaCache& c) { c.insert("p.png_t640.jpg", ms::Unsupported{}); },
         MediaFetch{"p.png", "p.png"}},
        {"preview held: nothing", media_of(2, "p.png"),
         [](MediaCache& c) { c.insert("p.png_t640.jpg", ms::Preview{some_image()}); },
         std::nullopt},
        {"full image held: nothing", media_of(2, "p.png"),
         [](MediaCache& c) { c.insert("p.png", ms::FullImage{some_image()}); }, std::nullopt},
        {"preview and original both unavailable", media_of(2, "p.png"),
         [](MediaCache& c) {
             // With the preview alone unavailable the original is requested, as in the case
             // further up; the second entry closes that way too, and nothing is left to ask for.
             c.insert("p.png_t640.jpg", ms::Failed{});
             c.insert("p.png", ms::Failed{});
         },
         std::nullopt},
        {"file download under way", media_of(3, "a.gif"),
         [](MediaCache& c) { c.file_downloads["a.gif"] = std::make_shared<const MediaToken>(); },
         std::nullopt},
        {"file type", media_of(8, "doc.pdf"), none, std::nullopt},
        {"text", text(), none, std::nullopt},
    };
    for (const Case& c : cases) {
        MediaCache cache;
        c.prepare(cache);
        EXPECT_EQ(message_media_fetch(cache, c.message), c.fetch) << c.name;
    }
}

// Position i has the key "m<i>.gif". This type is requested whole under its own key, so the key
// that is chosen tells the position directly.
std::vector<ChatMessage> images(std::size_t count) {
    std::vector<ChatMessage> list;
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(media_of(3, "m" + std::to_string(i) + ".gif"));
    }
    return list;
}

// Every key but those of the listed positions is being downloaded already, so each walk's reach
// shows.
MediaCache all_held_but(const std::vector<ChatMessage>& list, std::vector<std::size_t> missing) {
    MediaCache cache;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (std::find(missing.begin(), missing.end(), i) == missing.end()) {
            // A download under way makes a message yield no request, yet it stays a media message
            // and still uses up the look-ahead's budget. Every message in the list must have an
            // attachment, since the key is read unchecked.
            cache.file_downloads[*list[i].attachment] = std::make_shared<const MediaToken>();
        }
    }
    return cache;
}

// Reduces the answer to its first key, which is enough to see which row was chosen. The visible
// items are counted from one, while the missing positions are counted from zero.
std::optional<std::string> chosen(const std::vector<ChatMessage>& list, const MediaCache& cache,
                                  VisibleItems visible, std::span<const ForwardItem> forward = {}) {
    const session::MessageListView view(list);
    const auto fetch = next_visible_media(cache, forward, &view, visible);
    return fetch ? std::optional(fetch->first) : std::nullopt;
}

TEST(NextVisibleMedia, WalksVisibleRowsBottomFirstThenAroundThenNewest) {
    // 100 messages; items 41..50 visible show positions 40..49.
    const auto list = images(100);
    const VisibleItems visible{41, 50};
    struct Case {
        const char* name;
        std::vector<std::size_t> missing;
        std::optional<std::string> first;
    };
    // Around rows 40..49 the walks reach 39 and 38 above and 50, 51 and 52 below. The newest 24
    // are positions 76..99, but the budget of eight ends at 99 - 7 = 92. The rows from 93 to 99
    // count against it although they are already downloading, so 91 is out of reach.
    const std::vector<Case> cases = {
        {"bottom visible row first", {40, 45, 49}, "m49.gif"},
        {"top visible row", {40}, "m40.gif"},
        {"row just above", {38, 39}, "m39.gif"},
        {"second row above", {38}, "m38.gif"},
        {"third row above is not looked at", {37}, std::nullopt},
        {"rows below in order", {51, 52}, "m51.gif"},
        {"third row below", {52}, "m52.gif"},
        {"fourth row below is not looked at before the newest", {53}, std::nullopt},
        {"newest 24, newest first", {80, 99}, "m99.gif"},
        {"the eighth newest media", {92}, "m92.gif"},
        {"the ninth newest is over the budget", {91}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chosen(list, all_held_but(list, c.missing), visible), c.first) << c.name;
    }
}

TEST(NextVisibleMedia, VisibleRangeIsBoundedAndSaturates) {
    const auto list = images(100);
    // Items 1..60 visible: only the 24 bottom rows (positions 36..59) count as visible.
    EXPECT_EQ(chosen(list, all_held_but(list, {35}), VisibleItems{1, 60}), "m35.gif");  // above
    // The rows above start from the bounded range: 35 and 34 are looked at and 33 is one too far,
    // although all three lie within the items given as visible.
    EXPECT_EQ(chosen(list, all_held_but(list, {33}), VisibleItems{1, 60}), std::nullopt);
    EXPECT_EQ(chosen(list, all_held_but(list, {36}), VisibleItems{1, 60}), "m36.gif");
    // Nothing visible at all: row 0 is still the row above.
    EXPECT_EQ(chosen(list, all_held_but(list, {0}), VisibleItems{0, 0}), "m0.gif");
    // A visible range past the list is cut to it.
    EXPECT_EQ(chosen(list, all_held_but(list, {99}), VisibleItems{95, 140}), "m99.gif");
}

TEST(NextVisibleMedia, VideosWithoutPictureCountOnlyInTheLastWalk) {
    // Newest 24 with nothing visible nearby: the visible rows are far above.
    std::vector<ChatMessage> list = images(100);
    // Newest first the list ends in a bare video, a video with a cover and another bare one. The
    // visible items 2 and 3 are far away, so only the walks over the newest messages can find
    // them.
    list[99] = media_of(5, "bare.mp4");
    list[98] = media_of(5, "covered.mp4", cover_detail("cover.jpg"));
    list[97] = media_of(5, "older_bare.mp4");
    MediaCache cache = all_held_but(list, {97, 98, 99});
    const VisibleItems far{2, 3};
    // The covered video wins over the newer bare one, which the budgeted walk passes over because
    // it has no picture.
    EXPECT_EQ(chosen(list, cache, far), "cover.jpg");
    cache.insert("cover.jpg", ms::Preview{some_image()});
    // Walk 5 takes the newest video without a picture only.
    EXPECT_EQ(chosen(list, cache, far), "bare.mp4");
    // After the newest bare video has failed, the walk does not go on to older_bare.mp4, although
    // that one is still missing.
    cache.insert("bare.mp4", ms::Failed{});
    EXPECT_EQ(chosen(list, cache, far), std::nullopt);
}

TEST(FindLastMediaMessage, SpendsTheBudgetOnQualifyingMessagesFromTheEnd) {
    std::vector<ChatMessage> list;
    // Pictures and texts alternate, so ten pictures fill twenty positions. A budget spent on every
    // message would end after four pictures and not after eight.
    for (int i = 0; i < 10; ++i) {
        list.push_back(media_of(2, "i" + std::to_string(i) + ".png"));
        list.push_back(text());
    }
    list.push_back(media_of(5, "bare.mp4"));  // no picture: not counted
    list.push_back(media_of(5, "reply.mp4", MessageDetail{MessageDetail::Reply{}}));
    const session::MessageListView view(list);
    // The keys in the order in which the callback sees them. It reads the attachment unchecked,
    // which works because texts are passed over before it is called.
    std::vector<std::string> examined;
    const auto result = find_last_media_message(view, 0, view.len(), 8, [&](const ChatMessage& m) {
        examined.push_back(*m.attachment);
        return std::optional<MediaFetch>{};
    });
    EXPECT_FALSE(result);
    const std::vector<std::string> expected = {"i9.png", "i8.png", "i7.png", "i6.png",
                                               "i5.png", "i4.png", "i3.png", "i2.png"};
    EXPECT_EQ(examined, expected);
    // The first answer ends the walk.
    examined.clear();
    const auto first = find_last_media_message(view, 0, view.len(), 8, [&](const ChatMessage& m) {
        examined.push_back(*m.attachment);
        // Answers at the second call: i9.png is examined and declined, then i8.png is taken and
        // nothing older is looked at.
        return examined.size() == 2 ? std::optional(MediaFetch{*m.attachment, {}}) : std::nullopt;
    });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, "i8.png");
}

TEST(NextVisibleMedia, MergedForwardItemsComeFirst) {
    const auto list = images(10);
    // The newest row is left missing, so the timeline has a request to offer. An answer from the
    // forward then shows that it goes first, and m9.gif shows that the forward had nothing.
    const MediaCache cache = all_held_but(list, {9});
    const auto item = [](std::uint16_t kind, std::string key, std::optional<std::string> thumb) {
        ForwardItem f;
        f.attachment = MessageAttachment{
            kind, std::move(key), std::nullopt, std::move(thumb), std::nullopt, std::nullopt};
        return f;
    };
    // The file comes first and yields no request, so the walk must go on to the picture; its
    // thumbnail is requested first and its own key second.
    std::vector<ForwardItem> forward = {
        item(8, "file.pdf", std::nullopt),
        item(2, "fwd.png", "fwd_thumb.jpg"),
    };
    const session::MessageListView view(list);
    EXPECT_EQ(next_visible_media(cache, forward, &view, {1, 10}),
              (MediaFetch{"fwd_thumb.jpg", "fwd.png"}));
    // A video whose thumbnail is its own key, and an unavailable thumbnail: the key itself.
    forward = {item(5, "v.mp4", "v.mp4")};
    EXPECT_EQ(next_visible_media(cache, forward, &view, {1, 10}),
              (MediaFetch{"v.mp4", std::nullopt}));
    // A copy, so the failed thumbnail does not carry over into the last check, which uses the
    // original cache.
    MediaCache failed = cache;
    failed.insert("t.jpg", ms::Failed{});
    forward = {item(3, "a.gif", "t.jpg")};
    EXPECT_EQ(next_visible_media(failed, forward, &view, {1, 10}), (MediaFetch{"a.gif", "a.gif"}));
    // Only the first 24 items are looked at; then the timeline.
    forward.assign(24, item(8, "file.pdf", std::nullopt));
    // This is the 25th item. It would yield a request if it were looked at, so the timeline's
    // m9.gif shows that the walk stops after 24.
    forward.push_back(item(2, "late.png", std::nullopt));
    EXPECT_EQ(next_visible_media(cache, forward, &view, {1, 10}), (MediaFetch{"m9.gif", "m9.gif"}));
}

}  // namespace
}  // namespace mirvok::window::test
