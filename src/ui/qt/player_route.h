// Sends the player's requests where --connect-to says, as the window's page requests go.
// The player (GStreamer's HTTP source) cannot be told to connect elsewhere, but it takes
// an HTTP proxy: this is one, on 127.0.0.1, that forwards every request to the one
// place it was given, keeping the request's own Host header.
#pragma once

#include <QByteArray>
#include <QTcpServer>

#include "http/request.h"

namespace lumivo::qt {

class PlayerRoute final : public QObject {
  Q_OBJECT
 public:
  PlayerRoute(ConnectTo target, QObject* parent = nullptr);
  // Listens on a free port of 127.0.0.1; false when none can be had.
  bool Listen();
  // "http://127.0.0.1:PORT", for the player's http_proxy.
  QByteArray ProxyAddress() const;

 private:
  void Accept();

  ConnectTo target_;
  QTcpServer server_;
};

// A request head as a proxy receives it ("GET http://host/path HTTP/1.1" ...) made into
// the head that the origin expects ("GET /path HTTP/1.1"), its proxy headers dropped and
// "Connection: close" asked for, so that one connection carries one request.
QByteArray OriginRequestHead(const QByteArray& proxyHead);

}  // namespace lumivo::qt
