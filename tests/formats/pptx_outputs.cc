// tests/formats/pptx_outputs.cc
//
// qevra_pptx_outputs <folder> [deck.pptx ...]: writes the decks of the table of deck shapes
// into <folder>, beside copies of the decks given, and for each deck its an_ deck (digit
// strings in the units' places) and its fu_ deck (the units back, written from the an_
// deck), through the kind's row as the jobs use it. checks.txt lists each deck's stem and
// units (a line break written \n, a tab \t, a backslash \\), one deck a line, for the
// script that has LibreOffice Impress open them all.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/file_kinds.h"
#include "formats/text_codecs.h"
#include "tests/formats/pptx_deck_cases.h"

namespace {

namespace fs = std::filesystem;
using namespace qevra::formats;

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::string Escaped(std::u16string_view text) {
  std::string out;
  for (const char c : Utf16ToUtf8(text).value_or("?")) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

// The bytes the row's writer gives, or nothing when it fails.
std::optional<std::string> RowWrite(const qevra::formats::FileKindRow& row,
                                    const qevra::formats::FileUnits& shape,
                                    std::vector<std::u16string> texts,
                                    qevra::formats::Output output) {
  std::string bytes;
  const bool written = row.write(shape, std::move(texts), output, [&](std::string_view piece) {
    bytes += piece;
    return true;
  });
  if (!written)
    return std::nullopt;
  return bytes;
}

// Both jobs for the deck at `path`; false, with a message, when a step fails.
bool BothJobs(const fs::path& folder, const std::string& stem, std::ofstream& checks) {
  const FileKindRow* row = FindFileKind(u".pptx");
  const fs::path path = folder / (stem + ".pptx");
  Result<FileUnits> read = row->read_input(path, {.character_limit = 2000});
  if (!read.ok()) {
    std::fprintf(stderr, "%s: %s\n", stem.c_str(), std::string(OutcomeName(read.outcome)).c_str());
    return false;
  }
  std::vector<std::u16string> texts;
  std::vector<std::u16string> digits;
  checks << stem;
  for (const PlacedUnit& unit : read.value.units) {
    checks << '\t' << Escaped(unit.text);
    digits.push_back(pptx_decks::DigitsFor(texts.size()));
    texts.push_back(unit.text);
  }
  checks << '\n';
  const auto an = RowWrite(*row, read.value, digits, Output::kEncrypted);
  const fs::path an_path = folder / ("an_" + stem + ".pptx");
  if (!an || !WriteBytes(an_path, *an)) {
    std::fprintf(stderr, "%s: the an_ deck was not written\n", stem.c_str());
    return false;
  }
  Result<FileUnits> back = row->read_an_file(an_path, {});
  const auto fu = back.ok() ? RowWrite(*row, back.value, texts, Output::kDecrypted) : std::nullopt;
  if (!fu || !WriteBytes(folder / ("fu_" + stem + ".pptx"), *fu)) {
    std::fprintf(stderr, "%s: the fu_ deck was not written\n", stem.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [deck.pptx ...]\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  std::vector<std::string> stems;
  int n = 0;
  for (const pptx_decks::DeckCase& c : pptx_decks::DeckCases()) {
    const std::string stem = "case" + std::to_string(++n);
    const auto bytes = pptx_decks::DeckBytes(c.deck);
    if (!bytes || !WriteBytes(folder / (stem + ".pptx"), *bytes))
      return 1;
    stems.push_back(stem);
  }
  for (int i = 2; i < argc; ++i) {
    const fs::path given = argv[i];
    const std::string stem = given.stem().string();
    fs::copy_file(given, folder / (stem + ".pptx"), fs::copy_options::overwrite_existing);
    stems.push_back(stem);
  }
  std::ofstream checks(folder / "checks.txt", std::ios::binary);
  bool ok = true;
  for (const std::string& stem : stems)
    ok = BothJobs(folder, stem, checks) && ok;
  return ok ? 0 : 1;
}
