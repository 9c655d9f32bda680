// One HTTP or HTTPS request: every decision (verb, agent, header block, flags, cookie
// collection and merging) is made here, once, for both transports.
#pragma once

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

// A plain GET; the body's bytes up to the first zero byte, the empty text on failure.
Text FetchPageText(const Text& address, const ConnectTo* connectTo = nullptr,
                   RequestReport* report = nullptr);

}  // namespace lumivo
