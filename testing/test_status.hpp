// Reading the program's test status stream (the file `MIRVOK_TEST_STATUS` names; one JSON line
// per window sync that changed it): `TestStatusFile::wait_for` waits, with a deadline, for a line
// that satisfies a predicate, searching from the line the previous wait matched on, so the waits
// of a test follow the program's states in order and none is missed however briefly it lasted.
// `last` is the newest line read, for the failure message; `newest` reads up to the newest line
// written, for a check that must agree with the program's current state.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/wait_until.hpp"

namespace mirvok::testing {

using TestStatus = nlohmann::json;

class TestStatusFile {
  public:
    explicit TestStatusFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The first line from the last match on that satisfies `predicate`; none when no such
    // line came within `deadline`.
    std::optional<TestStatus> wait_for(const std::function<bool(const TestStatus&)>& predicate,
                                       std::chrono::milliseconds deadline) {
        std::optional<TestStatus> found;
        wait_until(
            [&] {
                read_new_lines();
                for (; next_ < lines_.size(); ++next_) {
                    if (predicate(lines_[next_])) {
                        found = lines_[next_];
                        return true;
                    }
                }
                return false;
            },
            deadline);
        return found;
    }

    // The newest line read, "none" before the first.
    std::string last() const { return lines_.empty() ? "none" : lines_.back().dump(); }

    // Whether `line` is the newest line read (inside a wait's predicate: the last of those read
    // in that turn), for a step taken only on the program's latest state.
    bool is_newest(const TestStatus& line) const {
        return !lines_.empty() && line == lines_.back();
    }

    // The newest line the program has written so far (null before the first); the next wait
    // still searches from its last match.
    TestStatus newest() {
        read_new_lines();
        return lines_.empty() ? TestStatus() : lines_.back();
    }

  private:
    // Complete lines only: a line still being written waits for its line break.
    void read_new_lines() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) {
            return;
        }
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(in, line) && !in.eof()) {
            offset_ += line.size() + 1;
            lines_.push_back(TestStatus::parse(line, nullptr, false));
        }
    }

    std::filesystem::path path_;
    std::size_t offset_ = 0;
    std::vector<TestStatus> lines_;
    std::size_t next_ = 0;
};

}  // namespace mirvok::testing
