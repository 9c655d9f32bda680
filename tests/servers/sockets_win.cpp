/*
 * Implements the same loopback socket calls over Winsock 2.2, waiting with select, and starts
 * programs with CreateProcessA. Winsock is started once, the first time a socket is made. Accepted
 * connections are put back into blocking mode and get a send time limit, and a reset is done with
 * a zero linger as on POSIX.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "servers/sockets.h"
#include "servers/tls_server.h"

namespace lumivo::test_servers {

namespace {

// call_once starts Winsock for the process exactly once, even when servers are built on several
// threads; later accepts and receives use sockets made after it.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Winsock ignores select's first argument. The time-out splits as on POSIX: 1500 ms gives {1,
// 500000}.
bool WaitReadable(SOCKET s, int millis) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval limit{millis / 1000, (millis % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &limit) > 0;
}

}  // namespace

SocketId ListenLoopback(int* port) {
  StartWinsock();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address = Loopback(0);
  int size = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(s, 16) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  // Never blocks in accept: a client may give up between the select and the accept.
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  *port = ntohs(address.sin_port);
  return static_cast<SocketId>(s);
}

// If ListenLoopback fails, the port stays 0 and CloseSocket ignores kNoSocket.
int ClosedLoopbackPort() {
  int port = 0;
  const SocketId s = ListenLoopback(&port);
  CloseSocket(s);
  return port;
}

SocketId AcceptWithin(SocketId listener, int millis) {
  if (!WaitReadable(static_cast<SOCKET>(listener), millis)) return kNoSocket;
  const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  // Winsock passes the listener's non-blocking mode on; the servers want blocking calls.
  u_long blocking = 0;
  ioctlsocket(s, FIONBIO, &blocking);
  // Winsock takes SO_SNDTIMEO as a DWORD of milliseconds, not a timeval.
  const DWORD limit = kSendLimitMillis;
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  return static_cast<SocketId>(s);
}

// One recv of at most 4096 bytes; zero means the peer ended the stream.
bool ReceiveWithin(SocketId socket, int millis, std::string* into) {
  if (!WaitReadable(static_cast<SOCKET>(socket), millis)) return false;
  char buffer[4096];
  const int n = recv(static_cast<SOCKET>(socket), buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into->append(buffer, static_cast<size_t>(n));
  return true;
}

SocketId ConnectLoopback(int port) {
  StartWinsock();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address = Loopback(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  return static_cast<SocketId>(s);
}

bool ConnectsOnce(int port) {
  const SocketId s = ConnectLoopback(port);
  CloseSocket(s);
  return s != kNoSocket;
}

// Wine starts a Unix program given by its Unix path natively.
std::intptr_t StartUnixProgram(const std::string& program, const std::string& arguments) {
  // CreateProcessA may change the command line, so it gets a writable string; the line starts with
  // the program, which serves as argv[0].
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::string line = program + " " + arguments;
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return 0;
  }
  // Wine gives no handles for a Unix process; -1 says "started, nothing to close".
  if (info.hProcess == nullptr) return -1;
  // Only the process handle is kept; the thread handle is not needed.
  CloseHandle(info.hThread);
  return reinterpret_cast<std::intptr_t>(info.hProcess);
}

void StopProgram(std::intptr_t process) {
  // The -1 handle comes from StartUnixProgram: that process has nothing to terminate or close.
  if (process == -1) return;  // ends by itself (-naccept, timeout)
  const HANDLE handle = reinterpret_cast<HANDLE>(process);
  TerminateProcess(handle, 1);
  CloseHandle(handle);
}

// Winsock's send takes an int length and raises no signal, so no flag is needed.
bool SendAll(SocketId socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = send(static_cast<SOCKET>(socket), bytes.data() + sent,
                       static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void ShutDownSocket(SocketId socket) {
  if (socket != kNoSocket) shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void CloseSocket(SocketId socket) {
  if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

// A linger of zero seconds makes closesocket send a reset instead of an orderly end.
void ResetSocket(SocketId socket) {
  if (socket == kNoSocket) return;
  const linger abort{1, 0};
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_LINGER,
             reinterpret_cast<const char*>(&abort), sizeof abort);
  closesocket(static_cast<SOCKET>(socket));
}

}  // namespace lumivo::test_servers
