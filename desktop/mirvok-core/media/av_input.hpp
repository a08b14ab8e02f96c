// The owner of an opened FFmpeg input, shared by the video readers of this folder.
#pragma once

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mirvok::core::media {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using AvInput = std::unique_ptr<AVFormatContext, InputCloser>;

}  // namespace mirvok::core::media
