/*
 * Runs a proxy on 127.0.0.1. Each accepted connection gets a Relay that holds the client's bytes
 * until the request head's blank line, rewrites that head, and only then connects to the given
 * host and port. After that it copies bytes in both directions. A Relay is the client socket's
 * child, so it is deleted along with that socket.
 */
#include "ui/qt/player_route.h"

#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

#include "ui/qt/qt_text.h"

namespace lumivo::qt {
namespace {

// A request head longer than this is no player's.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

bool IsHopHeader(const QByteArray& line) {
  const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
  return name == "connection" || name == "proxy-connection" || name == "keep-alive" ||
         name == "proxy-authorization";
}

// One client connection: its head is rewritten, then bytes flow both ways until either
// side closes. Lives as long as the client's socket, its parent.
class Relay final : public QObject {
 public:
  Relay(QTcpSocket* client, const ConnectTo& target)
      : QObject(client), client_(client), upstream_(new QTcpSocket(this)), target_(target) {
    connect(client_, &QTcpSocket::readyRead, this, &Relay::FromClient);
    // Whatever came in before the connection was made goes out first, in order: the rewritten head
    // and any body bytes after it. Later bytes are written directly by FromClient.
    connect(upstream_, &QTcpSocket::connected, this, [this] {
      upstream_->write(pending_);
      pending_.clear();
    });
    connect(upstream_, &QTcpSocket::readyRead, this,
            [this] { client_->write(upstream_->readAll()); });
    connect(upstream_, &QTcpSocket::disconnected, client_, &QTcpSocket::disconnectFromHost);
    // If the connection fails before it is made (refused or unresolved), the client would
    // otherwise wait forever. Once connected, the disconnected signal closes the client instead.
    connect(upstream_, &QTcpSocket::errorOccurred, this, [this] {
      if (upstream_->state() != QAbstractSocket::ConnectedState) client_->disconnectFromHost();
    });
    // deleteLater on the client also deletes this Relay and its upstream socket, which are
    // children of it.
    connect(client_, &QTcpSocket::disconnected, this, [this] {
      upstream_->abort();
      client_->deleteLater();
    });
  }

 private:
  void FromClient() {
    if (headDone_) {
      if (upstream_->state() == QAbstractSocket::ConnectedState) {
        upstream_->write(client_->readAll());
      } else {
        pending_ += client_->readAll();
      }
      return;
    }
    pending_ += client_->readAll();
    // Nothing is forwarded until the head is complete. A client that sends more than kMaxHeadBytes
    // without a blank line is cut off.
    const qsizetype end = pending_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (pending_.size() > kMaxHeadBytes) client_->abort();
      return;
    }
    // headDone_ is set before connecting, so bytes that arrive while the connection is pending are
    // added to pending_ behind the head.
    pending_ = OriginRequestHead(pending_.left(end + 4)) + pending_.mid(end + 4);
    headDone_ = true;
    upstream_->connectToHost(ToQString(target_.host), static_cast<quint16>(target_.port));
  }

  QTcpSocket* client_;
  QTcpSocket* upstream_;
  ConnectTo target_;
  QByteArray pending_;  // the client's bytes not yet sent on
  bool headDone_ = false;
};

}  // namespace

QByteArray OriginRequestHead(const QByteArray& proxyHead) {
  QList<QByteArray> lines = proxyHead.split('\n');
  QByteArray out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    if (i == 0) {
      // METHOD SP target SP version: an absolute target keeps its path only.
      const qsizetype first = line.indexOf(' ');
      const qsizetype last = line.lastIndexOf(' ');
      if (first > 0 && last > first) {
        QByteArray target = line.mid(first + 1, last - first - 1);
        const qsizetype scheme = target.indexOf("://");
        if (!target.startsWith('/') && scheme > 0) {
          const qsizetype path = target.indexOf('/', scheme + 3);
          target = path < 0 ? QByteArray("/") : target.mid(path);
        }
        // mid(last) keeps the space before the version.
        line = line.left(first) + ' ' + target + line.mid(last);
      }
    } else if (IsHopHeader(line)) {
      continue;
    }
    out += line + "\r\n";
  }
  return out + "Connection: close\r\n\r\n";
}

PlayerRoute::PlayerRoute(ConnectTo target, QObject* parent)
    : QObject(parent), target_(std::move(target)) {
  connect(&server_, &QTcpServer::newConnection, this, &PlayerRoute::Accept);
}

bool PlayerRoute::Listen() { return server_.listen(QHostAddress::LocalHost, 0); }

QByteArray PlayerRoute::ProxyAddress() const {
  return "http://127.0.0.1:" + QByteArray::number(server_.serverPort());
}

// One newConnection signal can stand for several waiting clients, so the loop drains them all.
void PlayerRoute::Accept() {
  while (QTcpSocket* client = server_.nextPendingConnection()) new Relay(client, target_);
}

}  // namespace lumivo::qt
