// The avatar bookkeeping on a window with a fake worker, fed avatar events through the frame:
// which announcements refetch and how, which results reach the cache, the upload texts, a left
// group forgotten; and the scheduling passes: their sources and order, one queue entry per key,
// forced passes, blacklisted members, refusals kept at the front and never three in flight.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/encoded_images.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

const ConversationKey kAnna{"anna", kPersonConversation};
const ConversationKey kBert{"bert", kPersonConversation};
const ConversationKey kCora{"cora", kPersonConversation};
// The key a pass asks for ahead of the other sources while somebody is signed in.
const ConversationKey kOwnKey{kMe, kPersonConversation};

// One submitted avatar request: its kind, key and version (the known text for 57, the number
// for 60).
struct AvatarAsk {
    K kind;
    ConversationKey key;
    // Holds "-" for a load sent without a known version and stays empty for a plain refresh, which
    // carries none.
    std::string version;
    bool operator==(const AvatarAsk&) const = default;
};

// Lets the test framework print the asks of a failed comparison readably; the kind appears as its
// number.
std::ostream& operator<<(std::ostream& out, const AvatarAsk& a) {
    return out << static_cast<int>(a.kind) << " " << a.key.channel_id << "/"
               << static_cast<int>(a.key.kind) << " " << a.version;
}

// The default "-" keeps a load without a known version apart from one whose known version is an
// empty text.
AvatarAsk load(const ConversationKey& key, std::string known = "-") {
    return {K::LoadAvatar, key, std::move(known)};
}
AvatarAsk refresh(const ConversationKey& key) {
    return {K::RefreshAvatar, key, ""};
}
AvatarAsk named(const ConversationKey& key, std::uint64_t version) {
    return {K::RefreshAvatarNamed, key, std::to_string(version)};
}

// Real PNG bytes, since a result has to decode before it can replace a cache entry.
Bytes avatar_png(const QColor& colour) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(8, 8, colour), "png");
    return Bytes(out.begin(), out.end());
}

core::DirectoryEntry listed_entry(const ConversationKey& key) {
    core::DirectoryEntry entry;
    entry.key = key;
    entry.name = key.channel_id;
    return entry;
}

// A signed-in window whose one listed conversation is kAnna. Tests write the bookkeeping sets
// directly through `avatars`, feed events through the frame and then compare the sets and the
// submitted requests. The members must keep this order, because `chat` is opened from `f` and
// `avatars` refers into `chat`.
struct AvatarFixture {
    WindowFixture f;
    ChatWindow& chat = f.open();
    AvatarFetching& avatars = chat.features().avatar_fetching;

    AvatarFixture() {
        f.sign_in({kAnna});
        // Drops whatever the sign-in itself submitted, so asked() starts out empty.
        f.worker().clear();
    }

    // The avatar requests the worker took, in order.
    std::vector<AvatarAsk> asked() const {
        // Rebuilds the list from the worker's log on each call, so it covers everything since the
        // last clear(). Batch requests are left out; batches() reads those.
        std::vector<AvatarAsk> out;
        for (const testing::SubmittedRequest& s : f.fake->last().submitted) {
            // A refused request never ran, so it must not look like a fetch; the tests find it
            // again in the queue.
            if (!s.accepted) {
                continue;
            }
            if (s.kind == K::LoadAvatar) {
                // The downcast rests on the kind checked just above.
                const auto& r = static_cast<const WorkerRequest::LoadAvatar&>(*s.request);
                out.push_back(load(r.subject, r.known_version.value_or("-")));
            } else if (s.kind == K::RefreshAvatar) {
                out.push_back(
                    refresh(static_cast<const WorkerRequest::RefreshAvatar&>(*s.request).subject));
            } else if (s.kind == K::RefreshAvatarNamed) {
                const auto& r = static_cast<const WorkerRequest::RefreshAvatarNamed&>(*s.request);
                out.push_back(named(r.subject, r.version));
            }
        }
        return out;
    }
    // Cached pictures are red and results arrive blue by default, so shown() tells which of the
    // two survived.
    void cache(const ConversationKey& key, std::string version) {
        avatars.cache[key] =
            AvatarEntry{std::move(version), mirvok::testing::filled(4, 4, Qt::red), {}};
    }
    // Without a version the event carries no image at all, and `colour` is then ignored.
    void updated(const ConversationKey& key, std::optional<std::string> version,
                 const QColor& colour = Qt::blue) {
        std::optional<core::AvatarImage> image;
        if (version) {
            image = core::AvatarImage{*version, avatar_png(colour)};
        }
        f.apply(std::make_unique<WorkerEvent::AvatarUpdated>(key, std::move(image)));
    }
    // Two different events: one names the new version, the other only says that the picture
    // changed.
    void announced(const ConversationKey& key, std::optional<std::uint64_t> version) {
        if (version) {
            f.apply(std::make_unique<WorkerEvent::AvatarVersionChanged>(key, *version));
        } else {
            f.apply(std::make_unique<WorkerEvent::AvatarChanged>(key));
        }
    }
    // Throws when the key is not cached, so call it only where an entry must exist.
    QRgb shown(const ConversationKey& key) const {
        return avatars.cache.at(key).picture.pixel(0, 0);
    }
};

TEST(AvatarVersions, CachedTextsReadAsUnsignedDecimalsWithOnePlus) {
    const struct {
        const char* text;
        std::uint64_t number;
    } cases[] = {
        {"12", 12},
        {"+12", 12},
        {"++12", 0},
        {"-1", 0},
        {"a", 0},
        {"", 0},
        {"+", 0},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", 0},
        {"1 ", 0},
    };
    // One leading plus is accepted and then only digits; anything else reads as 0. The largest
    // 64-bit value, 18446744073709551615, still fits, while one more gives 0 and does not wrap
    // round or saturate.
    for (const auto& c : cases) {
        EXPECT_EQ(avatar_version_number(c.text), c.number) << c.text;
    }
    EXPECT_EQ(avatar_update_error_text(), "无法更新头像，请重试");
}

