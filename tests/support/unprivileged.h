// tests/support/unprivileged.h
//
// Cases that need an ordinary user's permissions. Root reads every file and writes into
// every folder whatever their permission bits say, so a case about an unreadable file or a
// folder that cannot be written proves nothing when it runs as root, as it does in CI.
#pragma once

#include <functional>

namespace qevra::testing_support {

// Runs `body` as a user without root's powers and fails the calling test when an
// assertion inside `body` failed. Run as root, `body` runs in a forked child that has
// become the user "nobody" (group "nogroup", no supplementary groups), with TMPDIR set to
// a folder that user owns, so `body` must make its own TempDirs; run as anyone else, it
// runs directly.
void RunUnprivileged(const std::function<void()>& body);

bool RunningAsRoot();

}  // namespace qevra::testing_support
