// The layer under a WebSocket line: what is written while the writer says more follows waits and
// goes out with the next write that does not, in order and in one write of the layer below.
#include "mirvok-core/transport/gathering_stream.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <string>

namespace mirvok::core::transport {
namespace {

using boost::beast::test::stream;

struct Written {
    int completed = 0;
    bool failed = false;
};

void write(boost::asio::io_context& context, GatheringStream<stream>& layer,
           const std::string& text, bool more_follow, Written& written) {
    layer.hold(more_follow);
    layer.async_write_some(
        boost::asio::buffer(text),
        [&written, size = text.size()](boost::system::error_code error, std::size_t taken) {
            written.failed = written.failed || error || taken != size;
            ++written.completed;
        });
    context.run();
    context.restart();
}

TEST(GatheringStream, HeldWritesCompleteAndGoOutWithTheNextInOneWrite) {
    boost::asio::io_context context;
    GatheringStream<stream> layer(context);
    stream peer(context);
    layer.next_layer().connect(peer);
    const auto owner = std::make_shared<int>(0);
    layer.gather(owner);
    Written written;

    write(context, layer, "one ", true, written);
    write(context, layer, "two ", true, written);
    EXPECT_EQ(written.completed, 2);
    EXPECT_EQ(peer.str(), "");

    write(context, layer, "three", false, written);
    EXPECT_EQ(written.completed, 3);
    EXPECT_FALSE(written.failed);
    EXPECT_EQ(peer.str(), "one two three");
    EXPECT_EQ(layer.next_layer().nwrite(), 1u);

    // Beyond the gathering limit nothing waits, held or not.
    const std::string large(GatheringStream<stream>::kGatherLimit, 'x');
    write(context, layer, large, true, written);
    EXPECT_EQ(peer.str().size(), std::string("one two three").size() + large.size());
    EXPECT_FALSE(written.failed);
}

}  // namespace
}  // namespace mirvok::core::transport
