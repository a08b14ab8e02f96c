// The avatar element offscreen on a window's avatar cache: picture or placeholder by key, the
// placeholder's character, the cover-scaled circle checked by its pixels, the round copies kept
// per size and version, and the visible-sender filter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

#include "mirvok-components/display/avatar.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kMe;
using test::kOther;
using test::WindowFixture;

const QColor kRed(0xE0, 0x20, 0x20);
const QColor kGreen(0x20, 0xC0, 0x40);
const QColor kBlue(0x20, 0x40, 0xE0);

QImage filled(int w, int h, const QColor& colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Three vertical bands, red, green and blue, each `band` px wide.
QImage bands(int band, int h) {
    QImage image(3 * band, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, band, h, kRed);
    painter.fillRect(band, 0, band, h, kGreen);
    painter.fillRect(2 * band, 0, band, h, kBlue);
    return image;
}

QImage render(AvatarView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           tolerance;
}

bool anywhere(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), colour, 60)) {
                return true;
            }
        }
    }
    return false;
}

struct AvatarFixture : WindowFixture {
    AvatarFixture() { open(); }
    std::unique_ptr<AvatarView> view(const ConversationKey& key, std::string_view name,
                                     float size_rem = kAvatarRem) {
        std::unique_ptr<AvatarView> v(
            avatar_element(chat().features().avatar_fetching.cache, key, name, size_rem));
        return v;
    }
};

TEST(AvatarElement, OtherKindWithTheSameIdShowsThePlaceholder) {
    AvatarFixture f;
    f.chat().features().avatar_fetching.cache[{"same", kPersonConversation}] =
        AvatarEntry{"v1", filled(50, 50, kRed), {}};
    auto person = f.view({"same", kPersonConversation}, "用户");
    auto group = f.view({"same", kGroupConversation}, "群组");
    const QImage p = render(*person);
    const QImage g = render(*group);
    EXPECT_TRUE(person->drew_picture());
    EXPECT_FALSE(group->drew_picture());
    EXPECT_TRUE(near(p.pixelColor(21, 21), kRed));
    const QColor primary = components::current_theme().color(components::Role::PrimaryBackground);
    EXPECT_TRUE(near(g.pixelColor(21, 4), primary)) << "the placeholder's fill";
    EXPECT_FALSE(anywhere(g, kRed));
    EXPECT_EQ(group->letter(), "群");
}

TEST(AvatarElement, PlaceholderCharacter) {
    const struct {
        const char* name;
        const char* letter;
    } cases[] = {
        {"", "聊"},       {"alice", "a"}, {"Alice", "A"},
        {"😀 smile", "😀"}, {"𠀀字", "𠀀"}, {"小王", "小"},
    };
    AvatarFixture f;
    for (const auto& c : cases) {
        auto v = f.view({"nobody", kPersonConversation}, c.name);
        EXPECT_EQ(v->letter(), QString::fromUtf8(c.letter)) << c.name;
        EXPECT_EQ(components::avatar_letter(c.name), QString::fromUtf8(c.letter));
        render(*v);
        EXPECT_FALSE(v->drew_picture());
    }
    EXPECT_EQ(components::avatar_letter("😀").size(), 2) << "the whole surrogate pair";
}

TEST(AvatarElement, NonSquarePictureFillsTheCircleAndIsCutAtItsLongerSides) {
    AvatarFixture f;
    const ConversationKey key{"wide", kPersonConversation};
    // 300 × 100: covering a square keeps only the middle third, the green band.
    f.chat().features().avatar_fetching.cache[key] = AvatarEntry{"v1", bands(100, 100), {}};
    auto v = f.view(key, "wide");
    const QImage image = render(*v);
    ASSERT_EQ(image.size(), QSize(42, 42));
    EXPECT_TRUE(near(image.pixelColor(21, 21), kGreen));
    EXPECT_TRUE(near(image.pixelColor(21, 1), kGreen)) << "filled to the top";
    EXPECT_TRUE(near(image.pixelColor(21, 40), kGreen)) << "and the bottom";
    EXPECT_TRUE(near(image.pixelColor(1, 21), kGreen)) << "and both sides: no bars";
    EXPECT_TRUE(near(image.pixelColor(40, 21), kGreen));
    EXPECT_TRUE(near(image.pixelColor(0, 0), Qt::white)) << "outside the circle";
    EXPECT_TRUE(near(image.pixelColor(41, 41), Qt::white));
    EXPECT_FALSE(anywhere(image, kRed)) << "the longer sides are cut";
    EXPECT_FALSE(anywhere(image, kBlue));

    // A tall picture: the same, the other way round.
    QImage tall = bands(100, 100).transformed(QTransform().rotate(90));
    f.chat().features().avatar_fetching.cache[key] = AvatarEntry{"v2", tall, {}};
    const QImage t = render(*v);
    EXPECT_TRUE(near(t.pixelColor(21, 1), kGreen));
    EXPECT_TRUE(near(t.pixelColor(1, 21), kGreen));
    EXPECT_FALSE(anywhere(t, kRed));
}

