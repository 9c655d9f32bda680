// The transports' half of HttpStreamGet: they move bytes and report failures; what
// the request sends and what a response means is decided in stream_request.cpp.
#pragma once

#include "http/stream_request.h"
#include "http/transport.h"

namespace lumivo {

// WinInet's INTERNET_FLAG_NO_CACHE_WRITE: a large file must not be copied into the
// cache as well.
inline constexpr std::uint32_t kFlagNoCacheWrite = 0x04000000;

// Sends `request` (a GET), calls the events, and fills failure, message, status and
// headers of the outcome. Each thread keeps its connections for its next request.
StreamOutcome SendStreamingRequest(const TransportRequest& request, const StreamEvents& events);

}  // namespace lumivo
