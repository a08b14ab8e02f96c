// The media feature on a window with a fake worker, fed the worker's media events: which request
// each visible message gets and that only one is in flight, refusals, the answers taken into the
// cache through their background decodes, and the completions' guards (a replaced token, two
// checks of one download, an invalid original, a record gone mid-decode) and the kept anchor.
#include <gtest/gtest.h>

#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "media_messages.hpp"
#include "testing/encoded_images.hpp"

namespace mirvok::window::test {
namespace {

namespace ms = media_states;

// Starts from a numbered text message and turns it into a media one: the text is emptied and the
// key goes into the attachment.
ChatMessage media_message(std::uint64_t seq, std::uint16_t type, std::string key,
                          std::optional<MessageDetail> detail = std::nullopt) {
    ChatMessage m = numbered(kPeer, kOther, seq);
    m.content_type = type;
    m.text.clear();
    m.attachment = std::move(key);
    m.detail = std::move(detail);
    return m;
}

FilePreview waiting_preview(std::string key, std::uint16_t content_type) {
    FilePreview preview;
    // Copied here and moved into the file name on the next line; the other way round the media key
    // would be taken from an emptied string.
    preview.media_key = key;
    preview.file_name = std::move(key);
    preview.content_type = content_type;
    return preview;
}

// A real picture, so the decodes succeed. The same size gives the same bytes, which lets a test
// encode it again to learn the expected length.
Bytes png_bytes(int width = 100, int height = 50) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::red), "png");
    return Bytes(out.begin(), out.end());
}

// Bytes that no decode accepts: as a preview they end as Unsupported, as an original they are
// invalid.
Bytes text_bytes() {
    const std::string text = "no picture in here";
    return Bytes(text.begin(), text.end());
}

// One submitted media request: its kind and keys.
struct Asked {
    K kind;
    std::string first;
    // Filled only for SaveMediaTo, which carries the preview's key first and the original's here.
    std::string second;
    bool operator==(const Asked&) const = default;
};

// Lets gtest print a mismatch in readable form. It is found through the argument's namespace, so
// it must stay in the same one as Asked.
std::ostream& operator<<(std::ostream& out, const Asked& a) {
    return out << static_cast<int>(a.kind) << " " << a.first << " " << a.second;
}

struct MediaFixture : ConversationFixture {
    // Bound once to the chat window the fixture starts with. After another window is installed it
    // no longer refers to the current one, so such a test must go through f.chat().
    MediaFeature& media = chat.features().media;

    // The messages, every row painted inside the viewport, and a scan.
    void show(std::vector<ChatMessage> messages) {
        // Read before the messages are moved away below.
        const std::size_t n = messages.size();
        chat.session.stored_messages[kPeer] = std::move(messages);
        ChatTimeline& list = chat.features().timeline.timeline;
        // Item 0 is a row of its own, so message i of the vector is item i + 1 and n messages need
        // n + 1 items.
        list.reset(n + 1);
        // Each row is 40 high, so n rows fill the viewport exactly: two messages give a height of
        // 80 with rows at 0 and 40.
        list.set_viewport(300, static_cast<int>(40 * n));
        for (std::size_t item = 1; item <= n; ++item) {
            list.record_bounds(item, RowBounds{0, 40.0F * static_cast<float>(item - 1), 300, 40});
        }
        media.request_visible_media();
    }
    std::vector<Asked> asked() const {
        std::vector<Asked> out;
        for (const testing::SubmittedRequest& s : f.fake->last().submitted) {
            // A request the worker refused is left out, so a test sees just what is really under
            // way.
            if (!s.accepted) {
                continue;
            }
            // The kind is the only guide to the request's real type, so each static_cast must
            // follow the check of its own kind.
            if (s.kind == K::FetchMedia) {
                out.push_back(
                    {s.kind, static_cast<const WorkerRequest::FetchMedia&>(*s.request).key, ""});
            } else if (s.kind == K::SaveMediaTo) {
                const auto& r = static_cast<const WorkerRequest::SaveMediaTo&>(*s.request);
                out.push_back({s.kind, r.key, r.original_key});
            } else if (s.kind == K::FetchFile) {
                out.push_back({s.kind,
                               static_cast<const WorkerRequest::FetchFile&>(*s.request).file_key,
                               ""});
            } else if (s.kind == K::DiscardMedia) {
                out.push_back(
                    {s.kind, static_cast<const WorkerRequest::DiscardMedia&>(*s.request).key, ""});
            }
        }
        return out;
    }
    // Returns once the event is applied; any decode it starts is still running, so its outcome has
    // to be awaited with settle.
    void ready(const std::string& key, Bytes bytes) {
        f.apply(std::make_unique<WorkerEvent::MediaReady>(key, std::move(bytes)));
    }
    // Needs no decode, so the new state and the next request are there as soon as this returns.
    void failed(const std::string& key, std::string text = "下载失败") {
        f.apply(std::make_unique<WorkerEvent::MediaFailed>(key, std::move(text)));
    }
    // Runs the loop until every background decode ended and its completion ran.
    bool settle(const std::function<bool()>& done) {
        // Waiting for the pool alone would not do, as the completions run on this thread's event
        // loop. Each round gives the pool at most 10 ms and lets the loop go on, until `done`
        // holds.
        return run_until([&] {
            QThreadPool::globalInstance()->waitForDone(10);
            return done();
        });
    }
    const MediaState* state(const std::string& key) const { return media.cache.state_of(key); }
    template <class S>
    bool is(const std::string& key) const {
        const MediaState* s = state(key);
        // False both for a key without a state and for one in another state; use state() where the
        // difference matters.
        return s != nullptr && std::holds_alternative<S>(*s);
    }
};

