// Runs the registered benchmarks and then prints each one's rate as a ratio to the rate of its
// baseline, both measured in this same run. The rate is bytes per second when the benchmark
// sets it, else items per second, else runs per second; with --benchmark_repetitions, the
// median's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mirvok::bench {

struct Ratio {
    std::string benchmark;
    std::string baseline;
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median of a benchmark's runs stands for it.
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
                rates_[name] = rates(run);
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                rates_[name] = rates(run);
                medians_.insert(name);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Ratio& r : ratios_) {
            const auto a = rates_.find(r.benchmark), b = rates_.find(r.baseline);
            if (a == rates_.end() || b == rates_.end()) {
                continue;
            }
            // Compare in the first unit that both report.
            for (const auto& [unit, value] : a->second) {
                const auto base = b->second.find(unit);
                if (base != b->second.end() && base->second > 0) {
                    std::printf("ratio %s / %s = %.3f (%s)\n", r.benchmark.c_str(),
                                r.baseline.c_str(), value / base->second, unit.c_str());
                    break;
                }
            }
        }
    }

  private:
    using Rates = std::map<std::string, double>;

    static Rates rates(const Run& run) {
        Rates out;
        for (const char* name : {"bytes_per_second", "items_per_second"}) {
            if (const auto it = run.counters.find(name); it != run.counters.end()) {
                out[name] = it->second.value;
            }
        }
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (seconds > 0) {
            out["runs_per_second"] = 1.0 / seconds;
        }
        return out;
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, Rates> rates_;
    std::set<std::string> medians_;
};

inline int run_with_ratios(int argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace mirvok::bench
