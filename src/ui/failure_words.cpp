#include "ui/failure_words.h"

#include <string>

#include "lumivo_config.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

Text FailureReasonWords(const RequestReport& report) {
  if (!report.FailedOrErrorStatus()) return Text();
  const Text words(FailureWindowPhrase(report.Kind()));
  if (report.Failed()) return words;
  return ConcatText({words, " ", Text(std::to_string(report.status))});
}

Text AnalysisFailureWords(const AnalysisResultView& view) {
  if (!view.anyModeChecked) return "没有勾选任何模式，未分析"_gbk;
  if (!view.wroteLines) {
    return ConcatText({"这不是 "_gbk, config::kSiteDomain, " 的歌曲页面地址"_gbk});
  }
  if (view.requests != nullptr) {
    for (const RequestRecord& request : *view.requests) {
      if (Text reason = FailureReasonWords(request.report); !reason.Str().empty()) return reason;
    }
  }
  if (view.result != nullptr && view.result->facts.externalLink.gbk.Str().empty()) {
    return "没有找到这首歌的外部链接"_gbk;
  }
  return Text();
}

}  // namespace lumivo
