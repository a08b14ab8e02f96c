// What the benchmarks over a protected cache share: a temporary folder made once per run that
// is the data home (so the cache lies in <root>/home/MIRVOK-DESKTOP), the process-wide data
// protection keyed inside it, and a percentile of timed samples.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/dpapi.hpp"

namespace mirvok::bench {

// The first call names the folder ("<name>-XXXXXX" in the temporary directory) for the run.
inline const std::filesystem::path& bench_data_root(std::string_view name) {
    static const std::filesystem::path root = [name] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        ::setenv("XDG_DATA_HOME", (std::filesystem::path(pattern) / "home").c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return root;
}

// Keyed in the root's "keys" folder for the whole run, never the user's.
inline void use_bench_protection(const std::filesystem::path& root) {
    static const auto* substitute = [&root] {
        auto protection = mirvok::platform::DataProtection::with_key_folder(root / "keys");
        if (!protection) {
            std::abort();
        }
        return new mirvok::core::DpapiSubstitute(std::move(*protection));
    }();
    (void)substitute;
}

inline double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

}  // namespace mirvok::bench
