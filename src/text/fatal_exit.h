// Platform half of FatalRuntimeError: show the GBK report and end the process at once.
#pragma once

#include "text/text.h"

namespace lumivo {

[[noreturn]] void ShowReportAndExit(const Text& report);

}  // namespace lumivo
