// The voice clip's preparation on the background executor: its page reaches the player on the UI
// thread with the very bytes it was handed, and a record that goes while it runs is left alone.
#include <gtest/gtest.h>

#include <QThreadPool>

#include "../window_fixture.hpp"
#include "mirvok-window/attachments/voice_playback.hpp"
#include "mirvok-window/playback/tests/wav_clips.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

const VoiceRef kClip{"preview-57-None", "voice/a.wav", PreviewedMessage{kPeer, 57}};

// Records each page handed to the player factory and then returns an error, so no real player is
// needed. The lambda holds this object's address, so the object must stay in place while the
// factory may be called.
struct OpenedPages {
    std::vector<MediaPage> pages;
    VoicePlayerFactory factory() {
        return [this](MediaPage page,
                      core::Sender<VoicePlayerEvent>) -> expected<VoicePlayerRef, std::string> {
            pages.push_back(std::move(page));
            return unexpected(std::string("test ends here"));
        };
    }
};

// 400,000 samples of 16 bits make 800,000 bytes of sound data.
SharedBytes long_clip() {
    return std::make_shared<const Bytes>(mono_wav(std::vector<std::int16_t>(400'000, 1200)));
}

TEST(VoicePlaybackThreads, ThePreparedPageCarriesTheCachedBytes) {
    WindowFixture f;
    f.open();
    f.sign_in({kPeer});
    OpenedPages opened;
    VoicePlaybackFeature& voice = f.chat().features().voice;
    voice.open_player = opened.factory();
    const SharedBytes bytes = long_clip();
    // The bytes go into the cache before the load, under the key of the clip being loaded.
    f.chat().features().media.cache.remember_voice_clip(kClip.media_key, bytes, std::nullopt);
    voice.load_voice_message(kClip);
    ASSERT_TRUE(run_until([&] { return !opened.pages.empty(); }));
    ASSERT_TRUE(opened.pages[0].content);
    // Compares shared pointers, not contents: the page must hold the very buffer that was cached,
    // and an equal copy would fail.
    EXPECT_EQ(opened.pages[0].content->bytes, bytes);
    EXPECT_TRUE(opened.pages[0].waveform);
    // The factory's error text ends up as the session's status.
    EXPECT_EQ(f.chat().session.status_text, "test ends here");
}

TEST(VoicePlaybackThreads, ARecordGoneWhileItPreparesIsLeftAlone) {
    // Declared outside the block because its pages are read after the window and its record are
    // gone.
    OpenedPages opened;
    {
        WindowFixture f;
        f.open();
        f.sign_in({kPeer});
        VoicePlaybackFeature& voice = f.chat().features().voice;
        voice.open_player = opened.factory();
        f.chat().features().media.cache.remember_voice_clip(kClip.media_key, long_clip(),
                                                            std::nullopt);
        // The block ends without a loop turn after this call, so no completion can be delivered
        // while the record still exists.
        voice.load_voice_message(kClip);
    }
    // The work is waited for first and the loop turned afterwards, so a late completion would have
    // its chance to run; without both, the empty list would prove nothing.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(opened.pages.empty());
}

}  // namespace
}  // namespace mirvok::window::test
