// lumivo-cli analyze: presses of "获取" without a window. Several addresses are
// successive presses on one analysis record, as if pasted into the window one by one.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/analyze.h"
#include "analysis/session.h"
#include "cli/commands.h"
#include "cli/connect_to.h"
#include "cli/request_failure.h"
#include "cli/terminal_text.h"
#include "cli/console.h"
#include "cli/modes.h"
#include "cli/song_list.h"
#include "analysis/recipes.h"
#include "download/song_download.h"
#include "text/extract.h"
#include "http/request.h"
#include "text/encoding.h"

namespace lumivo::cli {

namespace {

// CLI11 fills these from the analyze options; mode is one of ModeNames(true) and becomes a box on
// each press, and raw and json cannot both be set.
struct AnalyzeOptions {
  std::string mode = "auto";
  bool raw = false;
  bool json = false;
  ListOptions list;
};

// The window as the procedure sees it: one address, at most one checked box, the box.
class CommandWindow : public AnalysisWindow {
 public:
  // An empty `checked` means no box is checked, so IsChecked answers false for every box.
  CommandWindow(Text address, std::optional<ModeBox> checked)
      : address_(std::move(address)), checked_(checked) {}

  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return checked_ && *checked_ == box; }
  // Setting replaces the collected text but keeps lines_, so Info() is the box as it ends up,
  // while Lines() holds every appended piece in order, including pieces that a later set
  // overwrote.
  void SetInfoText(const Text& text) override { info_ = text.Str(); }
  void AppendInfoText(const Text& text) override {
    info_ += text.Str();
    lines_.push_back(text);
  }

  const std::string& Info() const { return info_; }
  const std::vector<Text>& Lines() const { return lines_; }

 private:
  Text address_;
  std::optional<ModeBox> checked_;
  std::string info_;
  std::vector<Text> lines_;
};

std::string Utf8(const Text& text) { return GbkToUtf8(text); }

// One key per session field, in the record's order, because ordered_json keeps the order of
// insertion.
nlohmann::ordered_json SessionJson(const AnalysisSession& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const SessionField& field : kSessionFields) j[field.name] = Utf8(s.*field.member);
  return j;
}

// Each fact as the page wrote it, so that what GBK lacks survives.
nlohmann::ordered_json FactsJson(const SongFacts& facts) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const SongFactField& field : kSongFactFields) j[field.name] = (facts.*field.member).utf8;
  return j;
}

// A failed request or an answer of 400 or above, in one line.
std::string DescribeFailedAnswer(const RequestReport& report) {
  // A request that never got an answer is described by DescribeFailure; an answer with an error
  // status gets its kind's phrase and the number, so a 404 reads as the phrase followed by " 404".
  if (report.Failed()) return DescribeFailure(report);
  return std::string(FailurePhrase(report.Kind())) + " " + std::to_string(report.status);
}

const char* FailedStepName(const RequestReport& report) {
  // The step at which the request failed, or "status" when an answer came back and only its status
  // was an error.
  return report.Failed() ? RequestStepName(report.step) : "status";
}

void UsageError(const std::string& message, int* status) {
  std::cerr << "lumivo-cli analyze: " << message << std::endl;
  *status = kUsageError;
}

// What one press printed, and why it is incomplete when a request failed.
struct PressOutput {
  std::string text;
  std::vector<std::string> failures;  // one line per failed request
};

