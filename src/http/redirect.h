// Redirects, followed once for both transports: a transport sends one request and hands
// back one answer; the loop here decides whether and where the next hop goes, so that
// WinInet and libcurl give the same answers.
#pragma once

#include <string>
#include <string_view>

#include "http/transport.h"

namespace lumivo {

// Redirects followed before the request gives up.
inline constexpr int kMaxRedirects = 10;

// Where a redirect leads. `supported` is false for a scheme other than http and https.
struct RedirectTarget {
  bool supported = false;
  bool secure = false;
  std::string host;  // lower-cased
  int port = 80;
  std::string path;  // without a fragment
};

// `location` resolved against the address that answered with it (its scheme, host,
// port and object path): an absolute address, "//host/path", "/path", or a path
// relative to the directory of `path`.
// Example: ResolveRedirect(false, "a.x", 80, "/d/p?q", "n") leads to "/d/n" on a.x:80.
RedirectTarget ResolveRedirect(bool secure, std::string_view host, int port, std::string_view path,
                               std::string_view location);

// Sends `request` and, when it says so, follows the answers' redirects (301, 302, 303,
// 307 and 308 with a Location): at most kMaxRedirects, only to http and https, never to
// a port out of range (refused before anything is sent), each hop with the same header
// block (its cookies) and proxy, and routed by `connectTo` whatever host and port it
// asks, its Host line naming its own. 303, and 301 or 302 after a POST, continue as a
// GET without a body.
// The sinks and the report see only the final answer; a redirect that is not followed
// fails with its headers and no body. The time limit covers all hops.
// `hopAddress`, when given, holds the address each hop asks while it runs.
TransportResult SendFollowingRedirects(const TransportRequest& request,
                                       std::string* hopAddress = nullptr);

// "http://host[:port]/path" of a request, the port only when it is not the scheme's own.
std::string AddressOf(const TransportRequest& request);

}  // namespace lumivo
