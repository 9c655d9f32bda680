// A song's facts as the analysis found them: one field per fact, read by every consumer
// (download, lyrics, JSON, the windows' players and previews). The information box is
// built from the same cuts and is never read back.
#pragma once

#include <iterator>
#include <string>

#include "text/text.h"

namespace lumivo {

// One fact in its two forms. `gbk` is the cut from the page converted to GBK, byte for
// byte the value the information box shows; `utf8` is the same cut from the page's own
// UTF-8 bytes, which keeps what GBK cannot hold (a Hangul title) for names and JSON.
// Both are raw cuts: not trimmed, not decoded.
struct Fact {
  Text gbk;
  std::string utf8;
};

// Which facts a press writes: category, number and name on every press (from the
// address and the song page); the others whenever a recipe set runs, empty when the set
// has no row for them; a press that runs no set keeps them, as the record keeps
// ExternalLink. The lyrics are the mobile page's, empty when the set does not read it.
struct SongFacts {
  Fact category;         // from the address: "yc", "fc", "bz" or whatever stands there
  Fact number;
  Fact name;
  Fact singer;           // 演唱
  Fact originalSinger;   // 原唱
  Fact lyricist;         // 作词
  Fact composer;         // 作曲
  Fact arranger;         // 编曲
  Fact mixer;            // 混缩
  Fact releaseTime;      // 出品
  Fact format;           // 格式
  Fact size;             // 大小
  Fact downloadAddress;  // 下载地址
  Fact externalLink;     // 外链地址
  Fact lyricsMarkup;     // with the page's line-break tags
  Fact lyricsText;       // the markup with every "<br/>" (any case) as "\r\n"
};

// The facts by name, in the record's order: the one list for every walk over them.
struct SongFactField {
  const char* name;
  Fact SongFacts::*member;
};
inline constexpr SongFactField kSongFactFields[] = {
    {"category", &SongFacts::category},
    {"number", &SongFacts::number},
    {"name", &SongFacts::name},
    {"singer", &SongFacts::singer},
    {"originalSinger", &SongFacts::originalSinger},
    {"lyricist", &SongFacts::lyricist},
    {"composer", &SongFacts::composer},
    {"arranger", &SongFacts::arranger},
    {"mixer", &SongFacts::mixer},
    {"releaseTime", &SongFacts::releaseTime},
    {"format", &SongFacts::format},
    {"size", &SongFacts::size},
    {"downloadAddress", &SongFacts::downloadAddress},
    {"externalLink", &SongFacts::externalLink},
    {"lyricsMarkup", &SongFacts::lyricsMarkup},
    {"lyricsText", &SongFacts::lyricsText},
};
// A fact added to the record and not to the list stops the build.
static_assert(sizeof(SongFacts) == std::size(kSongFactFields) * sizeof(Fact));

}  // namespace lumivo
