// The address operations and HeaderValue on arbitrary bytes: every option of UrlHost,
// the port and the path. Results stay within what the address holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "http/headers.h"
#include "http/url.h"
#include "text/text.h"

using lumivo::Text;
using lumivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // levelCount is either absent or in -2..6, so negative and zero counts are tried too.
  const bool domainOnly = in.ConsumeBool();
  std::optional<int> levelCount;
  if (in.ConsumeBool()) levelCount = in.ConsumeIntegralInRange<int>(-2, 6);
  // The address takes every byte left after the options.
  const Text address(in.ConsumeBytesAsString(in.remaining_bytes()));

  // The third argument is the only difference between the two calls; the host without the port
  // must be a prefix of the host with it.
  const Text host = lumivo::UrlHost(address, domainOnly, false, levelCount);
  const Text withPort = lumivo::UrlHost(address, domainOnly, true, levelCount);
  Require(host.Length() <= address.Length(), "host no longer than the address");
  Require(withPort.View().substr(0, host.View().size()) == host.View(),
          "the host without its port begins the host with it");

  const int port = lumivo::UrlPort(address);
  // This check uses domainOnly false whatever was fuzzed; only when no colon appears in that host
  // must the port fall back to 80 or 443.
  if (lumivo::UrlHost(address, false, true).View().find(':') == std::string::npos) {
    Require(port == 80 || port == 443, "no port given: 80 or 443");
  }

  const Text path = lumivo::UrlPath(address);
  // The path either defaults to "/" or is a suffix of the address.
  Require(path.View().substr(0, 1) == "/", "the path begins with a slash");
  Require(path == Text("/") || address.View().ends_with(path.View()),
          "the path ends the address");

  // The address doubles as a header line: a non-empty value needs a colon, lies within the line
  // and has no leading blank.
  const Text value = lumivo::HeaderValue(address);
  if (value.Length() > 0) {
    Require(address.View().find(':') != std::string::npos, "a value needs a colon");
    Require(address.View().find(value.View()) != std::string::npos, "value lies in the line");
    Require(value.View().front() != ' ', "value starts trimmed");
  }

  // Absent addresses behave as empty ones.
  Require(lumivo::UrlHost(Text(), domainOnly, true, levelCount) ==
              lumivo::UrlHost(Text(""), domainOnly, true, levelCount),
          "absent address as the empty one");
  Require(lumivo::UrlPath(Text()) == Text("/"), "absent address has the path /");
  return 0;
}
