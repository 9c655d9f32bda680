// The transports' half of HttpStreamGet: they move bytes and report failures; what
// the request sends and what a response means is decided in stream_request.cpp.
#pragma once

#include "http/request.h"
#include "http/stream_request.h"
#include "text/text.h"

namespace lumivo {

// A GET as the transport sends it. Nothing is cached (a large file must not be copied
// into the cache as well) and no cookies are kept.
struct StreamTransportRequest {
  Text agent;
  Text host;        // lower-cased, without port
  int port = 80;
  bool secure = false;
  Text objectPath;
  Text headerBlock;  // lines joined by "\r\n", no trailing "\r\n"
  // Routing: connect here instead of host:port and send `hostHeader` as the Host line.
  ConnectTo connectTo;
  Text hostHeader;
};

// Sends `request`, calls the events, and fills failure, message, status and headers of
// the outcome. Each thread keeps its connections for its next request.
StreamOutcome SendStreamingRequest(const StreamTransportRequest& request,
                                   const StreamEvents& events);

}  // namespace lumivo
