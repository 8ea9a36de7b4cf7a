// tests/packaging/kind_lists_test.cc
//
// The lists of kinds outside the program follow the table of kinds: the MIME types of the
// desktop entry and of the file manager's service menu (scripts/package_test.sh checks the
// installed entries against these files), the README's table of kinds with a section per
// kind, and the kinds of the operating instructions (conf/readme.txt). A new row fails here
// until each list has it, and the message says where to add what.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <QMimeDatabase>
#include <QString>

#include "formats/file_kinds.h"
#include "gtest/gtest.h"

namespace qevra {
namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(QEVRA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The suffix in UTF-8; suffixes are ASCII.
std::string Narrow(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// The items of `key`'s ';'-separated list in the [Desktop Entry] group of a desktop file.
std::vector<std::string> DesktopList(const std::string& text, std::string_view key) {
  std::vector<std::string> items;
  bool in_entry = false;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
    } else if (in_entry && line.starts_with(std::string(key) + "=")) {
      std::istringstream list(line.substr(key.size() + 1));
      for (std::string item; std::getline(list, item, ';');) {
        if (!item.empty()) {
          items.push_back(item);
        }
      }
    }
  }
  return items;
}

TEST(KindListsTest, EveryRowHasTheMimeTypeOfItsSuffix) {
  const QMimeDatabase mime;
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const std::string suffix = Narrow(row.suffix);
    ASSERT_FALSE(row.mime_type.empty()) << "the row " << suffix << " has no mime_type";
    EXPECT_EQ(
        mime.mimeTypeForFile(QString::fromStdString("a" + suffix), QMimeDatabase::MatchExtension)
            .name()
            .toStdString(),
        row.mime_type)
        << "the row " << suffix << "'s mime_type is not what the desktop calls " << suffix;
  }
}

TEST(KindListsTest, DesktopEntriesOpenTheRowsTypes) {
  std::vector<std::string> types;
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    types.emplace_back(row.mime_type);
  }
  constexpr struct {
    const char* rule;
    const char* file;
  } kEntries[] = {
      {"Open With of every file manager", "packaging/qevra.desktop"},
      {"Dolphin's service menu", "packaging/qevra-servicemenu.desktop"},
  };
  for (const auto& entry : kEntries) {
    const std::string text = SourceFile(entry.file);
    ASSERT_FALSE(text.empty()) << entry.file << " is not there";
    std::string expected;
    for (const std::string& type : types) {
      expected += type + ";";
    }
    EXPECT_EQ(DesktopList(text, "MimeType"), types)
        << entry.rule << ": " << entry.file << " must say MimeType=" << expected
        << " (the rows' types, in the table's order)";
  }
}

// The section "## File kinds" of the README, up to the next heading of its level.
std::vector<std::string> ReadmeKindsSection() {
  std::vector<std::string> section;
  bool in_section = false;
  for (const std::string& line : Lines(SourceFile("README.md"))) {
    if (line.starts_with("## ")) {
      in_section = line == "## File kinds";
    } else if (in_section) {
      section.push_back(line);
    }
  }
  return section;
}

// The first cell of a table line, "| `.txt` | ..." giving "`.txt`".
std::string FirstCell(const std::string& line) {
  const std::size_t end = line.find('|', 1);
  std::string cell = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  const std::size_t first = cell.find_first_not_of(' ');
  const std::size_t last = cell.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
}

TEST(KindListsTest, TheReadmeHasATableLineAndASectionForEveryRow) {
  const std::vector<std::string> section = ReadmeKindsSection();
  ASSERT_FALSE(section.empty()) << "README.md has no section \"## File kinds\"";
  std::vector<std::string> table_suffixes;  // the first cells of the table's lines
  for (const std::string& line : section) {
    if (line.starts_with("| `")) {
      table_suffixes.push_back(FirstCell(line));
    }
  }
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const std::string code = "`" + Narrow(row.suffix) + "`";
    EXPECT_EQ(std::count(table_suffixes.begin(), table_suffixes.end(), code), 1)
        << "README.md's table of kinds under \"## File kinds\" needs one line \"| " << code
        << " | what is read | what is carried, what is dropped | caps |\"";
    const bool has_section = std::any_of(section.begin(), section.end(), [&](const std::string& l) {
      return l.starts_with("### ") && l.ends_with("(" + code + ")");
    });
    EXPECT_TRUE(has_section) << "README.md needs a section \"### <the kind> (" << code
                             << ")\" under \"## File kinds\" with the kind's rules";
  }
  for (const std::string& cell : table_suffixes) {
    const std::string suffix = cell.substr(1, cell.size() - 2);  // without the backquotes
    EXPECT_NE(formats::FindFileKind(QString::fromStdString(suffix).toStdU16String()), nullptr)
        << "README.md's table of kinds has a line for " << cell << ", which no row reads";
  }
}

TEST(KindListsTest, TheOperatingInstructionsListEveryRow) {
  const std::string text = SourceFile("conf/readme.txt");
  ASSERT_FALSE(text.empty()) << "conf/readme.txt is not there";
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const std::string suffix = Narrow(row.suffix);
    EXPECT_NE(text.find("(" + suffix + ")"), std::string::npos)
        << "conf/readme.txt's list of the files Qevra encrypts (■ 暗号化できるファイル) needs "
           "the kind with \"("
        << suffix << ")\"";
  }
}

}  // namespace
}  // namespace qevra