TEST(MediaRequests, EachVisibleMessageGetsItsKindOfRequest) {
    struct Case {
        const char* name;
        ChatMessage message;
        Asked asked;
    };
    // The choice rests on the content type, the key's ending and the cover. Type 2 asks for a
    // preview and the original in one request, unless the key ends in .gif; type 3 takes the whole
    // file even for a .jpg; type 5 prefers the cover's key to the video's.
    const std::vector<Case> cases = {
        {"png: preview then original (108)",
         media_message(1, 2, "p.png"),
         {K::SaveMediaTo, "p.png_t640.jpg", "p.png"}},
        {"gif image: whole (109)", media_message(1, 2, "g.gif"), {K::FetchFile, "g.gif", ""}},
        {"animated image: whole (109)", media_message(1, 3, "a.jpg"), {K::FetchFile, "a.jpg", ""}},
        {"video with cover: the cover (105)",
         media_message(1, 5, "v.mp4", cover_detail("c.jpg")),
         {K::FetchMedia, "c.jpg", ""}},
        {"video without cover: the video (105)",
         media_message(1, 5, "v.mp4"),
         {K::FetchMedia, "v.mp4", ""}},
    };
    for (const Case& c : cases) {
        MediaFixture x;
        // The plain message in front must be passed over by the scan without a request.
        x.show({numbered(kPeer, kOther, 0), c.message});
        EXPECT_EQ(x.asked(), std::vector<Asked>{c.asked}) << c.name;
        ASSERT_TRUE(x.media.cache.current_request) << c.name;
        // The current request is the key whose answer is awaited, so for a preview with its
        // original it is the preview's key.
        EXPECT_EQ(*x.media.cache.current_request, c.asked.first) << c.name;
        // Whole files are also entered as file downloads, so the answer is later checked as an
        // original as well.
        EXPECT_EQ(x.media.cache.file_downloads.contains(c.asked.first),
                  c.asked.kind == K::FetchFile)
            << c.name;
    }
}

