// What the cache benchmarks share: a temporary folder made once per run and named after the
// program, which is the user's data home for the run (so the cache lies in
// <folder>/home/MIRVOK-DESKTOP and never in the user's own), fresh files in it for repeated runs,
// the process-wide data protection keyed inside it, the process's CPU time and the percentile of a
// set of timings.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mirvok-core/user_key_protection.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::bench {

inline const std::filesystem::path& bench_root() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() /
                               (std::string(program_invocation_short_name) + "-XXXXXX"))
                                  .string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        ::setenv("XDG_DATA_HOME", (std::filesystem::path(pattern) / "home").c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return root;
}

// A path in the bench folder that no earlier call gave, so that a repeated benchmark starts on a
// new file: <stem>-<n>.sqlite3.
inline std::filesystem::path fresh_file(const std::string& stem) {
    static int made = 0;
    return bench_root() / (stem + "-" + std::to_string(++made) + ".sqlite3");
}

// Keyed in the bench folder for the whole run; the first call makes the folder too.
inline void use_bench_protection() {
    static const auto* substitute = [] {
        auto protection = platform::DataProtection::with_key_folder(bench_root() / "keys");
        if (!protection) {
            std::abort();
        }
        return new core::DpapiSubstitute(std::move(*protection));
    }();
    (void)substitute;
}

// CPU time of the whole process so far (user and system, every thread), in milliseconds: the
// work of threads that the benchmark's own timer does not see.
inline double process_cpu_ms() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The text of received message `n`, of ordinary length.
inline std::string received_text(long long n) {
    return "收到的消息 " + std::to_string(n) + " " + std::string(60, 'x');
}

// Received message `n`: one of 20 groups, one of 37 senders, 20 messages per sequence step.
inline ChatMessage received_message(long long n) {
    ChatMessage m;
    m.sent_at = 1700000000 + n;
    m.conversation = {"channel" + std::to_string(n % 20), 2};
    m.id = std::to_string(n);
    m.sender = "user" + std::to_string(n % 37);
    m.text = received_text(n);
    m.seq = static_cast<std::uint64_t>(n / 20 + 1);
    m.content_type = 1;
    return m;
}

// The sample at rank p (0 to 1) of the sorted samples, rounded to the nearest; 0 for none.
inline double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

}  // namespace mirvok::bench