// One press: the address goes in as GBK, and AnalyzeSong fills `session` and the window and lists
// each request it made. The box is then rendered as raw bytes, one JSON object or terminal text. A
// negative `index` marks a plain press, whose JSON leaves out index and address.
PressOutput Press(const AnalyzeOptions& options, const ListContext& context,
                  AnalysisSession* session, const std::string& address, int index) {
  CommandWindow window(Utf8ToGbkText(address), BoxOfMode(options.mode));
  std::vector<RequestRecord> requests;
  PressOutput output;
  const FileDownloadOptions transfer = context.Transfer(options.list);
  const PageFetchOptions fetchOptions = ListPageFetch(transfer);
  const ReportingFetcher fetch = [&](const Text& a, RequestReport* report) {
    return FetchPageText(a, fetchOptions, report);
  };
  AnalyzeSong(session, window, fetch, &requests);
  // The box stays as the window shows it; what failed is said beside it.
  for (const RequestRecord& r : requests) {
    // Both a request that failed and an answer of 400 or above count; every other request stays
    // out of the failures.
    if (!r.report.FailedOrErrorStatus()) continue;
    output.failures.push_back(Utf8(r.address) + ": " + DescribeFailedAnswer(r.report));
  }

  if (options.raw) {
    output.text = window.Info();
  } else if (options.json) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (index >= 0) {
      j["index"] = index;
      j["address"] = address;
    }
    j["info"] = Utf8(Text(window.Info()));
    j["lines"] = nlohmann::ordered_json::array();
    for (const Text& line : window.Lines()) j["lines"].push_back(Utf8(line));
    j["requests"] = nlohmann::ordered_json::array();
    j["statuses"] = nlohmann::ordered_json::array();
    j["errors"] = nlohmann::ordered_json::array();
    for (const RequestRecord& r : requests) {
      j["requests"].push_back(Utf8(r.address));
      // Every request gets a status entry, so requests and statuses line up index by index; errors
      // lists only the failed ones.
      j["statuses"].push_back(r.report.status);
      if (!r.report.FailedOrErrorStatus()) continue;
      nlohmann::ordered_json error = nlohmann::ordered_json::object();
      error["address"] = Utf8(r.address);
      error["step"] = FailedStepName(r.report);
      error["message"] = DescribeFailedAnswer(r.report);
      j["errors"].push_back(error);
    }
    j["session"] = SessionJson(*session);
    j["facts"] = FactsJson(session->facts);
    // Compact, on one line; bytes that are not valid UTF-8 become the replacement character
    // instead of making dump throw.
    output.text = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else {
    output.text = TerminalText(Text(window.Info())) + "\n";
  }
  return output;
}

// Prepares the list context, gathers the addresses, then runs one press per address; the result is
// both returned and stored in *status.
int RunAnalyze(const AnalyzeOptions& options, int* status) {
  ListContext context;
  std::string error;
  bool usage = false;
  if (!PrepareList(options.list, &context, &error, &usage)) {
    if (usage) {
      UsageError(error, status);
    } else {
      std::cerr << "lumivo-cli analyze: " << error << std::endl;
      *status = 1;
    }
    return *status;
  }
  std::vector<std::string> addresses;
  if (!GatherAddresses(options.list, true, &addresses, &error)) {
    std::cerr << "lumivo-cli analyze: " << error << std::endl;
    *status = 1;
    return *status;
  }
  // With --input, an empty list is no usage error: nothing is pressed.
  if (addresses.empty() && !options.list.input) {
    UsageError("no address given (see --help)", status);
    return *status;
  }
  // A list (--input, --jobs or --archive) gives each song a record of its own and works
  // on several at once; plain addresses stay successive presses on one record.
  const bool asList = options.list.input || options.list.jobs || options.list.archive;
  const int total = static_cast<int>(addresses.size());
  // The progress line is drawn only for a list, and only when standard error is a terminal.
  ListOutput output(total, asList && StandardErrorIsTerminal());
  std::atomic<int> skipped{0};
  // Plain presses all write this one record, so a field that one press does not write keeps what
  // an earlier press left in it.
  AnalysisSession shared;
  const auto work = [&](int index) {
    const std::string& address = addresses[static_cast<size_t>(index)];
    // The archive key is built from the category and number cut from the address itself, before
    // any request; an empty key is never looked up or added.
    const Text page = ReplaceMany(Utf8ToGbkText(address), std::nullopt, 0, false, "#", "");
    const std::string key = SongKey(GbkToUtf8(ExtractSongCategory(page)),
                                    GbkToUtf8(ExtractSongNumber(page)));
    if (context.archive && !key.empty() && context.archive->Contains(key)) {
      // A song found in the archive prints nothing and counts as done without a failure.
      ++skipped;
      output.InOrder(index, "");
      output.SongDone(index, false);
      return;
    }
    // In a list each job gets its own record, so songs analysed at the same time never share
    // fields.
    AnalysisSession own;
    const PressOutput press =
        Press(options, context, asList ? &own : &shared, address, asList ? index : -1);
    if (context.interrupted) return;  // an interrupted press is not reported as done
    // Plain output is in input order; JSON lines come as each song finishes.
    const bool separated = !options.raw && !options.json && index > 0;
    if (options.json && asList) {
      output.Now(press.text);
    } else {
      output.InOrder(index, (separated ? "\n" : "") + press.text);
    }
    for (const std::string& failure : press.failures) {
      output.Message(TerminalLine("lumivo-cli: " + failure));
    }
    // Only a song whose requests all succeeded is added to the archive; a failed append is
    // reported but does not fail the song.
    if (press.failures.empty() && context.archive && !key.empty() && !context.archive->Add(key)) {
      output.Message("lumivo-cli analyze: cannot append to the archive " + *options.list.archive);
    }
    // A song with a failed request counts among the failures, and any failure makes the exit
    // status kRequestFailed.
    output.SongDone(index, !press.failures.empty());
  };
  // Plain addresses run as a single job, so no two presses touch the shared record at once; a list
  // runs --jobs at once, or kDefaultJobs when that option is not given.
  RunJobs(asList ? options.list.jobs.value_or(kDefaultJobs) : 1, total, work, &context.interrupted);
  output.Finish();
  if (asList && !options.json && output.progressLine()) {
    std::cerr << "lumivo-cli analyze: " << output.done() << " of " << total << " songs, "
              << output.failures() << " failed" << std::endl;
  }
  if (context.interrupted) {
    std::cerr << "lumivo-cli analyze: interrupted after " << output.done() << " of " << total
              << " songs" << std::endl;
    *status = kInterruptedStatus;
  } else {
    *status = output.failures() > 0 ? kRequestFailed : 0;
  }
  return *status;
}

}  // namespace

