// The loopback HTTP server of the tests, on cpp-httplib: a handler answers each request
// as httplib lets it, and the server records what arrived. Ranges are left to the
// handler (tools/demo_site/file_answer.h answers them for a file). It binds 127.0.0.1
// only, closes each connection after its answer, and stops when it goes out of scope;
// it runs inside the test program, natively and under Wine.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumivo::test_servers {

struct Arrived {
  std::string method;
  std::string target;  // as the request line has it
  std::string version;
  httplib::Headers headers;
  std::chrono::steady_clock::time_point at;
  std::string RequestLine() const { return method + " " + target + " " + version; }
  // The value of the first header with this name, in any case; empty when none.
  std::string Header(const std::string& name) const;
};

// Answers with `body` whole, never compressed nor cut by a range.
void Respond(int status, const std::string& body, const std::string& type,
             httplib::Response* response);

class HttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // `threads` requests are answered at once; more wait for a free thread.
  explicit HttpServer(Handler handler, int threads = 16);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  std::vector<Arrived> Requests() const;
  // The most requests that were being answered at one time, each from its arrival to its
  // last byte.
  int MostAtOnce() const;
  // Waits `millis`, less when the server stops; false when it stopped. A body sent
  // slowly pauses with this, so that it ends when the server stops.
  bool PauseUnlessStopping(int millis) const;

 private:
  void Answer(const httplib::Request& request, httplib::Response& response);
  void Answered();

  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Arrived> requests_;
  int inside_ = 0;
  int mostInside_ = 0;
  std::thread listener_;
};

}  // namespace lumivo::test_servers