TEST(AvatarElement, SameKeyAtTwoSizesAndNoRescalePerPaint) {
    AvatarFixture f;
    const ConversationKey key{"u1", kPersonConversation};
    f.chat().features().avatar_fetching.cache[key] = AvatarEntry{"v1", filled(80, 60, kBlue), {}};
    auto small = f.view(key, "u1", kSenderAvatarRem);
    auto large = f.view(key, "u1", kCardAvatarRem);
    EXPECT_EQ(small->size(), QSize(24, 24));
    EXPECT_EQ(large->size(), QSize(64, 64));
    const QImage a = render(*small);
    const QImage b = render(*large);
    EXPECT_TRUE(small->drew_picture());
    EXPECT_TRUE(large->drew_picture());
    EXPECT_TRUE(near(a.pixelColor(12, 12), kBlue));
    EXPECT_TRUE(near(b.pixelColor(32, 32), kBlue));
    EXPECT_TRUE(near(b.pixelColor(32, 1), kBlue));

    const AvatarEntry& entry = f.chat().features().avatar_fetching.cache.at(key);
    ASSERT_EQ(entry.circles.size(), 2u) << "one round copy per pixel size";
    const qint64 small_copy = entry.circle(24).cacheKey();
    const qint64 large_copy = entry.circle(64).cacheKey();
    render(*small);
    render(*large);
    render(*small);
    EXPECT_EQ(entry.circles.size(), 2u);
    EXPECT_EQ(entry.circle(24).cacheKey(), small_copy) << "painting again scales nothing";
    EXPECT_EQ(entry.circle(64).cacheKey(), large_copy);

    // A new version: its own copies, none of the old picture's.
    f.chat().features().avatar_fetching.cache[key] = AvatarEntry{"v2", filled(60, 60, kRed), {}};
    EXPECT_TRUE(near(render(*large).pixelColor(32, 32), kRed));
    EXPECT_EQ(f.chat().features().avatar_fetching.cache.at(key).circles.size(), 1u);
    // A new picture put into the same entry is not drawn from the old copy either.
    f.chat().features().avatar_fetching.cache.at(key).picture = filled(60, 60, kGreen);
    f.chat().features().avatar_fetching.cache.at(key).version = "v3";
    EXPECT_TRUE(near(render(*large).pixelColor(32, 32), kGreen));
    EXPECT_EQ(f.chat().features().avatar_fetching.cache.at(key).circles.size(), 1u);
    // The entry leaves the cache: the placeholder again.
    f.chat().features().avatar_fetching.cache.erase(key);
    render(*large);
    EXPECT_FALSE(large->drew_picture());
}

TEST(AvatarElement, PaintFormAndResizing) {
    AvatarFixture f;
    const ConversationKey key{"g", kGroupConversation};
    f.chat().features().avatar_fetching.cache[key] = AvatarEntry{"v1", filled(10, 10, kGreen), {}};
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        EXPECT_TRUE(paint_avatar(painter, QRect(0, 0, 42, 42),
                                 f.chat().features().avatar_fetching.cache, key, "g"));
        EXPECT_FALSE(paint_avatar(painter, QRect(50, 0, 42, 42),
                                  f.chat().features().avatar_fetching.cache,
                                  {"g", kPersonConversation}, "g"));
    }
    EXPECT_TRUE(near(image.pixelColor(21, 21), kGreen));
    const QColor primary = components::current_theme().color(components::Role::PrimaryBackground);
    EXPECT_TRUE(near(image.pixelColor(71, 4), primary));
    auto v = f.view(key, "g", kSidebarAvatarRem);
    EXPECT_EQ(v->size(), QSize(28, 28));
    v->set_size_rem(kAvatarRem);
    EXPECT_EQ(v->size(), QSize(42, 42));
    EXPECT_EQ(avatar_side_px(2.625F), 42);
    EXPECT_EQ(avatar_side_px(1.5F), 24);
    EXPECT_EQ(avatar_side_px(4.0F), 64);
}

TEST(VisibleSenderFilter, TheThreeRules) {
    const struct {
        const char* sender;
        std::uint16_t type;
        bool passes;
    } cases[] = {
        {kOther, 1, true},     {kOther, 9994, true},  {kOther, 9993, false},
        {kOther, 9995, false}, {kOther, 20, false},   {kOther, 1000, false},
        {kOther, 1022, false}, {kOther, 1023, true},  {kOther, 1201, false},
        {kOther, 2000, false}, {kOther, 9989, false}, {kOther, 9999, false},
        {kMe, 1, false},       {kMe, 9994, false},    {"", 1, false},
        {"me-user2", 1, true},  // bytes, not a prefix
    };
    for (const auto& c : cases) {
        ChatMessage m = test::message({"g", kGroupConversation}, c.sender, 1);
        m.content_type = c.type;
        EXPECT_EQ(visible_sender_filter(m, kMe), c.passes) << c.sender << " " << c.type;
    }
}

}  // namespace
}  // namespace mirvok::window
