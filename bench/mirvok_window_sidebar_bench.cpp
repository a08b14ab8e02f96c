// The group sidebar of a 10,000-member group (CJK and Latin names, a tenth with a remark, a
// hundredth blacklisted), part of mirvok-window-bench: one search keystroke (the input's text
// changed, the members' positions collected and the rows in view bound again) against a raw
// lower-cased substring scan of the same names and uids; and 100 wheel steps of its member list
// with the viewport rendered into a QImage after each (the p99 frame as a counter).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "list_frames.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/groups/group_sidebar.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/fake_worker.hpp"

namespace {

// One rig, shared by the three benchmarks, puts 10,000 members into the chat's session, points the
// sidebar at their group and shows it in a plain host widget. A search goes through the rig's type
// method, which sets the text of the feature's input and then syncs the sidebar, so the list is
// current when the call returns. The raw scan reads the same member vector from the session and
// leaves the sidebar alone. The search text outlives a benchmark, so the search run clears it at
// its end and the wheel run clears it before scrolling.
constexpr std::size_t kSidebarMembers = 10'000;
constexpr int kSidebarSteps = 100;
const QSize kSidebarSize(244, 720);
const ConversationKey kSidebarBenchGroup{"g-bench", mirvok::kGroupConversation};
// Two queries typed in turn: each keystroke changes the list.
const QString kQueries[] = {QStringLiteral("3"), QStringLiteral("5")};

struct SidebarRig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    QWidget row;
    std::unique_ptr<mirvok::window::GroupSidebar> sidebar;
    mirvok::window::WorkspaceLayout layout;
    QImage image;

    SidebarRig() {
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        chat().session.own_user_id = "me";
        static const char* const kNames[] = {"张伟",  "Abby Chen", "李娜",    "Gabriel", "王芳",
                                             "Émile", "刘洋",      "bob lee", "陈静",    "Nina"};
        std::vector<mirvok::core::DirectoryEntry> members;
        members.reserve(kSidebarMembers);
        for (std::size_t i = 0; i < kSidebarMembers; ++i) {
            mirvok::core::DirectoryEntry member;
            member.key = ConversationKey{"u" + std::to_string(i), mirvok::kPersonConversation};
            member.name = std::string(kNames[i % 10]) + " " + std::to_string(i * 7919 % 10'000);
            if (i % 10 == 3) {
                // The remark repeats i, which the uid also holds, so a digit query finds no member
                // by remark that it would not find by uid. For i = 3 the record is "Gabriel 3757",
                // uid "u3", remark "备注 3".
                member.remark = "备注 " + std::to_string(i);
            }
            member.suspended = i % 100 == 42;
            member.role = i == 0 ? mirvok::core::kGroupRoleOwner : mirvok::core::kGroupRoleMember;
            members.push_back(std::move(member));
        }
        chat().session.group_members[kSidebarBenchGroup] = std::move(members);
        // The open conversation and the sidebar's target below name the same group, the one whose
        // members were just stored.
        chat().session.open_conversation = kSidebarBenchGroup;
        auto& features = chat().features();
        features.workspace.group_sidebar_target = kSidebarBenchGroup;
        features.group_sidebar.renew_member_search();
        // A layout constructed with a widget installs itself on it and is owned by it, so nothing
        // here deletes it. It comes first so that the sidebar is given a host that already has a
        // layout.
        new QHBoxLayout(&row);
        sidebar =
            std::make_unique<mirvok::window::GroupSidebar>(chat(), features.group_sidebar, row);
        layout.viewport_width = 1200;
        layout.side_room = true;
        row.resize(kSidebarSize);
        row.show();
        sidebar->sync(layout);
        QCoreApplication::processEvents();
        // Taken last, after the host is shown, the sidebar synced and the pending events handled,
        // so the image gets the size of the list's viewport once it is laid out.
        image = QImage(list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    // The sidebar was built on the host widget and the chat's features, so it goes first, while
    // both still exist.
    ~SidebarRig() { sidebar.reset(); }
    mirvok::window::ChatWindow& chat() { return *window.chat(); }
    mirvok::window::UniformList& list() { return sidebar->member_list(); }
    void type(const QString& query) {
        chat().features().group_sidebar.member_search_input()->setText(query);
        sidebar->sync(layout);
    }
};

SidebarRig& sidebar_rig() {
    static SidebarRig* shared = new SidebarRig();
    return *shared;
}

void BM_SidebarSearchKeystroke(benchmark::State& state) {
    SidebarRig& r = sidebar_rig();
    std::size_t turn = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        r.type(kQueries[turn++ % 2]);
        listed += r.list().row_count();
    }
    // The sum of the row counts divided by the iterations, so the figure is the mean over the two
    // alternating queries and not the count of whichever came last.
    state.counters["listed"] =
        benchmark::Counter(static_cast<double>(listed), benchmark::Counter::kAvgIterations);
    r.type(QString());
}
BENCHMARK(BM_SidebarSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lower-casing every name and uid and looking for the query in them.
void BM_SidebarRawScanBaseline(benchmark::State& state) {
    SidebarRig& r = sidebar_rig();
    const auto& members = r.chat().session.group_members.at(kSidebarBenchGroup);
    std::size_t turn = 0;
    for (auto _ : state) {
        const QString& query = kQueries[turn++ % 2];
        std::size_t matched = 0;
        for (const mirvok::core::DirectoryEntry& member : members) {
            // The uid is converted only when the name has no match. Each query's digit occurs in
            // 10,000 - 9^4 = 3,439 of the uids, and in as many of the names' numbers.
            matched +=
                QString::fromStdString(member.name).toLower().contains(query) ||
                        QString::fromStdString(member.key.channel_id).toLower().contains(query)
                    ? 1
                    : 0;
        }
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_SidebarRawScanBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SidebarWheelFrames(benchmark::State& state) {
    SidebarRig& r = sidebar_rig();
    r.type(QString());
    // Declared outside the loop, so the p99 is taken once, after the last iteration.
    std::vector<double> frames;
    for (auto _ : state) {
        mirvok::bench::timed_wheel_steps(state, r.list(), r.image, kSidebarSteps, frames);
    }
    state.counters["p99_frame_ms"] = mirvok::bench::p99_ms(frames);
    // One item is one wheel step: 5 iterations count as 500 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSidebarSteps);
}
BENCHMARK(BM_SidebarWheelFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
