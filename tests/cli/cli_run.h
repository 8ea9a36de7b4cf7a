// tests/cli/cli_run.h
//
// qevra-cli run as a child process, as a script runs it: in a folder of the test's, with
// no display in its environment, standard input from bytes the test gives, its outputs
// caught whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qevra::cli_test {

struct CliCall {
  std::filesystem::path program;  // qevra-cli itself unless set
  std::filesystem::path folder;   // the current folder it starts in
  std::vector<std::string> args;  // bytes: a name need not be UTF-8
  std::string input;              // standard input
  std::filesystem::path home;     // HOME, when set (XDG_DATA_HOME is always unset)
  mode_t umask = 022;
  bool error_to_terminal = false;  // standard error a terminal (a pseudo-terminal's)
};

struct CliRun {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  std::string out;
  std::string err;
};

// The qevra-cli of this build.
std::filesystem::path CliProgram();

// Runs `call` to its end.
CliRun RunCli(const CliCall& call);

// Starts `call`; Finish waits for it. For the tests that signal it meanwhile.
struct Started {
  pid_t pid = -1;
  std::filesystem::path out;
  std::filesystem::path err;
  std::filesystem::path scratch;
  int terminal = -1;  // our side of its standard error, when that is a terminal
};
Started StartCli(const CliCall& call);
CliRun Finish(const Started& started);

}  // namespace qevra::cli_test
