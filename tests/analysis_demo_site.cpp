#include "analysis_demo_site.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <process.h>
#define LUMIVO_POPEN _popen
#define LUMIVO_PCLOSE _pclose
constexpr const char* kRead = "rb";
constexpr const char* kWrite = "wb";
#else
#include <sys/wait.h>
#include <unistd.h>
#define LUMIVO_POPEN popen
#define LUMIVO_PCLOSE pclose
constexpr const char* kRead = "r";
constexpr const char* kWrite = "w";
#endif

namespace lumivo::testing {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The build gives host paths; under Wine the host's file system is drive Z:, and
// cmd.exe strips the outer quotes of a command that begins with one.
std::string Command(const std::string& program, const std::string& arguments) {
#ifdef _WIN32
  std::string path = "Z:" + program;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "\"\"" + path + "\" " + arguments + "\"";
#else
  return "\"" + program + "\" " + arguments;
#endif
}

}  // namespace

DemoSite::DemoSite() {
  log_ = "demo_site_" + std::to_string(getpid()) + ".log";
  std::remove(log_.c_str());
  input_ = LUMIVO_POPEN(Command(LUMIVO_DEMO_SITE, "--port 0 --until-stdin-closes --exit-after 300 > " + log_).c_str(), kWrite);
  if (input_ == nullptr) return;
  // Wine may take several seconds to start the program.
  for (int i = 0; i < 600 && port_ == 0; ++i) {
    const std::string text = ReadWhole(log_);
    const std::string marker = "lumivo-demo-site: port ";
    const size_t at = text.find(marker);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + marker.size());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

DemoSite::~DemoSite() {
  if (input_ != nullptr) LUMIVO_PCLOSE(input_);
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
  std::FILE* out = LUMIVO_POPEN(Command(program, arguments).c_str(), kRead);
  if (out == nullptr) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) output.append(buffer, n);
  const int raw = LUMIVO_PCLOSE(out);
#ifdef _WIN32
  *status = raw;
#else
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  return output;
}

}  // namespace lumivo::testing
