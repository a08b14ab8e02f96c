// Attachments through the development service with the core's own upload: the presign answers
// with a PUT to the service's storage origin, the bytes land in the world under the path the
// presign named (a picture also under its "_t640.jpg" preview, a plain file not), a conversation
// the account is not in gets no storage address, and the message with the uploaded payload, sent
// over the real-time link, reaches the other account with its attachment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/media/attachment_upload.hpp"
#include "testing/test_images.hpp"

namespace mirvok::dev {
namespace {

using mirvok::ConversationKey;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A service that logs its requests, read back by each test, with 林晓 signed in.
class DevServiceUploadTest : public DevServiceTest {
  protected:
    void SetUp() override {
        DevServiceOptions options;
        options.log_requests = true;
        start(options);
        ::testing::internal::CaptureStderr();
        first = signed_in(kFirst, kFirstPassword);
    }
    core::ApiClient first;
    const ConversationKey to_chen{"u-chen", kPersonChannel};
};

TEST_F(DevServiceUploadTest, AnAttachmentIsPutToStorageKeptAndDelivered) {
    struct UploadCase {
        const char* name;
        const char* extension;
        std::vector<std::uint8_t> content;
        bool picture;
    };
    testing::ImageBytes rgb(8 * 6 * 3, 0x5a);
    const std::vector<UploadCase> cases = {
        {"lake.png", "png", testing::png_rgb(8, 6, rgb), true},
        {"plan.txt", "txt", {'p', 'l', 'a', 'n', '\n'}, false},
    };
    std::vector<std::string> payloads;
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto uploaded =
            core::upload_attachment(first, to_chen, c.name, c.extension, c.content);
        ASSERT_TRUE(uploaded) << uploaded.error();
        const Json payload = Json::parse(uploaded->payload_json);
        const std::string url = payload.value("url", "");
        ASSERT_TRUE(url.starts_with("file/preview/chat/1/u-chen/")) << url;
        EXPECT_TRUE(url.ends_with(std::string(".") + c.extension)) << url;
        const auto kept = service_->world().file(url);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->bytes, text_of(c.content));
        const auto preview = service_->world().file(url + "_t640.jpg");
        EXPECT_EQ(preview.has_value(), c.picture);
        if (preview) {
            EXPECT_EQ(preview->bytes, text_of(c.content));
            EXPECT_EQ(preview->content_type, "image/png");
        }
        payloads.push_back(uploaded->payload_json);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const char* line : {"POST /v1/file/presign 200\n", "STORAGE PUT /upload/u1 200\n",
                             "STORAGE PUT /upload/u2 200\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The multipart route was not needed.
    EXPECT_EQ(log.find("/file/upload"), std::string::npos) << log;

    // The picture's message reaches 陈默 with its attachment.
    core::ApiClient second = signed_in(kSecond, kSecondPassword);
    auto sender = connected(first);
    auto receiver = connected(second);
    ASSERT_TRUE(sender->client && receiver->client);
    sent_seq(*sender, to_chen, payloads.front(), core::realtime::SendContent::Payload);
    const auto received = received_message(*receiver);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->conversation, (ConversationKey{"u-lin", kPersonChannel}));
    ASSERT_TRUE(received->attachment);
    EXPECT_EQ(*received->attachment, Json::parse(payloads.front()).value("url", ""));
}

TEST_F(DevServiceUploadTest, APresignOutsideTheConversationHandsOutNoStorageAddress) {
    const std::vector<std::uint8_t> content{'a', 'b', 'c'};
    ASSERT_TRUE(core::upload_attachment(first, to_chen, "a.txt", "txt", content));
    // Not in the conversation: refused before any address is handed out.
    const auto outside = core::upload_attachment(first, ConversationKey{"g-nobody", kGroupChannel},
                                                 "a.txt", "txt", content);
    EXPECT_FALSE(outside);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("STORAGE PUT /upload/u1 200\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("/upload/u2"), std::string::npos) << log;
}

}  // namespace
}  // namespace mirvok::dev
