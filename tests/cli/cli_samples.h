// tests/cli/cli_samples.h
//
// One small file of each kind for the command-line tests, kept per row of the table of
// kinds (tests/support/kind_registry.h): cli_samples.cc adds them. A kind without one
// fails the tests that loop over the table, naming its row.
#pragma once

#include <string>

#include "tests/support/kind_registry.h"

namespace qevra::cli_test {

struct CliSample {
  std::string (*bytes)();  // a file of the kind with Japanese text, as an office program saves it
};

using CliSamples = testing::KindRegistry<CliSample>;

}  // namespace qevra::cli_test