// An announcement of `announced` for a listed key whose cache holds `cached` and whose wanted
// version is `wanted`: what is asked at once.
TEST(AvatarAnnouncements, NewerThanCachedAndWantedOnlyAreFetched) {
    const struct {
        const char* name;
        std::optional<std::string> cached;
        // Set straight into the map with no request running, so these rows test the comparison
        // with the wanted version alone.
        std::optional<std::uint64_t> wanted;
        // Without a value the versionless change is announced, which is refetched as a plain
        // refresh whatever is cached.
        std::optional<std::uint64_t> announced;
        std::vector<AvatarAsk> asked;
    } cases[] = {
        {"equal version", "7", std::nullopt, 7, {}},
        {"older than cached", "7", std::nullopt, 6, {}},
        {"newer than cached", "7", std::nullopt, 8, {named(kAnna, 8)}},
        {"plus sign read", "+12", std::nullopt, 12, {}},
        {"minus counts 0", "-1", std::nullopt, 1, {named(kAnna, 1)}},
        {"letter counts 0", "a", std::nullopt, 1, {named(kAnna, 1)}},
        {"empty counts 0", "", std::nullopt, 1, {named(kAnna, 1)}},
        {"not cached", std::nullopt, std::nullopt, 3, {named(kAnna, 3)}},
        {"older wanted", std::nullopt, 9, 8, {}},
        {"equal wanted", std::nullopt, 9, 9, {}},
        {"newer wanted", std::nullopt, 9, 10, {named(kAnna, 10)}},
        {"change without version", "7", std::nullopt, std::nullopt, {refresh(kAnna)}},
    };
    // A new fixture for each case, because a fetch leaves in-flight and wanted marks that would
    // decide the next one.
    for (const auto& c : cases) {
        AvatarFixture t;
        if (c.cached) {
            t.cache(kAnna, *c.cached);
        }
        if (c.wanted) {
            t.avatars.wanted_versions[kAnna] = *c.wanted;
        }
        t.announced(kAnna, c.announced);
        EXPECT_EQ(t.asked(), c.asked) << c.name;
        // A key is in flight exactly when something was asked for it. An ignored announcement must
        // not take one of the two slots.
        EXPECT_EQ(t.avatars.requests_in_flight.contains(kAnna), !c.asked.empty()) << c.name;
    }
}

TEST(AvatarAnnouncements, OnlyKeysTheWindowShowsAndNoClosedGroup) {
    AvatarFixture t;
    const ConversationKey closed{"gone", kGroupConversation};
    t.chat.session.conversation_rows.push_back(core::ConversationSummary{});
    t.chat.session.conversation_rows.back().key = closed;
    // The group stays in the conversation list on purpose: being listed is not enough once it is
    // disbanded.
    t.chat.session.disbanded_groups.insert(closed);
    t.announced(kBert, 4);   // shown nowhere
    t.announced(closed, 4);  // listed but disbanded
    EXPECT_TRUE(t.asked().empty());
    // An ignored announcement must leave no wanted version either, or it would count against later
    // ones for the same key.
    EXPECT_TRUE(t.avatars.wanted_versions.empty());

    // The own account, a directory entry and a member of the open group count.
    t.chat.session.directory_entries.push_back(listed_entry(kBert));
    t.chat.session.open_conversation = kGroup;
    t.chat.session.group_members[kGroup] = {listed_entry(kCora)};
    t.announced(kOwnKey, 2);
    t.announced(kBert, 2);
    t.announced(kCora, 2);
    // All three keys count, but two requests may run at once: the own key and Bert take the slots
    // and Cora waits in the queue.
    EXPECT_EQ(t.asked(), (std::vector<AvatarAsk>{named(kOwnKey, 2), named(kBert, 2)}));
    EXPECT_EQ(t.avatars.fetch_queue, std::deque<ConversationKey>{kCora});
}

// Each place the window shows a key from makes a change of its avatar count on its own; the
// contact card and the open group's visible senders are people only.
TEST(AvatarAnnouncements, EachShownPlaceMakesAChangeCount) {
    const ConversationKey dora{"dora", kPersonConversation};
    // Same id, other kind: this separates places that match the whole key from those that hold
    // people only.
    const ConversationKey dora_group{"dora", kGroupConversation};
    const auto show_senders = [](AvatarFixture& t, const ConversationKey&) {
        t.chat.session.open_conversation = kGroup;
        const std::vector<ChatMessage> rows = {message(kGroup, "dora", 1),
                                               message(kGroup, "dora", 2)};
        t.chat.session.stored_messages[kGroup] = rows;
        ChatTimeline& list = t.chat.features().timeline.timeline;
        // One item more than there are messages, because item 0 is the history header. Item 1,
        // whose bounds are recorded below, is the first message.
        list.reset(rows.size() + 1);
        list.set_viewport(300, 40);
        list.record_bounds(1, RowBounds{0, 0, 300, 40});
    };
    const struct {
        const char* name;
        ConversationKey key;
        std::function<void(AvatarFixture&, const ConversationKey&)> show;
        bool counts;
    } cases[] = {
        {"shown nowhere", dora, [](AvatarFixture&, const ConversationKey&) {}, false},
        {"cached", dora, [](AvatarFixture& t, const ConversationKey& k) { t.cache(k, "1"); }, true},
        {"in flight", dora,
         [](AvatarFixture& t, const ConversationKey& k) { t.avatars.requests_in_flight.insert(k); },
         true},
        {"selected", dora_group,
         [](AvatarFixture& t, const ConversationKey& k) { t.chat.session.open_conversation = k; },
         true},
        {"contact card", dora,
         [](AvatarFixture& t, const ConversationKey&) { t.avatars.contact_card_user = "dora"; },
         true},
        {"contact card of a person, group key", dora_group,
         [](AvatarFixture& t, const ConversationKey&) { t.avatars.contact_card_user = "dora"; },
         false},
        {"conversation list", dora_group,
         [](AvatarFixture& t, const ConversationKey& k) {
             t.chat.session.conversation_rows.emplace_back().key = k;
         },
         true},
        {"member of the open group", dora,
         [](AvatarFixture& t, const ConversationKey& k) {
             t.chat.session.open_conversation = kGroup;
             t.chat.session.group_members[kGroup] = {listed_entry(k)};
         },
         true},
        {"visible sender", dora, show_senders, true},
        {"visible sender's id, group key", dora_group, show_senders, false},
        {"directory", dora_group,
         [](AvatarFixture& t, const ConversationKey& k) {
             t.chat.session.directory_entries = {listed_entry(k)};
         },
         true},
    };
    for (const auto& c : cases) {
        AvatarFixture t;
        c.show(t, c.key);
        // Announced without a version, so no version comparison can hide whether the place counts.
        t.announced(c.key, std::nullopt);
        // Counted: refetched at once as a refresh, or marked for one while its request runs.
        const bool counted = t.asked() == std::vector<AvatarAsk>{refresh(c.key)} ||
                             (t.asked().empty() && t.avatars.refresh_needed.contains(c.key));
        EXPECT_EQ(counted, c.counts) << c.name;
        // The reverse check: a key that does not count must leave neither a request nor a refresh
        // mark behind.
        EXPECT_EQ(t.asked().empty() && t.avatars.refresh_needed.empty(), !c.counts) << c.name;
    }
}

