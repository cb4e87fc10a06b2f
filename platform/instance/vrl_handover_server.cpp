#include "platform/instance/vrl_handover_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include "platform/instance/vrl_instance.h"

namespace vrl {

namespace {

// A connection that has not sent its message by then never will.
constexpr int kConnectionLifeMs = 5000;

bool PeerIsThisUser(QLocalSocket* socket) {
  ucred peer {};
  socklen_t size = sizeof(peer);
  const auto fd = static_cast<int>(socket->socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

}  // namespace

THandOverServer::THandOverServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, &THandOverServer::OnNewConnection);
}

THandOverServer::~THandOverServer() {
  server_->close();
}

bool THandOverServer::Listen(const std::string& instanceId) {
  server_->close();
  const std::string path = HandOverSocketPath(instanceId);
  if (path.empty()) return false;
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  QLocalServer::removeServer(name);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  return server_->listen(name);
}

bool THandOverServer::IsListening() const {
  return server_->isListening();
}

void THandOverServer::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    QTimer::singleShot(kConnectionLifeMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

void THandOverServer::OnReadyRead(QLocalSocket* socket) {
  if (socket->state() != QLocalSocket::ConnectedState) return;
  // The socket keeps what arrived until the whole message is there.
  const QByteArray message = QByteArray::fromRawData(kHandOverMessage.data(),
                                                     static_cast<qsizetype>(kHandOverMessage.size()));
  const QByteArray arrived = socket->peek(message.size() + 1);
  if (!message.startsWith(arrived)) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  if (arrived.size() < message.size()) return;
  socket->read(message.size());
  // Answered only once the slots have read the block: the second instance
  // keeps it until then. A slot running a nested event loop may see the
  // socket closed and gone.
  const QPointer<QLocalSocket> guard(socket);
  emit HandOverMessage();
  if (guard && socket->state() == QLocalSocket::ConnectedState) {
    socket->write(&kHandOverAck, 1);
    socket->flush();
    socket->disconnectFromServer();
  }
}

}  // namespace vrl
