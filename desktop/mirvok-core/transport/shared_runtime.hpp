// The process's asynchronous run time for the host transport: one io_context run by two named
// threads, built once on first use; a build that failed stays failed and gives null on every
// later call. It is kept until the process exits, and then, in the process that built it, an
// exit handler stops and joins its threads before OpenSSL's exit handler frees OpenSSL's state:
// no thread is left releasing a TLS connection then. Work they left unrun is never released
// (the process is ending). A forked child has none of the threads and leaves them alone.
#pragma once

#include <boost/asio/io_context.hpp>

namespace mirvok::core::transport {

boost::asio::io_context* shared_runtime();

}  // namespace mirvok::core::transport