// An announcement while the key's request runs only marks it; its result brings it back first,
// as a refresh (60 with a wanted version, else 59), ahead of what waited.
TEST(AvatarAnnouncements, InFlightKeyIsRefetchedFirstWhenItsResultArrives) {
    for (const bool with_version : {true, false}) {
        AvatarFixture t;
        t.chat.session.directory_entries = {listed_entry(kBert), listed_entry(kCora)};
        // Anna and Bert fill both slots, so Cora has to wait. When Anna's result frees one slot,
        // Anna and Cora compete for it.
        t.avatars.request_avatar(kAnna, false);
        t.avatars.request_avatar(kBert, false);
        t.avatars.fetch_queue = {kCora};
        t.f.worker().clear();

        // Version 5 is announced while the running request will answer with 4, so that result
        // cannot satisfy it.
        t.announced(kAnna, with_version ? std::optional<std::uint64_t>(5) : std::nullopt);
        EXPECT_TRUE(t.asked().empty());
        EXPECT_TRUE(t.avatars.refresh_needed.contains(kAnna));

        t.updated(kAnna, "4");
        EXPECT_EQ(t.asked(),
                  std::vector<AvatarAsk>{with_version ? named(kAnna, 5) : refresh(kAnna)})
            << with_version;
        // Anna took the freed slot again and Bert still holds the other, so Cora has not moved.
        EXPECT_EQ(t.avatars.fetch_queue, std::deque<ConversationKey>{kCora});
        EXPECT_FALSE(t.avatars.refresh_needed.contains(kAnna));
        // With nothing cached the earlier result is shown meanwhile.
        EXPECT_EQ(t.avatars.cache.at(kAnna).version, "4");
    }
}

// Event 39 in each state: whether the picture is stored and what stays marked.
TEST(AvatarResults, StoredOnlyWithAVersionAndWhenNoRefreshIsDue) {
    const struct {
        const char* name;
        std::optional<std::string> version;
        // The media cache is being cleared: an ordinary result is then dropped, while the result
        // of an upload is still stored.
        bool clearing;
        bool upload;
        // A newer version is still wanted. The result of an ordinary fetch is then not stored over
        // an existing entry, but that of an upload is.
        bool refresh_due;
        bool stored;
    } cases[] = {
        {"plain result", "3", false, false, false, true},
        {"without version", std::nullopt, false, false, false, false},
        {"without version, upload", std::nullopt, false, true, false, false},
        {"while clearing", "3", true, false, false, false},
        {"upload while clearing", "3", true, true, false, true},
        {"refresh still due", "3", false, false, true, false},
        {"upload with refresh due", "3", false, true, true, true},
    };
    for (const auto& c : cases) {
        AvatarFixture t;
        // Something must already be cached here, since a result with a refresh due is shown after
        // all when the entry is empty.
        t.cache(kAnna, "1");
        t.avatars.requests_in_flight.insert(kAnna);
        if (c.upload) {
            t.avatars.uploads_pending.insert(kAnna);
        }
        if (c.refresh_due) {
            t.avatars.refresh_needed.insert(kAnna);
            // 9 is above the 3 that arrives, so the refresh stays due after the result. With a
            // wanted version of 3 or less the mark would be dropped.
            t.avatars.wanted_versions[kAnna] = 9;
        }
        t.avatars.media_cache_clearing = c.clearing;
        t.updated(kAnna, c.version);
        EXPECT_EQ(t.avatars.cache.at(kAnna).version, c.stored ? "3" : "1") << c.name;
        EXPECT_EQ(t.shown(kAnna), c.stored ? QColor(Qt::blue).rgb() : QColor(Qt::red).rgb())
            << c.name;
        // The upload mark ends with the result whether or not the picture was stored; left behind,
        // it would make the next fetch result count as an upload.
        EXPECT_FALSE(t.avatars.uploads_pending.contains(kAnna)) << c.name;
        // In flight only again when a due refresh was started at once.
        EXPECT_EQ(t.avatars.requests_in_flight.contains(kAnna), c.refresh_due && !c.clearing)
            << c.name;
    }
}

