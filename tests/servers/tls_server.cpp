/*
 * Runs openssl s_server under timeout on a free loopback port. It probes the port until the server
 * accepts a connection, and stops the program when the object is destroyed.
 */
#include "servers/tls_server.h"

#include <chrono>
#include <thread>

#include "servers/sockets.h"

namespace lumivo::test_servers {

std::string TlsServer::CertificatePath() {
  return std::string(LUMIVO_TEST_SERVERS_DIR) + "/self_signed_cert.pem";
}

TlsServer::TlsServer() {
  port_ = ClosedLoopbackPort();
  const std::string dir = LUMIVO_TEST_SERVERS_DIR;
  process_ = StartUnixProgram(
      "/usr/bin/timeout", "60 /usr/bin/openssl s_server -quiet -www -naccept 2 -accept 127.0.0.1:" +
                              std::to_string(port_) + " -cert " + dir + "/self_signed_cert.pem -key " +
                              dir + "/self_signed_key.pem");
  if (process_ == 0) return;
  // Up to 100 probes 50 ms apart, about 5 s; the probe that succeeds uses one of the two
  // connections -naccept allows.
  for (int i = 0; i < 100 && !started_; ++i) {
    if (ConnectsOnce(port_)) {
      started_ = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

TlsServer::~TlsServer() {
  if (process_ != 0) StopProgram(process_);
}

}  // namespace lumivo::test_servers
