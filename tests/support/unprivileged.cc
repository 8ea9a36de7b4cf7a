// tests/support/unprivileged.cc
//
// Running a test case as an ordinary user in a child process, for tests run as root.
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "tests/support/temp_dir.h"

namespace qevra::testing_support {
namespace {

// The child's exit codes.
constexpr int kPassed = 0;
// Describe turns each code into its message; only kPassed counts as success in the parent.
constexpr int kFailed = 1;
constexpr int kThrew = 2;
constexpr int kStillRoot = 3;
constexpr int kNoFolder = 4;

// Counts the failed parts of the running test; the forked child inherits the parent's result, so
// RunInChild compares counts before and after the body to see only the failures the body added.
int FailedParts() {
  const testing::TestResult* result =
      testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    failed += result->GetTestPartResult(i).failed() ? 1 : 0;
  }
  return failed;
}

[[noreturn]] void RunInChild(const std::function<void()>& body, uid_t uid, gid_t gid,
                             const std::string& folder) {
  int code = kPassed;
  // Groups are dropped and the group set while still root, since after setuid they can no longer
  // be changed. The last two checks prove the switch: an effective uid still 0, or setuid(0)
  // succeeding, both mean root was kept.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
      ::geteuid() == 0 || ::setuid(0) == 0) {
    code = kStillRoot;
  } else if (::setenv("TMPDIR", folder.c_str(), 1) != 0 ||
             ::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
    code = kNoFolder;
  } else {
    const int failed_before = FailedParts();
    try {
      body();
      code = FailedParts() > failed_before ? kFailed : kPassed;
    } catch (...) {
      // Catching everything keeps an exception from unwinding into the forked copy of the parent's
      // test run.
      code = kThrew;
    }
  }
  std::fflush(stdout);  // gtest printed the failures there; _exit would drop them
  std::fflush(stderr);
  ::_exit(code);  // no exit handlers: they belong to the parent's test run
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) {
    return "the unprivileged child died of signal " + std::to_string(WTERMSIG(status));
  }
  switch (WEXITSTATUS(status)) {
    case kFailed:
      return "the case failed as user nobody (its failures are printed above)";
    case kThrew:
      return "the case threw as user nobody";
    case kStillRoot:
      return "the child could not give up root";
    case kNoFolder:
      return "user nobody cannot reach the temporary folder: set TMPDIR to a folder every "
             "user can reach";
    default:
      return "the unprivileged child exited with " + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

void RunUnprivileged(const std::function<void()>& body) {
  if (!RunningAsRoot()) {
    body();
    return;
  }
  // The ids used when no passwd entry named "nobody" exists.
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* nobody = ::getpwnam("nobody")) {
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  const TempDir home;  // removed by root once the child is done
  ASSERT_EQ(::chown(home.path().c_str(), uid, gid), 0) << "cannot give a folder to nobody";
  // Flushing before fork keeps buffered output from being printed twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "fork failed";
  // RunInChild ends in _exit, so the child never runs the parent's code below nor removes the
  // folder.
  if (child == 0) {
    RunInChild(body, uid, gid, home.path().string());
  }
  int status = 0;
  // waitpid is retried only when a signal interrupted it; any other error fails the test.
  while (::waitpid(child, &status, 0) < 0) {
    ASSERT_EQ(errno, EINTR) << "waitpid failed";
  }
  // A death by signal or any nonzero code fails the test with Describe's message.
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == kPassed;
  EXPECT_TRUE(passed) << Describe(status);
}

}  // namespace qevra::testing_support
