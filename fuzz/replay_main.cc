// fuzz/replay_main.cc
//
// A main() for the fuzz targets when they are built without libFuzzer: runs
// LLVMFuzzerTestOneInput once on every file named on the command line, and on every file
// under every folder named there (in name order), so the seed corpora and the kept
// regression inputs run as ordinary tests under any compiler. Exits non-zero when an
// argument does not exist or no input was found at all; a failed check aborts, and the
// file being replayed is named first.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The input being replayed, for the abort handler; set before each run.
std::string current_input;

extern "C" void OnAbort(int signal_number) {
  static constexpr char kPrefix[] = "\nfailed on input: ";
  static_cast<void>(::write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1));
  static_cast<void>(::write(STDERR_FILENO, current_input.data(), current_input.size()));
  static_cast<void>(::write(STDERR_FILENO, "\n", 1));
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

bool CollectInputs(const fs::path& argument, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(argument, error)) {
    inputs.push_back(argument);
    return true;
  }
  if (!fs::is_directory(argument, error)) {
    std::fprintf(stderr, "no such file or folder: %s\n", argument.string().c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argument, error)) {
    if (entry.is_regular_file(error)) {
      found.push_back(entry.path());
    }
  }
  if (error) {
    std::fprintf(stderr, "cannot list %s: %s\n", argument.string().c_str(),
                 error.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  bool arguments_ok = true;
  for (int i = 1; i < argc; ++i) {
    arguments_ok = CollectInputs(argv[i], inputs) && arguments_ok;
  }
  if (!arguments_ok) {
    return 2;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 2;
  }
  std::signal(SIGABRT, OnAbort);
  std::signal(SIGSEGV, OnAbort);
  for (const fs::path& input : inputs) {
    current_input = input.string();
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
      return 2;
    }
    // A copy of exactly the input's size, so that a read past its end is caught by the
    // sanitizers as it is under libFuzzer.
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