TEST(MediaRequests, NothingBeforeTheRowsAreFirstDrawn) {
    MediaFixture x;
    x.chat.session.stored_messages[kPeer] = {media_message(1, 2, "old.png"),
                                             media_message(2, 2, "new.png")};
    // The messages are stored, but no row has bounds yet, so none counts as visible.
    x.media.request_visible_media();
    EXPECT_TRUE(x.asked().empty());
    // The first paint's follow-up asks for the newest visible.
    ChatTimeline& list = x.chat.features().timeline.timeline;
    list.set_viewport(300, 100);
    // Item 2 is the second message, new.png, and fills the whole viewport.
    list.record_bounds(2, RowBounds{0, 0, 300, 100});
    x.chat.features().timeline.after_timeline_scroll(false);
    EXPECT_EQ(x.asked(), (std::vector<Asked>{{K::SaveMediaTo, "new.png_t640.jpg", "new.png"}}));
    // A render clears the bounds until the next paint: the rows last painted still count.
    list.clear_bounds();
    // The failed preview sets off another scan, which falls back to the whole original. That it
    // finds new.png at all shows that the cleared bounds did not hide the row.
    x.failed("new.png_t640.jpg");
    EXPECT_EQ(x.asked().back(), (Asked{K::FetchFile, "new.png", ""}));
}

TEST(MediaRequests, OneInFlightNewestFirstThenTheNext) {
    MediaFixture x;
    // Both rows are visible, so the order of the requests comes from the scan and not from the
    // layout.
    x.show({media_message(1, 5, "old.mp4"), media_message(2, 5, "new.mp4")});
    // More events and scans while the answer is outstanding ask for nothing more.
    x.f.apply(received(kPeer, kOther, 3));
    x.media.request_visible_media();
    EXPECT_EQ(x.asked(), (std::vector<Asked>{{K::FetchMedia, "new.mp4", ""}}));
    // The failure ends the current request and the next scan follows in the same step: new.mp4 is
    // now marked as failed, so old.mp4 is next.
    x.failed("new.mp4");
    EXPECT_TRUE(x.is<ms::Failed>("new.mp4"));
    EXPECT_EQ(x.asked(),
              (std::vector<Asked>{{K::FetchMedia, "new.mp4", ""}, {K::FetchMedia, "old.mp4", ""}}));
    // An answer for a key that is not the current request is dropped.
    x.failed("stray.mp4");
    // Not even a failure is recorded for it, and the outstanding request stays.
    EXPECT_EQ(x.state("stray.mp4"), nullptr);
    EXPECT_EQ(*x.media.cache.current_request, "old.mp4");
}

TEST(MediaRequests, RefusalsAreSilentForTheScanAndBusyForFiles) {
    MediaFixture x;
    x.refuse({K::SaveMediaTo, K::FetchFile});
    x.chat.session.status_text = "before";
    x.show({media_message(1, 2, "p.png")});
    // The refused request is given up entirely, so a later scan is free to ask again.
    EXPECT_FALSE(x.media.cache.current_request);
    EXPECT_EQ(x.chat.session.status_text, "before");
    EXPECT_FALSE(x.media.request_file_download("p.png"));
    // A download asked for directly reports the refusal in the status text, where the scan left
    // "before" in place.
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    // No token may stay behind after a refusal, or the key would count as loading with no answer
    // to come.
    EXPECT_FALSE(x.media.cache.file_downloads.contains("p.png"));
    // Accepted: the busy text goes; asked again, nothing more is submitted.
    x.refuse({});
    EXPECT_TRUE(x.media.request_file_download("p.png"));
    EXPECT_EQ(x.chat.session.status_text, "");
    // True means that the download is under way, whether this call started it or an earlier one
    // did.
    EXPECT_TRUE(x.media.request_file_download("p.png"));
    EXPECT_EQ(x.asked(), (std::vector<Asked>{{K::FetchFile, "p.png", ""}}));
}

TEST(MediaAnswers, DecodedPreviewsVideoFramesAndUnreadableBytes) {
    MediaFixture x;
    x.show({media_message(1, 2, "p.png")});
    x.ready("p.png_t640.jpg", png_bytes());
    // The completion can only arrive through the event loop, which has not run since, so the flag
    // is certain to be still set.
    EXPECT_TRUE(x.media.cache.decoding);
    ASSERT_TRUE(x.settle([&] { return x.is<ms::Preview>("p.png_t640.jpg"); }));
    EXPECT_FALSE(x.media.cache.decoding);

    MediaFixture y;
    y.show({media_message(1, 5, "v.mp4")});
    y.ready("v.mp4", text_bytes());
    ASSERT_TRUE(y.settle([&] { return y.is<ms::Unsupported>("v.mp4"); }));
    // Back online: failures are fetched again, unreadable keys are not.
    y.media.cache.insert("gone.png", ms::Failed{});
    y.f.apply(std::make_unique<WorkerEvent::ConnectionState>(
        static_cast<std::int32_t>(session::kConnected)));
    EXPECT_EQ(y.state("gone.png"), nullptr);
    EXPECT_TRUE(y.is<ms::Unsupported>("v.mp4"));
}

