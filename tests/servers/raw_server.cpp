/*
 * Serves loopback HTTP from raw sockets. An acceptor thread starts one thread per connection; each
 * thread cuts requests out of the byte stream by the empty line and Content-Length, records them,
 * and sends the bytes the handler returns. Recorded requests and open connections share one mutex,
 * and every loop reads the atomic stop flag.
 */
#include "servers/raw_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace lumivo::test_servers {

namespace {

// Lowers ASCII letters byte by byte; the unsigned char cast keeps bytes above 127 valid for
// tolower.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A client silent this long in the middle of a request ends its connection.
constexpr int kReadMillis = 10000;

}  // namespace

// Drops the request line and the closing "\r\n\r\n": "GET / HTTP/1.1\r\nA: b\r\nC: d\r\n\r\n"
// gives "A: b\r\nC: d".
std::string Recorded::HeaderLines() const {
  const size_t first = head.find("\r\n");
  if (first == std::string::npos || head.size() < first + 4) return "";
  return head.substr(first + 2, head.size() - first - 2 - 4);
}

std::string Recorded::Header(const std::string& name) const {
  // The colon is part of the match, so "Content-Length" never matches a longer name that begins
  // with it; only spaces after the colon are skipped.
  const std::string wanted = Lower(name) + ":";
  size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    const size_t end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    const std::string line = head.substr(start, end - start);
    if (Lower(line.substr(0, wanted.size())) == wanted) {
      const size_t value = line.find_first_not_of(' ', wanted.size());
      return value == std::string::npos ? "" : line.substr(value);
    }
    start = end;
  }
  return "";
}

// HttpResponse("200 OK", "", "hello") gives "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection:
// close\r\n\r\nhello".
std::string HttpResponse(const std::string& status, const std::string& headerLines,
                         const std::string& body) {
  std::string out = "HTTP/1.1 " + status + "\r\n";
  if (!headerLines.empty()) out += headerLines + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return out + body;
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ListenLoopback(&port_);
  if (listener_ == kNoSocket) std::abort();
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The acceptor is joined first, so connections_ and open_ no longer grow while the sockets are
// shut down and the threads joined.
RawServer::~RawServer() {
  stopping_ = true;
  acceptor_.join();
  {
    // Wakes the threads that wait on a client, whatever they wait for.
    std::lock_guard<std::mutex> lock(mutex_);
    for (SocketId connection : open_) ShutDownSocket(connection);
  }
  for (std::thread& t : connections_) t.join();
  CloseSocket(listener_);
}

std::string RawServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<Recorded> RawServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void RawServer::AcceptLoop() {
  while (!stopping_) {
    const SocketId connection = AcceptWithin(listener_, 50);
    if (connection == kNoSocket) continue;
    // Only the acceptor thread touches accepted_ and connections_, so neither needs the mutex.
    const int number = ++accepted_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_.insert(connection);
    }
    connections_.emplace_back([this, connection, number] { Serve(connection, number); });
  }
}

void RawServer::Serve(SocketId connection, int number) {
  std::string data;
  Reply reply;
  do {
    // On a kept connection, data may already hold bytes of the next request that came with the
    // last one.
    size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      if (stopping_ || !ReceiveWithin(connection, kReadMillis, &data)) {
        Close(connection);
        return;
      }
    }
    Recorded request;
    request.head = data.substr(0, headEnd + 4);
    request.connection = number;
    const std::string length = request.Header("Content-Length");
    // No Content-Length means no body; if the client goes silent or closes early, the body is what
    // arrived.
    const size_t want = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
    std::string body = data.substr(headEnd + 4);
    while (body.size() < want && ReceiveWithin(connection, kReadMillis, &body)) {
    }
    request.body = body.substr(0, want);
    data = body.substr(std::min(want, body.size()));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    reply = handler_(request);
    // kNeverAnswer and kClose send nothing; every other kind sends bytes first.
    if (reply.kind != Reply::Kind::kNeverAnswer && reply.kind != Reply::Kind::kClose) {
      SendAll(connection, reply.bytes);
    }
  } while (reply.kind == Reply::Kind::kKeepOpen);
  // The socket leaves open_ under the lock before the reset, so the destructor never shuts it down
  // afterwards.
  if (reply.kind == Reply::Kind::kReset) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(connection);
    ResetSocket(connection);
    return;
  }
  // Trickle bytes go out one at a time, each after intervalMillis; stopping or a failed send ends
  // them early.
  for (char c : reply.trickle) {
    if (!PauseUnlessStopping(reply.intervalMillis) || !SendAll(connection, std::string(1, c))) break;
  }
  if (reply.kind == Reply::Kind::kNeverAnswer) PauseUnlessStopping(reply.holdMillis);
  Close(connection);
}

// The flag is checked every 20 ms, so this returns soon after the destructor sets it.
bool RawServer::PauseUnlessStopping(int millis) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !stopping_;
}

// Erasing and closing under one lock keeps the destructor from shutting down an id the system may
// have handed out again.
void RawServer::Close(SocketId connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(connection);
  CloseSocket(connection);
}

}  // namespace lumivo::test_servers
