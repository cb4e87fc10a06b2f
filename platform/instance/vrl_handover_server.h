#pragma once
// The running instance's end of the hand-over: listens on the instance's
// local socket and raises HandOverMessage for each second instance that sends
// kHandOverMessage (see vrl_instance.h).
//
// HandOverMessage is emitted on the thread of the server's event loop (the
// window thread). Connect it directly (the default on that thread): when the
// connected slots return, the server answers the second instance, which then
// ends and removes its block. So the slot reads the block (ReadHandOver)
// before it returns. A slot that runs a nested event loop may see a further
// HandOverMessage meanwhile.
//
// Ignored: a connection of another user (peer credentials), one that sends
// anything other than kHandOverMessage, and one that sends nothing within a
// few seconds (it is closed).

#include <QObject>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace vrl {

class THandOverServer : public QObject {
  Q_OBJECT

 public:
  explicit THandOverServer(QObject* parent = nullptr);
  ~THandOverServer() override;  // stops listening and removes the socket file

  // Listens on HandOverSocketPath(instanceId), owner-only. Call it only while
  // holding the instance lock: a socket file found there is then one left by
  // an instance that ended without removing it, and is replaced. False when
  // there is no runtime folder or the socket cannot be set up.
  bool Listen(const std::string& instanceId);
  bool IsListening() const;

 signals:
  void HandOverMessage();

 private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);

  QLocalServer* server_;
};

}  // namespace vrl
