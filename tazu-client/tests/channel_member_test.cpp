// Channel profiles and member lists through the exported interface, on real files, plain and
// protected: upserts, ordering and limits, the all-or-nothing batch and the change callbacks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;

// An owning copy of a channel record, since the texts in the record itself are overwritten by
// later results. The defaulted comparison covers each field, so one EXPECT_EQ checks the whole
// record.
struct Channel {
    std::string id, name, avatar, extra;
    int type, mute;
    bool operator==(const Channel&) const = default;
};

// Takes the texts first and the two numbers last, unlike the C record, so expected values must
// follow this order. The four texts must not be null, which holds for records that the store hands
// out.
Channel copy_channel(const tazu_channel& c) {
    return {c.channel_id, c.name, c.avatar, c.extra_json, c.channel_type, c.mute};
}

// The same kind of owning copy for a member, with both numbers at the end.
struct Member {
    std::string channel_id, uid, name, avatar, extra;
    int channel_type, role;
    bool operator==(const Member&) const = default;
};

Member copy_member(const tazu_member& m) {
    return {m.channel_id, m.uid, m.name, m.avatar, m.extra_json, m.channel_type, m.role};
}

// Row callback for the list call: `out` is the vector that the caller passed as user data, and the
// row is copied before the callback returns.
void collect_member(const tazu_member* member, void* out) {
    static_cast<std::vector<Member>*>(out)->push_back(copy_member(*member));
}

// Records each channel and member notice in the order it arrives, so that tests can compare whole
// sequences. The parameter selects the mode of the store file.
class ChannelsAndMembers : public StoreFileTest {
  protected:
    void SetUp() override {
        StoreFileTest::SetUp();
        // A lambda without captures converts to the C callback type, so the fixture itself has to
        // travel as user data.
        tazu_store_on_channel_changed(
            store(),
            [](const tazu_channel* c, void* self) {
                static_cast<ChannelsAndMembers*>(self)->channel_notices.push_back(copy_channel(*c));
            },
            this);
        tazu_store_on_members_changed(
            store(),
            [](const char* id, uint8_t type, void* self) {
                static_cast<ChannelsAndMembers*>(self)->member_notices.emplace_back(id, type);
            },
            this);
    }
    // Writes into channel "g" of kind 2 with a fixed avatar and extra text, so a test varies only
    // the uid, role and name.
    tazu_err put_member(const char* uid, int32_t role, const char* name = "n") {
        const tazu_member m{"g", 2, uid, name, "a", role, "{}"};
        return tazu_store_put_member(store(), &m);
    }
    // Leaving `count` null also exercises the list call without a count pointer.
    std::vector<Member> list(int32_t limit, int32_t* count = nullptr) {
        std::vector<Member> rows;
        EXPECT_EQ(tazu_store_list_members(store(), "g", 2, limit, collect_member, &rows, count),
                  TAZU_OK);
        return rows;
    }
    // Reduces the rows to role and uid, the two values that decide the order.
    std::vector<std::pair<int, std::string>> order(int32_t limit) {
        std::vector<std::pair<int, std::string>> out;
        for (const Member& m : list(limit)) {
            out.emplace_back(m.role, m.uid);
        }
        return out;
    }

    std::vector<Channel> channel_notices;
    std::vector<std::pair<std::string, int>> member_notices;
};

TEST_P(ChannelsAndMembers, ChannelPutReplacesEveryValueAndNotifies) {
    const tazu_channel first{"g", 2, "Team", "file/preview/a.png", 5, "{\"k\":1}"};
    ASSERT_EQ(tazu_store_put_channel(store(), &first), TAZU_OK);
    const Channel stored{"g", "Team", "file/preview/a.png", "{\"k\":1}", 2, 1};
    // The notice carries the value as stored, with mute 1, not the 5 that the caller passed.
    EXPECT_EQ(channel_notices, std::vector<Channel>{stored});

    tazu_channel out{};
    ASSERT_EQ(tazu_store_get_channel(store(), "g", 2, &out), TAZU_OK);
    EXPECT_EQ(copy_channel(out), stored) << "mute 5 is stored as 1";

    // Null texts are empty, and an empty name replaces the old one.
    const tazu_channel second{"g", 2, nullptr, nullptr, 0, nullptr};
    ASSERT_EQ(tazu_store_put_channel(store(), &second), TAZU_OK);
    ASSERT_EQ(tazu_store_get_channel(store(), "g", 2, &out), TAZU_OK);
    // The whole record is compared, so an old name, avatar, extra text or mute that survived the
    // second put would fail here.
    EXPECT_EQ(copy_channel(out), (Channel{"g", "", "", "", 2, 0}));
    EXPECT_EQ(channel_notices.size(), 2u);

    // Another kind is another channel; a missing one leaves out as it was.
    tazu_channel untouched{};
    // A marker value: finding 9 again after the failed lookup shows that the call did not write to
    // the record.
    untouched.channel_type = 9;
    EXPECT_EQ(tazu_store_get_channel(store(), "g", 1, &untouched), TAZU_ERR_NOT_FOUND);
    EXPECT_EQ(untouched.channel_type, 9);
    EXPECT_EQ(untouched.channel_id, nullptr);

    // The first record's texts stay until the next get; the file keeps it across a reopen.
    reopen();
    ASSERT_EQ(tazu_store_get_channel(store(), "g", 2, &out), TAZU_OK);
    EXPECT_STREQ(out.channel_id, "g");
    EXPECT_EQ(channel_notices.size(), 2u) << "callbacks are not kept across handles";
}

