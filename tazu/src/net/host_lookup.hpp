// One lookup of a host name's IPv4 stream addresses with c-ares.
//
// c-ares 1.18 has no event thread of its own, so each lookup runs one small thread that owns
// the c-ares channel from the query to its end and touches nothing else. The polling thread
// asks done() (acquire), then takes the addresses; destroying the lookup wakes the thread,
// cancels the query and joins it, so no thread outlives its lookup.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qv::net {

class HostLookup {
  public:
    // Starts resolving `host`. `servers` ("ip:port,..." as c-ares reads it) replaces the
    // system's name servers when not empty, for tests. Nothing when c-ares cannot be
    // initialised or the channel cannot be made.
    static std::unique_ptr<HostLookup> start(const std::string& host,
                                             const std::string& servers = {});

    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // True once the lookup has ended, found addresses or not.
    bool done() const { return done_.load(std::memory_order_acquire); }
    // The dotted IPv4 addresses in the order c-ares gave them; empty when the lookup failed.
    // Only after done().
    std::vector<std::string> take_addresses();

  private:
    struct Channel;
    HostLookup(std::unique_ptr<Channel> channel, int wake_fd);
    void run();

    std::unique_ptr<Channel> channel_;
    int wake_fd_;
    std::vector<std::string> addresses_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace qv::net
