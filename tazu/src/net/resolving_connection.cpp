#include "net/resolving_connection.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include "net/host_lookup.hpp"
#include "net/tcp_connection.hpp"

namespace qv::net {

namespace {

constexpr std::int64_t kLookupPollMs = 20;
constexpr std::int64_t kAttemptLimitMs = 2000;

bool is_dotted_ipv4(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

class ResolvingConnection final : public Connection {
  public:
    ResolvingConnection(EpollDispatcher& dispatcher, std::string name_servers)
        : dispatcher_(dispatcher), inner_(dispatcher), name_servers_(std::move(name_servers)) {}
    ~ResolvingConnection() override { close(); }

    void connect(std::string_view host, std::uint16_t port, ConnectCompletion done) override {
        close();
        std::string name(host);
        if (is_dotted_ipv4(name)) {
            inner_.connect(name, port, std::move(done));
            return;
        }
        pending_ = std::move(done);
        port_ = port;
        if (name != host_) {
            host_ = std::move(name);
            last_good_.clear();
        }
        lookup_ = HostLookup::start(host_, name_servers_);
        if (!lookup_) {
            finish(false);
            return;
        }
        poll_resolution();
    }

    void send(ByteSpan bytes, SendCompletion done) override { inner_.send(bytes, std::move(done)); }

    void start_reading(DataHandler on_data, ClosedHandler on_closed) override {
        inner_.start_reading(std::move(on_data), std::move(on_closed));
    }

    void close() override {
        cancel_timer();
        lookup_.reset();  // wakes and joins the lookup's thread
        addresses_.clear();
        next_index_ = 0;
        pending_ = nullptr;
        inner_.close();
    }

  private:
    void poll_resolution() {
        if (!lookup_->done()) {
            schedule(kLookupPollMs, [this] { poll_resolution(); });
            return;
        }
        addresses_ = lookup_->take_addresses();
        lookup_.reset();
        // The last good address goes last, the cyclic order of the others unchanged.
        const auto good = std::find(addresses_.begin(), addresses_.end(), last_good_);
        if (!last_good_.empty() && good != addresses_.end()) {
            std::rotate(addresses_.begin(), good + 1, addresses_.end());
        }
        try_next();
    }

    void try_next() {
        inner_.close();
        if (next_index_ == addresses_.size()) {
            finish(false);
            return;
        }
        const std::string address = addresses_[next_index_++];
        if (next_index_ < addresses_.size()) {
            schedule(kAttemptLimitMs, [this] { try_next(); });
        }
        inner_.connect(address, port_, [this, address](bool ok) { attempt_done(address, ok); });
    }

    void attempt_done(const std::string& address, bool ok) {
        cancel_timer();
        if (ok) {
            last_good_ = address;
            finish(true);
        } else {
            schedule(0, [this] { try_next(); });
        }
    }

    void schedule(std::int64_t delay_ms, std::function<void()> step) {
        timer_ = dispatcher_.schedule(delay_ms, [this, step = std::move(step)] {
            timer_ = 0;
            step();
        });
    }

    void cancel_timer() {
        if (timer_ != 0) {
            dispatcher_.cancel(timer_);
            timer_ = 0;
        }
    }

    void finish(bool ok) {
        if (ConnectCompletion done = std::exchange(pending_, nullptr)) {
            done(ok);
        }
    }

    EpollDispatcher& dispatcher_;
    TcpConnection inner_;
    std::string name_servers_;
    std::unique_ptr<HostLookup> lookup_;
    std::vector<std::string> addresses_;
    std::string host_;
    std::string last_good_;
    std::size_t next_index_ = 0;
    std::uint16_t port_ = 0;
    TimerId timer_ = 0;
    ConnectCompletion pending_;
};

}  // namespace

std::unique_ptr<Connection> make_resolving_connection(EpollDispatcher& dispatcher,
                                                      std::string name_servers) {
    return std::make_unique<ResolvingConnection>(dispatcher, std::move(name_servers));
}

}  // namespace qv::net
