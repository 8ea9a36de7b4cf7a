// ui/single_instance_posix.cc
//
// The one-instance socket on Unix: a local socket and its lock file in a folder of the
// user's own, a peer check by the socket's credentials, and the hand-over of paths.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>

#include "ui/qt_text.h"
#include "ui/single_instance.h"

namespace qevra::ui {
namespace {

namespace fs = std::filesystem;
using namespace Qt::Literals::StringLiterals;

constexpr char kAnswerTaken = '\x01';  // the running Qevra's answer to a message it took

// The longest socket path a local socket takes on every Unix (sun_path is 104 or 108).
constexpr qsizetype kMaxSocketPathBytes = 100;

// A real folder (not a link) of this user that nobody else may enter or list.
bool IsPrivateFolder(const QString& path) {
  struct stat st {};
  return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

QString PrivateFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime)) {
    return runtime;
  }
  const QString own = QDir::tempPath() + u"/qevra-"_s + QString::number(geteuid());
  mkdir(QFile::encodeName(own).constData(), 0700);  // fails harmlessly when it is there
  return IsPrivateFolder(own) ? own : QString();
}

// Tells this user's sockets from another's of the same folder.
QByteArray UserKey() {
  return QByteArray::number(geteuid());
}

// Only a peer of this user may hand paths over (root, who can reach any socket, too).
bool PeerIsThisUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                    &size) == 0 &&
         (peer.uid == geteuid() || peer.uid == 0);
}

std::uint32_t ReadLength(std::string_view bytes) {
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < kLengthPrefixBytes; ++i) {
    length = (length << 8U) | static_cast<unsigned char>(bytes[i]);
  }
  return length;
}

enum class Delivery { kNotListening, kTaken, kNoAnswer };

// Sends `paths` to the Qevra listening on `socket` and waits for its answer.
Delivery HandOver(const QString& socket, const std::vector<fs::path>& paths) {
  QLocalSocket client;
  client.connectToServer(socket);
  if (!client.waitForConnected(1000)) {
    return Delivery::kNotListening;
  }
  const std::string message = EncodePathMessage(paths);
  client.write(message.data(), static_cast<qint64>(message.size()));
  const int timeout = static_cast<int>(kMessageTimeout.count());
  while (client.bytesToWrite() > 0) {
    if (!client.waitForBytesWritten(timeout)) {
      return Delivery::kNoAnswer;
    }
  }
  while (client.bytesAvailable() < 1) {
    if (!client.waitForReadyRead(timeout)) {
      return Delivery::kNoAnswer;
    }
  }
  char answer = 0;
  return client.read(&answer, 1) == 1 && answer == kAnswerTaken ? Delivery::kTaken
                                                                : Delivery::kNoAnswer;
}

// Reads one message from `socket`, answers it and closes; any fault closes it at once.
void Serve(QLocalSocket* socket, const TakePaths& take) {
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!PeerIsThisUser(*socket)) {
    socket->abort();
    return;
  }
  QTimer::singleShot(kMessageTimeout, socket, [socket] { socket->abort(); });
  auto buffer = std::make_shared<std::string>();
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, take] {
    // One byte more than the longest message, so that anything longer is seen.
    const qint64 room =
        static_cast<qint64>(kLengthPrefixBytes + kMaxMessageBytes + 1 - buffer->size());
    buffer->append(socket->read(room).toStdString());
    if (buffer->size() < kLengthPrefixBytes) {
      return;
    }
    const std::uint32_t length = ReadLength(*buffer);
    const std::size_t whole = kLengthPrefixBytes + length;
    if (length > kMaxMessageBytes || buffer->size() > whole) {
      socket->abort();
      return;
    }
    if (buffer->size() < whole) {
      return;
    }
    std::optional<std::vector<fs::path>> paths =
        DecodePathMessage(std::string_view(*buffer).substr(kLengthPrefixBytes));
    if (!paths) {
      socket->abort();
      return;
    }
    socket->write(&kAnswerTaken, 1);
    socket->disconnectFromServer();  // after the answer has been written
    take(std::move(*paths));
  });
}

}  // namespace

QString InstanceSocket(const fs::path& working_folder) {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(working_folder, ec);
  if (ec) {
    folder = working_folder;
  }
  const QByteArray key = UserKey() + '\0' + ToQString(folder).toUtf8();
  const QString name =
      u"qevra-"_s + QString::fromLatin1(
                        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
  const QString folder_of_sockets = PrivateFolder();
  if (folder_of_sockets.isEmpty()) {
    return {};
  }
  const QString socket = folder_of_sockets + u"/"_s + name;
  return QFile::encodeName(socket).size() <= kMaxSocketPathBytes ? socket : QString();
}

StartClaim ClaimOrHandOver(const QString& socket, const std::vector<fs::path>& paths,
                           std::chrono::milliseconds patience) {
  StartClaim claim;
  if (socket.isEmpty()) {
    return claim;
  }
  auto lock = std::make_unique<QLockFile>(socket + u".lock"_s);
  lock->setStaleLockTime(0);  // held for the program's life; only a gone process frees it
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (lock->tryLock(0)) {
      claim.role = StartRole::kFirst;
      claim.instance.socket = socket;
      claim.instance.lock = std::move(lock);
      return claim;
    }
    if (lock->error() != QLockFile::LockFailedError) {
      return claim;  // the folder cannot hold a lock: work alone
    }
    const Delivery delivery = HandOver(socket, paths);
    if (delivery == Delivery::kTaken) {
      claim.role = StartRole::kHandedOver;
      return claim;
    }
    if (delivery == Delivery::kNoAnswer || std::chrono::steady_clock::now() >= deadline) {
      claim.role = StartRole::kNoAnswer;
      return claim;
    }
    QThread::msleep(100);
  }
}

bool Listen(RunningInstance& instance, TakePaths take) {
  QLocalServer::removeServer(instance.socket);  // what a crashed run left; the lock is ours
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(instance.socket)) {
    return false;
  }
  QLocalServer* listening = server.get();
  QObject::connect(listening, &QLocalServer::newConnection, listening,
                   [listening, take = std::move(take)] {
                     while (QLocalSocket* socket = listening->nextPendingConnection()) {
                       Serve(socket, take);
                     }
                   });
  instance.server = std::move(server);
  return true;
}

}  // namespace qevra::ui
