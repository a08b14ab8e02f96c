// The media cache's rules and bounds: one state per key within 64, a full-size image never
// replaced by a preview, a failure never hiding an image, completions that act only for the very
// current request, the remembered video's size and "ftyp" test, and the byte bounds of the
// full-size images and the inline previews.
#include "mirvok-window/media/media_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "testing/encoded_images.hpp"

namespace mirvok::window::test {
namespace {

namespace ms = media_states;

// The bytes are only `size` copies of `fill`, not a decodable PNG, which is enough where images
// are just weighed or compared. Each call allocates a new value, and two EncodedImageRef are equal
// only when they point at the same one, so an EXPECT_EQ on them checks identity, not content.
EncodedImageRef image_of(std::size_t size, char fill = 'x') {
    return std::make_shared<const EncodedImage>(ImageFormat::Png,
                                                QByteArray(static_cast<qsizetype>(size), fill));
}

// Built with parentheses inside make_shared, so this is `size` bytes of value 7, not a two-element
// list.
SharedBytes bytes_of(std::size_t size) {
    return std::make_shared<const Bytes>(size, std::uint8_t{7});
}

// Each call makes a new string object, and with it a new request, even for a key used before. The
// returned pointer is the token to hand to complete_request.
MediaRequest current(MediaCache& cache, const std::string& key) {
    cache.current_request = std::make_shared<const std::string>(key);
    return cache.current_request;
}

TEST(MediaCache, SixtyFifthKeyEvictsTheOldestWhateverItsState) {
    MediaCache cache;
    cache.insert("k0", ms::FullImage{image_of(4)});
    for (int i = 1; i < 64; ++i) {
        cache.insert("k" + std::to_string(i), ms::Failed{});
    }
    // k0 to k63 make exactly 64 entries, so the bound is reached but nothing has been pushed out
    // yet.
    ASSERT_TRUE(cache.full_image("k0"));
    // Inserting a held key again moves it, not a new entry.
    cache.insert("k63", ms::Unsupported{});
    EXPECT_TRUE(cache.full_image("k0"));
    // The 65th distinct key. k0 goes although it alone holds a picture and all the others are
    // failures: age decides, not the worth of the state.
    cache.insert("k64", ms::Failed{});
    EXPECT_FALSE(cache.state_of("k0"));
    // An evicted key leaves no trace, so it counts as never fetched.
    EXPECT_TRUE(cache.needs_download("k0"));
    EXPECT_TRUE(cache.state_of("k1"));
    EXPECT_TRUE(cache.state_of("k64"));
}

TEST(MediaCache, CompletionsKeepImagesAndActOnlyForTheVeryCurrentRequest) {
    struct Case {
        const char* name;
        // The entry put in before the completion; nullopt leaves the key without any state.
        std::optional<MediaState> before;
        // Puts a picture among the kept full-size originals, which is a store apart from the
        // states, so state_of still finds nothing for the key.
        bool image_in_full_images;
        MediaState result;
        const char* expected;  // the state's name afterwards, or "none"
    };
    const auto name_of = [](const MediaState* state) -> std::string {
        if (state == nullptr) {
            return "none";
        }
        // Looked up by the variant's index, so the names must stand in the order of MediaState's
        // alternatives. A new or moved alternative needs the same change here.
        static const char* names[] = {"Preview", "VideoFrame", "FullImage", "Unsupported",
                                      "Failed"};
        return names[state->index()];
    };
    // A rejected result leaves the old state as it was. In the sixth case nothing was there, so
    // "none" shows that the failure is not even recorded while the original's picture is held.
    const std::vector<Case> cases = {
        {"preview onto nothing", std::nullopt, false, ms::Preview{image_of(3)}, "Preview"},
        {"preview never replaces a full image", ms::FullImage{image_of(3)}, false,
         ms::Preview{image_of(3)}, "FullImage"},
        {"failure keeps a full image", ms::FullImage{image_of(3)}, false, ms::Failed{},
         "FullImage"},
        {"failure keeps a preview", ms::Preview{image_of(3)}, false, ms::Failed{}, "Preview"},
        {"unsupported keeps a video frame", ms::VideoFrame{"0:03", image_of(3)}, false,
         ms::Unsupported{}, "VideoFrame"},
        {"failure keeps a kept original's image", std::nullopt, true, ms::Failed{}, "none"},
        {"failure replaces a failure", ms::Failed{}, false, ms::Unsupported{}, "Unsupported"},
        {"frame replaces a failure", ms::Failed{}, false, ms::VideoFrame{"0:03", image_of(3)},
         "VideoFrame"},
    };
    for (const Case& c : cases) {
        MediaCache cache;
        if (c.before) {
            cache.insert("key", *c.before);
        }
        if (c.image_in_full_images) {
            cache.remember_full_image("key", bytes_of(10), image_of(5));
        }
        const MediaRequest request = current(cache, "key");
        // Set by hand so that the check below can show that complete_request clears it.
        cache.decoding = true;
        cache.complete_request(request, c.result);
        EXPECT_EQ(name_of(cache.state_of("key")), c.expected) << c.name;
        // The request ends in every case, also when its result was dropped in favour of an image
        // already held.
        EXPECT_FALSE(cache.current_request) << c.name;
        EXPECT_FALSE(cache.decoding) << c.name;
    }
}

TEST(MediaCache, StaleCompletionsChangeNothing) {
    MediaCache cache;
    // `old` and `newer` both read "key", so a comparison by text would wrongly accept the old one;
    // only the pointers tell them apart.
    const MediaRequest old = current(cache, "key");
    // A newer request of the same key: equal text, another value.
    const MediaRequest newer = current(cache, "key");
    cache.decoding = true;
    cache.complete_request(old, ms::Preview{image_of(3)});
    // Compares the pointers: the newer request is still the one outstanding, and its decoding flag
    // was not cleared by the stale answer.
    EXPECT_EQ(cache.current_request, newer);
    EXPECT_TRUE(cache.decoding);
    EXPECT_FALSE(cache.state_of("key"));
    // With no request outstanding even the latest token counts as stale, and its result is
    // dropped.
    cache.current_request.reset();
    cache.complete_request(newer, ms::Preview{image_of(3)});
    EXPECT_FALSE(cache.state_of("key"));
}

TEST(MediaCache, ForgettingFailuresKeepsUnsupportedAndTheOrder) {
    MediaCache cache;
    cache.insert("a", ms::Failed{});
    cache.insert("b", ms::Unsupported{});
    cache.insert("c", ms::Failed{});
    cache.insert("d", ms::Preview{image_of(2)});
    cache.forget_failures();
    EXPECT_FALSE(cache.state_of("a"));
    EXPECT_FALSE(cache.state_of("c"));
    // Unsupported is a lasting verdict: the key stays unavailable and is not asked for again,
    // while a forgotten failure is.
    EXPECT_TRUE(cache.is_unavailable("b"));
    EXPECT_FALSE(cache.needs_download("b"));
    EXPECT_TRUE(cache.needs_download("a"));
    // The order of those kept stands: 63 more keys push out "b" first, then "d".
    for (int i = 0; i < 63; ++i) {
        cache.insert("n" + std::to_string(i), ms::Failed{});
    }
    // Forgetting left "b" and "d"; 63 new keys make 65, one over the bound, so exactly one entry
    // goes and it must be the older "b".
    EXPECT_FALSE(cache.state_of("b"));
    EXPECT_TRUE(cache.state_of("d"));
}

TEST(MediaCache, RemembersOnlyMp4sWithinTheBounds) {
    const auto video = [](std::size_t size, bool ftyp) {
        Bytes bytes(size, 0);
        // The marker takes bytes 4 to 7, so a buffer under 8 bytes has no room for it and the copy
        // would write past its end.
        if (ftyp && size >= 8) {
            std::memcpy(bytes.data() + 4, "ftyp", 4);
        }
        return std::make_shared<const Bytes>(std::move(bytes));
    };
    struct Case {
        const char* name;
        SharedBytes bytes;
        bool kept;
    };
    // Both bounds are tested on each side: 8 bytes is the least that can hold the marker, and 25 x
    // 1,048,576 = 26,214,400 bytes is the most that is kept.
    const std::vector<Case> cases = {
        {"8 bytes with ftyp", video(8, true), true},
        {"7 bytes", video(7, false), false},
        {"no ftyp", video(64, false), false},
        {"25 MiB", video(26'214'400, true), true},
        {"25 MiB and a byte", video(26'214'401, true), false},
    };
    for (const Case& c : cases) {
        MediaCache cache;
        // Remembered first, so that a refused video shows as the old one still in place rather
        // than as an empty slot.
        const SharedBytes old = video(16, true);
        cache.remember_video("old", old);
        cache.remember_video("new", c.bytes);
        ASSERT_TRUE(cache.latest_video()) << c.name;
        EXPECT_EQ(cache.latest_video()->key, c.kept ? "new" : "old") << c.name;
        // Pointer equality: the cache must share the caller's buffer, as a copy with the same
        // bytes would fail here.
        EXPECT_EQ(cache.latest_video()->bytes, c.kept ? c.bytes : old) << c.name;
    }
}

TEST(MediaCache, FullImagesStayWithinEightAnd64MiBLeastRecentlyUsedFirst) {
    MediaCache cache;
    for (int i = 0; i < 9; ++i) {
        cache.remember_full_image("k" + std::to_string(i), bytes_of(10), image_of(10));
    }
    // Nine went in, so the first, k0, was pushed out by k8.
    ASSERT_EQ(cache.full_images().size(), 8u);
    EXPECT_FALSE(cache.take_full_image("k0"));
    // Taking one makes it the most recent: the next eviction takes k2.
    ASSERT_TRUE(cache.take_full_image("k1"));
    // Taking k1 did not remove it, only moved it to the recent end. The order is now k2 to k8,
    // then k1, so the ninth entry costs k2.
    cache.remember_full_image("k9", bytes_of(10), image_of(10));
    EXPECT_TRUE(cache.take_full_image("k1"));
    EXPECT_FALSE(cache.take_full_image("k2"));

    MediaCache bytes;
    // An original of 32 MiB less 10 bytes with a 10-byte picture weighs exactly 32 MiB, so two of
    // them fill the 64 MiB bound to the byte.
    const std::size_t half = 32u << 20;
    bytes.remember_full_image("a", bytes_of(half - 10), image_of(10));
    bytes.remember_full_image("b", bytes_of(half - 10), image_of(10));
    EXPECT_EQ(bytes.full_images().size(), 2u);  // exactly 64 MiB
    // A single byte more tips the sum over, and the least recent, "a", goes. An original without a
    // picture is still kept.
    bytes.remember_full_image("c", bytes_of(1), nullptr);
    EXPECT_FALSE(bytes.take_full_image("a"));
    EXPECT_TRUE(bytes.take_full_image("c"));
    // A value over 64 MiB on its own is refused and leaves the others.
    bytes.remember_full_image("huge", bytes_of((64u << 20) - 9), image_of(10));
    EXPECT_FALSE(bytes.take_full_image("huge"));
    EXPECT_TRUE(bytes.take_full_image("b"));
}

TEST(MediaCache, QuestionsOfCardsAndScans) {
    MediaCache cache;
    cache.insert("full", ms::FullImage{image_of(1, 'f')});
    cache.insert("thumb", ms::Preview{image_of(1, 'p')});
    cache.insert("video", ms::VideoFrame{"0:03", image_of(1, 'v')});
    cache.insert("gone", ms::Failed{});
    cache.remember_full_image("kept", bytes_of(4), image_of(1, 'k'));
    // A token under the key is what marks a file download as running.
    cache.file_downloads["loading"] = std::make_shared<const MediaToken>();

    // For 2 and 3 the first key's full-size picture wins, from a state or a kept original, and the
    // second key is the fallback. For 5 the second key wins even where the first has a full
    // picture, and the first serves only when no second is given. For 8 there is no picture.
    EXPECT_EQ(cache.card_image(2, "full", "thumb"), cache.full_image("full"));
    EXPECT_EQ(cache.card_image(3, "kept", "thumb"), cache.image_for("kept"));
    EXPECT_EQ(cache.card_image(2, "none", "thumb"), cache.image_for("thumb"));
    EXPECT_EQ(cache.card_image(5, "full", "thumb"), cache.image_for("thumb"));
    EXPECT_EQ(cache.card_image(5, "video", std::nullopt), cache.image_for("video"));
    EXPECT_EQ(cache.card_image(8, "full", "thumb"), nullptr);
    // full_image answers only for full-size pictures, whereas image_for also gives previews and
    // video frames.
    EXPECT_EQ(cache.full_image("thumb"), nullptr);
    EXPECT_EQ(cache.video_duration("video"), "0:03");
    EXPECT_EQ(cache.video_duration("thumb"), std::nullopt);

    EXPECT_TRUE(cache.is_unavailable("gone"));
    EXPECT_FALSE(cache.is_unavailable("thumb"));
    // Three reasons not to fetch: a recorded failure, a download already running, and a kept
    // original with its picture.
    EXPECT_FALSE(cache.needs_download("gone"));
    EXPECT_FALSE(cache.needs_download("loading"));
    EXPECT_FALSE(cache.needs_download("kept"));
    EXPECT_TRUE(cache.needs_download("other"));
    // A kept original without a picture is fetched again for a card.
    cache.remember_full_image("undrawable", bytes_of(4), nullptr);
    EXPECT_TRUE(cache.needs_download("undrawable"));
}

TEST(MediaCache, InlinePreviewsAreDecodedOnceAndBounded) {
    const QByteArray png =
        mirvok::testing::encode_image(mirvok::testing::filled(4, 2, Qt::red), "png");
    const Bytes picture(png.begin(), png.end());
    MediaCache cache;
    const EncodedImageRef first = cache.inline_preview(picture);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.inline_preview(picture), first);  // the same decoded value
    const Bytes broken = {1, 2, 3};
    // Undecodable bytes give null, but the attempt is remembered as well, as the sum below shows.
    EXPECT_FALSE(cache.inline_preview(broken));
    const std::uint64_t with_both = cache.inline_preview_bytes();
    // An entry weighs its input plus the decoded picture; the failed one weighs just its 3 input
    // bytes.
    EXPECT_EQ(with_both, picture.size() + first->bytes().size() + broken.size());

