// One HTTP or HTTPS request: every decision (verb, agent, header block, flags, cookie
// collection and merging) is made here, once, for both transports.
#pragma once

#include <functional>

#include "http/transport.h"  // ConnectTo, RequestSettings, RequestReport
#include "text/text.h"

namespace lumivo {

// Returns the response body; the empty byte set on every failure. A left-out (null)
// `cookies` or `proxy` differs from an empty one. In/out parameters change as the
// request proceeds; a request that cannot open its handles changes none of them.
// `report`, when given, receives what went wrong (the results above stay as they are);
// `settings` left out: the limits of a page, the body kept in memory.
Bytes HttpRequest(const Text& address, int method = 0, const Text& postText = Text(),
                  Text* cookies = nullptr, Text* returnedCookies = nullptr,
                  Text* extraHeaders = nullptr, Text* returnedHeaders = nullptr,
                  bool noRedirect = false, Bytes* postBytes = nullptr,
                  const Text* proxy = nullptr, const ConnectTo* connectTo = nullptr,
                  RequestReport* report = nullptr, const RequestSettings* settings = nullptr);

// What a caller may add to FetchPageText: where to connect, a kept connection, whether
// to ask again after an answer (a list's retries and rate), and when to give up.
struct PageFetchOptions {
  const ConnectTo* connectTo = nullptr;
  // Keep the connection for the thread's next request to the same host (lists).
  bool reuseConnection = false;
  // Runs before every request, a repeated one too (pacing).
  std::function<void(const Text& address)> beforeRequest;
  // After an answer that `report` describes, and `retriesSoFar` repeats: true asks once
  // more (having waited as long as it wants). Empty: one request.
  std::function<bool(const RequestReport& report, int retriesSoFar)> again;
  // Asked before each request and while it waits for the server; true abandons it, asks
  // no more, and reports it as stopped (FailureKind::kStopped). Empty: never stopped.
  StopCheck stopRequested;
};

// A plain GET; the body's bytes up to the first zero byte, the empty text when nothing
// arrived. The body of an error answer (404, 500) is returned like any other; `report`
// says what went wrong beside it (RequestReport::FailedOrErrorStatus).
Text FetchPageText(const Text& address, const ConnectTo* connectTo = nullptr,
                   RequestReport* report = nullptr);
// The same with a caller's options. Whatever `again` decides, the text is the body of
// the last answer and `report` that answer's report.
Text FetchPageText(const Text& address, const PageFetchOptions& options,
                   RequestReport* report = nullptr);

}  // namespace lumivo
