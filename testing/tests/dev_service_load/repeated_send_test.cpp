// A repeated send of the load group, straight on the world: the same client message number from
// the same sender is one message (the first copy's id and seq, no deliveries), also after the
// world is read back from its file; the same number from another sender is a message of its own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>

#include "testing/dev_service/dev_world.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::testing {
namespace {

constexpr const char* kText = R"({"type":1,"content":"again"})";

dev::Accepted post(dev::DevWorld& world, const std::string& from, const std::string& number) {
    auto outcome = world.post(from, "g-load", dev::kGroupChannel, number, kText);
    EXPECT_TRUE(std::holds_alternative<dev::Accepted>(outcome)) << from << " " << number;
    return std::holds_alternative<dev::Accepted>(outcome) ? std::get<dev::Accepted>(outcome)
                                                          : dev::Accepted{};
}

TEST(DevWorldRepeatedSend, OneMessagePerSenderAndNumberAlsoAfterReadingTheWorldBack) {
    TempDir dir;
    const auto file = dir.path() / "world.db";
    dev::Accepted first;
    // load01's "n-1" again: the first copy, told to no one.
    const auto expect_first_again = [&](dev::DevWorld& world) {
        const dev::Accepted again = post(world, "u-load01", "n-1");
        EXPECT_EQ(again.message_id, first.message_id);
        EXPECT_EQ(again.message_seq, first.message_seq);
        EXPECT_TRUE(again.deliveries.empty());
    };
    {
        auto store = dev::DevStore::open(file);
        ASSERT_TRUE(store) << store.error();
        dev::DevWorld world(std::move(*store), 3);
        first = post(world, "u-load01", "n-1");
        EXPECT_EQ(first.deliveries.size(), 2u);
        EXPECT_EQ(post(world, "u-load01", "n-2").message_seq, first.message_seq + 1);
        expect_first_again(world);
        const dev::Accepted other = post(world, "u-load02", "n-1");
        EXPECT_EQ(other.message_seq, first.message_seq + 2);
        EXPECT_EQ(other.deliveries.size(), 2u);
    }
    auto store = dev::DevStore::open(file);
    ASSERT_TRUE(store) << store.error();
    dev::DevWorld world(std::move(*store), 3);
    expect_first_again(world);
    EXPECT_EQ(post(world, "u-load02", "n-1").message_seq, first.message_seq + 2);
    EXPECT_EQ(post(world, "u-load03", "n-1").message_seq, first.message_seq + 3);
}

}  // namespace
}  // namespace mirvok::testing
