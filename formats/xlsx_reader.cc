// formats/xlsx_reader.cc
//
// The reader follows the relationships from the package to the workbook, and from the
// workbook to its sheets, shared strings, styles and theme; it never assumes xl/. Each
// part is parsed by open_xml_package within its own cap and the workbook's budget, each
// sheet by the sheet reader (xlsx_sheet_reader.h), whose rows and cells go to a sink: a
// read keeps only the texts, the writer's pass writes each cell as it comes.
#include "formats/xlsx_reader.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "formats/open_xml_package.h"
#include "formats/text_codecs.h"
#include "formats/xlsx_drawing.h"
#include "formats/xlsx_sheet_reader.h"

namespace qevra::formats {
namespace xlsx {
namespace {

using open_xml::Package;

// ---------------------------------------------------------------------------
// The workbook part.

struct SheetEntry {
  std::string name;
  std::string state;
  std::string relationship;
};

class WorkbookReader final : public PartReader {
 public:
  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    const int depth = ++depth_;
    if (depth == 1) {
      strict = element.uri == kStrict.main;
      return IsMain(element.uri) && element.local == "workbook";
    }
    if (!IsMain(element.uri))
      return true;
    if (depth == 2 && element.local == "workbookPr") {
      const auto value = attributes.Find("date1904");
      date1904 = value == "1" || value == "true";
    } else if (depth == 3 && element.local == "sheet") {
      return AddSheet(attributes);
    } else if (depth == 3 && element.local == "definedName") {
      name_ = {};
      attributes.ForEach([this](const XmlName& name, std::string_view value) {
        if (name.uri.empty() &&
            (name.local == "name" || name.local == "localSheetId" || name.local == "hidden")) {
          name_.attributes.push_back({std::string(name.local), std::string(value)});
        }
      });
      in_name_ = true;
      Capture();
    }
    return true;
  }

  bool strict = false;
  bool date1904 = false;
  std::vector<SheetEntry> sheets;
  std::vector<XlsxDefinedName> names;

 private:
  bool Ended(const XmlName& element) override {
    if (in_name_ && element.local == "definedName") {
      in_name_ = false;
      name_.text = TakeCaptured();
      const bool has_name = std::any_of(name_.attributes.begin(), name_.attributes.end(),
                                        [](const XlsxAttribute& a) { return a.name == "name"; });
      if (has_name && name_.text.size() <= kMaxXlsxFormula &&
          !HasBracketOutsideLiterals(name_.text) && names.size() < kMaxDefinedNames) {
        names.push_back(std::move(name_));
      }
    }
    return true;
  }

  bool AddSheet(const XmlAttributes& attributes) {
    if (sheets.size() >= kMaxXlsxSheets)
      return false;
    const auto name = attributes.Find("name");
    const auto state = attributes.Find("state").value_or("visible");
    const auto id = attributes.Find("id", [](std::string_view uri) {
      return uri == kTransitional.relationships || uri == kStrict.relationships;
    });
    if (!name || !id)
      return false;
    const std::optional<std::u16string> wide = Utf8ToUtf16(*name);
    if (!wide || wide->empty() || wide->size() > kMaxNameLength ||
        wide->find_first_of(u"[]:*?/\\") != std::u16string::npos) {
      return false;
    }
    if (!seen_names_.insert(AsciiLower(*name)).second)
      return false;
    if (state != "visible" && state != "hidden" && state != "veryHidden")
      return false;
    sheets.push_back({.name = std::string(*name),
                      .state = state == "visible" ? "" : std::string(state),
                      .relationship = std::string(*id)});
    return true;
  }

  std::set<std::string> seen_names_;
  bool in_name_ = false;
  XlsxDefinedName name_;
};

// ---------------------------------------------------------------------------
// The styles part: how many cell formats it has (a style index must be below).

class StylesReader final : public PartReader {
 public:
  bool Start(const XmlName& element, const XmlAttributes&) override {
    const int depth = ++depth_;
    if (depth == 1)
      return IsMain(element.uri) && element.local == "styleSheet";
    if (depth == 2 && IsMain(element.uri) && element.local == "cellXfs")
      in_cell_formats_ = true;
    if (depth == 3 && in_cell_formats_ && IsMain(element.uri) && element.local == "xf")
      ++cell_formats;
    return true;
  }

  std::size_t cell_formats = 0;

