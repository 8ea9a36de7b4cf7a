// formats/file_kinds.h
//
// The table of file kinds: for each kind the program reads, one row with its suffix, its
// labels, how its text units are read for encryption, how an an_ file's units are read
// for decryption (and by the encryption job's self-check, from the file it wrote), and
// how a file of the kind is written, into the job's output file, with other texts in the
// same places. The jobs, the menu's list of
// kinds and the file tools take what they need from here; adding a kind is a reader, a
// writer and a row.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_sink.h"
#include "formats/outcome.h"
#include "formats/text_codecs.h"

namespace qevra::formats {

// One text unit and its place in its file: a text file's whole text, a table's cell, a
// document's paragraph.
struct PlacedUnit {
  std::size_t row = 0;
  std::size_t column = 0;
  std::u16string text;

  bool operator==(const PlacedUnit&) const = default;
};

// A file's text units in reading order, the shape they stand in (a text file is one row of
// one column, a table its rows and padded width, a document one row per paragraph), and
// what the kind's writer needs to put other texts in the same places.
struct FileUnits {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<PlacedUnit> units;
  // Cells of the file that hold no text and stay as they are in both outputs (numbers,
  // dates, formulas); zero for the kinds that have none.
  std::size_t unencrypted = 0;
  // The kind's own record of everything else in the file that its writer keeps; null
  // for kinds whose writer needs nothing but the texts.
  std::shared_ptr<const void> layout;
};

// The shape and the units, without the layout: what the self-check compares.
bool SameUnits(const FileUnits& a, const FileUnits& b);

enum class Output {
  kEncrypted,  // an an_ file: the texts are digit strings
  kDecrypted,  // a fu_ file: the texts are the user's
};

struct InputReadParams {
  std::span<const Encoding> text_order;  // the encodings a .txt file is tried in
  std::size_t character_limit = 0;       // a reader may stop counting past it
  std::stop_token stop;
};

struct FileKindRow {
  std::u16string_view suffix;      // u".txt": compared in any letter case
  std::u16string_view menu_label;  // the menu's list of kinds: u"・テキストファイル(.txt)"
  std::u16string_view tool_label;  // the file tools: u"ファイルタイプ：テキストファイル"
  std::u16string_view pattern;  // the file dialogs' filter: u"*.txt"

  // The input's units for encryption, or the outcome that stops the job.
  Result<FileUnits> (*read_input)(const std::filesystem::path& path, const InputReadParams& params);
  // An an_ file's units (digit strings) for decryption: kReadError when it cannot be read
  // as a file of the kind.
  Result<FileUnits> (*read_an_file)(const std::filesystem::path& path, const std::stop_token& stop);
  // Writes a file shaped as `shape`, with texts[i] in the place of shape.units[i] (the
  // texts are the writer's to move), into `out` in order, as its bytes are made. False
  // when the texts cannot be written or `out` refused bytes.
  bool (*write)(const FileUnits& shape, std::vector<std::u16string> texts, Output output,
                const ByteSink& out);
  // The most digits one unit of an an_ file may hold (a workbook's cell, as Excel limits
  // its cells); 0 for no limit but the file's.
  std::size_t max_unit_digits = 0;
};

// Every kind, in the order the menu lists them.
std::span<const FileKindRow> FileKinds();

// The row whose suffix is `suffix` in any letter case, or null: not a file of the kinds.
const FileKindRow* FindFileKind(std::u16string_view suffix);

}  // namespace qevra::formats