CLI::App* AddAnalyzeCommand(CLI::App& app, std::function<int()>* run) {
  // The options live in a shared_ptr so that both the parse callback and the run function keep
  // them after this returns; CLI11 writes the parsed values into them.
  auto options = std::make_shared<AnalyzeOptions>();
  CLI::App* command = app.add_subcommand(
      "analyze",
      "Analyse song page addresses as presses of the fetch button. Each request that\n"
      "failed, or was answered with 400 or above, is named on standard error after the\n"
      "box; the status is then 1 (2 for a usage error, 130 when interrupted).");
  // Checked against ModeNames(true), so an unknown name fails the parse and becomes a usage error.
  command->add_option("--mode", options->mode,
                      "Checked box: auto (自动识别), original (原创), cover (翻唱), "
                      "accompaniment (伴奏) or none")
      ->check(CLI::IsMember(ModeNames(true)));
  command->add_option("--connect-to", options->list.connectTo,
                      "Connect to HOST:PORT instead of each address's own host and port");
  CLI::Option* raw =
      command->add_flag("--raw", options->raw, "Print the exact GBK bytes of the box");
  CLI::Option* json = command->add_flag(
      "--json", options->json,
      "One JSON object per press: info, lines, requests, statuses (HTTP status of each "
      "request, 0 for none), errors (address, step, message of each failed request or "
      "answer of 400 or above), session, facts (each fact as the page wrote it); in a list "
      "also index and address, as each song finishes");
  raw->excludes(json);
  AddListOptions(command, &options->list);
  command->add_option("addresses", options->list.addresses,
                      "Song page addresses (UTF-8); - reads them from standard input, one a line");
  command->footer(
      "Plain addresses are successive presses on one analysis record, as in the window. "
      "With --input, --jobs or --archive each song has a record of its own and N songs "
      "are analysed at once; --json lines then carry each song's index. A failed request "
      "is reported on standard error. Exit status: 0 all went well, 1 a request failed, "
      "2 usage, 130 interrupted.");
  // The callback runs only when analyze was chosen; it binds *run, and no request is sent until
  // the caller invokes it.
  command->callback([options, run] {
    *run = [options] {
      int status = 0;
      RunAnalyze(*options, &status);
      return status;
    };
  });
  return command;
}

}  // namespace lumivo::cli