    // 48 entries at most: 48 more failed decodes push the picture out.
    for (std::uint8_t i = 0; i < 48; ++i) {
        // The last byte differs each time, so these are 48 distinct inputs and none is answered
        // from an earlier entry.
        cache.inline_preview(Bytes{9, 9, i});
    }
    // `first` still owns the old value, so the new decode cannot land at its address and pass for
    // it by chance.
    EXPECT_NE(cache.inline_preview(picture), first);

    // Bytes over 8 MiB are decoded but never kept; at the bound they are.
    MediaCache sizes;
    // These bytes decode to nothing, so the entry weighs exactly its input.
    sizes.inline_preview(Bytes(8u << 20, 1));
    EXPECT_EQ(sizes.inline_preview_bytes(), 8u << 20);
    sizes.inline_preview(Bytes((8u << 20) + 1, 2));
    EXPECT_EQ(sizes.inline_preview_bytes(), 8u << 20);
    // A small one after a full cache drops the oldest to stay within the bound.
    sizes.inline_preview(Bytes(10, 3));
    EXPECT_EQ(sizes.inline_preview_bytes(), 10u);
}

TEST(MediaCache, ItsByteCountsCountEachBufferOnce) {
    // A video passes the "ftyp" test at bytes 4 to 7.
    const auto video_of = [](std::size_t size) {
        Bytes bytes(size, 0);
        std::copy_n("ftyp", 4, bytes.begin() + 4);
        return std::make_shared<const Bytes>(std::move(bytes));
    };
    MediaCache cache;
    EXPECT_EQ(cache.memory_bytes(), 0u);
    EXPECT_EQ(cache.image_bytes(), 0u);

    const SharedBytes video = video_of(100);
    cache.remember_video("v.mp4", video);
    // Shares its buffer with the remembered video, so both point at the same 100 bytes.
    cache.inline_video = InlineVideo{"v.mp4", {}, 1, std::nullopt, nullptr, video};
    EXPECT_EQ(cache.memory_bytes(), 100u) << "the playing card's very buffer counts once";
    // Equal bytes in a buffer of their own: buffers are told apart by address, so the sum becomes
    // 100 + 100.
    cache.inline_video->bytes = video_of(100);
    EXPECT_EQ(cache.memory_bytes(), 200u) << "a copy of its own counts too";

    cache.remember_full_image("p.png", bytes_of(30), image_of(7));
    cache.remember_voice_clip("voice", bytes_of(11), std::nullopt);
    // The original's 30 bytes count here, but not its 7-byte picture, which belongs to
    // image_bytes.
    EXPECT_EQ(cache.memory_bytes(), 200u + 30u + 11u);
    cache.insert("q.png", ms::Preview{image_of(5)});
    cache.insert("r.mp4", ms::VideoFrame{std::nullopt, image_of(3)});
    cache.insert("gone", ms::Failed{});
    EXPECT_EQ(cache.image_bytes(), 7u + 5u + 3u)
        << "the full-size image's picture and the entries'";
}

}  // namespace
}  // namespace mirvok::window::test