TEST(AvatarResults, AWantedVersionReachedEndsTheRefreshAndABadPictureKeepsTheEntry) {
    AvatarFixture t;
    t.avatars.requests_in_flight.insert(kAnna);
    t.avatars.wanted_versions[kAnna] = 5;
    t.avatars.refresh_needed.insert(kAnna);
    // "+5" reads as 5 and so reaches the wanted 5: both marks go and no refetch starts. The cache
    // keeps the text as it came, plus sign included.
    t.updated(kAnna, "+5");
    EXPECT_TRUE(t.avatars.wanted_versions.empty());
    EXPECT_TRUE(t.avatars.refresh_needed.empty());
    EXPECT_TRUE(t.asked().empty());
    EXPECT_EQ(t.avatars.cache.at(kAnna).version, "+5");

    t.avatars.requests_in_flight.insert(kAnna);
    const std::string text = "not a picture";
    t.f.apply(std::make_unique<WorkerEvent::AvatarUpdated>(
        kAnna, core::AvatarImage{"6", Bytes(text.begin(), text.end())}));
    // Bytes that do not decode leave the earlier entry alone, although version 6 is newer, but the
    // request still counts as answered and frees its slot.
    EXPECT_EQ(t.avatars.cache.at(kAnna).version, "+5");
    EXPECT_FALSE(t.avatars.requests_in_flight.contains(kAnna));
}

TEST(AvatarResults, LocalCacheResultFillsOnlyAnEmptyEntryAndKeepsTheFlight) {
    const struct {
        const char* name;
        bool cached;
        bool clearing;
        std::string version_after;
    } cases[] = {
        {"empty entry", false, false, "2"},
        {"already cached", true, false, "1"},
        {"while clearing", false, true, ""},
    };
    for (const auto& c : cases) {
        AvatarFixture t;
        if (c.cached) {
            t.cache(kAnna, "1");
        }
        t.avatars.media_cache_clearing = c.clearing;
        t.avatars.requests_in_flight.insert(kAnna);
        // This event brings a picture from the local cache, which must not replace one already
        // held. It does not answer the running request either, so the key keeps its slot.
        t.f.apply(std::make_unique<WorkerEvent::AvatarLoaded>(kAnna, "2", avatar_png(Qt::green)));
        const auto entry = t.avatars.cache.find(kAnna);
        // A missing entry is read as an empty version; no case here caches an empty one, so the
        // two cannot be confused.
        EXPECT_EQ(entry == t.avatars.cache.end() ? "" : entry->second.version, c.version_after)
            << c.name;
        EXPECT_TRUE(t.avatars.requests_in_flight.contains(kAnna)) << c.name;
    }
}

TEST(AvatarResults, AFailedUploadKeepsItsTextOrTheDefaultAFailedFetchNone) {
    const struct {
        const char* name;
        bool upload;
        std::optional<std::string> text;
        std::optional<std::string> kept;
    } cases[] = {
        {"upload with text", true, "图片太大", "图片太大"},
        {"upload without text", true, std::nullopt, "无法更新头像，请重试"},
        {"fetch with text", false, "网络错误", std::nullopt},
    };
    for (const auto& c : cases) {
        AvatarFixture t;
        // An earlier error is planted so the fetch case can show that a failed fetch neither sets
        // nor clears the text. The two upload cases overwrite it.
        t.avatars.upload_errors[kAnna] = "earlier";
        t.avatars.requests_in_flight.insert(kAnna);
        if (c.upload) {
            t.avatars.uploads_pending.insert(kAnna);
        }
        t.f.apply(std::make_unique<WorkerEvent::AvatarMissing>(kAnna, c.text));
        // The event's own text wins for an upload; without one the default text is kept.
        EXPECT_EQ(t.avatars.upload_errors.at(kAnna), c.kept.value_or("earlier")) << c.name;
        EXPECT_FALSE(t.avatars.requests_in_flight.contains(kAnna)) << c.name;
        EXPECT_FALSE(t.avatars.uploads_pending.contains(kAnna)) << c.name;
    }
}

TEST(AvatarResults, ResultsForADisbandedGroupChangeNothing) {
    AvatarFixture t;
    const ConversationKey gone{"gone", kGroupConversation};
    t.chat.session.disbanded_groups.insert(gone);
    t.avatars.requests_in_flight.insert(gone);
    t.updated(gone, "1");
    t.f.apply(std::make_unique<WorkerEvent::AvatarMissing>(gone, std::nullopt));
    // Even the in-flight mark stays: both results are dropped before any bookkeeping for the
    // disbanded group.
    EXPECT_TRUE(t.avatars.requests_in_flight.contains(gone));
    EXPECT_FALSE(t.avatars.cache.contains(gone));
}

TEST(AvatarResults, ALeftGroupIsForgottenButItsSeenMarkStays) {
    AvatarFixture t;
    AvatarFetching& a = t.avatars;
    t.cache(kGroup, "1");
    a.requests_in_flight.insert(kGroup);
    a.batch_requested.insert(kGroup);
    a.uploads_pending.insert(kGroup);
    a.upload_errors[kGroup] = "x";
    a.refresh_needed.insert(kGroup);
    a.wanted_versions[kGroup] = 3;
    a.stale.insert(kGroup);
    a.seen_since_switch.insert(kGroup);
    // The group is queued twice to show that all its entries are removed, not just the first, and
    // that Anna between them stays.
    a.fetch_queue = {kGroup, kAnna, kGroup};
    t.f.apply(std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, 0, 0));
    EXPECT_FALSE(a.cache.contains(kGroup));
    EXPECT_TRUE(a.requests_in_flight.empty());
    EXPECT_TRUE(a.batch_requested.empty());
    EXPECT_TRUE(a.uploads_pending.empty());
    EXPECT_TRUE(a.upload_errors.empty());
    EXPECT_TRUE(a.refresh_needed.empty());
    EXPECT_TRUE(a.wanted_versions.empty());
    EXPECT_TRUE(a.stale.empty());
    // The seen mark is the one trace that outlives the group; a forced pass is what empties that
    // set.
    EXPECT_TRUE(a.seen_since_switch.contains(kGroup));
    EXPECT_EQ(a.fetch_queue, std::deque<ConversationKey>{kAnna});
    // Anna waits and both slots are free, yet leaving a group starts no fetch on its own.
    EXPECT_TRUE(t.asked().empty());
}

