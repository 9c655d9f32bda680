// What went wrong with a request, said in the window's Chinese; lumivo-cli keeps its
// English lines.
#pragma once

#include "http/transport.h"
#include "text/text.h"

namespace lumivo {

// The reason for a failed request in the failure table's words for the windows
// ("未能连接服务器" for a refused connection), "服务器返回 404" for an answer of 400 or
// above; empty for a request that went through with a status below 400.
Text FailureReasonWords(const RequestReport& report);

}  // namespace lumivo
