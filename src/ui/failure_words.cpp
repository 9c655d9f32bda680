/*
 * Turns failure reports into GBK wording for the user: a request report's phrase and status, an
 * analysis outcome checked in a fixed order, and a name-template problem message matched against
 * known English fragments. Each returns an absent text when there is nothing to report.
 */
#include "ui/failure_words.h"

#include <string>
#include <string_view>

#include "lumivo_config.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

Text FailureReasonWords(const RequestReport& report) {
  if (!report.FailedOrErrorStatus()) return Text();
  const Text words(FailureWindowPhrase(report.Kind()));
  // A failed request gives the phrase alone; an error status appends a space and the status in
  // decimal.
  if (report.Failed()) return words;
  return ConcatText({words, " ", Text(std::to_string(report.status))});
}

Text AnalysisFailureWords(const AnalysisResultView& view) {
  // The checks run in order and the first hit decides, so an unchecked mode hides every later
  // reason.
  if (!view.anyModeChecked) return "没有勾选任何模式，未分析"_gbk;
  if (!view.wroteLines) {
    return ConcatText({"这不是 "_gbk, config::kSiteDomain, " 的歌曲页面地址"_gbk});
  }
  if (view.requests != nullptr) {
    // Requests are read in their recorded order, and the first one with non-empty words wins.
    for (const RequestRecord& request : *view.requests) {
      if (Text reason = FailureReasonWords(request.report); !reason.Str().empty()) return reason;
    }
  }
  if (view.result != nullptr && view.result->facts.externalLink.gbk.Str().empty()) {
    return "没有找到这首歌的外部链接"_gbk;
  }
  return Text();
}

namespace {

// CheckNameTemplate's messages (English) and their words; the first entry whose text
// the message holds gives them.
struct TemplateWords {
  std::string_view found;
  const char* words;  // GBK
};
constexpr TemplateWords kTemplateWords[] = {
    {"the template is empty", "模板是空的"_gbk},
    {"a \"}\" without its \"{\"", "有 } 却没有与它配对的 {"_gbk},
    {"a \"{\" without its \"}\"", "有 { 却没有与它配对的 }"_gbk},
    {"unknown field", "有不认识的字段"_gbk},
    {"ends in \"/\"", "模板以 / 结尾，没有文件名"_gbk},
};

}  // namespace

Text NameTemplateProblemWords(const std::string& problem) {
  if (problem.empty()) return Text();
  // These general words stand when none of the fragments below is found.
  std::string words = "模板写法不对"_gbk;
  for (const TemplateWords& entry : kTemplateWords) {
    if (problem.find(entry.found) != std::string::npos) {
      words = entry.words;
      break;
    }
  }
  // The field as the user typed it: ASCII braces around what the message quotes.
  const std::size_t brace = problem.find('{');
  const std::size_t end = problem.find('}', brace);
  // rfind at position 0 tests that the message starts with "unknown field"; the braces and what
  // lies between them, "{titel}" for example, are converted from UTF-8 and appended after the
  // colon.
  if (problem.rfind("unknown field", 0) == 0 && brace != std::string::npos &&
      end != std::string::npos) {
    words += "："_gbk + Utf8ToGbkText(problem.substr(brace, end - brace + 1)).Str();
  }
  return Text(words);
}

}  // namespace lumivo