// Passes over the window's sources, unforced unless named: the requests started and what waits.
TEST(AvatarPasses, SourcesInOrderQueuedOnceAtMostTwoInFlight) {
    {
        AvatarFixture t;  // nothing selected, no list, no directory
        // Removes Anna, the fixture's one listed conversation, which leaves the own key as the
        // only source.
        t.chat.session.conversation_rows.clear();
        t.avatars.schedule_avatar_fetches(false);
        EXPECT_EQ(t.asked(), std::vector<AvatarAsk>{load(kOwnKey)});
        // Ends the flight by hand; otherwise the next pass would skip the own key for being in
        // flight and not for being cached.
        t.avatars.requests_in_flight.clear();
        t.f.worker().clear();
        t.cache(kOwnKey, "3");
        t.avatars.schedule_avatar_fetches(false);
        EXPECT_TRUE(t.asked().empty());
        t.chat.session.own_user_id.clear();  // signed out: no own key
        // With the cache emptied, only the missing user id can explain why nothing is asked.
        t.avatars.cache.clear();
        t.avatars.schedule_avatar_fetches(false);
        EXPECT_TRUE(t.asked().empty());
        EXPECT_TRUE(t.avatars.fetch_queue.empty());
    }
    {
        AvatarFixture t;  // a key listed and in the directory is queued once
        // Anna is already in the conversation list. The entry with an empty id and the one of kind
        // 3 must never be queued.
        t.chat.session.directory_entries = {listed_entry(kBert), listed_entry(kAnna),
                                            listed_entry(ConversationKey{"", kPersonConversation}),
                                            listed_entry(ConversationKey{"bot", 3})};
        t.chat.session.open_conversation = kGroup;
        t.avatars.schedule_avatar_fetches(false);
        EXPECT_EQ(t.asked(), (std::vector<AvatarAsk>{load(kOwnKey), load(kGroup)}));
        // The own key and the open conversation took the slots. Anna comes before Bert although
        // the directory names Bert first, because the conversation list is read before the
        // directory.
        EXPECT_EQ(t.avatars.fetch_queue, (std::deque<ConversationKey>{kAnna, kBert}));
        // Two answers, two more; never three at once.
        t.updated(kOwnKey, "1");
        EXPECT_EQ(t.avatars.requests_in_flight.size(), 2u);
        // A missing avatar frees its slot just as a picture does, so Bert follows Anna.
        t.f.apply(std::make_unique<WorkerEvent::AvatarMissing>(kGroup, std::nullopt));
        EXPECT_EQ(t.asked(),
                  (std::vector<AvatarAsk>{load(kOwnKey), load(kGroup), load(kAnna), load(kBert)}));
        // The group is still not cached after its missing answer, but Anna and Bert hold both
        // slots, so the pass can start nothing.
        t.avatars.schedule_avatar_fetches(false);
        EXPECT_EQ(t.asked().size(), 4u);
    }
    {
        AvatarFixture t;  // an upload counts as one in flight
        t.avatars.requests_in_flight.insert(kCora);
        t.avatars.uploads_pending.insert(kCora);
        t.avatars.schedule_avatar_fetches(false);
        // One slot is left beside Cora's upload: the own key takes it and Anna has to wait.
        EXPECT_EQ(t.asked(), std::vector<AvatarAsk>{load(kOwnKey)});
        EXPECT_EQ(t.avatars.fetch_queue, std::deque<ConversationKey>{kAnna});
    }
}

TEST(AvatarPasses, AForcedPassReloadsCachedAvatarsAndMarksThoseInFlight) {
    AvatarFixture t;
    t.chat.session.directory_entries = {listed_entry(kBert)};
    t.cache(kOwnKey, "1");
    t.cache(kAnna, "2");
    t.cache(kBert, "3");
    t.avatars.requests_in_flight.insert(kAnna);
    // Planted to show that a forced pass empties the whole set, even of a key the window does not
    // show.
    t.avatars.seen_since_switch.insert(kCora);
    t.avatars.schedule_avatar_fetches(false);
    // An unforced pass finds nothing to do: two avatars are cached and the third is both cached
    // and in flight.
    EXPECT_TRUE(t.asked().empty());

    t.avatars.schedule_avatar_fetches(true);
    EXPECT_TRUE(t.avatars.seen_since_switch.empty());
    EXPECT_TRUE(t.avatars.refresh_needed.contains(kAnna));
    // Anna holds one slot, so just one load starts. It carries the cached version "1", where a key
    // without an entry goes out with none.
    EXPECT_EQ(t.asked(), std::vector<AvatarAsk>{load(kOwnKey, "1")});
    EXPECT_EQ(t.avatars.fetch_queue, std::deque<ConversationKey>{kBert});
    // A stale key stays stale until its request is taken.
    EXPECT_TRUE(t.avatars.stale.contains(kBert));
    // The stale mark of the own key went when the worker accepted its request; Bert's stays
    // because he is only queued.
    EXPECT_FALSE(t.avatars.stale.contains(kOwnKey));
    // Anna's answer brings her back as a refresh, ahead of Bert.
    t.updated(kAnna, "2");
    EXPECT_EQ(t.asked(), (std::vector<AvatarAsk>{load(kOwnKey, "1"), refresh(kAnna)}));
}

