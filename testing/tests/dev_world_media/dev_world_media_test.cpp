// The development world's gallery (陈默 and 赵磊) on a real store file: besides the fetched
// media it holds a sticker, a plain file and a bot image card, each read by the core's own
// payload reader as the window will read it, their files kept, and all of it still there when
// the world is opened again from the same file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "mirvok-core/payload/detail.hpp"
#include "testing/dev_service/dev_media.hpp"
#include "testing/dev_service/dev_world.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::dev {
namespace {

// The gallery's payloads as 陈默 reads them, oldest first.
std::vector<Json> gallery(const DevWorld& world) {
    const std::optional<Json> page = world.history("u-chen", "u-zhao", kPersonChannel, 0, 50, 0);
    std::vector<Json> out;
    if (page && page->contains("messages")) {
        for (const Json& message : (*page)["messages"]) {
            out.push_back(message["payload"]);
        }
    }
    return out;
}

const Json* find_type(const std::vector<Json>& payloads, int type, const char* url) {
    for (const Json& p : payloads) {
        if (p.value("type", 0) == type && p.value("url", "") == url) {
            return &p;
        }
    }
    return nullptr;
}

TEST(DevWorldMedia, TheGalleryHoldsAStickerAFileAndABotImageCardAcrossStarts) {
    mirvok::testing::TempDir dir;
    const auto file = dir.path() / "world.db";
    std::vector<Json> first;
    {
        auto store = DevStore::open(file);
        ASSERT_TRUE(store) << store.error();
        DevWorld world(std::move(*store));
        first = gallery(world);
        const Json* sticker = find_type(first, 12, kGallerySticker);
        const Json* plan = find_type(first, 8, kGalleryPlan);
        ASSERT_TRUE(sticker && plan);
        EXPECT_EQ(plan->value("name", ""), "plan.txt");
        ASSERT_TRUE(world.file(kGallerySticker));
        ASSERT_TRUE(world.file(kGalleryPlan));
        EXPECT_EQ(world.file(kGalleryPlan)->content_type, "text/plain");

        const Json* card = nullptr;
        for (const Json& p : first) {
            if (p.contains("image_card")) {
                card = &p;
            }
        }
        ASSERT_TRUE(card);
        const auto detail = core::payload::parse_message_detail(*card);
        ASSERT_TRUE(detail);
        const auto* bot = std::get_if<MessageDetail::BotImageCard>(&detail->value);
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->card->dimensions, (Dimensions{752, 800}));
        EXPECT_EQ(bot->card->title.text, "周末去湖边");
        EXPECT_EQ(bot->card->title.anchor, ImageCardAnchor::Center);
        EXPECT_EQ(bot->card->label.anchor, ImageCardAnchor::BottomRight);
        EXPECT_EQ(bot->card->label.font_color, "#FFE08A");
        // The lake picture stays the newest message: the window's first fetch is its preview.
        EXPECT_EQ(first.back().value("url", ""), kLakePicture);
        EXPECT_FALSE(first.back().contains("image_card"));
    }
    auto again = DevStore::open(file);
    ASSERT_TRUE(again) << again.error();
    DevWorld reopened(std::move(*again));
    EXPECT_EQ(gallery(reopened), first);
    EXPECT_TRUE(reopened.file(kGalleryPlan));
}

}  // namespace
}  // namespace mirvok::dev
