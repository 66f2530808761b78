#pragma once
// One running host per user profile: a second start hands its arguments and
// working directory to the running instance and ends.
#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace tavrin::shell {

QString instance_server_name();

// Called before the QApplication exists. True when a running instance took
// the arguments (the caller then exits).
bool hand_over_to_running_instance(const QString& server_name, const QStringList& args, const QString& cwd);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString server_name, QObject* parent = nullptr);
  // False when another instance holds the name after all (a start race).
  bool listen();
  void close();

 Q_SIGNALS:
  void secondInstance(const QStringList& args, const QString& cwd);

 private:
  QString name_;
  QLocalServer server_;
};

}  // namespace tavrin::shell
