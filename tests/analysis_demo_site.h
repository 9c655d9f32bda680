// Starts lumivo-demo-site (this build's own, Linux or Windows) for one test program and
// runs lumivo-cli, through pipes of the C runtime, which work natively and under Wine.
// The site stops when its standard input closes, and by itself after five minutes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lumivo::test_servers {

class DemoSite {
 public:
  // Starts the site with these options (besides those that tie it to this program) and
  // waits for its port; port() is 0 when that failed.
  explicit DemoSite(const std::string& options = "");
  ~DemoSite();  // closes its standard input and waits for it to end
  DemoSite(const DemoSite&) = delete;
  DemoSite& operator=(const DemoSite&) = delete;

  int port() const { return port_; }
  // The request lines the site has logged so far ("GET <host><target> <status>").
  std::vector<std::string> Requests() const;

 private:
  std::FILE* input_ = nullptr;
  std::string log_;
  int port_ = 0;
};

// Runs `arguments` after the program path and returns everything it printed on standard
// output, byte for byte; *status gets its exit status.
std::string RunProgram(const std::string& program, const std::string& arguments, int* status);

}  // namespace lumivo::test_servers
