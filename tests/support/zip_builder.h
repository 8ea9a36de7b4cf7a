// tests/support/zip_builder.h
//
// Zip archives built in memory for the tests and fuzz targets, with the choices a package
// reader must cope with: stored, deflated or bzip2 entries, encrypted ones, and entries far
// larger than a test should hold, made as they are written. Also the reading a test needs
// to look inside what the program wrote. libzip stays behind this header.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::testing_support {

enum class ZipMethod { kStored, kDeflated, kBzip2 };

struct ZipEntry {
  std::string name;
  std::string bytes;
  ZipMethod method = ZipMethod::kDeflated;  // deflated at the fastest level
  bool encrypted = false;                   // AES-256, with a password no reader knows
  // When set, the entry's content instead of `bytes`: `fill(offset, out)` writes the
  // out.size() bytes that start at `offset` of `size` bytes, as they are written.
  std::uint64_t size = 0;
  std::function<void(std::uint64_t offset, std::span<char> out)> fill;
};

// The archive of `entries`, in that order, each stamped with one fixed time. Nullopt, with
// libzip's message on standard error, when libzip refuses one.
std::optional<std::string> ZipArchive(const std::vector<ZipEntry>& entries);

// The archive `archive` with `entries` put in: each replaces the entry of its name, or
// comes after the others. Nullopt as ZipArchive, or when `archive` is no zip.
std::optional<std::string> ZipWithEntries(std::string_view archive,
                                          const std::vector<ZipEntry>& entries);

// Whether this libzip can write entries with `method`, and encrypted ones.
bool ZipCanWrite(ZipMethod method);
bool ZipCanEncrypt();

// What an archive's entry is, as its central directory says.
struct ZipEntryInfo {
  std::string name;
  std::optional<ZipMethod> method;  // nullopt for a method not above
  bool encrypted = false;
};

// The entries of `archive` in order, when it opens with libzip's consistency checks.
std::optional<std::vector<ZipEntryInfo>> ZipEntries(std::string_view archive);

// The inflated bytes of entry `name` of `archive`; nullopt when there is none.
std::optional<std::string> ZipEntryBytes(std::string_view archive, std::string_view name);

}  // namespace qevra::testing_support
