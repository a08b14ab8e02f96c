// Peak resident memory of a piece of work: the kernel's high-water mark is reset to the current
// size first, so what the work adds on top of what is already resident is measured alone. And
// the heap bytes a piece of work keeps, which memory freed earlier in the run does not hide.
#pragma once

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace mirvok::bench {

inline std::int64_t status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stoll(line.substr(prefix.size()));
        }
    }
    std::abort();
}

// The bytes that the peak resident size rose above the size before `work`.
inline double peak_added_bytes(const std::function<void()>& work) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = status_kib("VmRSS");
    work();
    return static_cast<double>(status_kib("VmHWM") - before) * 1024.0;
}

// The heap bytes in use after `work` beyond those in use before it.
inline double heap_added_bytes(const std::function<void()>& work) {
    const auto in_use = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    const double before = in_use();
    work();
    return in_use() - before;
}

// The benchmark's counters for a peak of `bytes` while moving a file of `file_bytes`: "peak_mib",
// and "peak_x", the peak as a multiple of the file.
inline void record_file_peak(benchmark::State& state, double file_bytes, double bytes) {
    state.counters["peak_mib"] = bytes / (1 << 20);
    state.counters["peak_x"] = bytes / file_bytes;
}

}  // namespace mirvok::bench
