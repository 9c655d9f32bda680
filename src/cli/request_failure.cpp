/*
 * Turns a RequestReport into the one-line UTF-8 message printed on standard error, and supplies
 * the exit-status table that fetch appends to its help.
 */
#include "cli/request_failure.h"

#include "text/encoding.h"

namespace lumivo::cli {

std::string DescribeFailure(const RequestReport& report) {
  const std::string what = FailurePhrase(FailureKindOfExitCode(report.exitCode));
  // The message arrives as GBK and is converted to UTF-8; line ends become spaces so the text
  // stays on one line, e.g. "refused\r\n" becomes "refused" followed by two spaces.
  std::string words = GbkToUtf8(Text(std::string_view(report.message)));
  for (char& c : words) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // With no message the phrase stands alone, without a trailing colon.
  return words.empty() ? what : what + ": " + words;
}

const char* ExitStatusHelp() {
  return "Exit status (curl's numbers where one fits):\n"
         "  0   the request went through (whatever the HTTP status, unless --fail)\n"
         "  1   redirect to a scheme other than HTTP(S), or another failure\n"
         "  2   usage error\n"
         "  3   malformed address (a port out of range too)\n"
         "  6   the host name cannot be resolved\n"
         "  7   cannot connect\n"
         "  18  the body ended before its Content-Length\n"
         "  22  HTTP status 400 or above, with --fail\n"
         "  28  timed out\n"
         "  35  TLS handshake failed\n"
         "  47  more than 10 redirects\n"
         "  52  the server answered nothing\n"
         "  55  the request could not be sent\n"
         "  56  receive failure or connection reset\n"
         "  60  the server's certificate is not trusted\n"
         "  63  the body was cut at 64 MiB\n";
}

}  // namespace lumivo::cli
