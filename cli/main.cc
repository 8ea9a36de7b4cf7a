// cli/main.cc
//
// qevra-cli: the batch encryption and decryption jobs for any number of files, from a
// script, a scheduled task or an SSH session, with the key file of the same installation
// as the windows. No window system. See --help and the README.
//
//   qevra-cli [-C DIR] encrypt|decrypt [--json] [-0] [--] FILE... | -
//   qevra-cli [-C DIR] key [--create]
//
// Exit status: 0 every file done, 1 some file failed, 2 usage or key error, 130 interrupted.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/platform.h"
#include "cli/report_lines.h"
#include "core/cipher_params.h"
#include "core/clock.h"
#include "core/key_stamp_file.h"
#include "core/user_folder.h"
#include "jobs/batch.h"

namespace {

namespace fs = std::filesystem;
using qevra::cli::Stream;
using qevra::cli::Write;

// main returns these codes as they are; 130 follows the shell habit of 128 plus the signal number
// of SIGINT.
constexpr int kDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageOrKey = 2;
constexpr int kInterrupted = 130;

// Written whole to standard output on --help, before any folder is entered or key file read.
constexpr std::string_view kHelp =
    "使い方:\n"
    "  qevra-cli [-C フォルダー] encrypt [--json] [-0] [--] ファイル...\n"
    "  qevra-cli [-C フォルダー] decrypt [--json] [-0] [--] ファイル...\n"
    "  qevra-cli [-C フォルダー] key [--create]\n"
    "\n"
    "encrypt  ファイルを暗号化します（an_ ファイルと ge_ ファイルをファイルの横に作ります）。\n"
    "decrypt  an_ ファイルを復号化します（fu_ ファイルを横に作ります）。\n"
    "key      鍵ファイルの場所と、読み込めるかどうかを表示します。\n"
    "         --create: 鍵ファイルがないとき、初回起動と同じように作ります。\n"
    "\n"
    "ファイルの代わりに - を書くと、標準入力からファイル名を 1 行に 1 つずつ読みます。\n"
    "-0 を付けると、ファイル名を NUL 文字で区切って読みます（find -print0 の出力）。\n"
    "-C フォルダー  そのフォルダーで起動したように動きます（鍵は フォルダー/conf/tt.hed）。\n"
    "--json  結果を 1 行に 1 つの JSON で書きます。\n"
    "-- の後はすべてファイル名です（- で始まる名前など）。\n"
    "--help  この説明   --version  版\n"
    "\n"
    "終了コード: 0 すべて正常終了、1 エラーのファイルあり、2 使い方か鍵のエラー、130 中断\n";

// kNone until the first word that is not an option names the command.
enum class Command { kNone, kEncrypt, kDecrypt, kKey };

// Parse fills these from the command line; files later also gets the names that ReadNames takes
// from standard input.
struct Options {
  Command command = Command::kNone;
  std::optional<fs::path> folder;  // -C
  bool json = false;
  bool nul = false;         // -0
  bool from_stdin = false;  // "-"
  bool create = false;      // key --create
  bool help = false;
  bool version = false;
  std::vector<fs::path> files;
};

// Returns kUsageOrKey so that a caller can write `return UsageError(...)`.
int UsageError(std::string_view what) {
  Write(Stream::kErr, "qevra-cli: " + std::string(what) + "（qevra-cli --help で使い方を表示）\n");
  return kUsageOrKey;
}

// The options and files, or the one line saying what was wrong.
std::optional<std::string> Parse(const std::vector<fs::path>& args, Options& options) {
  // Once "--" is seen, every later argument is a file name, even "-" or one that starts with "-".
  bool after_dashes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = qevra::cli::TextOfArgument(args[i]);
    // The size test lets a lone "-" fall through as the standard-input marker. Options are taken
    // anywhere, before or after the command word.
    if (!after_dashes && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        after_dashes = true;
      } else if (arg == "-C") {
        if (i + 1 == args.size()) {
          return "-C の後にフォルダーがありません";
        }
        // The folder is kept as the system gave it, not through TextOfArgument, so its bytes or
        // UTF-16 survive.
        options.folder = args[++i];
      } else if (arg == "--json") {
        options.json = true;
      } else if (arg == "-0") {
        options.nul = true;
      } else if (arg == "--create") {
        options.create = true;
      } else if (arg == "--help" || arg == "-h") {
        options.help = true;
      } else if (arg == "--version") {
        options.version = true;
      } else {
        return "不明なオプション " + arg + "（- で始まるファイル名は -- の後に書きます）";
      }
      continue;
    }
    // After "--" no command can be named, so "qevra-cli -- encrypt f" ends at the check below with
    // "no command".
    if (options.command == Command::kNone && !after_dashes) {
      if (arg == "encrypt") {
        options.command = Command::kEncrypt;
      } else if (arg == "decrypt") {
        options.command = Command::kDecrypt;
      } else if (arg == "key") {
        options.command = Command::kKey;
      } else {
        return "不明なコマンド " + arg + "（encrypt、decrypt、key のどれか）";
      }
      continue;
    }
    if (options.command == Command::kNone) {
      return "コマンドがありません（encrypt、decrypt、key のどれか）";
    }
    // "-" means standard input only before "--"; after it, "-" is a file of that name.
    if (!after_dashes && arg == "-") {
      options.from_stdin = true;
    } else {
      // args[i], not arg, is stored, so the name keeps its native form rather than the UTF-8 text.
      options.files.push_back(args[i]);
    }
  }
  // --help and --version skip every check below, so "qevra-cli --help" needs no command and
  // conflicting options go unreported.
  if (options.help || options.version) {
    return std::nullopt;
  }
  switch (options.command) {
    case Command::kNone:
      return "コマンドがありません（encrypt、decrypt、key のどれか）";
    case Command::kKey:
      if (!options.files.empty() || options.from_stdin) {
        return "key はファイルを取りません";
      }
      if (options.json || options.nul) {
        return "key には --json も -0 もありません";
      }
      break;
    case Command::kEncrypt:
    case Command::kDecrypt:
      if (options.create) {
        return "--create は key のオプションです";
      }
      // Example: "find . -print0 | qevra-cli encrypt -0" reads names without a "-" argument.
      if (options.nul) {
        options.from_stdin = true;  // -0 reads the names from standard input
      }
      break;
  }
  return std::nullopt;
}