TEST(MediaAnswers, AFileDownloadThatIsAlsoTheCurrentRequestEndsAsFullImage) {
    MediaFixture x;
    x.show({media_message(1, 3, "a.png")});
    ASSERT_TRUE(x.media.cache.file_downloads.contains("a.png"));
    x.ready("a.png", png_bytes());
    // The key is both the current request and a file download, so two pieces of work have to end;
    // waiting for just one could check too early.
    ASSERT_TRUE(x.settle([&] {
        return !x.media.cache.decoding && !x.media.cache.file_downloads.contains("a.png");
    }));
    // The full image stands whichever of the two ends first, as a preview does not replace one.
    EXPECT_TRUE(x.is<ms::FullImage>("a.png"));
    ASSERT_TRUE(x.media.cache.take_full_image("a.png"));
}

TEST(MediaAnswers, ALateAnswerToAFailedKeyIsAdopted) {
    MediaFixture x;
    // Nothing is outstanding for this key; the recorded failure is what makes its late answer
    // welcome.
    x.media.cache.insert("late.png_t640.jpg", ms::Failed{});
    x.ready("late.png_t640.jpg", png_bytes());
    ASSERT_TRUE(x.settle([&] { return x.is<ms::Preview>("late.png_t640.jpg"); }));
    // Unless the cache is being cleared.
    x.media.cache.insert("later.jpg", ms::Failed{});
    x.media.media_fetch_paused = true;
    x.ready("later.jpg", png_bytes());
    // Checked without running the loop: taking the answer would have made the key the current
    // request at once.
    EXPECT_FALSE(x.media.cache.current_request);
    EXPECT_TRUE(x.is<ms::Failed>("later.jpg"));
}

TEST(MediaCompletions, InvalidOriginalsMarkThePreviewAndAreDiscarded) {
    struct Case {
        const char* name;
        bool image_held;
        bool discard_refused;
    };
    for (const Case& c : {Case{"nothing held", false, false}, Case{"image held", true, false},
                          Case{"discard refused", false, true}}) {
        MediaFixture x;
        if (c.image_held) {
            // One byte that is no picture, as only the state's kind matters here.
            x.media.cache.insert("o.png", ms::Preview{std::make_shared<const EncodedImage>(
                                              ImageFormat::Png, QByteArray("x"))});
        }
        x.media.file_preview = waiting_preview("o.png", 2);
        // The download must be running before the bytes arrive, because its token is what lets the
        // check's result apply.
        ASSERT_TRUE(x.media.request_file_download("o.png"));
        if (c.discard_refused) {
            x.refuse({K::DiscardMedia});
        }
        // A known text beforehand shows both outcomes: an accepted discard clears it, a refused
        // one replaces it with the busy text.
        x.chat.session.status_text = "before";
        x.ready("o.png", text_bytes());
        ASSERT_TRUE(x.settle([&] { return !x.media.cache.file_downloads.contains("o.png"); }))
            << c.name;
        EXPECT_EQ(x.media.file_preview->status, "原图内容无效，请重试下载") << c.name;
        EXPECT_TRUE(x.media.file_preview->download_failed) << c.name;
        // The key is marked as unreadable only when there is no image to lose; a preview already
        // held stays on show.
        EXPECT_EQ(x.is<ms::Unsupported>("o.png"), !c.image_held) << c.name;
        EXPECT_EQ(x.is<ms::Preview>("o.png"), c.image_held) << c.name;
        // Unlike asked(), this also counts refused requests, so one is expected in every case.
        const auto discards = x.f.worker().requests<WorkerRequest::DiscardMedia>();
        ASSERT_EQ(discards.size(), 1u) << c.name;
        EXPECT_EQ(discards[0]->key, "o.png") << c.name;
        EXPECT_EQ(x.chat.session.status_text, c.discard_refused ? "后台任务繁忙，请稍后重试" : "")
            << c.name;
    }
}

