/*
 * Starts the demo-site helper with its standard output redirected into a log file, reads the port
 * it announces on the log's first line, and later returns the remaining lines as its request log.
 * RunProgram collects another program's standard output through a read pipe. The destructor closes
 * the helper's standard input before deleting the log.
 */
#include "analysis_demo_site.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "analysis_process.h"

namespace lumivo::test_servers {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

DemoSite::DemoSite(const std::string& options) {
  // Counting constructions, together with the process id, keeps two sites from sharing one log
  // file.
  static int started = 0;
  log_ = "demo_site_" + std::to_string(CurrentProcessId()) + "_" + std::to_string(++started) +
         ".log";
  std::remove(log_.c_str());
  input_ = OpenPipe(ShellCommand(LUMIVO_DEMO_SITE,
                                 "--port 0 --until-stdin-closes --exit-after 300 " + options + " > " + log_),
                    true);
  if (input_ == nullptr) return;
  // Wine may take several seconds to start the program.
  const std::string marker = "lumivo-demo-site: port ";
  // Polls up to 600 times at 50 ms, about 30 seconds. The port is parsed only once its line has
  // ended, so a number still being written is never read.
  for (int i = 0; i < 600; ++i) {
    const std::string text = ReadWhole(log_);
    const size_t at = text.find(marker);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + marker.size());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

DemoSite::~DemoSite() {
  if (input_ != nullptr) ClosePipe(input_);
  std::remove(log_.c_str());
}

std::vector<std::string> DemoSite::Requests() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadWhole(log_));
  std::string line;
  std::getline(in, line);  // the port
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string RunProgram(const std::string& program, const std::string& arguments, int* status) {
  std::string output;
  std::FILE* out = OpenPipe(ShellCommand(program, arguments), false);
  if (out == nullptr) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) output.append(buffer, n);
  *status = ClosePipe(out);
  return output;
}

}  // namespace lumivo::test_servers
