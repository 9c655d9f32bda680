// Folding the cookies a server set into the caller's cookie text, so that one variable
// serves as the cookie store of a series of requests.
#pragma once

#include "text/text.h"

namespace lumivo {

// Removes every blank from both arguments (stored back), then leaves in `cookies` the
// server's entries in their order followed by the sent entries whose names the server
// did not set, without entries ending in "=deleted" and without exact repeats, joined
// by "; ". Returns a copy of the new `cookies`.
// Example: sent "a=1; b=2", set "b=3; c=4" -> cookies "b=3; c=4; a=1", set "b=3;c=4".
Text MergeCookies(Text* cookies, Text* returnedCookies);

// The trimmed text before the first "=" (the whole entry without one).
Text CookieName(const Text& entry);

// True when some element's CookieName equals `name` byte for byte.
bool HasCookieName(const TextArray& list, const Text& name);

// The pieces of `text` split at `separator`, each kept at its first appearance only,
// joined again by `separator`.
Text JoinDistinct(const Text& text, const Text& separator);

// 1-based index of the first element equal to `text`; -1 when none is.
int IndexOfText(const TextArray& list, const Text& text);

}  // namespace lumivo
