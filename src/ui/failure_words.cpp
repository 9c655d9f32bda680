#include "ui/failure_words.h"

#include <string>

namespace lumivo {

Text FailureReasonWords(const RequestReport& report) {
  if (!report.FailedOrErrorStatus()) return Text();
  const Text words(FailureWindowPhrase(report.Kind()));
  if (report.Failed()) return words;
  return ConcatText({words, " ", Text(std::to_string(report.status))});
}

}  // namespace lumivo