 private:
  bool Ended(const XmlName&) override {
    if (depth_ == 1)
      in_cell_formats_ = false;
    return true;
  }
  bool in_cell_formats_ = false;
};

// Any well-formed part (the theme): only parsed.
class AnyPartReader final : public PartReader {
 public:
  bool Start(const XmlName&, const XmlAttributes&) override { return true; }

 private:
  bool Ended(const XmlName&) override { return true; }
};

// The sink of a read: the texts and where they stand, and how many cells are left as
// they are.
class Collector final : public CellSink {
 public:
  explicit Collector(XlsxWorkbook& workbook) : workbook_(workbook) {}

  bool BeginSheet(std::size_t sheet) override {
    sheet_ = sheet;
    return true;
  }
  bool EndSheet() override { return true; }
  bool Row(std::uint32_t, const XlsxAttributes&) override { return true; }
  bool EndRow() override { return true; }
  bool Cell(const XlsxCell& cell, std::u16string&& text) override {
    if (cell.kind == XlsxCellKind::kText) {
      workbook_.texts.push_back(std::move(text));
      workbook_.text_cells.push_back({.sheet = sheet_, .row = cell.row, .column = cell.column});
    } else if (cell.kind == XlsxCellKind::kValue || cell.kind == XlsxCellKind::kFormula) {
      ++workbook_.sheets[sheet_].value_cells;
    }
    return true;
  }

