// core/atomic_file.cc
//
// The platform-independent side of the atomic writes: temporary names beside the target,
// the sweep of stale ones, and the test seam that fails writes as a full disk would.
#include "core/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/atomic_file_platform.h"
#include "core/file_bytes.h"

namespace qevra::core {
namespace atomic_file_internal {
namespace {

namespace fs = std::filesystem;

std::atomic<WriteBlockForTesting> write_block_for_testing{nullptr};

}  // namespace

bool SeamAllows(std::size_t bytes) {
  const WriteBlockForTesting seam = write_block_for_testing.load();
  return seam == nullptr || seam(bytes);
}

fs::path FolderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// A short name of our own beside the target: the target's own name may already be near
// the file system's length limit. IsTemporaryName below must accept every name made here.
constexpr std::string_view kTemporaryPrefix = ".qevra-";
constexpr std::string_view kTemporarySuffix = ".tmp";

fs::path TemporaryName(const fs::path& target) {
  static std::atomic<std::uint32_t> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  const std::uint32_t number = static_cast<std::uint32_t>(random());
  const std::string name = std::string(kTemporaryPrefix) + std::to_string(number) + "-" +
                           std::to_string(counter.fetch_add(1)) + std::string(kTemporarySuffix);
  return FolderOf(target) / name;
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  const auto number = [](std::string_view digits) {  // a 32-bit number: 1 to 10 digits
    return !digits.empty() && digits.size() <= 10 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t dash = name.find('-');
  return dash != std::string_view::npos && number(name.substr(0, dash)) &&
         number(name.substr(dash + 1));
}

// True at most once per kStaleTemporaryAge for each folder: a batch writes many files
// into one folder, and one look at its entries is enough.
bool SweepIsDue(const fs::path& folder) {
  using Clock = std::chrono::steady_clock;
  static std::mutex mutex;
  // Never destroyed: a worker may still write while the program ends.
  static auto* const last_sweep = new std::map<fs::path, Clock::time_point>;
  const std::lock_guard lock(mutex);
  const Clock::time_point now = Clock::now();
  const auto [it, first] = last_sweep->try_emplace(folder.lexically_normal(), now);
  if (first) {
    return true;
  }
  if (now - it->second < kStaleTemporaryAge) {
    return false;
  }
  it->second = now;
  return true;
}

}  // namespace atomic_file_internal

using atomic_file_internal::kPlainMode;
using atomic_file_internal::ModeFrom;
using atomic_file_internal::PendingFile;
namespace fs = std::filesystem;

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, Durability durability,
                         const fs::path& permissions_from) {
  PendingFile file;
  return file.Open(target, ModeFrom(permissions_from)) && file.Write(bytes) &&
         file.Replace(target, durability);
}

CreateResult CreateFileAtomically(const fs::path& target, std::string_view bytes,
                                  Durability durability) {
  PendingFile file;
  if (!file.Open(target, kPlainMode) || !file.Write(bytes)) {
    return CreateResult::kFailed;
  }
  return file.Publish(target, durability);
}

bool CopyFileAtomically(const fs::path& source, const fs::path& target) {
  RegularFileReader in;
  if (in.Open(source) != FileReadStatus::kRead) {
    return false;
  }
  PendingFile file;
  if (!file.Open(target, in.PermissionBits())) {
    return false;
  }
  std::vector<char> buffer(kFilePieceSize);
  for (;;) {
    const std::ptrdiff_t n = in.Read(buffer.data(), buffer.size());
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      break;
    }
    if (!file.Write({buffer.data(), static_cast<std::size_t>(n)})) {
      return false;
    }
  }
  return file.Replace(target, Durability::kClose);
}

AtomicFileWriter::AtomicFileWriter() = default;
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&&) noexcept = default;
AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&&) noexcept = default;
AtomicFileWriter::~AtomicFileWriter() = default;

bool AtomicFileWriter::Open(const fs::path& target, const fs::path& permissions_from) {
  file_ = std::make_unique<PendingFile>();
  target_ = target;
  if (!file_->Open(target, ModeFrom(permissions_from))) {
    file_.reset();
    return false;
  }
  return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  return file_ != nullptr && file_->Write(bytes);
}

const fs::path& AtomicFileWriter::temporary_path() const {
  static const fs::path kNone;
  return file_ != nullptr ? file_->path() : kNone;
}

bool AtomicFileWriter::Commit(Durability durability) {
  if (file_ == nullptr) {
    return false;
  }
  const bool replaced = file_->Replace(target_, durability);
  file_.reset();
  return replaced;
}

void SetWriteBlockForTesting(WriteBlockForTesting write_block) {
  atomic_file_internal::write_block_for_testing.store(write_block);
}

}  // namespace qevra::core
