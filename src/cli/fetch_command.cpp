// lumivo-cli fetch: one HttpRequest with every parameter reachable from the command
// line; the body goes to standard output byte for byte.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/connect_to.h"
#include "cli/request_failure.h"
#include "cli/terminal_text.h"
#include "http/request.h"
#include "text/encoding.h"

namespace lumivo::cli {

namespace {

// CLI11 fills these fields through the options registered in AddFetchCommand; an optional field
// tells an option left out from one given empty, and that decides whether RunFetch passes
// HttpRequest a pointer at all.
struct FetchOptions {
  std::string url;
  int method = 0;
  std::string data;
  std::optional<std::string> cookies;
  std::vector<std::string> headers;
  bool noRedirect = false;
  std::optional<std::string> proxy;
  bool include = false;
  bool showSent = false;
  bool showCookies = false;
  std::optional<std::string> connectTo;
  bool fail = false;
  // Seconds; RunFetch multiplies them by 1000, and the 86400 cap on --max-time keeps the product
  // (86,400,000) within an int.
  int maxTime = 120;
};

// fwrite takes an explicit length, so a body that holds NUL bytes is written whole.
void WriteOut(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// A text containing a line end starts on the line after the label, e.g. "Sent headers:" followed
// by the block; a one-line text follows the label after a space.
void ShowOnStandardError(const char* label, const Text& text) {
  const std::string shown = TerminalText(text);
  std::fprintf(stderr, "%s:%s%s\n", label, shown.find('\n') != std::string::npos ? "\n" : " ",
               shown.c_str());
}

int RunFetch(const FetchOptions& options) {
  std::optional<ConnectTo> connectTo;
  // A malformed --connect-to ends the command with the usage status before any request is made.
  if (!ReadConnectTo("fetch", options.connectTo, &connectTo)) return kUsageError;
  std::string joined;
  // Repeated -H values get CR LF between them and none after the last, e.g. "A: 1" and "B: 2" give
  // "A: 1\r\nB: 2".
  for (size_t i = 0; i < options.headers.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += options.headers[i];
  }
  Text headers = Utf8ToGbkText(joined);
  Text cookies = options.cookies ? PresentText(Utf8ToGbkText(*options.cookies)) : Text();
  Text returnedCookies;
  Text returnedHeaders;
  RequestReport report;
  RequestSettings settings;
  // --max-time 30 gives 30000; 0 stays 0, which the help describes as no limit.
  settings.timeLimitMillis = options.maxTime * 1000;
  const Text proxy = options.proxy ? PresentText(Utf8ToGbkText(*options.proxy)) : Text();
  // cookies and headers are passed by pointer and printed only after the call, so --show-sent and
  // --show-cookies show what they hold once the request is done; a null cookie or proxy pointer is
  // passed only when that option was absent, not when it was empty.
  const Bytes body = HttpRequest(Utf8ToGbkText(options.url), options.method,
                                 Utf8ToGbkText(options.data), options.cookies ? &cookies : nullptr,
                                 &returnedCookies, &headers, &returnedHeaders, options.noRedirect,
                                 nullptr, options.proxy ? &proxy : nullptr,
                                 connectTo ? &*connectTo : nullptr, &report, &settings);
  if (options.showSent) ShowOnStandardError("Sent headers", headers);
  if (options.showCookies) {
    ShowOnStandardError("Returned cookies", returnedCookies);
    if (options.cookies) ShowOnStandardError("Merged cookies", cookies);
  }
  // As curl's --fail: an error status prints no body at all.
  if (options.fail && !report.Failed() && report.status >= 400) {
    // A request that failed never takes this branch, so even with --fail it prints what arrived
    // and returns its own exit code below.
    std::fprintf(stderr, "lumivo-cli: the server answered with status %d\n", report.status);
    return kHttpError;
  }
  // A failed request leaves the blank buffer (or, through WinInet, a lone line end): no
  // headers to show. What arrived of the body is printed even when the request failed.
  const bool gotHeaders = returnedHeaders.View().find_first_not_of(" \r\n") != std::string::npos;
  if (options.include && gotHeaders) {
    WriteOut(returnedHeaders.View());
  }
  WriteOut(body.View());
  // The body is flushed before the failure line goes to standard error, so when both streams reach
  // one terminal the body comes first.
  std::fflush(stdout);
  if (report.Failed()) {
    std::fprintf(stderr, "lumivo-cli: %s\n", DescribeFailure(report).c_str());
    return report.exitCode;
  }
  return 0;
}

}  // namespace

CLI::App* AddFetchCommand(CLI::App& app, std::function<int()>* run) {
  // The options are held by a shared_ptr because CLI11 writes parsed values into these fields
  // after this function returns; the callback and the closure it stores keep the object alive.
  auto options = std::make_shared<FetchOptions>();
  CLI::App* fetch = app.add_subcommand(
      "fetch",
      std::string(
          "Perform one request and print the response body unchanged on standard output.\n"
          "Texts given here are UTF-8 and are sent as GBK. A failed request prints what\n"
          "arrived, then one line on standard error, and ends with a non-zero status.\n") +
          ExitStatusHelp());
  fetch->add_option("URL", options->url, "The address: host, port and path are taken from it")
      ->required();
  fetch->add_option("--method", options->method,
                    "1 sends POST, any other value GET; every value but 0 sends a body")
      ->type_name("N")
      // CLI11 would take an empty value for 0.
      ->check(CLI::Validator(
          [](std::string& value) {
            return value.empty() ? std::string("a whole number is wanted") : std::string();
          },
          ""));
  fetch->add_option("--data", options->data,
                    "The body as text (sent when --method is not 0)")
      ->type_name("TEXT");
  fetch->add_option("--cookies", options->cookies,
                    "Cookies to send (\"a=1; b=2\"); even when empty, the client's own cookie "
                    "store is off and the merged cookies are shown by --show-cookies")
      ->type_name("TEXT");
  fetch->add_option("-H,--header", options->headers,
                    "A header line (repeatable; joined by CR LF). A User-Agent line also "
                    "sets the agent")
      ->type_name("LINE")
      // One line per -H: otherwise the option would swallow the URL that follows it.
      ->allow_extra_args(false);
  fetch->add_flag("--no-redirect", options->noRedirect, "Do not follow redirects");
  fetch->add_option("--proxy", options->proxy,
                    "Send the request through this HTTP proxy; even an empty value selects "
                    "proxy access")
      ->type_name("HOST[:PORT]");
  fetch->add_flag("-i,--include", options->include,
                  "Print the raw response headers before the body (nothing when they could "
                  "not be read, as for a failed request)");
  fetch->add_flag("--show-sent", options->showSent,
                  "Print the header block that was sent on standard error");
  fetch->add_flag("--show-cookies", options->showCookies,
                  "Print the cookies the server set and, with --cookies, the merged "
                  "cookies on standard error");
  fetch->add_flag("--fail", options->fail,
                  "An HTTP status of 400 or above prints no body and ends with status 22");
  fetch->add_option("--max-time", options->maxTime,
                    "Give up after this many seconds, redirects included (0: no limit)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, 86400));
  fetch->add_option("--connect-to", options->connectTo,
                    "Connect to HOST:PORT instead of the address's host and port; the request "
                    "line, Host header, cookies and TLS name stay the address's")
      ->type_name("HOST:PORT");
  // The callback, which CLI11 calls once the fetch subcommand is parsed, does not run the request;
  // it only stores in *run a closure for the caller to invoke.
  fetch->callback([options, run] { *run = [options] { return RunFetch(*options); }; });
  return fetch;
}

}  // namespace lumivo::cli
