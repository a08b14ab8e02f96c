#include "mirvok-core/http/device_id.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "mirvok/atomic_file.hpp"
#include "testing/file_bytes.hpp"
#include "testing/processes_together.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using mirvok::testing::file_bytes;

using mirvok::testing::TempDir;

std::size_t temp_files_in(const std::filesystem::path& dir) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        count += entry.path().filename().string().starts_with(".tmp");
    }
    return count;
}

TEST(DeviceId, IsCreatedOnceInMissingFoldersAndReadBack) {
    TempDir root;
    const auto dir = root / "a/b/data";
    const auto made = load_or_create_device_id_in(dir);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->size(), 32u);
    EXPECT_EQ(made->find_first_not_of("0123456789abcdef"), std::string::npos) << *made;
    EXPECT_EQ(file_bytes(dir / "device-id"), *made);
    EXPECT_EQ(temp_files_in(dir), 0u);
    EXPECT_EQ(load_or_create_device_id_in(dir), made);

    TempDir other;
    EXPECT_NE(load_or_create_device_id_in(other.path()), made);
}

TEST(DeviceId, AStoredIdIsUsedAsStoredAndABadOneIsNeverReplaced) {
    const std::string upper = "0123456789ABCDEFabcdef0123456789";
    TempDir dir;
    std::ofstream(dir / "device-id", std::ios::binary) << upper;
    EXPECT_EQ(load_or_create_device_id_in(dir.path()), upper);

    const std::string refused[] = {upper + "\n", upper.substr(0, 31), "g" + upper.substr(1), ""};
    for (const std::string& content : refused) {
        std::ofstream(dir / "device-id", std::ios::binary | std::ios::trunc) << content;
        EXPECT_EQ(load_or_create_device_id_in(dir.path()),
                  unexpected(std::string("读取本机设备标识失败：invalid device id")))
            << content;
        EXPECT_EQ(file_bytes(dir / "device-id"), content);
    }
}

TEST(DeviceId, NoDataDirectoryAndSaveFailuresHaveTheirTexts) {
    EXPECT_EQ(load_or_create_device_id_in(std::nullopt),
              unexpected(std::string("找不到本机数据目录")));

    for (const auto step : {AtomicFileStep::Create, AtomicFileStep::Write, AtomicFileStep::Sync,
                            AtomicFileStep::Rename}) {
        TempDir dir;
        const AtomicFileFault fault(step);
        const auto made = load_or_create_device_id_in(dir.path());
        ASSERT_FALSE(made);
        EXPECT_TRUE(made.error().starts_with("保存本机设备标识失败：")) << made.error();
        EXPECT_FALSE(std::filesystem::exists(dir / "device-id"));
        EXPECT_EQ(temp_files_in(dir.path()), 0u);
    }
}

TEST(DeviceId, ADirectoryInThePlaceOfTheFileIsAReadError) {
    TempDir dir;
    std::filesystem::create_directory(dir / "device-id");
    const auto made = load_or_create_device_id_in(dir.path());
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().starts_with("读取本机设备标识失败：")) << made.error();
}

TEST(DeviceId, ProcessesCreatingItAtOnceEndWithOneId) {
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        const auto statuses = mirvok::testing::run_processes_together(8, [&](int i) {
            const auto id = load_or_create_device_id_in(dir.path());
            if (!id) {
                return 2;
            }
            std::ofstream(dir / ("seen-" + std::to_string(i))) << *id;
            return 0;
        });
        ASSERT_EQ(statuses, std::vector<int>(8, 0));
        const std::string stored = file_bytes(dir / "device-id");
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(file_bytes(dir / ("seen-" + std::to_string(i))), stored);
        }
        EXPECT_EQ(temp_files_in(dir.path()), 0u);
    }
}

}  // namespace
}  // namespace mirvok::core
