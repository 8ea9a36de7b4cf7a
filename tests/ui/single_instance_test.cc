// tests/ui/single_instance_test.cc
//
// One Qevra per user and working folder, with two processes: this test is the running
// Qevra (or starts one), and the real program, started in the same working folder, is the
// later start. Each test has its own working folder and its own private runtime folder.
#include "ui/single_instance.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/given_files.h"
#include "ui/main_menu.h"
#include "ui/qt_text.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::string_view_literals;
using testing_support::ScreenText;
using testing_support::TempDir;
using testing_support::WindowsTitled;
using testing_support::WriteFile;
namespace fs = std::filesystem;

constexpr int kWaitMs = 20000;

// A working folder with a key file, and a private runtime folder for its socket, which
// every program this test starts inherits.
struct Folders {
  TempDir work;
  TempDir runtime;  // made 0700, as the desktop session's own is

  Folders() {
    fs::create_directory(work.path() / "conf");
    WriteFile(work.path() / "conf", "tt.hed", "20240102030405");
    fs::permissions(runtime.path(), fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(ToQString(runtime.path())));
  }
  QString Socket() const { return InstanceSocket(work.path()); }
};

// Starts the real program in `folder` with `args`.
void StartProgram(QProcess& process, const fs::path& folder, const QStringList& args) {
  process.setWorkingDirectory(ToQString(folder));
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral(QEVRA_PROGRAM), args);
}

// Waits for `process` to end while this test's event loop serves the socket.
bool Ended(QProcess& process) {
  return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs);
}

