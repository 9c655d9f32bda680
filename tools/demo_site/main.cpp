// lumivo-demo-site: a loopback stand-in for the music site. It serves the pages under
// resources/demo by Host header, as the real site's three song hosts, its mobile host
// and its MP3 handler would, so that the demo and the tests never leave the machine.
//
//   lumivo-demo-site [--port N] [--pages DIR] [--exit-after SECONDS] [--until-stdin-closes]
//
// The first line printed is "lumivo-demo-site: port N"; after it, one line per request:
// "GET <Host header><target> <status>".
//
// A small server of its own rather than a library: it has to build for Linux and, with
// MinGW, for Windows, so that the Windows tests under Wine can start it too.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "lumivo_config.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
#endif

namespace {

std::atomic<bool> g_stop{false};
std::mutex g_outputLock;

void OnSignal(int) { g_stop = true; }

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names taken from the request become file names: letters, digits, '-' and '_' only.
bool IsPlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

// The value of `name` in the query "a=1&b=2"; empty when it is not there.
std::string QueryValue(const std::string& query, const std::string& name) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && PercentDecode(pair.substr(0, eq)) == name) {
      return PercentDecode(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  return "";
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The file that answers `host` and `target`, relative to the pages directory; empty for
// none.
std::string PageFor(const std::string& host, const std::string& target) {
  const size_t q = target.find('?');
  const std::string path = target.substr(0, q);
  const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
  const std::string domain = Lower(lumivo::config::kSiteDomain);
  for (const char* category : {"yc", "fc", "bz"}) {
    if (host != std::string(category) + "." + domain) continue;
    if (path.size() > 1 && path[0] == '/' && EndsWith(path, ".html")) {
      const std::string number = path.substr(1, path.size() - 1 - 5);
      if (IsPlainName(number)) return std::string(category) + "/" + number + ".html";
    }
    return "";
  }
  if (host == Lower(lumivo::config::kMobileHost)) {
    const std::string prefix = "/detail/";
    if (path.rfind(prefix, 0) == 0 && EndsWith(path, ".html")) {
      const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - 5);
      if (IsPlainName(name)) return "mobile/" + name + ".html";
    }
    return "";
  }
  if (host == Lower(lumivo::config::kHandlerHost) && path == "/HandlerMP3.ashx") {
    const std::string type = QueryValue(query, "SongType");
    const std::string id = QueryValue(query, "SongID");
    if (IsPlainName(type) && IsPlainName(id)) return "handler/" + type + "-" + id + ".xml";
  }
  return "";
}

void SendAll(Socket s, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void Serve(Socket client, const std::string& pages) {
#ifdef _WIN32
  DWORD timeout = 5000;
#else
  timeval timeout{5, 0};
#endif
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
             sizeof timeout);
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const size_t headEnd = request.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    CloseSocket(client);
    return;
  }
  const std::string head = request.substr(0, headEnd + 2);
  const size_t lineEnd = head.find("\r\n");
  std::istringstream requestLine(head.substr(0, lineEnd));
  std::string method, target, version;
  requestLine >> method >> target >> version;

  std::string hostHeader;
  for (size_t p = lineEnd + 2; p < head.size();) {
    const size_t e = head.find("\r\n", p);
    const std::string line = head.substr(p, e - p);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == "host") {
      hostHeader = line.substr(colon + 1);
      while (!hostHeader.empty() && (hostHeader[0] == ' ' || hostHeader[0] == '\t')) {
        hostHeader.erase(0, 1);
      }
      while (!hostHeader.empty() && (hostHeader.back() == ' ' || hostHeader.back() == '\t')) {
        hostHeader.pop_back();
      }
    }
    p = e + 2;
  }
  std::string host = Lower(hostHeader);
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);

  int status = 404;
  std::string body = "404 Not Found\n";
  std::string type = "text/plain; charset=utf-8";
  if (method != "GET" && method != "HEAD") {
    status = 405;
    body = "405 Method Not Allowed\n";
  } else if (const std::string page = PageFor(host, target); !page.empty()) {
    if (std::optional<std::string> file = ReadFile(pages + "/" + page)) {
      status = 200;
      body = *file;
      type = EndsWith(page, ".xml") ? "text/xml; charset=utf-8" : "text/html; charset=utf-8";
    }
  }
  const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Method Not Allowed";
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                         "\r\nContent-Type: " + type +
                         "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n";
  if (method != "HEAD") response += body;
  {
    // Logged before the answer, so a client that has its answer finds the line there.
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::cout << method << " " << hostHeader << target << " " << status << std::endl;
  }
  SendAll(client, response);
#ifdef _WIN32
  shutdown(client, SD_SEND);
#else
  shutdown(client, SHUT_WR);
#endif
  // Let the client read everything before the socket goes away.
  while (recv(client, buffer, sizeof buffer, 0) > 0) {
  }
  CloseSocket(client);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loopback stand-in for the music site (127.0.0.1 only)"};
  int port = 0;
  std::string pages = LUMIVO_DEMO_PAGES;
  double exitAfter = 0;
  bool untilStdinCloses = false;
  app.add_option("--port", port, "Port on 127.0.0.1; 0 picks a free one")
      ->check(CLI::Range(0, 65535));
  app.add_option("--pages", pages, "Directory of the demo pages");
  app.add_option("--exit-after", exitAfter, "Stop after this many seconds (0: never)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--until-stdin-closes", untilStdinCloses,
               "Stop when standard input reaches its end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

#ifdef _WIN32
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    std::cerr << "lumivo-demo-site: no sockets" << std::endl;
    return 1;
  }
#else
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const Socket listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == kNoSocket) {
    std::cerr << "lumivo-demo-site: no sockets" << std::endl;
    return 1;
  }
#ifndef _WIN32
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::cerr << "lumivo-demo-site: cannot listen on 127.0.0.1:" << port << std::endl;
    CloseSocket(listener);
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::cout << "lumivo-demo-site: port " << ntohs(address.sin_port) << std::endl;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (untilStdinCloses) {
    std::thread([] {
      char buffer[256];
      while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
      }
      g_stop = true;
    }).detach();
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(exitAfter * 1000));
  while (!g_stop && (exitAfter == 0 || std::chrono::steady_clock::now() < deadline)) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval wait{0, 100000};  // look at the stop conditions ten times a second
    if (select(static_cast<int>(listener) + 1, &ready, nullptr, nullptr, &wait) <= 0) continue;
    const Socket client = accept(listener, nullptr, nullptr);
    if (client == kNoSocket) continue;
    std::thread(Serve, client, pages).detach();
  }
  CloseSocket(listener);
  std::cout.flush();
  // Connections still being served end with the process.
  std::_Exit(0);
}
