// A caller-supplied transport as a program would build one: the byte stream runs on a thread of
// its own that owns a TCP socket to 127.0.0.1:port, and the four qv_transport functions only
// queue work for it and take its reports from a locked queue, never waiting.
//
// Every connection attempt gets a new generation; close() moves to the next one, and reports of
// earlier generations are discarded unread, so nothing of a closed stream reaches the library.
// `ready_descriptor` is readable exactly while reports wait, for qv_client_set_transport_wakeup.
// While reports are held, reads find none, and `reads_asked` counts how often the library
// asked. The counters are read on the polling thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "net/unique_fd.hpp"
#include "tazu.h"

namespace qv::testing {

class SocketTransport {
  public:
    explicit SocketTransport(std::uint16_t port);
    ~SocketTransport();
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    qv_transport record();

    int ready_descriptor() const { return ready_.get(); }
    int connects() const { return connects_; }
    int closes() const { return closes_; }
    int blocks_accepted() const { return blocks_accepted_; }
    int reads_asked() const { return reads_asked_; }
    void hold_reports(bool held) { reports_held_ = held; }

  private:
    enum class Order { connect, send, close };
    struct Command {
        Order order;
        std::uint64_t generation;
        std::vector<std::uint8_t> bytes;
    };
    struct Report {
        std::uint64_t generation;
        std::int32_t code;                // as poll_read returns it, when `bytes` is empty
        std::vector<std::uint8_t> bytes;  // received data
    };

    static std::int32_t on_connect(void* self);
    static std::int32_t on_send(void* self, const std::uint8_t* bytes, std::uint32_t length);
    static std::int32_t on_poll_read(void* self, std::uint8_t* buffer, std::uint32_t capacity);
    static void on_close(void* self);

    void order(Command command);
    void report(std::uint64_t generation, std::int32_t code, std::vector<std::uint8_t> bytes = {});
    void run(std::stop_token stop);
    void carry_out(const Command& command);
    void receive();
    void quiet_if_drained();

    const std::uint16_t port_;
    net::UniqueFd wake_;
    net::UniqueFd ready_;  // an eventfd, signalled while `reports_` holds anything
    std::mutex mutex_;     // guards the two queues, generation_ and the signal of `ready_`
    std::deque<Command> commands_;
    std::deque<Report> reports_;
    std::uint64_t generation_ = 0;
    int connects_ = 0;
    int closes_ = 0;
    int blocks_accepted_ = 0;
    int reads_asked_ = 0;
    bool reports_held_ = false;
    // The carrier thread's own.
    net::UniqueFd socket_;
    std::uint64_t socket_generation_ = 0;
    std::jthread thread_;  // last: stops before the members it uses go
};

}  // namespace qv::testing