TEST(AvatarPasses, ForcedPassesPutTheVisibleSendersOfTheOpenGroupFirst) {
    AvatarFixture t;
    t.chat.session.open_conversation = kGroup;
    t.cache(kOwnKey, "1");
    t.cache(kGroup, "1");
    t.avatars.requests_in_flight = {kOwnKey, kGroup};  // the two slots are taken
    std::vector<ChatMessage> rows;
    // Odd messages come from Bert and even ones from Cora, so both appear several times and must
    // be named once, in order of first appearance.
    for (std::uint64_t seq = 1; seq <= 6; ++seq) {
        rows.push_back(message(kGroup, seq % 2 == 0 ? "cora" : "bert", seq));
    }
    rows[2].content_type = 1000;  // a notice's sender is not shown
    rows[3].sender = kMe;
    t.chat.session.stored_messages[kGroup] = rows;
    ChatTimeline& list = t.chat.features().timeline.timeline;
    list.reset(rows.size() + 1);
    list.set_viewport(300, 40);
    list.record_bounds(1, RowBounds{0, 0, 300, 40});
    EXPECT_EQ(t.avatars.profile_fetch_candidates(), (std::vector<ConversationKey>{kBert, kCora}));

    t.avatars.schedule_avatar_fetches(true);
    // The visible senders come ahead of Anna from the conversation list. The own key and the group
    // are in flight and therefore not queued.
    EXPECT_EQ(t.avatars.fetch_queue, (std::deque<ConversationKey>{kBert, kCora, kAnna}));

    t.avatars.media_cache_clearing = true;
    // While the media cache is being cleared there are no candidates, whatever is in view.
    EXPECT_TRUE(t.avatars.profile_fetch_candidates().empty());
}

// The open group's timeline with `senders` as its messages' senders (seq from 1) and the rows
// `first` to `last` (message positions) in view.
void show_group_rows(AvatarFixture& t, const std::vector<std::string>& senders, std::size_t first,
                     std::size_t last) {
    t.chat.session.open_conversation = kGroup;
    std::vector<ChatMessage> rows;
    for (std::size_t i = 0; i < senders.size(); ++i) {
        rows.push_back(message(kGroup, senders[i], i + 1));
    }
    t.chat.session.stored_messages[kGroup] = rows;
    ChatTimeline& list = t.chat.features().timeline.timeline;
    list.reset(rows.size() + 1);
    // High enough for 100 rows of 40, so all the recorded rows lie inside the viewport. `last`
    // must be below the number of senders.
    list.set_viewport(300, 4000);
    for (std::size_t i = first; i <= last; ++i) {
        // Message i is timeline item i + 1, after the history header. The first recorded row sits
        // at the top, so the rows before `first` have no bounds.
        list.record_bounds(i + 1, RowBounds{0, static_cast<float>((i - first) * 40), 300, 40});
    }
}

// The keys of each batch request, in order. The lists are copied, so they stay valid when the
// worker's log is cleared.
std::vector<std::vector<ConversationKey>> batches(AvatarFixture& t) {
    std::vector<std::vector<ConversationKey>> out;
    for (const auto* batch : t.f.worker().requests<WorkerRequest::LoadAvatars>()) {
        out.push_back(batch->subjects);
    }
    return out;
}

TEST(VisibleProfiles, OnlyOtherSendersOfAnOpenGroupAroundTheRowsInView) {
    std::vector<std::string> senders;
    for (int i = 0; i < 60; ++i) {
        senders.push_back("u" + std::to_string(i));
    }
    {
        // Rows 20 to 50 in view are the timeline's items 21 to 51 (item 0 is the history header):
        // from item 18 on, 32 messages.
        AvatarFixture t;
        show_group_rows(t, senders, 20, 50);
        std::vector<ConversationKey> want;
        for (int i = 18; i <= 49; ++i) {
            want.push_back({"u" + std::to_string(i), kPersonConversation});
        }
        // The 32 keys reach from two messages before the first row in view to row 49. Row 50 is
        // visible too but falls outside the limit.
        EXPECT_EQ(t.avatars.profile_fetch_candidates(), want);
    }
    struct Case {
        const char* name;
        std::function<void(AvatarFixture&)> change;
    };
    // Each case starts from five senders that would be fetched and takes away what makes them
    // count.
    const Case silent[] = {
        {"private conversation",
         [](AvatarFixture& t) { t.chat.session.open_conversation = kPeer; }},
        {"clearing the media cache",
         [](AvatarFixture& t) { t.avatars.media_cache_clearing = true; }},
        {"no messages held",
         [](AvatarFixture& t) { t.chat.session.stored_messages.erase(kGroup); }},
        {"own, notice and call senders",
         [](AvatarFixture& t) {
             // All five rows have to be ruled out, since a single remaining sender would post a
             // batch.
             auto& rows = t.chat.session.stored_messages[kGroup];
             rows[0].sender = kMe;
             rows[1].content_type = 20;
             rows[2].content_type = 2000;
             rows[3].content_type = 9999;
             rows[4].sender.clear();
         }},
    };
    for (const Case& c : silent) {
        AvatarFixture t;
        show_group_rows(t, {"a", "b", "c", "d", "e"}, 0, 4);
        c.change(t);
        t.avatars.fetch_visible_profiles();
        // Looks at everything submitted, so a batch request would fail this as well as a single
        // one.
        EXPECT_TRUE(t.f.worker().submitted.empty()) << c.name;
        EXPECT_TRUE(t.avatars.fetch_queue.empty()) << c.name;
    }
}

TEST(VisibleProfiles, NewSendersGoFirstInOneBatchAndSeenRowsPostNothing) {
    AvatarFixture t;
    show_group_rows(t, {"bert", "cora", "bert", "anna"}, 0, 3);
    // Anna is in view but cached, so she appears neither in the queue nor in the batch.
    t.cache(kAnna, "1");
    // Two single fetches already run: the new senders wait at the front.
    t.avatars.requests_in_flight = {kOwnKey, kGroup};
    t.avatars.fetch_queue = {{"zed", kPersonConversation}};
    t.avatars.fetch_visible_profiles();
    // The new senders go before zed, who was already waiting, and keep their timeline order;
    // Bert's second message adds no second entry.
    EXPECT_EQ(t.avatars.fetch_queue,
              (std::deque<ConversationKey>{kBert, kCora, {"zed", kPersonConversation}}));
    // The batch goes out although both slots are taken: the limit of two holds for single fetches
    // only.
    EXPECT_EQ(batches(t), (std::vector<std::vector<ConversationKey>>{{kBert, kCora}}));
    EXPECT_TRUE(t.asked().empty());

    // The same rows again: nothing new.
    t.f.worker().clear();
    // Without the batch marks, only the seen marks from the first call can keep these rows from
    // being asked again.
    t.avatars.batch_requested.clear();
    t.avatars.fetch_visible_profiles();
    EXPECT_TRUE(t.f.worker().submitted.empty());
    EXPECT_EQ(t.avatars.fetch_queue.size(), 3u);

    // An answer frees a slot: the first visible sender is fetched.
    t.updated(kOwnKey, "1");
    // The own answer frees one slot and the group still holds the other, so Bert is fetched and
    // Cora goes on waiting.
    EXPECT_EQ(t.asked(), (std::vector<AvatarAsk>{load(kBert)}));
}

