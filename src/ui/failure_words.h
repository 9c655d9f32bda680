// What went wrong with a request, said in the window's Chinese; lumivo-cli keeps its
// English lines.
#pragma once

#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/session.h"
#include "http/transport.h"
#include "text/text.h"

namespace lumivo {

// The reason for a failed request in the failure table's words for the windows
// ("未能连接服务器" for a refused connection), "服务器返回 404" for an answer of 400 or
// above; empty for a request that went through with a status below 400.
Text FailureReasonWords(const RequestReport& report);

// What a press of 获取 left behind, as its window saw it.
struct AnalysisResultView {
  bool anyModeChecked = false;
  bool wroteLines = false;  // the box holds something after the press
  const std::vector<RequestRecord>* requests = nullptr;  // null: the fetcher reports nothing
  const AnalysisSession* result = nullptr;
};

// Why the press found no song, in whole Chinese words (GBK); empty when it found one.
// No box checked and an address that is no song page of the site come first (they
// fetch nothing), then the first failed request's reason ("服务器返回 404"), which says
// why the labels stand empty, then a song without its external link.
Text AnalysisFailureWords(const AnalysisResultView& view);

// Why CheckNameTemplate (download/name_template.h) refused a template, in whole Chinese
// words (GBK), an unknown field named as typed ("有不认识的字段：{nme}"); empty for "".
Text NameTemplateProblemWords(const std::string& problem);

}  // namespace lumivo
