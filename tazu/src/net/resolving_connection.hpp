// The library's own TCP transport: a TcpConnection that also takes host names.
//
// A dotted IPv4 host goes straight to the socket. A name is looked up (IPv4 stream addresses),
// polled for every 20 ms, and its addresses are tried one after the other, each but the last
// abandoned after 2 s; an address that fails moves on at the next poll. The address that
// connected last for a host is tried last on the next connection to it, so a reconnection
// moves on to the others first. `close` abandons the lookup and the attempts without calling
// the pending completion.
#pragma once

#include <memory>
#include <string>

#include "net/connection.hpp"
#include "net/epoll_dispatcher.hpp"

namespace qv::net {

// `name_servers` ("ip:port,...") replaces the system's name servers when not empty, for tests.
std::unique_ptr<Connection> make_resolving_connection(EpollDispatcher& dispatcher,
                                                      std::string name_servers = {});

}  // namespace qv::net
