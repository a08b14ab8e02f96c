// A name server on 127.0.0.1 (UDP, a port the system picks) for lookups in tests. It answers A
// queries for the names it was given with their addresses in order, every other query with
// NXDOMAIN, and nothing at all while silent. Serves on its own thread until destroyed.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::testing {

class FakeDns {
  public:
    FakeDns();
    ~FakeDns();
    FakeDns(const FakeDns&) = delete;
    FakeDns& operator=(const FakeDns&) = delete;

    void add(const std::string& name, std::vector<std::string> ipv4_addresses);
    void set_silent(bool silent) { silent_ = silent; }
    // The server list as c-ares reads it: "127.0.0.1:PORT".
    std::string servers() const;
    int queries() const { return queries_; }

  private:
    void serve();
    std::vector<unsigned char> answer(const unsigned char* query, std::size_t size);

    int socket_ = -1;
    int stop_fd_ = -1;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> names_;
    std::atomic<bool> silent_{false};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

}  // namespace qv::testing