 private:
  XlsxWorkbook& workbook_;
  std::size_t sheet_ = 0;
};

// ---------------------------------------------------------------------------
// The whole read.

struct Reading {
  Package& package;
  const std::stop_token& stop;
  CellSink* sink = nullptr;  // nullptr for a read, which collects into result
  XlsxRead result;
  Limits limits;
};

// How `item` is stored, when the writer can copy it as it is.
std::optional<XlsxStoredPart> StoredPart(Package& package, Package::Item item,
                                         const std::stop_token& stop) {
  const std::optional<Package::StoredItem> stored = package.Stored(item);
  if (!stored || !package.CopyableAsStored(item, stop))
    return std::nullopt;
  return XlsxStoredPart{.item = item, .crc = stored->crc, .size = stored->size};
}

// Parses the part `item` with `reader`; on failure sets the status the failure means.
bool ParsePart(Reading& reading, std::string_view item, std::uint64_t cap, PartReader& reader) {
  const std::optional<Package::Item> index = reading.package.Locate(item);
  if (index && reading.package.Parse(*index, cap, kPartMarkup, reader, reading.stop))
    return true;
  if (reader.too_much_text() || reading.limits.too_much_text)
    reading.result.outcome = Outcome::kTooManyCharacters;
  return false;
}

// How the part `item` is stored, once it is stored or deflated and parsed whole with
// `reader` (the styles and theme, which are copied as they are stored).
std::optional<XlsxStoredPart> CopiedPart(Reading& reading, std::string_view item,
                                         PartReader& reader) {
  const std::optional<Package::Item> index = reading.package.Locate(item);
  if (!index)
    return std::nullopt;
  const std::optional<XlsxStoredPart> stored = StoredPart(reading.package, *index, reading.stop);
  if (!stored ||
      !reading.package.Parse(*index, kXlsxStylesPartCap, kPartMarkup, reader, reading.stop))
    return std::nullopt;
  return stored;
}

const open_xml::Relationship* FindRelationship(const std::vector<open_xml::Relationship>& list,
                                               std::string_view type) {
  const auto it = std::find_if(list.begin(), list.end(), [type](const open_xml::Relationship& r) {
    return IsType(r.type, type);
  });
  return it == list.end() ? nullptr : &*it;
}

struct SheetDrawing {
  std::size_t sheet;
  std::string part;
  std::string relationship;
};

// The pictures of a sheet's drawing; a drawing that cannot be read, or holds anything
// but pictures, leaves the sheet without any. False only when the read is stopped.
bool ReadPictures(Reading& reading, const SheetDrawing& drawing, std::size_t& pictures) {
  Package& package = reading.package;
  const auto sheet_relationships = package.Relationships(drawing.part, reading.stop);
  if (!sheet_relationships)
    return !reading.stop.stop_requested();
  const auto part = std::find_if(
      sheet_relationships->begin(), sheet_relationships->end(),
      [&drawing](const open_xml::Relationship& r) { return r.id == drawing.relationship; });
  if (part == sheet_relationships->end() || !part->target || !IsType(part->type, "drawing"))
    return true;
  const std::optional<Package::Item> item = package.Locate(*part->target);
  DrawingReader reader;
  if (!item || !package.Parse(*item, kXlsxDrawingPartCap, kPartMarkup, reader, reading.stop))
    return !reading.stop.stop_requested();
  std::vector<DrawnPicture> drawn = reader.Take();
  const auto images = package.Relationships(*part->target, reading.stop);
  if (drawn.empty() || !images)
    return !reading.stop.stop_requested();
  std::vector<XlsxPicture> kept;
  for (DrawnPicture& picture : drawn) {
    const auto image = std::find_if(
        images->begin(), images->end(),
        [&picture](const open_xml::Relationship& r) { return r.id == picture.image_relationship; });
    if (image == images->end() || !image->target || !IsType(image->type, "image"))
      return true;
    std::string extension = image->target->substr(image->target->rfind('.') + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    const std::optional<Package::Item> image_item = package.Locate(*image->target);
    if (!ImageContentType(extension) || !image_item || ++pictures > kMaxXlsxPictures)
      return true;
    // Inflated once, piece by piece, to check it whole and charge it to the budget; none
    // of it is kept: the writer copies it as it is stored.
    const std::optional<XlsxStoredPart> stored = StoredPart(package, *image_item, reading.stop);
    const auto let_go = [](std::string_view) { return true; };
    if (!stored || !package.InflateInPieces(*image_item, kXlsxPictureCap, let_go, reading.stop))
      return !reading.stop.stop_requested();
    picture.picture.image = *stored;
    picture.picture.extension = std::move(extension);
    kept.push_back(std::move(picture.picture));
  }
  reading.result.value.sheets[drawing.sheet].pictures = std::move(kept);
  return true;
}

bool ReadWorkbook(Reading& reading) {
  Package& package = reading.package;
  const std::optional<std::string> main = package.MainPart(reading.stop);
  if (!main)
    return false;
  const std::string workbook_part = *main;
  const auto relationships = package.Relationships(workbook_part, reading.stop);
  if (!relationships)
    return false;

  WorkbookReader workbook_reader;
  if (!ParsePart(reading, workbook_part, kXlsxWorkbookPartCap, workbook_reader))
    return false;
  XlsxWorkbook& workbook = reading.result.value;
  workbook.strict = workbook_reader.strict;
  workbook.date1904 = workbook_reader.date1904;
  workbook.names = std::move(workbook_reader.names);
  if (workbook_reader.sheets.empty())
    return true;  // a workbook without sheets has no text cell

  std::size_t cell_formats = 0;
  // A styles or theme part that the workbook names but the package lacks is as none.
  const auto present = [&package](const open_xml::Relationship* r) {
    return r != nullptr && r->target && package.Locate(*r->target);
  };
  if (const auto* styles = FindRelationship(*relationships, "styles"); present(styles)) {
    StylesReader reader;
    workbook.styles = CopiedPart(reading, *styles->target, reader);
    if (!workbook.styles)
      return false;
    cell_formats = reader.cell_formats;
  }
  if (const auto* theme = FindRelationship(*relationships, "theme"); present(theme)) {
    AnyPartReader reader;
    workbook.theme = CopiedPart(reading, *theme->target, reader);
    if (!workbook.theme)
      return false;
  }
  std::optional<SharedStringsReader> shared;
  if (const auto* strings = FindRelationship(*relationships, "sharedStrings");
      strings && strings->target) {
    shared.emplace();
    if (!ParsePart(reading, *strings->target, kXlsxSheetPartCap, *shared))
      return false;
  }

  // A workbook keeps at least one visible sheet: one that has none shows its first.
  if (std::none_of(workbook_reader.sheets.begin(), workbook_reader.sheets.end(),
                   [](const SheetEntry& entry) { return entry.state.empty(); })) {
    workbook_reader.sheets.front().state.clear();
  }
  std::set<Package::Item> parts_read;
  std::vector<SheetDrawing> drawings;
  Collector collector(workbook);
  CellSink& sink = reading.sink != nullptr ? *reading.sink : collector;
  for (const SheetEntry& entry : workbook_reader.sheets) {
    const auto relationship = std::find_if(
        relationships->begin(), relationships->end(),
        [&entry](const open_xml::Relationship& r) { return r.id == entry.relationship; });
    if (relationship == relationships->end() || !relationship->target)
      return false;
    XlsxSheet& sheet = workbook.sheets.emplace_back();
    sheet.name = entry.name;
    sheet.state = entry.state;
    if (!sink.BeginSheet(workbook.sheets.size() - 1))
      return false;
    if (IsType(relationship->type, "chartsheet") || IsType(relationship->type, "dialogsheet") ||
        relationship->type == kMacroSheetType) {
      // An empty worksheet of the same name keeps the sheets' order.
      if (!sink.EndSheet())
        return false;
      continue;
    }
    if (!IsType(relationship->type, "worksheet"))
      return false;
    const std::optional<Package::Item> item = package.Locate(*relationship->target);
    if (item && !parts_read.insert(*item).second)
      return false;  // two sheets on one part
    const std::unique_ptr<SheetReader> reader =
        SheetReader::Make(shared ? &*shared : nullptr, cell_formats, reading.limits, sheet, sink);
    if (!ParsePart(reading, *relationship->target, kXlsxSheetPartCap, *reader) || !sink.EndSheet())
      return false;
    if (!reader->drawing.empty() && !workbook.strict)
      drawings.push_back(
          {workbook.sheets.size() - 1, *relationship->target, std::move(reader->drawing)});
  }
  if (reading.sink != nullptr)
    return true;  // a pass over the cells needs no pictures
  // Pictures last, so that their images never take the budget from a sheet.
  std::size_t pictures = 0;
  for (const SheetDrawing& drawing : drawings) {
    if (!ReadPictures(reading, drawing, pictures))
      return false;
  }
  return true;
}

XlsxRead ReadPackage(open_xml::PackageStatus status, std::shared_ptr<XlsxSource> source,
                     const std::stop_token& stop) {
  if (status == open_xml::PackageStatus::kOleFile)
    return {.outcome = Outcome::kPasswordOrOldFormat};
  if (!source->package)
    return {.outcome = stop.stop_requested() ? Outcome::kStopped : Outcome::kWordReadError};
  Reading reading{.package = *source->package, .stop = stop};
  reading.result.outcome = Outcome::kWordReadError;
  reading.result.value.source = std::move(source);
  const bool read = ReadWorkbook(reading);
  if (stop.stop_requested())
    return {.outcome = Outcome::kStopped};
  if (!read) {
    if (reading.limits.too_much_text)
      reading.result.outcome = Outcome::kTooManyCharacters;
    reading.result.value = {};
    return std::move(reading.result);
  }
  reading.result.outcome = Outcome::kDone;
  XlsxSource& read_from = *reading.result.value.source;
  read_from.read_bytes = kXlsxBudget - read_from.package->Budget();
  return std::move(reading.result);
}

}  // namespace

bool PassOverCells(const XlsxWorkbook& workbook, CellSink& sink, const std::stop_token& stop) {
  if (!workbook.source || !workbook.source->package)
    return false;
  Package& package = *workbook.source->package;
  // The pass inflates no more than the read did: it reads the same parts, pictures aside.
  package.Refund(std::min(workbook.source->read_bytes, kXlsxBudget - package.Budget()));
  Reading reading{.package = package, .stop = stop, .sink = &sink};
  return ReadWorkbook(reading) && !stop.stop_requested() &&
         reading.result.value.sheets.size() == workbook.sheets.size();
}

}  // namespace xlsx

XlsxRead ReadXlsx(const std::filesystem::path& path, const std::stop_token& stop) {
  try {
    auto source = std::make_shared<XlsxSource>();
    open_xml::OpenedPackage opened = open_xml::Package::Open(path, kXlsxBudget);
    source->package = std::move(opened.package);
    return xlsx::ReadPackage(opened.status, std::move(source), stop);
  } catch (...) {
    return {.outcome = Outcome::kWordReadError};
  }
}

XlsxRead ReadXlsxFromBytes(std::string_view bytes, const std::stop_token& stop) {
  try {
    // The package reads a copy the workbook keeps, so that it can be written once `bytes`
    // are gone.
    auto source = std::make_shared<XlsxSource>();
    source->bytes.assign(bytes.begin(), bytes.end());
    open_xml::OpenedPackage opened = open_xml::Package::OpenBytes(source->bytes, kXlsxBudget);
    source->package = std::move(opened.package);
    return xlsx::ReadPackage(opened.status, std::move(source), stop);
  } catch (...) {
    return {.outcome = Outcome::kWordReadError};
  }
}

}  // namespace qevra::formats
