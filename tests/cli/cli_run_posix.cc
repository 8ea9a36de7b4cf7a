// tests/cli/cli_run_posix.cc
//
// The child process: forked, its folder, umask, environment and standard streams set up,
// then qevra-cli exec'd.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/cli/cli_run.h"
#include "tests/support/temp_dir.h"

namespace qevra::cli_test {

namespace fs = std::filesystem;

// The path comes from the QEVRA_CLI_PROGRAM macro, which the build must define when this file
// compiles.
fs::path CliProgram() {
  return QEVRA_CLI_PROGRAM;
}

Started StartCli(const CliCall& call) {
  static int counter = 0;
  Started started;
  std::error_code ec;
  // The process id and a per-process counter keep apart the scratch folders of different test
  // processes and of successive calls. A leftover folder of the same name is removed first.
  started.scratch = fs::temp_directory_path() / ("qevra-cli-run-" + std::to_string(::getpid()) +
                                                 "-" + std::to_string(counter++));
  fs::remove_all(started.scratch, ec);
  fs::create_directories(started.scratch);
  started.out = started.scratch / "out";
  started.err = started.scratch / "err";
  const fs::path in = testing_support::WriteFile(started.scratch, "in", call.input);
  const fs::path program = call.program.empty() ? CliProgram() : call.program;
  std::vector<std::string> args = {program.string()};
  args.insert(args.end(), call.args.begin(), call.args.end());
  // argv holds pointers into `args`, so `args` must stay alive and unchanged until execv.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  int terminal = -1;
  int terminal_side = -1;
  // If openpty fails, `started` keeps pid -1, so Finish waits for nothing and the run's status
  // stays -1.
  if (call.error_to_terminal &&
      ::openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) {
    return started;
  }
  const pid_t pid = ::fork();
  // In the child, a failure to open or redirect any stream, to enter the folder, or to exec ends
  // it with status 127.
  if (pid == 0) {
    const int in_fd = ::open(in.c_str(), O_RDONLY);
    const int out_fd = ::open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = call.error_to_terminal
                           ? terminal_side
                           : ::open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || ::chdir(call.folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::umask(call.umask);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_DATA_HOME");
    if (!call.home.empty()) {
      ::setenv("HOME", call.home.c_str(), 1);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  started.pid = pid;
  // The parent closes its copy of the terminal's child side, so reads on `terminal` end once the
  // child's copies close.
  if (call.error_to_terminal) {
    ::close(terminal_side);
    started.terminal = terminal;
  }
  return started;
}

CliRun Finish(const Started& started) {
  CliRun run;
  if (started.terminal >= 0) {
    // Read while it writes, until its side closes.
    char buffer[4096];
    // Reading before waitpid keeps the child from blocking on a full terminal buffer. End of data
    // or any error other than EINTR stops the loop.
    for (;;) {
      const ssize_t n = ::read(started.terminal, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        break;
      }
      run.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(started.terminal);
  }
  int status = 0;
  if (started.pid > 0 && ::waitpid(started.pid, &status, 0) == started.pid) {
    // A child ended by signal 9 reports 137, as a shell does.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = testing_support::ReadFile(started.out);
  // Otherwise run.err already holds what the terminal gave.
  if (started.terminal < 0) {
    run.err = testing_support::ReadFile(started.err);
  }
  std::error_code ec;
  fs::remove_all(started.scratch, ec);
  return run;
}

CliRun RunCli(const CliCall& call) {
  return Finish(StartCli(call));
}

}  // namespace qevra::cli_test
