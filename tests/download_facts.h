// The facts of a test song, "song" by "singer", as an analysis would give them.
#pragma once

#include <string>

#include "analysis/song_facts.h"

namespace lumivo::test_files {

inline Fact PlainFact(const std::string& value) { return Fact{Text(value), value}; }

// Original song `number` whose file is at `download`, else at `external`.
inline SongFacts SongFactsAt(const std::string& download, const std::string& external = "",
                             const std::string& number = "7") {
  SongFacts facts;
  facts.category = PlainFact("yc");
  facts.number = PlainFact(number);
  facts.name = PlainFact("song");
  facts.singer = PlainFact("singer");
  facts.downloadAddress = PlainFact(download);
  facts.externalLink = PlainFact(external);
  return facts;
}

}  // namespace lumivo::test_files
