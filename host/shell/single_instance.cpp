/*
 * Keeps one running host per user with a named local socket. A later start calls
 * hand_over_to_running_instance, which sends one compact JSON line with args and cwd and waits for
 * an "ok" line. The running instance's SingleInstance server reads that line, answers and emits
 * secondInstance. listen claims the name and takes over a stale socket left by a crash, and close
 * frees the name again.
 */
#include "single_instance.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include "platform/paths.hpp"

namespace tavrin::shell {
namespace {

constexpr int kConnectTimeoutMs = 400;
// Per-connection cap of 1 MiB (1 << 20 bytes); a client that has more buffered than this is
// aborted.
constexpr qint64 kMaxMessage = 1 << 20;

}  // namespace

QString instance_server_name() { return QString::fromStdString(platform::instance_socket_name()); }

bool hand_over_to_running_instance(const QString& server_name, const QStringList& args, const QString& cwd) {
  QLocalSocket socket;
  socket.connectToServer(server_name);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  QJsonObject message{{"args", QJsonArray::fromStringList(args)}, {"cwd", cwd}};
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
  socket.write("\n");
  if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
  // Wait for the running instance's acknowledgement, so the hand-over is done
  // before this process ends.
  return socket.waitForReadyRead(2000) && socket.readLine().trimmed() == "ok";
}

SingleInstance::SingleInstance(QString server_name, QObject* parent) : QObject(parent), name_(std::move(server_name)) {
  // UserAccessOption limits connections to the current user.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() > kMaxMessage) {
          socket->abort();
          return;
        }
        // A message is one newline-terminated line, and partial data waits for a later readyRead.
        // Unparsable JSON gives an empty object, so args and cwd come out empty.
        if (!socket->canReadLine()) return;
        QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
        QStringList args;
        for (const auto& a : message.value("args").toArray()) args << a.toString();
        socket->write("ok\n");
        socket->flush();
        Q_EMIT secondInstance(args, message.value("cwd").toString());
      });
    }
  });
}

bool SingleInstance::listen() {
  if (server_.listen(name_)) return true;
  if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
  // Someone answers: another instance won a start race. Nobody answers: a
  // socket left behind by a crash, which we take over.
  QLocalSocket probe;
  probe.connectToServer(name_);
  if (probe.waitForConnected(kConnectTimeoutMs)) return false;
  // Deletes the leftover socket so that the second listen can bind the name.
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void SingleInstance::close() {
  server_.close();
  QLocalServer::removeServer(name_);
}

}  // namespace tavrin::shell
