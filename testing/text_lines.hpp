// The complete lines of a byte stream that arrives in pieces (a child's output read through a
// pipe): each line without its '\n', in order; the bytes of an unfinished last line wait for
// the next piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvok::testing {

class TextLines {
  public:
    // Appends `bytes` and calls `each(line)` for every line they complete.
    template <class Each>
    void feed(std::string_view bytes, Each&& each) {
        pending_.append(bytes);
        std::size_t start = 0;
        for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            each(std::string_view(pending_).substr(start, end - start));
        }
        pending_.erase(0, start);
    }

  private:
    std::string pending_;
};

}  // namespace mirvok::testing
