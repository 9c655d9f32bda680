// The decisions of HttpRequest, one function each, shared by both transports and
// tested on their own.
#pragma once

#include <string>

#include "http/request.h"
#include "http/transport.h"
#include "text/text.h"

namespace lumivo {

// The agent for a caller's header block: a "User-Agent:" line found in any case, its
// value cut out case-sensitively up to the next "\r\n"; when that is empty, the value
// after the block's first ":". The default agent without such a line.
Text RequestAgent(const Text& callerHeaders);

// The block that is sent: the caller's lines, then "Accept: */*", "Accept-Language:
// zh-cn" and "Content-Type: application/x-www-form-urlencoded" where the block lacks
// them (case-sensitive searches), then "Cookie: " and `cookies` when they are not empty.
Text RequestHeaderBlock(const Text& callerHeaders, const Text* cookies);

// The name=value entries of the "Set-Cookie" lines of raw headers, joined by "; ".
Text CollectSetCookies(const Text& rawHeaders);

// `text` with each blank and control byte (0x00 to 0x20, 0x7F) written as %XX, so that
// nothing taken from an address can end the request line or a header line early and
// start one of its own; every other byte, "%" included, as it is.
// Example: EscapeLineBreaking("/a b\r\n") == "/a%20b%0D%0A".
Text EscapeLineBreaking(const Text& text);

// The Host line of a routed request (ConnectTo): the host it asks, with its port when
// that is not the scheme's own, escaped as EscapeLineBreaking does.
Text RoutedHostHeader(const TransportRequest& request);

// "http://host" or "https://host", with ":port" when the port is not the scheme's own.
std::string OriginOf(const TransportRequest& request);

// A proxy given as "host:port" (the port 1 to 65535) split in two; any other text is
// all host, with port 0. Either way `host`, ":" and the port give the text back.
void SplitProxy(const Text& proxy, Text* host, int* port);

// Everything the transport needs, decided from the request's parameters.
TransportRequest BuildTransportRequest(const Text& address, int method, const Text& postText,
                                       const Text* cookies, const Text& callerHeaders,
                                       bool noRedirect, const Bytes& postBytes,
                                       const Text* proxy, const ConnectTo* connectTo);

}  // namespace lumivo
