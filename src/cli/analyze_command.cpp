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
#include "http/request.h"
#include "text/encoding.h"

namespace lumivo::cli {

namespace {

struct AnalyzeOptions {
  std::string mode = "auto";
  std::optional<std::string> connectTo;
  bool raw = false;
  bool json = false;
  std::vector<std::string> addresses;
};

// The window as the procedure sees it: one address, at most one checked box, the box.
class CommandWindow : public AnalysisWindow {
 public:
  CommandWindow(Text address, std::optional<ModeBox> checked)
      : address_(std::move(address)), checked_(checked) {}

  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return checked_ && *checked_ == box; }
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

std::optional<ModeBox> BoxOfMode(const std::string& mode) {
  if (mode == "original") return ModeBox::kOriginal;
  if (mode == "cover") return ModeBox::kCover;
  if (mode == "accompaniment") return ModeBox::kAccompaniment;
  if (mode == "none") return std::nullopt;
  return ModeBox::kAuto;
}

std::string Utf8(const Text& text) { return GbkToUtf8(text); }

nlohmann::ordered_json SessionJson(const AnalysisSession& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const SessionField& field : kSessionFields) j[field.name] = Utf8(s.*field.member);
  return j;
}

int RunAnalyze(const AnalyzeOptions& options) {
  std::optional<ConnectTo> connectTo;
  if (!ReadConnectTo("analyze", options.connectTo, &connectTo)) return kUsageError;
  std::vector<std::string> addresses;
  for (const std::string& a : options.addresses) {
    if (a != "-") {
      addresses.push_back(a);
      continue;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      addresses.push_back(line);
    }
  }

  AnalysisSession session;
  const std::optional<ModeBox> box = BoxOfMode(options.mode);
  bool first = true;
  bool failed = false;
  for (const std::string& address : addresses) {
    CommandWindow window(Utf8ToGbkText(address), box);
    std::vector<RequestRecord> requests;
    const ReportingFetcher fetch = [&](const Text& a, RequestReport* report) {
      return FetchPageText(a, connectTo ? &*connectTo : nullptr, report);
    };
    AnalyzeSong(&session, window, fetch, &requests);

    if (options.raw) {
      std::cout << window.Info();
    } else if (options.json) {
      nlohmann::ordered_json j = nlohmann::ordered_json::object();
      j["info"] = Utf8(Text(window.Info()));
      j["lines"] = nlohmann::ordered_json::array();
      for (const Text& line : window.Lines()) j["lines"].push_back(Utf8(line));
      j["requests"] = nlohmann::ordered_json::array();
      j["statuses"] = nlohmann::ordered_json::array();
      j["errors"] = nlohmann::ordered_json::array();
      for (const RequestRecord& r : requests) {
        j["requests"].push_back(Utf8(r.address));
        j["statuses"].push_back(r.report.status);
        if (!r.report.Failed()) continue;
        nlohmann::ordered_json error = nlohmann::ordered_json::object();
        error["address"] = Utf8(r.address);
        error["step"] = RequestStepName(r.report.step);
        error["message"] = DescribeFailure(r.report);
        j["errors"].push_back(error);
      }
      j["session"] = SessionJson(session);
      std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
      if (!first) std::cout << "\n";
      std::cout << TerminalText(Text(window.Info())) << "\n";
    }
    std::cout.flush();
    first = false;
    // The box stays as the window shows it; what failed is said beside it.
    for (const RequestRecord& r : requests) {
      if (!r.report.Failed()) continue;
      failed = true;
      std::cerr << "lumivo-cli: " << Utf8(r.address) << ": " << DescribeFailure(r.report)
                << std::endl;
    }
  }
  return failed ? kRequestFailed : 0;
}

}  // namespace

CLI::App* AddAnalyzeCommand(CLI::App& app, std::function<int()>* run) {
  auto options = std::make_shared<AnalyzeOptions>();
  CLI::App* command = app.add_subcommand(
      "analyze",
      "Analyse song page addresses as presses of the fetch button. Each request that\n"
      "failed is named on standard error after the box; the status is then 1 (2 for a\n"
      "usage error).");
  command->add_option("--mode", options->mode,
                      "Checked box: auto (自动识别), original (原创), cover (翻唱), "
                      "accompaniment (伴奏) or none")
      ->check(CLI::IsMember({"auto", "original", "cover", "accompaniment", "none"}));
  command->add_option("--connect-to", options->connectTo,
                      "Connect to HOST:PORT instead of each address's own host and port");
  CLI::Option* raw =
      command->add_flag("--raw", options->raw, "Print the exact GBK bytes of the box");
  CLI::Option* json = command->add_flag(
      "--json", options->json, "One JSON object per press: info, lines, requests, statuses (HTTP status of each "
      "request, 0 for none), errors (address, step, message of each failed request), "
      "session");
  raw->excludes(json);
  command->add_option("addresses", options->addresses,
                      "Song page addresses (UTF-8); - reads them from standard input, one a line")
      ->required();
  command->callback([options, run] { *run = [options] { return RunAnalyze(*options); }; });
  return command;
}

}  // namespace lumivo::cli