bool EndedWithStatusZero(QProcess& process) {
  return Ended(process) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// This test as the running Qevra: it holds the lock and records every message it takes.
struct Running {
  RunningInstance instance;
  std::vector<std::vector<fs::path>> taken;
};

std::unique_ptr<Running> RunAs(const QString& socket, TakePaths also = {}) {
  StartClaim claim = ClaimOrHandOver(socket, {}, std::chrono::milliseconds(2000));
  if (claim.role != StartRole::kFirst) {
    return nullptr;
  }
  auto running = std::make_unique<Running>();
  running->instance = std::move(claim.instance);
  Running* r = running.get();
  if (!Listen(running->instance, [r, also](std::vector<fs::path> paths) {
        r->taken.push_back(paths);
        if (also) {
          also(std::move(paths));
        }
      })) {
    return nullptr;
  }
  return running;
}

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { QVERIFY(testing_support::CloseAllWindows()); }

  void PathListsRoundTrip() {
    const std::vector<std::vector<fs::path>> lists = {
        {},
        {"/a"},
        {fs::u8path("/ホーム/報告 書.docx"), "/tmp/-x.txt", "/x\ny.txt"},
    };
    for (const auto& paths : lists) {
      const std::string message = EncodePathMessage(paths);
      QVERIFY(message.size() >= 4);
      QCOMPARE(DecodePathMessage(std::string_view(message).substr(4)), std::optional(paths));
    }
  }

  // A message is a list of absolute UTF-8 paths, each ended by NUL, and nothing else.
  void MessagesOtherThanPathListsAreRefused() {
    constexpr struct {
      const char* rule;
      std::string_view body;
    } kCases[] = {
        {"no NUL at the end", "/a"sv},
        {"an empty entry", "\0"sv},
        {"an empty entry after a path", "/a\0\0"sv},
        {"a relative path", "a.txt\0"sv},
        {"not UTF-8", "/\xff\xfe\0"sv},
        {"text that is no path", "open everything\0"sv},
    };
    for (const auto& c : kCases) {
      CHECK_ROW(!DecodePathMessage(c.body).has_value(), c.rule);
    }
  }

  // Paths are taken from the front while the message fits the cap, so a huge command
  // line still hands over more than the batch tools take.
  void ALongListIsCutToTheCap() {
    const std::vector<fs::path> paths(300, fs::path("/" + std::string(4000, 'a')));
    const std::string message = EncodePathMessage(paths);
    QVERIFY(message.size() - 4 <= kMaxMessageBytes);
    const auto decoded = DecodePathMessage(std::string_view(message).substr(4));
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->size(), kMaxMessageBytes / 4001);
    QVERIFY(decoded->size() > 100);
  }

  void SocketsFollowTheWorkingFolder() {
    const Folders folders;
    const TempDir other;
    const fs::path link = other.path() / "link";
    fs::create_directory_symlink(folders.work.path(), link);
    const QString socket = folders.Socket();
    QVERIFY(!socket.isEmpty());
    QVERIFY(socket.startsWith(ToQString(folders.runtime.path()) + u"/"_s));
    QCOMPARE(InstanceSocket(link), socket);
    QVERIFY(InstanceSocket(other.path()) != socket);
  }

  // Without a runtime folder of the user's own, the socket goes into a private folder of
  // the temporary folder; one that others may enter, or a link, is not used.
  void TheFallbackFolderMustBePrivate() {
    const TempDir tmp;
    qputenv("TMPDIR", QFile::encodeName(ToQString(tmp.path())));
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    const fs::path own = tmp.path() / ("qevra-" + std::to_string(geteuid()));
    const QString made = InstanceSocket(tmp.path());
    QVERIFY(made.startsWith(ToQString(own) + u"/"_s));
    QCOMPARE(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);

    fs::permissions(own, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    QVERIFY(InstanceSocket(tmp.path()).isEmpty());
    fs::remove(own);
    const fs::path elsewhere = tmp.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, own);
    QVERIFY(InstanceSocket(tmp.path()).isEmpty());
    qunsetenv("TMPDIR");
  }

  // The later start hands its files (made absolute) to the running one and ends with 0;
  // the running one opens the batch encryption tool on them; a start with no files hands
  // over an empty list.
  void TheLaterStartHandsItsFilesOver() {
    const Folders folders;
    WriteFile(folders.work, "a.txt", "a");
    WriteFile(folders.work, "b.csv", "b");
    const fs::path conf = folders.work.path() / "conf";
    OpenOnPanel open;
    MenuEnvironment env;
    env.conf_dir = conf;
    env.offer_open_on_panel = [&open](OpenOnPanel given) { open = std::move(given); };
    const std::unique_ptr<QWidget> menu = MakeMainMenu(env);
    QVERIFY(menu != nullptr && open);
    menu->show();
    const auto running = RunAs(folders.Socket(), [&](std::vector<fs::path> paths) {
      OpenGivenFiles(menu.get(), open, SortGivenFiles(paths));
    });
    QVERIFY(running != nullptr);

    QProcess later;
    StartProgram(later, folders.work, {u"a.txt"_s, u"b.csv"_s});
    QVERIFY(EndedWithStatusZero(later));
    QCOMPARE(running->taken.size(), std::size_t{1});
    QCOMPARE(running->taken.front(),
             (std::vector<fs::path>{folders.work.path() / "a.txt", folders.work.path() / "b.csv"}));
    const QList<QWidget*> tools = WindowsTitled(u"暗号化"_s);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(ScreenText(tools.front()),
             QStringList({u"\n"_s, u"選択された2ファイルを暗号化します"_s, u"[暗号化実行]"_s}));

    QProcess empty;
    StartProgram(empty, folders.work, {});
    QVERIFY(EndedWithStatusZero(empty));
    QCOMPARE(running->taken.size(), std::size_t{2});
    QVERIFY(running->taken.back().empty());
    QCOMPARE(WindowsTitled(u"暗号化"_s).size(), 1);
  }

  // A Qevra killed while it ran leaves its socket and lock; the next start takes them over.
  void AStaleSocketIsTakenOver() {
    const Folders folders;
    WriteFile(folders.work, "a.txt", "a");
    const QString socket = folders.Socket();
    QProcess crashed;
    StartProgram(crashed, folders.work, {});
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, kWaitMs));
    crashed.kill();
    QVERIFY(Ended(crashed));
    QVERIFY(QFileInfo::exists(socket));
    QVERIFY(QFileInfo::exists(socket + u".lock"_s));

    const auto running = RunAs(socket);
    QVERIFY(running != nullptr);
    QProcess later;
    StartProgram(later, folders.work, {u"a.txt"_s});
    QVERIFY(EndedWithStatusZero(later));
    QCOMPARE(running->taken, (std::vector<std::vector<fs::path>>{{folders.work.path() / "a.txt"}}));
  }

  // Messages over the cap, or holding anything but paths, are dropped unanswered; a client
  // that stalls is dropped after the timeout, and meanwhile others are served.
  void BadMessagesAreIgnoredWithoutHarm() {
    const Folders folders;
    WriteFile(folders.work, "a.txt", "a");
    const auto running = RunAs(folders.Socket());
    QVERIFY(running != nullptr);
    const auto length = [](std::size_t n) {
      std::string prefix(4, '\0');
      for (int i = 0; i < 4; ++i) {
        prefix[static_cast<std::size_t>(3 - i)] = static_cast<char>((n >> (8 * i)) & 0xff);
      }
      return prefix;
    };
    const std::string path = ToQString(folders.work.path() / "a.txt").toStdString();
    const struct {
      const char* rule;
      std::string bytes;
    } cases[] = {
        {"over the cap", length(kMaxMessageBytes + 1)},
        {"one byte over the cap, sent whole", length(kMaxMessageBytes + 1) +
                                                  std::string(kMaxMessageBytes - path.size(), '/') +
                                                  path + '\0'},
        {"no path", length(5) + "hello"},
        {"a relative path", length(6) + "a.txt" + '\0'},
        {"more than its length", length(path.size() + 1) + path + '\0' + "x"},
        {"not UTF-8", length(3) + "/\xff" + '\0'},
    };
    for (const auto& c : cases) {
      QLocalSocket client;
      client.connectToServer(folders.Socket());
      CHECK_ROW(client.waitForConnected(kWaitMs), c.rule);
      client.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
      CHECK_ROW(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; },
                                kWaitMs),
                c.rule);
      CHECK_ROW(client.readAll().isEmpty(), c.rule);  // no answer: nothing was taken
      CHECK_ROW(running->taken.empty(), c.rule);
    }

    QLocalSocket stalled;
    stalled.connectToServer(folders.Socket());
    QVERIFY(stalled.waitForConnected(kWaitMs));
    stalled.write("\0\0", 2);
    QVERIFY(stalled.waitForBytesWritten(kWaitMs));
    QProcess later;
    StartProgram(later, folders.work, {u"a.txt"_s});
    QVERIFY(EndedWithStatusZero(later));
    QCOMPARE(running->taken, (std::vector<std::vector<fs::path>>{{folders.work.path() / "a.txt"}}));
    QCOMPARE(stalled.state(), QLocalSocket::ConnectedState);
    QVERIFY(QTest::qWaitFor([&] { return stalled.state() == QLocalSocket::UnconnectedState; },
                            static_cast<int>(kMessageTimeout.count()) + kWaitMs));
  }

  // A running Qevra that takes the connection but does not answer is not sent the paths
  // again and again: the later start gives up after one timeout, long before its patience.
  void ASilentHolderIsNotTriedAgain() {
    const Folders folders;
    const auto running = RunAs(folders.Socket());  // this thread serves nothing meanwhile
    QVERIFY(running != nullptr);
    const auto start = std::chrono::steady_clock::now();
    const StartClaim claim =
        ClaimOrHandOver(folders.Socket(), {folders.work.path() / "a.txt"}, std::chrono::minutes(2));
    QCOMPARE(claim.role, StartRole::kNoAnswer);
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::minutes(1));
  }

  // Two copies started at the same moment end with one menu: one ends with 0, the other
  // runs on. Several rounds, each in a folder of its own.
  void TwoStartsAtOnceEndWithOneRunning() {
    for (int round = 0; round < 4; ++round) {
      const Folders folders;
      QProcess first;
      QProcess second;
      StartProgram(first, folders.work, {});
      StartProgram(second, folders.work, {});
      QVERIFY(QTest::qWaitFor(
          [&] {
            return first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning;
          },
          kWaitMs));
      QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
      QProcess& runs = &ended == &first ? second : first;
      QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
      QCOMPARE(ended.exitCode(), 0);
      QTest::qWait(500);
      QCOMPARE(runs.state(), QProcess::Running);
      runs.kill();
      QVERIFY(Ended(runs));
    }
  }

  // The socket is the user's alone: its folder and the socket itself are closed to
  // others, and another user cannot connect to it.
  void OnlyTheUserReachesTheSocket() {
    const Folders folders;
    const auto running = RunAs(folders.Socket());
    QVERIFY(running != nullptr);
    struct stat st {};
    QCOMPARE(lstat(QFile::encodeName(folders.Socket()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & 077, 0U);
    if (geteuid() != 0) {
      QSKIP("another user's connection needs root to become one");
    }
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(u"setpriv"_s, {u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s,
                               u"/usr/bin/python3"_s, u"-c"_s,
                               u"import socket, sys\n"
                               u"s = socket.socket(socket.AF_UNIX)\n"
                               u"try:\n"
                               u"    s.connect(sys.argv[1])\n"
                               u"except PermissionError:\n"
                               u"    sys.exit(3)\n"_s,
                               folders.Socket()});
    QVERIFY(Ended(other));
    QCOMPARE(other.exitCode(), 3);  // refused for lack of permission, not for another reason
    QVERIFY(running->taken.empty());
  }
};

}  // namespace
}  // namespace qevra::ui

QTEST_MAIN(qevra::ui::SingleInstanceTest)
#include "single_instance_test.moc"
