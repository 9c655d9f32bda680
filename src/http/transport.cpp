// The portable helpers of the transport seam, shared by both transports.
#include "http/transport.h"


namespace lumivo {

const char* RequestStepName(RequestStep step) {
  // A value outside the listed cases falls through to "", the same as kNone.
  switch (step) {
    case RequestStep::kNone: return "";
    case RequestStep::kSetUp: return "set-up";
    case RequestStep::kResolve: return "resolve";
    case RequestStep::kConnect: return "connect";
    case RequestStep::kTls: return "tls";
    case RequestStep::kSend: return "send";
    case RequestStep::kReceive: return "receive";
    case RequestStep::kRedirect: return "redirect";
  }
  return "";
}

std::string PortOutOfRangeMessage(int port) {
  return "port " + std::to_string(port) + " is out of range (0 to 65535)";
}

// Writes raw and a zero byte over the buffer's start and leaves the rest as it was: 4999 bytes fit
// a 5000-byte buffer, while 5000 bytes do not and nothing is written.
bool QueryRawHeadersInto(std::string_view raw, std::string* buffer) {
  if (raw.size() + 1 > buffer->size()) return false;
  buffer->replace(0, raw.size(), raw);
  (*buffer)[raw.size()] = '\0';
  return true;
}

}  // namespace lumivo
