// tests/support/kind_resave.cc
//
// Running the programs that save an_ files again: LibreOffice headless and Debian's Python.
#include "tests/support/kind_resave.h"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/support/temp_dir.h"

// The spawned program gets this process's environment, so PATH and the rest carry over.
extern char** environ;

namespace qevra::testing {

namespace fs = std::filesystem;

namespace {

// The last `bytes` bytes of `log`, for a failure message.
std::string LogEnd(const fs::path& log, std::size_t bytes = 2000) {
  const std::string text = testing_support::ReadFile(log);
  // E.g. a 5000-byte log with the default limit gives its last 2000 bytes; a shorter log is
  // returned whole.
  return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}

}  // namespace

// Runs the program under timeout and returns an empty string on exit status 0, or otherwise a
// message ending with the log's tail.
std::string RunProgram(const std::vector<std::string>& argv, const fs::path& log,
                       int timeout_seconds) {
  std::vector<std::string> args = {"timeout", std::to_string(timeout_seconds)};
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<char*> pointers;
  // The pointers point into the strings in `args`, which is not resized after this, so they stay
  // valid through the spawn.
  for (std::string& arg : args) {
    pointers.push_back(arg.data());
  }
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error is duplicated onto standard output after that has been opened on the log, so
  // both streams land in the one log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Standard input is /dev/null, so a program that reads input gets end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return "cannot start " + argv.front() + ": error " + std::to_string(spawned);
  }
  int status = 0;
  // The wait is retried when a signal interrupts it; any other error loses the child.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return "lost " + argv.front();
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  std::ostringstream message;
  // A death by signal is reported as 128 plus the signal number; 124 is the status timeout gives
  // when the time ran out.
  message << argv.front() << " ended with status "
          << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
          << (WIFEXITED(status) && WEXITSTATUS(status) == 124 ? " (timed out)" : "") << ":\n"
          << LogEnd(log);
  return message.str();
}

std::string SaveWithLibreOffice(const fs::path& file, std::string_view convert_to,
                                const fs::path& out_dir, std::string_view import_filter) {
  // Each call gets its own user profile directory, passed through UserInstallation, so runs do not
  // share LibreOffice settings.
  const testing_support::TempDir profile;
  const fs::path log = profile.path() / "soffice.log";
  std::vector<std::string> argv = {
      "soffice",     "--headless",
      "--norestore", "--nologo",
      "--nodefault", "-env:UserInstallation=file://" + (profile.path() / "user").string()};
  if (!import_filter.empty()) {
    argv.push_back("--infilter=" + std::string(import_filter));
  }
  argv.insert(argv.end(), {"--convert-to", std::string(convert_to), "--outdir", out_dir.string(),
                           file.string()});
  const std::string error = RunProgram(argv, log);
  if (!error.empty()) {
    return error;
  }
  // The output suffix is convert_to up to its first colon, e.g. "xlsx:Calc MS Excel 2007 XML"
  // gives "xlsx", so an_a.xlsx is expected back as an_a.xlsx in out_dir.
  const std::string_view format = convert_to.substr(0, convert_to.find(':'));
  const fs::path saved = out_dir / (file.stem().string() + "." + std::string(format));
  if (!fs::is_regular_file(saved)) {
    return "LibreOffice wrote no " + saved.filename().string() + ":\n" + LogEnd(log);
  }
  return {};
}

// The script goes to a temporary file and runs with `path` as its only argument, which the scripts
// read as sys.argv[1].
std::string RunPython(std::string_view script, const fs::path& path) {
  const testing_support::TempDir dir;
  const fs::path script_file = testing_support::WriteFile(dir, "script.py", script);
  return RunProgram({"/usr/bin/python3", script_file.string(), path.string()},
                    dir.path() / "python.log");
}

}  // namespace qevra::testing
