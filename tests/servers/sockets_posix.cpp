/*
 * Implements the loopback socket calls over BSD sockets, with poll for every wait. It also starts
 * and stops Unix programs for the TLS server. Listeners never block in accept, and accepted
 * connections block but give up on a send after kSendLimitMillis. SIGPIPE is ignored and sends
 * pass MSG_NOSIGNAL, so a client that closes early yields a failed call, not a signal.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <sstream>
#include <string>
#include <vector>

#include "servers/sockets.h"
#include "servers/tls_server.h"

// The spawned program inherits this process's environment through this pointer.
extern char** environ;

namespace lumivo::test_servers {

namespace {

// Port 0 lets bind pick a free port, which getsockname then reads back.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// True when a connection is pending or bytes, end of stream or an error can be read; false on
// time-out or a failed poll.
bool WaitReadable(int fd, int millis) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, millis) > 0;
}

}  // namespace

SocketId ListenLoopback(int* port) {
  // A client that closes early must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  // Up to 16 connections may wait in the backlog before the acceptor takes them.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return kNoSocket;
  }
  // Never blocks in accept: a client may give up between the poll and the accept.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  *port = ntohs(address.sin_port);
  return fd;
}

// If ListenLoopback fails, the port stays 0 and CloseSocket ignores kNoSocket.
int ClosedLoopbackPort() {
  int port = 0;
  const SocketId fd = ListenLoopback(&port);
  CloseSocket(fd);
  return port;
}

SocketId AcceptWithin(SocketId listener, int millis) {
  if (!WaitReadable(static_cast<int>(listener), millis)) return kNoSocket;
  // Linux does not pass the listener's O_NONBLOCK on to the connection.
  const int fd = accept(static_cast<int>(listener), nullptr, nullptr);
  if (fd < 0) return kNoSocket;
  // Splits the milliseconds into seconds and microseconds: 10000 gives {10, 0}, and 1500 would
  // give {1, 500000}.
  const timeval limit{kSendLimitMillis / 1000, (kSendLimitMillis % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

// One recv of at most 4096 bytes, so callers loop until they have enough; zero bytes means the
// peer ended the stream.
bool ReceiveWithin(SocketId socket, int millis, std::string* into) {
  if (!WaitReadable(static_cast<int>(socket), millis)) return false;
  char buffer[4096];
  const ssize_t n = recv(static_cast<int>(socket), buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into->append(buffer, static_cast<size_t>(n));
  return true;
}

SocketId ConnectLoopback(int port) {
  std::signal(SIGPIPE, SIG_IGN);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in address = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return kNoSocket;
  }
  return fd;
}

bool ConnectsOnce(int port) {
  const SocketId fd = ConnectLoopback(port);
  CloseSocket(fd);
  return fd != kNoSocket;
}

// Arguments are split on whitespace with no quoting, and argv[0] is the program path itself.
// posix_spawn searches no PATH, so the program must be a path. A child's pid is never 0, so 0 can
// mean failure.
std::intptr_t StartUnixProgram(const std::string& program, const std::string& arguments) {
  std::vector<std::string> words{program};
  std::istringstream in(arguments);
  for (std::string word; in >> word;) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

// waitpid reaps the child after SIGTERM, so no zombie is left.
void StopProgram(std::intptr_t process) {
  kill(static_cast<pid_t>(process), SIGTERM);
  waitpid(static_cast<pid_t>(process), nullptr, 0);
}

// send may take only part of the buffer, so it loops. A send timed out by SO_SNDTIMEO returns -1
// and ends the loop with false.
bool SendAll(SocketId socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(static_cast<int>(socket), bytes.data() + sent, bytes.size() - sent,
                           MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void ShutDownSocket(SocketId socket) {
  if (socket != kNoSocket) shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void CloseSocket(SocketId socket) {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

// A linger of zero seconds makes close drop unsent data and send a reset.
void ResetSocket(SocketId socket) {
  if (socket == kNoSocket) return;
  const linger abort{1, 0};
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(static_cast<int>(socket));
}

}  // namespace lumivo::test_servers