// Names from standard input: one a line, or separated by NUL; empty names are skipped.
void ReadNames(bool nul, std::vector<fs::path>& files) {
  // All input is read before splitting. A last name without a trailing separator is still taken,
  // and consecutive separators give empty names, which are skipped.
  const std::string all = qevra::cli::ReadStandardInput();
  const char separator = nul ? '\0' : '\n';
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(separator, start);
    if (end == std::string::npos) {
      end = all.size();
    }
    std::string_view name(all.data() + start, end - start);
#ifdef _WIN32
    // Line mode drops the CR of a CRLF line; NUL mode keeps every name byte for byte.
    if (!nul && name.ends_with('\r')) {
      name.remove_suffix(1);
    }
#endif
    if (!name.empty()) {
      files.push_back(qevra::cli::PathOfName(name));
    }
    start = end + 1;
  }
}

// Only the readable text, with U+FFFD for invalid parts; the hex form is dropped.
std::string Shown(const fs::path& path) {
  return qevra::cli::TextOfPath(path).text;
}

// If the absolute path cannot be formed, the given path is used. lexically_normal then removes "."
// and ".." segments without touching the disk.
fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

std::string HowToMakeKey() {
  return "Qevra を一度起動するか、qevra-cli key --create で鍵ファイルを作成してください。\n";
}

// Builds a command the user can paste. On POSIX the name is single-quoted, with each ' written as
// '\'' so that any name survives the shell.
std::string HowToCloseKey(const fs::path& key_file) {
#ifdef _WIN32
  return "本人だけが読めるようにするには: icacls \"" + Shown(key_file) +
         "\" /inheritance:r /grant:r \"%USERNAME%:F\"\n";
#else
  std::string quoted = "'";
  for (const char c : Shown(key_file)) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return "本人だけが読めるようにするには: chmod 600 " + quoted + "'\n";
#endif
}

