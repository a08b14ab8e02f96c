// The seeded gallery: chen's one-to-one history with zhao carries the media kinds the window
// fetches, and GET file/preview serves each of them from the world, also without credentials
// as the program's media thread asks.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <string>

#include "dev_service_fixture.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/media/video_facts.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"
#include "testing/dev_service/dev_media.hpp"

namespace mirvok::dev {
namespace {

// Bytes that do not decode leave the image null, with a size of 0 by 0. The size checks fail on
// that, while the text file sent as an image is expected to give it.
QImage picture(const std::vector<std::uint8_t>& bytes) {
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return image;
}

TEST_F(DevServiceTest, TheGalleryHistoryServesEveryMediaKind) {
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    const auto page =
        core::fetch_history_page(chen, ConversationKey{"u-zhao", kPersonChannel}, 0, 0);
    ASSERT_TRUE(page) << page.error().message;
    // Keyed by attachment, the map compares the same whatever order the messages come in. Messages
    // without an attachment are left out, so plain text in the history does not disturb the
    // comparison.
    std::map<std::string, std::uint16_t> types;
    std::optional<std::string> cover;
    for (const ChatMessage& message : page->messages) {
        if (message.attachment) {
            types[*message.attachment] = message.content_type;
            // Only a type-5 message can supply the cover. If none carries a thumbnail, `cover`
            // stays empty and its comparison with kGalleryCover fails.
            if (message.content_type == 5 && message.detail) {
                if (const auto* thumb =
                        std::get_if<MessageDetail::ImageThumbnail>(&message.detail->value)) {
                    cover = thumb->path;
                }
            }
        }
    }
    const std::map<std::string, std::uint16_t> expected = {
        {kLakePicture, 2},     {kGalleryGif, 3},     {kGalleryVideo, 5},     {kGalleryBareVideo, 5},
        {kGalleryPdf, 8},      {kGalleryPlan, 8},    {kGalleryTextImage, 2}, {kGallerySticker, 12},
        {kGalleryVoiceWav, 4}, {kGalleryVoiceAmr, 4}};
    EXPECT_EQ(types, expected);
    EXPECT_EQ(cover, kGalleryCover);
    EXPECT_EQ(page->messages.back().attachment, kLakePicture);  // the newest
    // The voice clips: two seconds each, the AMR one's message with 20 waveform levels.
    for (const ChatMessage& message : page->messages) {
        if (message.content_type == 4) {
            EXPECT_EQ(message.text, "语音 · 0:02");
            // A voice message with no detail, or with a detail of another kind, counts as having 0
            // samples. That is the expected result for the WAV clip, so only the AMR clip may
            // carry a waveform.
            const auto* waveform =
                message.detail ? std::get_if<MessageDetail::VoiceWaveform>(&message.detail->value)
                               : nullptr;
            EXPECT_EQ(waveform ? waveform->samples.size() : 0u,
                      message.attachment == kGalleryVoiceAmr ? 20u : 0u);
        }
    }

    // ASSERT macros return from a void function and cannot be used in a lambda that returns bytes.
    // A failed download is therefore recorded under its key and gives an empty vector, and the
    // test goes on.
    const auto fetch = [&](const char* key) {
        auto bytes = core::download_attachment(chen, key, chen.token());
        EXPECT_TRUE(bytes) << key;
        return bytes ? *bytes : std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(picture(fetch(kLakePicture)).size(), QSize(640, 480));
    EXPECT_EQ(picture(fetch(kLakePreview)).size(), QSize(320, 240));
    EXPECT_EQ(picture(fetch(kGalleryCover)).size(), QSize(160, 96));
    const std::vector<std::uint8_t> gif = fetch(kGalleryGif);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    const std::vector<std::uint8_t> wav = fetch(kGalleryVoiceWav);
    // A 44-byte header and two seconds of 16000 bytes each make 32044 bytes. The size is asserted
    // first because the next line reads the first four bytes.
    ASSERT_EQ(wav.size(), 44u + 2u * 16000u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    const std::vector<std::uint8_t> amr = fetch(kGalleryVoiceAmr);
    // 100 frames of 20 ms at 12.2 kbit/s, 32 bytes each with their header byte.
    ASSERT_EQ(amr.size(), 6u + 100u * 32u);
    // These six characters are the 6 in the size above: 6 + 100 * 32 = 3206 bytes, and 100 frames
    // of 20 ms give the two seconds shown in the message text.
    EXPECT_EQ(std::string(amr.begin(), amr.begin() + 6), "#!AMR\n");
    for (const char* video : {kGalleryVideo, kGalleryBareVideo}) {
        const auto facts = core::media::read_video_facts(fetch(video));
        ASSERT_TRUE(facts) << video;
        // The duration is in units of 100 ns, ten million to the second, so 30,000,000 makes 3 s.
        EXPECT_EQ(facts->duration, 30'000'000) << video;  // three seconds
    }
    const std::vector<std::uint8_t> pdf = fetch(kGalleryPdf);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
    // This attachment is sent as an image, type 2, but its bytes are no picture. A failed download
    // would give a null image as well, but `fetch` has already recorded that as a failure.
    EXPECT_TRUE(picture(fetch(kGalleryTextImage)).isNull());

    // The program's media thread reads previews without credentials.
    const auto anonymous = core::download_preview_file(service_->line_url(), kGalleryGif);
    ASSERT_TRUE(anonymous) << anonymous.error();
    EXPECT_EQ(*anonymous, gif);
}

}  // namespace
}  // namespace mirvok::dev
