// A GET whose body goes to the caller piece by piece as it arrives, for files of any
// size: no cap on the body and no overall time limit, only the connect and low-speed
// limits, so that a long download of a live server runs to its end and a stalled one
// ends. HttpRequest stays as it is; this is the operation beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http/failure.h"
#include "http/headers.h"  // ResponseHeader, for the readers of the events' headers
#include "http/request.h"
#include "text/text.h"

namespace lumivo {

struct StreamEvents {
  // The final response's status, raw header lines ("\r\n" after each) and the address
  // that gave it (the last one after redirects), before its first body byte; false stops
  // the transfer (nothing of the body is read).
  std::function<bool(int status, const std::string& headers, const std::string& address)>
      onHeaders;
  // Each piece of the body in order; false stops the transfer.
  std::function<bool(std::string_view piece)> onBody;
  // Asked now and then, also while no byte arrives; true stops the transfer.
  std::function<bool()> stopRequested;
};

struct StreamOutcome {
  FailureKind failure = FailureKind::kNone;
  // The system's own words for a failure, e.g. "Couldn't connect to server".
  std::string message;
  int status = 0;                   // 0 when no response arrived
  std::string headers;              // of the final response
  std::int64_t bodyBytes = 0;       // bytes handed to onBody
  bool complete() const { return failure == FailureKind::kNone && status != 0; }
};

// The speed floor: fewer than `bytesPerSecond` on average over `seconds` ends the
// request as timed out, as curl's --speed-limit/--speed-time do; 0 seconds: no floor.
struct StreamSpeedFloor {
  int bytesPerSecond = 1;
  int seconds = 30;
};

// `extraHeaders`: lines joined by "\r\n" (e.g. "Range: bytes=100-"). Redirects to
// http and https are followed, at most kMaxRedirects; the events see only the final
// response. The body is checked against Content-Length when the response
// has one: fewer bytes is kCutShort. An error status is an answer, not a failure.
StreamOutcome HttpStreamGet(const Text& address, const Text& extraHeaders,
                            const ConnectTo* connectTo, const StreamEvents& events,
                            const StreamSpeedFloor& floor = {});

}  // namespace lumivo