// `qevra-cli key` and `key --create`.
int RunKey(const fs::path& conf_dir, const fs::path& user_folder, bool create) {
  const fs::path key_file = Absolute(qevra::core::KeyStampPath(conf_dir));
  const qevra::core::KeyStampRead read = qevra::core::ReadKeyStamp(conf_dir);
  if (create) {
    // Creation goes ahead only when the key file or the conf folder is missing; a key file that
    // exists but cannot be read is never replaced.
    if (!read.missing && read.load.status != qevra::core::KeyStampStatus::kConfMissing) {
      Write(Stream::kErr,
            "qevra-cli: 鍵ファイルはすでにあります。置き換えません: " + Shown(key_file) + "\n");
      return kUsageOrKey;
    }
    // user_folder is empty under -C or outside an installed copy; then no folder is made.
    if (!user_folder.empty() && !qevra::core::MakeUserFolder(user_folder)) {
      Write(Stream::kErr, "qevra-cli: フォルダーを作成できません: " + Shown(user_folder) + "\n");
      return kUsageOrKey;
    }
    const qevra::core::KeyStampLoad load =
        qevra::core::LoadOrCreateKeyStamp(conf_dir, qevra::core::NowKeyStamp);
    switch (load.status) {
      case qevra::core::KeyStampStatus::kCreated:
        Write(Stream::kOut, std::string(qevra::core::kKeyMadeText) + "\n" + Shown(key_file) + "\n" +
                                std::string(qevra::core::kKeyCopyAdvice) + "\n");
        return kDone;
      // The file can appear between the read above and this call; it is refused the same way.
      case qevra::core::KeyStampStatus::kRead:
        Write(Stream::kErr,
              "qevra-cli: 鍵ファイルはすでにあります。置き換えません: " + Shown(key_file) + "\n");
        return kUsageOrKey;
      case qevra::core::KeyStampStatus::kConfMissing:
        Write(Stream::kErr,
              "qevra-cli: conf フォルダーがありません: " + Shown(key_file.parent_path()) +
                  "\nQevra のフォルダーで実行するか、-C で指定してください。\n");
        return kUsageOrKey;
      case qevra::core::KeyStampStatus::kCannotWrite:
      case qevra::core::KeyStampStatus::kCannotRead:
        Write(Stream::kErr, "qevra-cli: 鍵ファイルを作成できません: " + Shown(key_file) + "\n");
        return kUsageOrKey;
    }
    // Reached only if the status holds a value other than the enumerators handled above.
    return kUsageOrKey;
  }
  std::string out = Shown(key_file) + "\n";
  // Permission warnings are advice only; a readable key exits with kDone whatever the access check
  // says.
  if (read.load.ok()) {
    out += "鍵ファイルがあり、読み込めます。\n";
    switch (qevra::core::KeyFileOpenToOthers(key_file)) {
      case qevra::core::KeyFileAccess::kOwnerOnly:
        break;
      case qevra::core::KeyFileAccess::kOpenToOthers:
        out += "注意: この鍵ファイルは他のユーザーも読めます。\n" + HowToCloseKey(key_file);
        break;
      case qevra::core::KeyFileAccess::kUnknown:
        out += "注意: この鍵ファイルを読めるユーザーを確認できません。\n";
        break;
    }
    Write(Stream::kOut, out);
    return kDone;
  }
  // A missing and an unreadable key file get different text, but both exit with kUsageOrKey.
  out += read.missing || read.load.status == qevra::core::KeyStampStatus::kConfMissing
             ? "鍵ファイルがありません。\n" + HowToMakeKey()
             : std::string("鍵ファイルはありますが、読み込めません。\n");
  Write(Stream::kOut, out);
  return kUsageOrKey;
}

// The cipher of the key file, or the key error said and nothing.
std::optional<qevra::core::CipherParams> LoadCipher(const fs::path& conf_dir) {
  const fs::path key_file = Absolute(qevra::core::KeyStampPath(conf_dir));
  const qevra::core::KeyStampRead read = qevra::core::ReadKeyStamp(conf_dir);
  if (!read.load.ok()) {
    const bool missing =
        read.missing || read.load.status == qevra::core::KeyStampStatus::kConfMissing;
    Write(Stream::kErr,
          std::string("qevra-cli: ") +
              (missing ? "鍵ファイルがありません: " : "鍵ファイルを読み込めません: ") +
              Shown(key_file) + "\n" + HowToMakeKey());
    return std::nullopt;
  }
  std::optional<qevra::core::CipherParams> cipher =
      qevra::core::DeriveCipherParams(read.load.stamp);
  if (!cipher) {
    Write(Stream::kErr, "qevra-cli: 鍵ファイルの内容が正しくありません: " + Shown(key_file) + "\n");
  }
  return cipher;
}

// The progress line on a terminal: "[37/500] 見積書.xlsx", written over itself.
void ShowProgress(const qevra::jobs::BatchProgress& progress) {
  // "\r" returns to the start of the line and "\x1b[K" clears the rest, so a shorter name leaves
  // no trace of the longer one before it.
  Write(Stream::kErr, "\r[" + std::to_string(progress.number) + "/" +
                          std::to_string(progress.count) + "] " + Shown(progress.path->filename()) +
                          "\x1b[K");
}

