// Song page addresses of the site picked out of any text a user pastes or drops: one a
// line, inside a forum post, as HTML links, between full-width punctuation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

struct SongAddresses {
  // "http://yc.<SiteDomain>/10010001.html", in the order of the text, each once.
  std::vector<std::string> addresses;
  int duplicates = 0;  // song addresses left out because they came before
  int others = 0;      // web addresses that are no song page of the site
};

// A song address is the site's category host (yc, fc or bz, the recipe sets' codes) and
// a page of digits ".html". Found with or without "http://", in any letter case of the
// scheme and host, with a query or "#..." after it (dropped); given back in the one
// form the analysis reads. The text is UTF-8; anything not ASCII ends an address.
SongAddresses ExtractSongAddresses(std::string_view text);

}  // namespace lumivo