TEST(VisibleProfiles, StaleAvatarsRefetchAndRefusalsKeepTheirPlace) {
    AvatarFixture t;
    show_group_rows(t, {"bert", "cora"}, 0, 1);
    t.cache(kBert, "1");
    t.cache(kCora, "1");
    // Both are already seen and cached, so the stale mark alone is what makes them due again.
    t.avatars.seen_since_switch = {kBert, kCora};
    t.avatars.stale = {kBert, kCora};
    t.avatars.requests_in_flight = {kCora};
    // The worker turns down every request from here on, which shows what the bookkeeping keeps
    // after a refusal.
    t.f.worker().script.refuse_all = true;
    t.avatars.fetch_visible_profiles();
    // Cora's running fetch is only marked for a refetch; Bert's refused single waits in front.
    EXPECT_TRUE(t.avatars.refresh_needed.contains(kCora));
    EXPECT_EQ(t.avatars.fetch_queue, (std::deque<ConversationKey>{kBert}));
    EXPECT_TRUE(t.asked().empty());

    // A refused batch of new senders is not asked again: they are seen and wait in the queue.
    AvatarFixture u;
    show_group_rows(u, {"bert"}, 0, 0);
    u.avatars.requests_in_flight = {kOwnKey, kGroup};
    u.f.worker().script.refuse_all = true;
    u.avatars.fetch_visible_profiles();
    // The worker would accept now, so silence on the second call means that the senders are
    // already marked as seen.
    u.f.worker().script.refuse_all = false;
    u.f.worker().clear();
    u.avatars.fetch_visible_profiles();
    EXPECT_TRUE(u.f.worker().submitted.empty());
    EXPECT_EQ(u.avatars.fetch_queue, (std::deque<ConversationKey>{kBert}));
    // A refused batch leaves no mark, as no answer will come that could remove it.
    EXPECT_TRUE(u.avatars.batch_requested.empty());

    // Once the slots are free the stale one goes out with the cached version, the one that was
    // in flight as a forced refetch.
    t.f.worker().script.refuse_all = false;
    t.f.worker().clear();
    t.avatars.requests_in_flight.clear();
    t.avatars.fetch_visible_profiles();
    // Bert's stale avatar is loaded with the known version "1". Cora was marked while her request
    // ran, so she goes out as a refresh without one.
    EXPECT_EQ(t.asked(), (std::vector<AvatarAsk>{load(kBert, "1"), refresh(kCora)}));
}

// The first 8 unblacklisted members of the open group, and the member window's page with its
// blacklisted members only for an owner or admin.
TEST(AvatarPasses, BlacklistedMembersOnlyOnAManagersMemberPage) {
    const struct {
        const char* name;
        std::uint8_t role;
        bool window_open;
        std::size_t queued_members;
        bool banned_queued;
    } cases[] = {
        {"no window", core::kGroupRoleOwner, false, 8, false},
        {"member's page", core::kGroupRoleMember, true, 10, false},
        {"owner's page", core::kGroupRoleOwner, true, 10, true},
        {"admin's page", core::kGroupRoleAdministrator, true, 10, true},
    };
    for (const auto& c : cases) {
        AvatarFixture t;
        t.chat.session.conversation_rows.clear();
        t.chat.session.open_conversation = kGroup;
        // With both slots taken nothing can start, so the queue shows the pass's complete choice
        // in order.
        t.avatars.requests_in_flight = {kOwnKey, kGroup};
        std::vector<core::DirectoryEntry> members;
        // The blacklisted member comes first in the list, so finding it last in the queue proves
        // that the page's order was applied. `suspended` is the flag that marks it.
        core::DirectoryEntry banned = listed_entry({"banned", kPersonConversation});
        banned.suspended = true;
        members.push_back(banned);
        for (int i = 0; i < 10; ++i) {
            members.push_back(
                listed_entry(ConversationKey{"member" + std::to_string(i), kPersonConversation}));
        }
        t.chat.session.group_members[kGroup] = members;
        t.chat.session.group_states[kGroup].role = c.role;
        if (c.window_open) {
            t.avatars.members_window = MembersWindowPage{};
        }
        t.avatars.schedule_avatar_fetches(false);
        const std::deque<ConversationKey>& queue = t.avatars.fetch_queue;
        const bool banned_queued = std::ranges::find(queue, banned.key) != queue.end();
        EXPECT_EQ(banned_queued, c.banned_queued) << c.name;
        // Without the member window the first 8 of the 10 are queued. With it all 10 are, and the
        // 8 chosen from the open group add nothing, as a key is queued once.
        EXPECT_EQ(queue.size(), c.queued_members + (banned_queued ? 1 : 0)) << c.name;
        if (c.window_open) {
            // The page comes first, in its order: unblacklisted members, then the blacklisted.
            EXPECT_EQ(queue.front().channel_id, "member0") << c.name;
            EXPECT_EQ(queue.back().channel_id, c.banned_queued ? "banned" : "member9") << c.name;
        }
    }
}