TEST(MediaCompletions, AValidOriginalFillsThePreviewAndTheCache) {
    MediaFixture x;
    x.media.file_preview = waiting_preview("o.png", 2);
    ASSERT_TRUE(x.media.request_file_download("o.png"));
    x.ready("o.png", png_bytes());
    // The token is removed when the check's completion runs, so its absence marks the end of the
    // work.
    ASSERT_TRUE(x.settle([&] { return !x.media.cache.file_downloads.contains("o.png"); }));
    ASSERT_TRUE(x.media.file_preview->content);
    EXPECT_TRUE(x.media.file_preview->has_full_image);
    // The status gives the size of the delivered bytes, learned here by encoding the same picture
    // again.
    EXPECT_EQ(x.media.file_preview->status, std::to_string(png_bytes().size()) + " 字节");
    EXPECT_TRUE(x.is<ms::FullImage>("o.png"));
    EXPECT_TRUE(x.f.worker().requests<WorkerRequest::DiscardMedia>().empty());
}

TEST(MediaCompletions, AReplacedTokenOrASecondCheckChangesNothing) {
    // A newer download of the key started while the check ran.
    MediaFixture x;
    ASSERT_TRUE(x.media.request_file_download("o.png"));
    x.ready("o.png", text_bytes());
    const MediaTokenRef newer = std::make_shared<const MediaToken>();
    // The completion needs the event loop, which has not run yet, so the token is sure to change
    // before it, however fast the check was.
    x.media.cache.file_downloads["o.png"] = newer;
    // settle has no condition to wait for when nothing should change, so the pool is drained first
    // and the loop then runs briefly to deliver the completion.
    QThreadPool::globalInstance()->waitForDone();
    run_briefly();
    // The old check may neither end the newer download nor record a verdict or discard the file on
    // its behalf.
    EXPECT_EQ(x.media.cache.file_downloads.at("o.png"), newer);
    EXPECT_EQ(x.state("o.png"), nullptr);
    EXPECT_TRUE(x.f.worker().requests<WorkerRequest::DiscardMedia>().empty());

    // The same bytes twice: two checks with one token, only the first applies.
    MediaFixture y;
    ASSERT_TRUE(y.media.request_file_download("o.png"));
    y.ready("o.png", text_bytes());
    y.ready("o.png", text_bytes());
    QThreadPool::globalInstance()->waitForDone();
    run_briefly();
    EXPECT_FALSE(y.media.cache.file_downloads.contains("o.png"));
    // The first completion removes the token, so the second finds none and must not discard again.
    EXPECT_EQ(y.f.worker().requests<WorkerRequest::DiscardMedia>().size(), 1u);
}

TEST(MediaCompletions, ARecordGoneMidDecodeLeavesItsSuccessorAlone) {
    MediaFixture x;
    x.show({media_message(1, 2, "p.png")});
    ASSERT_TRUE(x.media.request_file_download("p.png"));
    // Large pictures, so that the decodes take long enough to be still at work when the window is
    // replaced.
    x.ready("p.png_t640.jpg", png_bytes(3000, 2000));
    x.ready("p.png", png_bytes(3000, 2000));
    // Turns null when the window is destroyed, which is how the next wait knows that the old
    // record is gone.
    QPointer<ChatWindow> old = &x.chat;
    x.f.window->install_chat(std::make_unique<ChatWindow>(*x.f.window, x.f.factory, false));
    ASSERT_TRUE(run_until([&] { return old.isNull(); }));
    // Drained only after the old window is gone, so completions that come this late find no owner.
    QThreadPool::globalInstance()->waitForDone();
    run_briefly();
    // Fetched anew, as x.media belonged to the window just destroyed. The successor has the same
    // keys within reach but must take nothing from the old decodes.
    const MediaFeature& successor = x.f.chat().features().media;
    EXPECT_EQ(successor.cache.state_of("p.png"), nullptr);
    EXPECT_EQ(successor.cache.state_of("p.png_t640.jpg"), nullptr);
    EXPECT_TRUE(successor.cache.full_images().empty());
}

