// The record that one analysis fills and the other actions read.
#pragma once

#include "text/text.h"

namespace lumivo {

// Eleven texts, all empty at start; a field that a step does not write keeps its value.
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
};

// The program's one instance; tests and the command line use records of their own.
AnalysisSession& ProgramSession();

}  // namespace lumivo
