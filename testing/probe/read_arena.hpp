// What the probe keeps alive for the requests it read: texts a request holds as a view, and
// texts it holds only as a weak reference, for as long as the probe runs.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace mirvok::probe {

struct ReadArena {
    std::deque<std::string> views;
    std::vector<std::shared_ptr<const std::string>> weakly_held;
};

}  // namespace mirvok::probe
