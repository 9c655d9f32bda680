// The portable helpers of the transport seam, shared by both transports.
#include "http/transport.h"

#include "http/url.h"

namespace lumivo {

const char* RequestStepName(RequestStep step) {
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

bool QueryRawHeadersInto(std::string_view raw, std::string* buffer) {
  if (raw.size() + 1 > buffer->size()) return false;
  buffer->replace(0, raw.size(), raw);
  (*buffer)[raw.size()] = '\0';
  return true;
}

RedirectTarget ResolveRedirect(bool secure, std::string_view host, int port, std::string_view path,
                               std::string_view location) {
  std::string_view trimmed = location;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  std::string target(trimmed.substr(0, trimmed.find('#')));
  const std::string lower = ToLower(Text(std::string_view(target))).Str();
  RedirectTarget result;
  result.secure = secure;
  result.host = std::string(host);
  result.port = port;
  const size_t colon = lower.find(':');
  const size_t firstSlash = lower.find('/');
  const bool hasScheme = colon != std::string::npos && colon > 0 &&
                         (firstSlash == std::string::npos || colon < firstSlash) &&
                         lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") == colon;
  if (hasScheme) {
    if (lower.compare(0, 7, "http://") != 0 && lower.compare(0, 8, "https://") != 0) return result;
  } else if (target.compare(0, 2, "//") == 0) {
    target = (secure ? "https:" : "http:") + target;
  } else if (!target.empty() && target[0] == '/') {
    result.supported = true;
    result.path = target;
    return result;
  } else if (!target.empty() && target[0] == '?') {
    result.supported = true;
    result.path = std::string(path.substr(0, path.find('?'))) + target;
    return result;
  } else {
    // Relative to the directory of the path, its query left out.
    std::string_view base = path.substr(0, path.find('?'));
    base = base.substr(0, base.rfind('/') + 1);
    result.supported = true;
    result.path = std::string(base.empty() ? "/" : base) + target;
    return result;
  }
  const Text address(std::string_view{target});
  result.supported = true;
  result.secure = ToLower(TextLeft(address, 5)) == "https";
  result.host = UrlHost(address).Str();
  result.port = UrlPort(address);
  result.path = UrlPath(address).Str();
  return result;
}

}  // namespace lumivo