TEST(AvatarPasses, RefusalsWaitAtTheFrontAndClearingStopsEverything) {
    AvatarFixture t;
    t.chat.session.directory_entries = {listed_entry(kBert)};
    t.f.worker().script.refuse_all = true;
    t.avatars.schedule_avatar_fetches(false);
    EXPECT_TRUE(t.asked().empty());
    // All requests were refused, yet the order of the sources holds: own key, conversation list,
    // directory. A refused key goes back to the front and not to the end.
    EXPECT_EQ(t.avatars.fetch_queue, (std::deque<ConversationKey>{kOwnKey, kAnna, kBert}));
    // A priority key refused keeps the front, ahead of what the pass found before it.
    t.avatars.prioritize_avatar_fetches(std::vector<ConversationKey>{kBert, kCora});
    // Bert moves up and is not queued a second time. Cora was not waiting before and is not added
    // by this call.
    EXPECT_EQ(t.avatars.fetch_queue, (std::deque<ConversationKey>{kBert, kOwnKey, kAnna}));
    t.avatars.start_avatar_fetches();
    EXPECT_EQ(t.avatars.fetch_queue.front(), kBert);
    t.avatars.request_avatar_first(kCora);
    EXPECT_EQ(t.avatars.fetch_queue.front(), kCora);
    // A refused fetch is retried later without a word to the user.
    EXPECT_EQ(t.chat.session.status_text, "");

    // Accepting again, so that the clearing flag alone holds back the calls that follow.
    t.f.worker().script.refuse_all = false;
    t.avatars.media_cache_clearing = true;
    t.avatars.schedule_avatar_fetches(true);
    t.avatars.request_avatar_first(kAnna);
    t.avatars.start_avatar_fetches();
    EXPECT_TRUE(t.asked().empty());
    // The forced pass marks nothing as stale during clearing.
    EXPECT_TRUE(t.avatars.stale.empty());
    t.avatars.media_cache_clearing = false;
    t.avatars.start_avatar_fetches();
    // The queue outlived the clearing in its old order, Cora before Bert, and two slots are free
    // for them.
    EXPECT_EQ(t.asked(), (std::vector<AvatarAsk>{load(kCora), load(kBert)}));
}

TEST(AvatarPasses, MissingProfilesAskForAtMost24KeysInNoSet) {
    AvatarFixture t;
    std::vector<ConversationKey> keys;
    for (int i = 0; i < 30; ++i) {
        keys.push_back({"user" + std::to_string(i), kPersonConversation});
    }
    // The first three keys are each in one of the sets that rule a key out: cached, in flight and
    // already asked for in a batch.
    t.cache(keys[0], "1");
    t.avatars.requests_in_flight.insert(keys[1]);
    t.avatars.batch_requested.insert(keys[2]);
    t.avatars.request_missing_profiles(keys);
    const auto batches = t.f.worker().requests<WorkerRequest::LoadAvatars>();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->subjects,
              std::vector<ConversationKey>(keys.begin() + 3, keys.begin() + 27));
    // The one planted above plus the 24 just asked for.
    EXPECT_EQ(t.avatars.batch_requested.size(), 25u);
    // By now each of the first 27 keys is in one of the sets, so no second batch goes out.
    t.avatars.request_missing_profiles(std::span(keys).first(27));
    EXPECT_EQ(t.f.worker().requests<WorkerRequest::LoadAvatars>().size(), 1u);

    // The visible rows of the conversation list: the people among them.
    keys.push_back(kGroup);
    // Passes keys 27 to 29 and the group. The batch takes the three people only.
    t.avatars.fetch_profiles_for_visible_conversations(std::span(keys).subspan(27));
    const auto rows = t.f.worker().requests<WorkerRequest::LoadAvatars>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->subjects, std::vector<ConversationKey>(keys.begin() + 27, keys.end() - 1));
    EXPECT_TRUE(t.avatars.seen_since_switch.contains(keys[29]));
    // The group is marked as seen although no batch asked for it.
    EXPECT_TRUE(t.avatars.seen_since_switch.contains(kGroup));
}

// The frame's callers: a selection asks first, a sign-in's events run a pass, back online a
// forced one.
TEST(AvatarPasses, TheFrameRunsThePasses) {
    AvatarFixture t;
    // The own avatar and Anna's are cached, so the selected conversation is the one key without a
    // picture.
    t.cache(kOwnKey, "1");
    t.cache(kAnna, "1");
    t.chat.select_conversation(kPeer, false, false);
    EXPECT_EQ(t.asked(), std::vector<AvatarAsk>{load(kPeer)});
    t.f.worker().clear();
    // Frees the slots as if the answers had come, so the next pass can start two requests.
    t.avatars.requests_in_flight.clear();
    t.f.apply(std::make_unique<WorkerEvent::ConnectionState>(
        static_cast<std::int32_t>(session::kConnected)));
    // The cached own avatar is asked for again with its version, which shows that the pass was
    // forced. The open conversation has no entry and goes out without one.
    EXPECT_EQ(t.asked(), (std::vector<AvatarAsk>{load(kOwnKey, "1"), load(kPeer)}));
    EXPECT_EQ(t.avatars.fetch_queue, std::deque<ConversationKey>{kAnna});

    // The own profile asks for the own avatar at once, ahead of the queue.
    t.f.worker().clear();
    t.avatars.requests_in_flight.clear();
    t.f.apply(std::make_unique<WorkerEvent::OwnProfileLoaded>("我", "1001", 0));
    // One slot is still free and Anna is waiting, but this event asks for the own avatar alone.
    EXPECT_EQ(t.asked(), std::vector<AvatarAsk>{load(kOwnKey, "1")});
}

// A view showing a key repaints when the key's picture arrives, though its key and name stay.
TEST(AvatarResults, AShownAvatarIsRedrawnWithItsNewPicture) {
    AvatarFixture t;
    AvatarView view(t.avatars.cache, kAvatarRem);
    view.set_avatar(kAnna, "Anna");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Lets the first paint run before drew_picture() is read, so that false means painted without
    // a picture and not simply not painted yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.drew_picture());
    t.avatars.requests_in_flight.insert(kAnna);
    t.updated(kAnna, "1");
    // The same key and name as before: the view has to notice the new cache entry and not a change
    // in its arguments.
    view.set_avatar(kAnna, "Anna");
    EXPECT_TRUE(run_until([&] { return view.drew_picture(); }));
}

}  // namespace
}  // namespace mirvok::window::test