TEST(MediaCompletions, APreviewImageAppliesOnlyUnderItsRenderToken) {
    MediaFixture x;
    const FilePreview preview = waiting_preview("f.bin", 8);
    x.media.file_preview = preview;
    // No download was asked for here: an answer for the key of the open preview is enough to start
    // its check.
    x.ready("f.bin", png_bytes());
    // The token marks this record as the one waiting for the check, which has not delivered yet.
    ASSERT_TRUE(x.media.file_preview->render_token);
    EXPECT_EQ(x.media.file_preview->status, "正在准备预览…");
    ASSERT_TRUE(x.settle([&] { return x.media.file_preview->content != nullptr; }));
    EXPECT_FALSE(x.media.file_preview->render_token);
    EXPECT_TRUE(x.media.file_preview->has_full_image);

    // Replaced while its check runs: the new record takes nothing.
    x.media.file_preview = preview;
    x.ready("f.bin", png_bytes());
    // Assigning the plain copy again leaves a record with the same key but no render token, so
    // matching by key would wrongly fill it.
    x.media.file_preview = preview;
    QThreadPool::globalInstance()->waitForDone();
    run_briefly();
    EXPECT_FALSE(x.media.file_preview->content);
}

TEST(MediaCompletions, APictureAboveTheViewportKeepsTheFirstVisibleRow) {
    MediaFixture x;
    // top.png becomes item 1 and the five plain messages items 2 to 6.
    std::vector<ChatMessage> messages = {media_message(1, 2, "top.png")};
    for (std::uint64_t seq = 2; seq <= 6; ++seq) {
        messages.push_back(numbered(kPeer, kOther, seq));
    }
    // Copied, not moved, as the second half uses the same messages again.
    x.chat.session.stored_messages[kPeer] = messages;
    TimelineFeature& timeline = x.chat.features().timeline;
    // Must be off here; when following, the list goes to the end and keeps no row in place.
    timeline.follow_newest = false;
    ChatTimeline& list = timeline.timeline;
    // In step with the open conversation, as the view's own sync leaves it.
    const auto [revision, span] = x.chat.session.timeline_revision(kPeer);
    list.sync_with_messages(kPeer, x.chat.session.conversation_messages(kPeer), false, false,
                            revision, span);
    list.set_viewport(300, 100);
    // Items 4 and 5 fill the viewport; item 1 (top.png) is above it.
    list.record_bounds(4, RowBounds{0, 0, 300, 50});
    list.record_bounds(5, RowBounds{0, 50, 300, 50});
    // The preview of top.png is asked for as a row above the visible ones.
    x.media.request_visible_media();
    ASSERT_TRUE(x.media.cache.current_request);
    ASSERT_EQ(*x.media.cache.current_request, "top.png_t640.jpg");
    // Deliberately not where the painted rows say. The result of item 4 at offset 0 can then come
    // only from the recorded bounds, whose first visible row is item 4 with its top at the edge.
    list.set_scroll_top(ScrollTop{3, 17});
    x.ready("top.png_t640.jpg", png_bytes());
    ASSERT_TRUE(x.settle([&] { return x.is<ms::Preview>("top.png_t640.jpg"); }));
    EXPECT_EQ(list.logical_scroll_top(), (ScrollTop{4, 0}));

    // Following the newest message, the view goes to the end instead.
    MediaFixture y;
    y.chat.session.stored_messages[kPeer] = messages;
    y.chat.features().timeline.follow_newest = true;
    ChatTimeline& followed = y.chat.features().timeline.timeline;
    followed.reset(messages.size() + 1);
    followed.set_viewport(300, 100);
    // Only the newest message, item 6, is painted, and top.png is again asked for from above the
    // viewport.
    followed.record_bounds(6, RowBounds{0, 0, 300, 100});
    y.media.request_visible_media();
    // Away from the end, so that reaching it below must be the work of the completion.
    followed.set_scroll_top(ScrollTop{2, 5});
    y.ready("top.png_t640.jpg", png_bytes());
    ASSERT_TRUE(y.settle([&] { return y.is<ms::Preview>("top.png_t640.jpg"); }));
    EXPECT_TRUE(followed.at_end());
}

}  // namespace
}  // namespace mirvok::window::test