TEST_P(ChannelsAndMembers, MembersListByRoleThenUidWithinTheLimit) {
    // The insertion order b, a, d, c differs from the expected b, c, d, a. As d goes in before c
    // with the same role, only sorting by uid puts c first.
    for (auto [role, uid] : {std::pair{2, "b"}, {0, "a"}, {1, "d"}, {1, "c"}}) {
        ASSERT_EQ(put_member(uid, role), TAZU_OK);
    }
    // With role 9 this member would head the list, and the count would be 5, if the channel's kind
    // were ignored.
    const tazu_member elsewhere{"g", 1, "z", "n", "a", 9, ""};  // another kind of channel
    ASSERT_EQ(tazu_store_put_member(store(), &elsewhere), TAZU_OK);

    const std::vector<std::pair<int, std::string>> all{{2, "b"}, {1, "c"}, {1, "d"}, {0, "a"}};
    // Zero and negative limits both mean no limit.
    EXPECT_EQ(order(0), all);
    EXPECT_EQ(order(-1), all);
    // Starts at a value the call cannot produce. The result is the number of rows delivered, 2,
    // not the 4 members that exist.
    int32_t count = -5;
    EXPECT_EQ(list(2, &count).size(), 2u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(order(2), (std::vector<std::pair<int, std::string>>{{2, "b"}, {1, "c"}}));
    EXPECT_EQ(tazu_store_member_count(store(), "g", 2), 4);
    EXPECT_EQ(tazu_store_member_count(store(), "nobody", 2), 0);

    // A put of a known uid replaces its values; the list does not grow.
    ASSERT_EQ(put_member("a", 3, "Renamed"), TAZU_OK);
    tazu_member out{};
    ASSERT_EQ(tazu_store_get_member(store(), "g", 2, "a", &out), TAZU_OK);
    EXPECT_EQ(copy_member(out), (Member{"g", "a", "Renamed", "a", "{}", 2, 3}));
    // Role 3 moves "a" from the last place to the first, so the new role takes part in the
    // ordering.
    EXPECT_EQ(order(1), (std::vector<std::pair<int, std::string>>{{3, "a"}}));
    EXPECT_EQ(tazu_store_member_count(store(), "g", 2), 4);
    EXPECT_EQ(tazu_store_get_member(store(), "g", 2, "zz", &out), TAZU_ERR_NOT_FOUND);
}

TEST_P(ChannelsAndMembers, RemoveAndClearNotifyAlsoWhenNothingMatched) {
    ASSERT_EQ(put_member("a", 0), TAZU_OK);
    ASSERT_EQ(put_member("b", 0), TAZU_OK);
    // Drops the notices of the two puts, so that only those of the removals below are counted.
    member_notices.clear();

    EXPECT_EQ(tazu_store_remove_member(store(), "g", 2, "missing"), TAZU_OK);
    EXPECT_EQ(tazu_store_remove_member(store(), "g", 2, "a"), TAZU_OK);
    EXPECT_EQ(tazu_store_member_count(store(), "g", 2), 1);
    EXPECT_EQ(tazu_store_clear_members(store(), "g", 2), TAZU_OK);
    EXPECT_EQ(tazu_store_member_count(store(), "g", 2), 0);
    // One notice each for the removal that matched nothing, the removal of "a" and the clearing.
    EXPECT_EQ(member_notices, (std::vector<std::pair<std::string, int>>(3, {"g", 2})));

    // A turned-off callback is not called.
    tazu_store_on_members_changed(store(), nullptr, nullptr);
    // The call succeeds with the callback off, and the count stays at the earlier three.
    EXPECT_EQ(tazu_store_clear_members(store(), "g", 2), TAZU_OK);
    EXPECT_EQ(member_notices.size(), 3u);
}

TEST_P(ChannelsAndMembers, MemberBatchIsAllOrNothingWithOneNoticePerMember) {
    // The channels alternate g, h, g, so the expected notices show that they follow the batch
    // order and that the two for "g" are not merged into one.
    const tazu_member batch[] = {{"g", 2, "a", nullptr, nullptr, 0, nullptr},
                                 {"h", 1, "b", "B", "", 1, ""},
                                 {"g", 2, "c", "C", "", 2, ""}};
    ASSERT_EQ(tazu_store_put_members(store(), batch, 3), TAZU_OK);
    EXPECT_EQ(member_notices,
              (std::vector<std::pair<std::string, int>>{{"g", 2}, {"h", 1}, {"g", 2}}));
    EXPECT_EQ(tazu_store_member_count(store(), "g", 2), 2);
    tazu_member out{};
    ASSERT_EQ(tazu_store_get_member(store(), "g", 2, "a", &out), TAZU_OK);
    // The null name, avatar and extra text come back as empty texts.
    EXPECT_EQ(copy_member(out), (Member{"g", "a", "", "", "", 2, 0}));

    member_notices.clear();
    // With a count of 0 the array pointer does not matter, and the batch succeeds without a
    // notice. A null array is refused once the count is 1.
    EXPECT_EQ(tazu_store_put_members(store(), batch, 0), TAZU_OK);
    EXPECT_EQ(tazu_store_put_members(store(), nullptr, 0), TAZU_OK);
    EXPECT_EQ(tazu_store_put_members(store(), nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);
    // The valid member stands first, so finding no "new1" afterwards shows that the refusal covers
    // the whole batch and not just the entry with the null uid.
    const tazu_member broken[] = {{"g", 2, "new1", "", "", 0, ""},
                                  {"g", 2, nullptr, "", "", 0, ""}};
    EXPECT_EQ(tazu_store_put_members(store(), broken, 2), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_get_member(store(), "g", 2, "new1", &out), TAZU_ERR_NOT_FOUND);
    EXPECT_TRUE(member_notices.empty());

    // A member that cannot be written rolls the batch back whole, with no notice.
    raw().must(
        "CREATE TRIGGER refuse BEFORE INSERT ON channel_members WHEN NEW.uid = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Both members are well formed, so this batch fails only when the trigger aborts the insert of
    // "bad". The result is therefore TAZU_ERR_FAILED rather than an invalid argument, and "new2",
    // which comes first, must be gone as well.
    const tazu_member failing[] = {{"g", 2, "new2", "", "", 0, ""}, {"g", 2, "bad", "", "", 0, ""}};
    EXPECT_EQ(tazu_store_put_members(store(), failing, 2), TAZU_ERR_FAILED);
    EXPECT_EQ(tazu_store_get_member(store(), "g", 2, "new2", &out), TAZU_ERR_NOT_FOUND);
    // The trigger is still in place, so a single put fails in the same way and gives no notice
    // either.
    EXPECT_EQ(put_member("bad", 0), TAZU_ERR_FAILED);
    EXPECT_TRUE(member_notices.empty());
}

TEST_P(ChannelsAndMembers, NullArgumentsAreRefusedBeforeAnyWork) {
    tazu_channel channel_out{};
    tazu_member member_out{};
    const tazu_channel no_id{nullptr, 2, "n", "a", 0, ""};
    const tazu_member no_uid{"g", 2, nullptr, "", "", 0, ""};
    const tazu_member no_channel{nullptr, 2, "u", "", "", 0, ""};
    // A usable row callback, so that the list call with a null channel has no other reason to be
    // refused.
    auto row = [](const tazu_member*, void*) {};
    int32_t count = 7;
    // The calls run while this list is built, in the order written; the loop below only compares
    // their results. The batch call with a null store passes a count of 0, which succeeds on an
    // open store, so there the null store alone causes the refusal.
    const std::vector<std::pair<const char*, tazu_err>> calls{
        {"put_channel null store", tazu_store_put_channel(nullptr, &no_id)},
        {"put_channel null record", tazu_store_put_channel(store(), nullptr)},
        {"put_channel null id", tazu_store_put_channel(store(), &no_id)},
        {"get_channel null id", tazu_store_get_channel(store(), nullptr, 2, &channel_out)},
        {"get_channel null out", tazu_store_get_channel(store(), "g", 2, nullptr)},
        {"put_member null uid", tazu_store_put_member(store(), &no_uid)},
        {"put_member null channel", tazu_store_put_member(store(), &no_channel)},
        {"put_members null store", tazu_store_put_members(nullptr, &no_uid, 0)},
        {"get_member null uid", tazu_store_get_member(store(), "g", 2, nullptr, &member_out)},
        {"list null callback",
         tazu_store_list_members(store(), "g", 2, 0, nullptr, nullptr, &count)},
        {"list null channel",
         tazu_store_list_members(store(), nullptr, 2, 0, row, nullptr, nullptr)},
        {"remove null uid", tazu_store_remove_member(store(), "g", 2, nullptr)},
        {"clear null channel", tazu_store_clear_members(store(), nullptr, 2)},
    };
    for (const auto& [name, result] : calls) {
        EXPECT_EQ(result, TAZU_ERR_INVALID_ARGUMENT) << name;
    }
    // The refused list call still set the count to 0, so a caller does not read the old 7 as a
    // number of rows.
    EXPECT_EQ(count, 0);
    // The count function has no separate error code, so -1 marks a refused call, while an unknown
    // channel counts 0.
    EXPECT_EQ(tazu_store_member_count(store(), nullptr, 2), -1);
    EXPECT_EQ(tazu_store_member_count(nullptr, "g", 2), -1);
    EXPECT_TRUE(channel_notices.empty());
    EXPECT_TRUE(member_notices.empty());
}

// Runs each test twice, once for either value of the protection flag, with `mode_name` supplying
// the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Modes, ChannelsAndMembers, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store