int RunFiles(const Options& options, const qevra::core::CipherParams& cipher) {
  // Static: the interrupt's thread may run until the process ends.
  static std::stop_source stop;
  static std::atomic<bool> interrupted{false};
  qevra::cli::OnInterrupt([] {
    interrupted.store(true);
    stop.request_stop();
  });
  // on_file_start stays unset when standard error is not a terminal, so logs get no carriage
  // returns or escapes.
  const bool progress = qevra::cli::ErrorIsTerminal();
  qevra::jobs::BatchRequest request{.cipher = cipher, .paths = options.files};
  if (progress) {
    request.on_file_start = ShowProgress;
  }
  std::vector<qevra::jobs::FileReport> reports;
  if (options.command == Command::kEncrypt) {
    // The batch's own result is discarded; the exit status and summary come from the reports
    // alone.
    static_cast<void>(
        qevra::jobs::EncryptBatch(request, stop.get_token(), qevra::core::NowRunStamp, &reports));
  } else {
    static_cast<void>(
        qevra::jobs::DecryptBatch(request, stop.get_token(), qevra::core::NowRunStamp, &reports));
  }
  // Clears the progress line before the results and the summary are written.
  if (progress) {
    Write(Stream::kErr, "\r\x1b[K");
  }
  std::size_t done = 0;
  std::size_t not_run = 0;
  std::string out;
  for (const qevra::jobs::FileReport& report : reports) {
    out += options.json ? qevra::cli::JsonLine(report) : qevra::cli::PlainLine(report);
    done += qevra::cli::IsDone(report) ? 1 : 0;
    not_run += report.state == qevra::jobs::FileState::kNotRun ? 1 : 0;
  }
  Write(Stream::kOut, out);
  // Example: 10 reports, 7 done, 2 not run give 1 failed and exit status 1.
  const std::size_t failed = reports.size() - done - not_run;
  std::string summary = "qevra-cli: 正常終了 " + std::to_string(done) + "、エラー " +
                        std::to_string(failed) + "、未実行 " + std::to_string(not_run) + "（全 " +
                        std::to_string(reports.size()) + " ファイル）";
  if (interrupted.load()) {
    summary += "、中断されました";
  }
  Write(Stream::kErr, summary + "\n");
  // An interrupt outranks failures: 130 even when every report that ran is done.
  if (interrupted.load()) {
    return kInterrupted;
  }
  return failed == 0 && not_run == 0 ? kDone : kSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<std::string> wrong = Parse(qevra::cli::Arguments(argc, argv), options)) {
    return UsageError(*wrong);
  }
  if (options.help) {
    Write(Stream::kOut, kHelp);
    return kDone;
  }
  if (options.version) {
    Write(Stream::kOut, "qevra-cli " QEVRA_VERSION "\n");
    return kDone;
  }
  // The installation's key: -C's folder, an installed copy's user folder, or the current
  // folder's, as the windows find theirs.
  fs::path user_folder;
  // Relative, so under -C it resolves against the folder entered below, as that folder's conf.
  fs::path conf_dir = "conf";
  if (options.folder) {
    std::error_code ec;
    // Changes the process's working folder, so relative file names also resolve against -C's
    // folder.
    fs::current_path(*options.folder, ec);
    if (ec) {
      return UsageError("フォルダーに入れません: " + Shown(*options.folder));
    }
  } else {
    // Without -C, an installed copy's user folder is used when one is found, otherwise the current
    // folder's conf.
    user_folder = qevra::core::InstalledUserFolder(qevra::cli::ProgramFolder());
    if (!user_folder.empty()) {
      conf_dir = user_folder / "conf";
    }
  }
  // key runs before standard input is read or file names are required.
  if (options.command == Command::kKey) {
    return RunKey(conf_dir, user_folder, options.create);
  }
  // Names from standard input are added after those given on the command line.
  if (options.from_stdin) {
    ReadNames(options.nul, options.files);
  }
  // Checked before the key is loaded, so a run without files reports the usage error, not a key
  // error.
  if (options.files.empty()) {
    return UsageError("ファイルがありません");
  }
  const std::optional<qevra::core::CipherParams> cipher = LoadCipher(conf_dir);
  if (!cipher) {
    return kUsageOrKey;
  }
  return RunFiles(options, *cipher);
}
