// The process's asynchronous run time for the host transport: one io_context run by two named
// threads. Built once on first use and never destroyed or joined, so that no connection task
// can outlive it; a build that failed stays failed and gives null on every later call.
#pragma once

#include <boost/asio/io_context.hpp>

namespace mirvok::core::transport {

boost::asio::io_context* shared_runtime();

}  // namespace mirvok::core::transport
