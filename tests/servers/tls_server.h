// An HTTPS server on 127.0.0.1 for tests: `openssl s_server` with the self-made
// certificate beside this file, answering with its status page. It is a Unix program,
// which Wine starts natively as well. It serves two connections (the readiness probe
// that the constructor makes and one request) and ends by itself after 60 s at most.
#pragma once

#include <cstdint>
#include <string>

namespace lumivo::test_servers {

class TlsServer {
 public:
  TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  ~TlsServer();

  // False when openssl could not be started or did not listen within a few seconds.
  bool started() const { return started_; }
  int port() const { return port_; }
  // The certificate, for a client that is told to trust it.
  static std::string CertificatePath();

 private:
  std::intptr_t process_ = 0;
  int port_ = 0;
  bool started_ = false;
};

// Starts a Unix program (by its Unix path) with blank-separated arguments; 0 on
// failure. StopProgram ends it if it still runs and the system gave a handle for it.
std::intptr_t StartUnixProgram(const std::string& program, const std::string& arguments);
void StopProgram(std::intptr_t process);

}  // namespace lumivo::test_servers
