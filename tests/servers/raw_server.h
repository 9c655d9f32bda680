// A loopback HTTP server for tests that records the exact bytes of every request and
// answers with bytes the test chooses. Only for what HttpServer cannot do: answers that
// break HTTP on purpose (never answering, a body shorter than its length, a reset, a
// connection kept or not at the test's choice), requests whose exact bytes the test
// asserts (header order and spelling, raw request lines), and answers whose exact bytes
// the test compares with what the client returns. It binds 127.0.0.1 only, serves each
// connection on a thread of its own, and stops when it goes out of scope. Being plain
// sockets, it runs inside the test program both natively and under Wine.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "servers/sockets.h"

namespace lumivo::test_servers {

struct Reply {
  enum class Kind {
    kAnswer,       // send `bytes`, then close
    kNeverAnswer,  // keep the connection open and silent until the server stops or
                   // `holdMillis` passed
    kClose,        // close at once without a byte
    kTrickle,      // send `bytes`, then `trickle` one byte every `intervalMillis`
    kReset,        // send `bytes`, then reset the connection
    kKeepOpen,     // send `bytes` and wait for the next request on the same connection
  };
  Kind kind = Kind::kAnswer;
  std::string bytes;
  int holdMillis = 15000;
  std::string trickle;
  int intervalMillis = 0;
};

// One request as it arrived: `head` up to and with the empty line, `body` by its
// Content-Length.
struct Recorded {
  std::string head;
  std::string body;
  int connection = 0;  // numbered from 1 in the order the server accepted them
  std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
  // The header lines after the request line, joined by "\r\n", without the final one.
  std::string HeaderLines() const;
  // The value of the first line with this name, in any case; empty when none.
  std::string Header(const std::string& name) const;
};

// A complete response: status line, the given header lines, Content-Length,
// "Connection: close", the empty line and the body.
std::string HttpResponse(const std::string& status, const std::string& headerLines,
                         const std::string& body);

class RawServer {
 public:
  using Handler = std::function<Reply(const Recorded&)>;

  explicit RawServer(Handler handler);
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  ~RawServer();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  std::vector<Recorded> Requests() const;

 private:
  void AcceptLoop();
  void Serve(SocketId connection, int number);
  void Close(SocketId connection);
  // Waits `millis`, less when the server stops; false when it stopped.
  bool PauseUnlessStopping(int millis) const;

  Handler handler_;
  SocketId listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  int accepted_ = 0;
  mutable std::mutex mutex_;
  std::vector<Recorded> requests_;
  std::set<SocketId> open_;  // connections not yet closed, guarded by mutex_
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace lumivo::test_servers
