// The record that one analysis fills and the other actions read.
#pragma once

#include <iterator>

#include "analysis/song_facts.h"
#include "text/text.h"

namespace lumivo {

// Eleven texts, all empty at start; a field that a step does not write keeps its value.
// Beside them the song's facts, which the analysis writes from the same cuts as the box.
struct AnalysisSession {
  Text SongPageAddress;
  Text SongCategory;
  Text SongPageText;
  Text SongNumber;
  Text SongName;
  Text MobilePageAddress;
  Text MobilePageText;
  Text HandlerResponse;
  Text ExternalLink;
  Text LyricsMarkup;
  Text LyricsText;

  SongFacts facts;
};

// The record's eleven texts by name, in its order: the one list for every walk over all
// of them (the JSON output, the release at exit).
struct SessionField {
  const char* name;
  Text AnalysisSession::*member;
};
inline constexpr SessionField kSessionFields[] = {
    {"SongPageAddress", &AnalysisSession::SongPageAddress},
    {"SongCategory", &AnalysisSession::SongCategory},
    {"SongPageText", &AnalysisSession::SongPageText},
    {"SongNumber", &AnalysisSession::SongNumber},
    {"SongName", &AnalysisSession::SongName},
    {"MobilePageAddress", &AnalysisSession::MobilePageAddress},
    {"MobilePageText", &AnalysisSession::MobilePageText},
    {"HandlerResponse", &AnalysisSession::HandlerResponse},
    {"ExternalLink", &AnalysisSession::ExternalLink},
    {"LyricsMarkup", &AnalysisSession::LyricsMarkup},
    {"LyricsText", &AnalysisSession::LyricsText},
};
// A field added to the record and not to the list stops the build.
static_assert(sizeof(AnalysisSession) ==
              std::size(kSessionFields) * sizeof(Text) + sizeof(SongFacts));

// The program's one instance; tests and the command line use records of their own.
AnalysisSession& ProgramSession();

}  // namespace lumivo
