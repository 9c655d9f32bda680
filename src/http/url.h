// Taking an address apart into what a request needs: host, port, object path, and the
// value of a header line. None of these fails: a malformed address gives a defined,
// possibly odd, result. All searches are case-sensitive unless said otherwise.
#pragma once

#include <optional>

#include "text/text.h"

namespace lumivo {

// The host of the lower-cased address: the text between the first "https://" (when the
// address starts with it) or "http://" (put in front when missing) and the next "/".
// `domainOnly` keeps the last two labels. A present `levelCount` n switches to counting
// dots from the right: the last n+2 labels (n+1 with `domainOnly`). Without `keepPort`
// everything from the first ":" is cut.
// Example: UrlHost("http://W.x:8080/a") == "w.x".
Text UrlHost(const Text& address, bool domainOnly = false, bool keepPort = false,
             std::optional<int> levelCount = std::nullopt);

// The number after the last ":" of the host with its port (0 when it is empty); without
// one, 443 when the address's first five bytes are "https" in any case, else 80.
int UrlPort(const Text& address);

// Everything from the first "/" after the host to the end, in the address's own case,
// query and fragment included; "/" when there is none.
Text UrlPath(const Text& address);

}  // namespace lumivo
