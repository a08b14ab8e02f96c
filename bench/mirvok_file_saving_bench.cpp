// `write_file_atomically` of 25 MiB (a temporary file beside the target, written, flushed, its
// mode set and moved under a free name) against a raw open, write, fsync and rename of the same
// bytes in the same folder; and the preview's save of 25 MiB through its task, whose peak
// resident memory shows whether the bytes were copied.
//   build/default/bin/mirvok-file-saving-bench --benchmark_repetitions=5
// `peak_mib` is the peak resident memory one save added, in MiB; `peak_x` the same as a multiple
// of the file size. Each run's file is removed outside the timing.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "mirvok-window/attachments/file_saving.hpp"
#include "mirvok-window/attachments/save_tasks.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr std::size_t kFileBytes = 25u << 20;

std::filesystem::path g_folder;

const mirvok::window::SharedBytes& content() {
    static const mirvok::window::SharedBytes bytes = [] {
        auto b = std::make_shared<mirvok::Bytes>(kFileBytes);
        for (std::size_t i = 0; i < b->size(); ++i) {
            (*b)[i] = static_cast<std::uint8_t>(i * 131 + (i >> 13));
        }
        return mirvok::window::SharedBytes(std::move(b));
    }();
    return bytes;
}

std::filesystem::path target(const char* name) {
    return g_folder / name;
}

void remove_outside_timing(benchmark::State& state, const std::filesystem::path& path) {
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
}

bool raw_write(const std::filesystem::path& path) {
    const std::filesystem::path temp = path.parent_path() / ".tmpRAWBEN";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const mirvok::Bytes& bytes = *content();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced && std::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_RawWriteSyncRename(benchmark::State& state) {
    const auto path = target("raw.bin");
    for (auto _ : state) {
        if (!raw_write(path)) {
            state.SkipWithError("raw write failed");
            return;
        }
        remove_outside_timing(state, path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_WriteFileAtomically(benchmark::State& state) {
    const auto path = target("atomic.bin");
    for (auto _ : state) {
        if (!mirvok::window::write_file_atomically(path, *content())) {
            state.SkipWithError("write_file_atomically failed");
            return;
        }
        remove_outside_timing(state, path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

// The preview's save from the prompt's answer to its status text, through the window's
// background executor and its completion on this (the UI) thread.
void BM_PreviewSave(benchmark::State& state) {
    const auto path = target("preview.bin");
    QObject owner;
    const auto save = [&] {
        bool done = false;
        std::string text;
        mirvok::window::previewed_file_save_task(owner, content(), [&](auto outcome) {
            text = outcome.value_or("");
            done = true;
        })(path);
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return text == mirvok::window::kPreviewSavedText;
    };
    for (auto _ : state) {
        if (!save()) {
            state.SkipWithError("the preview save failed");
            return;
        }
        remove_outside_timing(state, path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    bool saved = false;
    // Freed heap pages stay resident and would take a copy unseen: hand them back first.
    ::malloc_trim(0);
    mirvok::bench::record_file_peak(state, kFileBytes,
                                    mirvok::bench::peak_added_bytes([&] { saved = save(); }));
    std::filesystem::remove(path);
    if (!saved) {
        state.SkipWithError("the measured preview save failed");
    }
}

BENCHMARK(BM_RawWriteSyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFileAtomically)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvok-save-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_folder = pattern;
    content();
    const int result = mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_WriteFileAtomically/real_time", "BM_RawWriteSyncRename/real_time"},
         {"BM_PreviewSave/real_time", "BM_RawWriteSyncRename/real_time"}});
    std::filesystem::remove_all(g_folder);
    return result;
}
