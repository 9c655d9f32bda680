// Reading header lines, for every layer: the answer's headers (the streaming GET, the
// download, the players) and a caller's own header line (the request's agent).
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace lumivo {

// The value of the first header line named `name` (any case), blanks cut; empty when
// there is none. Example: ResponseHeader("ETag: \"a\"\r\n", "etag") == "\"a\"".
std::string ResponseHeader(std::string_view headers, std::string_view name);

// The trimmed text after the first ":" of `line`; empty without a ":".
// Example: HeaderValue("A: b: c") == "b: c".
Text HeaderValue(const Text& line);

}  // namespace lumivo
