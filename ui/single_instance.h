// ui/single_instance.h
//
// One Qevra per user and working folder. The first start holds a lock file and listens on
// a local socket, both in a folder only the user can enter; a later start in the same
// working folder connects to it, hands over its paths (or none) and ends, and the running
// one opens them as if they had been dropped on its menu.
//
// A message on the socket is a list of paths and nothing else: a 4-byte big-endian
// length, then that many bytes of absolute paths in UTF-8, each ended by a NUL byte. The
// running Qevra reads at most kMaxMessageBytes, answers one byte once it has taken a
// message, and drops any connection that sends more, something else, or nothing for
// kMessageTimeout; a peer of another user is dropped at once. The paths are checked again
// by whoever opens them (ui/given_files.h).
//
// A lock or socket left by a run that crashed is taken over. UI thread only.
//
// On Windows each start works alone for now: InstanceSocket is empty there, so
// ClaimOrHandOver answers kAlone (the Qt built for it has no network module, which the
// socket needs). The files a start is given still open in its own menu.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class QLockFile;
class QObject;

namespace qevra::ui {

// The longest message a running Qevra reads (the length prefix not counted).
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

// The length that comes before a message's body.
inline constexpr std::size_t kLengthPrefixBytes = 4;

// How long a connection may take to send its message.
inline constexpr std::chrono::milliseconds kMessageTimeout{5000};

// The socket of this user's Qevra in `working_folder` (the lock file is the same path with
// ".lock"): in $XDG_RUNTIME_DIR when that is a folder of the user's own that nobody else
// may enter, else in a folder "qevra-<user id>" of the temporary folder that is made so
// and checked. Empty when no such folder can be had: each start then works alone.
QString InstanceSocket(const std::filesystem::path& working_folder);

// The message that hands `paths` over, with its length prefix. Paths are taken from the
// front while the message stays within kMaxMessageBytes.
std::string EncodePathMessage(const std::vector<std::filesystem::path>& paths);

// The paths of a message's body (without the length prefix); nullopt when it is anything
// but a list of absolute paths in UTF-8, each ended by a NUL byte.
std::optional<std::vector<std::filesystem::path>> DecodePathMessage(std::string_view body);

// Takes the paths of a message, on the UI thread.
using TakePaths = std::function<void(std::vector<std::filesystem::path> paths)>;

// The running Qevra's side: the lock, then the server. Destroying it stops listening and
// removes the socket and the lock file.
struct RunningInstance {
  RunningInstance();
  RunningInstance(RunningInstance&&) noexcept;
  RunningInstance& operator=(RunningInstance&&) noexcept;
  ~RunningInstance();

  QString socket;
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QObject> server;  // the listening server; null until Listen
};

enum class StartRole {
  kFirst,       // this start holds the lock: it opens the menu and then Listens
  kHandedOver,  // a running Qevra took the paths: this start ends
  kNoAnswer,    // a running Qevra holds the lock but took nothing in time
  kAlone,       // no private folder for the socket: this start works on its own
};

struct StartClaim {
  StartRole role = StartRole::kAlone;
  RunningInstance instance;  // the lock, for kFirst
};

// Takes the lock of `socket`, or hands `paths` to the Qevra that holds it, trying again
// until `patience` has passed while nothing listens (the holder may still be building its
// menu). A lock whose process is gone is taken over. A holder that accepts the connection
// but does not answer within kMessageTimeout is not tried again (it may have taken the
// paths): kNoAnswer.
StartClaim ClaimOrHandOver(const QString& socket, const std::vector<std::filesystem::path>& paths,
                           std::chrono::milliseconds patience);

// Listens on the socket of `instance` (removing one a crashed run left) and gives each
// message's paths to `take`. False when it cannot listen.
bool Listen(RunningInstance& instance, TakePaths take);

}  // namespace qevra::ui
