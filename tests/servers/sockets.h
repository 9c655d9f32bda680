// The few socket calls the loopback test servers need, over BSD sockets or Winsock.
#pragma once

#include <cstdint>
#include <string>

namespace lumivo::test_servers {

using SocketId = std::intptr_t;
inline constexpr SocketId kNoSocket = -1;

// A listening socket on 127.0.0.1 and a port the system picks; kNoSocket on failure.
SocketId ListenLoopback(int* port);
// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
int ClosedLoopbackPort();
// Waits up to `millis` for a connection; kNoSocket when none came. The connection blocks,
// but a send that waits longer than kSendLimitMillis fails, so that a client that stopped
// reading cannot hold a server's thread.
SocketId AcceptWithin(SocketId listener, int millis);
inline constexpr int kSendLimitMillis = 10000;
// Waits up to `millis` for bytes; appends them. Returns false on end of stream, error or
// time-out, true when something was read.
bool ReceiveWithin(SocketId socket, int millis, std::string* into);
// True when a connection to 127.0.0.1:port is accepted; it is closed at once.
bool ConnectsOnce(int port);
// A connection to 127.0.0.1:port, for a test that plays the client; kNoSocket on failure.
SocketId ConnectLoopback(int port);
bool SendAll(SocketId socket, const std::string& bytes);
// Ends both directions at once, which wakes a thread blocked on the socket; the socket
// still has to be closed.
void ShutDownSocket(SocketId socket);
void CloseSocket(SocketId socket);
// Closes with a reset (RST) instead of an orderly end of stream.
void ResetSocket(SocketId socket);

}  // namespace lumivo::test_servers
