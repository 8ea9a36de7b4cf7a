// tests/formats/open_xml_package_posix_test.cc
//
// Opening a package by its path: only a regular file is read, and what is not one (a
// FIFO without a writer, a socket, a device, a folder) is refused without waiting on it;
// a compound file is told apart from the bytes the package reader took from the open file.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "formats/open_xml_package.h"
#include "tests/support/bound_socket.h"
#include "tests/support/temp_dir.h"

namespace qevra::formats::open_xml {
namespace {

namespace fs = std::filesystem;
using testing_support::BindSocket;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::string_view kOleStart = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::string SmallPackage() {
  return ZipInMemory({{"part.xml", "<r>text</r>"}}).value_or("");
}

TEST(OpenXmlPackagePosixTest, OnlyARegularFileIsOpenedAndNothingElseIsWaitedOn) {
  const struct {
    const char* rule;
    std::function<void(const fs::path&)> make;
    PackageStatus want;
  } kCases[] = {
      {"a package",
       [](const fs::path& p) { WriteFile(p.parent_path(), "in.docx", SmallPackage()); },
       PackageStatus::kOpen},
      {"a compound file",
       [](const fs::path& p) {
         WriteFile(p.parent_path(), "in.docx", std::string(kOleStart) + SmallPackage());
       },
       PackageStatus::kOleFile},
      {"the start of a compound file only",
       [](const fs::path& p) { WriteFile(p.parent_path(), "in.docx", kOleStart.substr(0, 5)); },
       PackageStatus::kUnreadable},
      {"a FIFO without a writer",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       PackageStatus::kUnreadable},
      {"a socket", [](const fs::path& p) { BindSocket(p); }, PackageStatus::kUnreadable},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       PackageStatus::kUnreadable},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, PackageStatus::kUnreadable},
      {"nothing", [](const fs::path&) {}, PackageStatus::kUnreadable},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    const fs::path path = dir.path() / "in.docx";
    c.make(path);
    OpenedPackage opened = Package::Open(path);
    EXPECT_EQ(opened.status, c.want) << c.rule;
    EXPECT_EQ(opened.package.has_value(), c.want == PackageStatus::kOpen) << c.rule;
    if (opened.package) {
      const std::optional<Package::Item> part = opened.package->Locate("part.xml");
      ASSERT_TRUE(part.has_value()) << c.rule;
      EXPECT_EQ(opened.package->Inflate(*part, 1 << 10, {}), "<r>text</r>") << c.rule;
    }
  }
}

// The package reads from the file it opened, not from the name: renaming another file to
// that name afterwards changes nothing it reads.
TEST(OpenXmlPackagePosixTest, ReadsTheFileItOpenedWhateverTheNameLaterLeadsTo) {
  const TempDir dir;
  const fs::path path = WriteFile(dir, "in.docx", SmallPackage());
  OpenedPackage opened = Package::Open(path);
  ASSERT_TRUE(opened.package.has_value());
  const fs::path other =
      WriteFile(dir, "other.docx", ZipInMemory({{"part.xml", "<r>other</r>"}}).value_or(""));
  fs::rename(other, path);
  const std::optional<Package::Item> part = opened.package->Locate("part.xml");
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(opened.package->Inflate(*part, 1 << 10, {}), "<r>text</r>");
}

}  // namespace
}  // namespace qevra::formats::open_xml
