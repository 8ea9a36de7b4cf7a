// formats/xlsx_writer.cc
//
// The writer builds every part as text, each sheet's as a second pass over the original
// sheet gives its rows and cells (written to the zip in pieces as they come), except the styles and
// theme parts and the pictures' images, which are copied from the package read as they are stored
// there (the styles and theme parsed, and nothing in them is text of a cell), never inflated.
#include "formats/xlsx_writer.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/open_xml_package.h"
#include "formats/xlsx_drawing.h"
#include "formats/xlsx_kept.h"
#include "formats/xlsx_reader.h"
#include "formats/zip_writer.h"

namespace qevra::formats {
namespace xlsx {
namespace {

using open_xml::kXmlDeclaration;

// A minimal styles part for a workbook that had none: one font, the two fills every
// styles part has, one border, one cell format.
constexpr std::string_view kMinimalStyles =
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
    "xfId=\"0\"/></cellXfs>";

void AppendAttributes(const XlsxAttributes& attributes, std::string& out) {
  for (const XlsxAttribute& a : attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    open_xml::AppendXmlEscaped(a.value, out);
    out += '"';
  }
}

// `cell`, a text cell holding `text`.
void AppendCell(const XlsxCell& cell, std::u16string_view text, std::string& out) {
  out += "<c r=\"" + CellRef(cell.row, cell.column) + '"';
  if (!cell.style.empty())
    out += " s=\"" + cell.style + '"';
  switch (cell.kind) {
    case XlsxCellKind::kEmpty:
      out += "/>";
      return;
    case XlsxCellKind::kText:
      out += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
      AppendCellText(text, out);
      out += "</t></is></c>";
      return;
    case XlsxCellKind::kValue:
    case XlsxCellKind::kFormula:
      if (!cell.type.empty() && !cell.value.empty())
        out += " t=\"" + cell.type + '"';
      out += '>';
      if (cell.kind == XlsxCellKind::kFormula) {
        out += "<f";
        AppendAttributes(cell.formula_attributes, out);
        out += '>';
        open_xml::AppendXmlEscaped(cell.formula, out);
        out += "</f>";
      }
      if (!cell.value.empty()) {
        out += "<v>";
        open_xml::AppendXmlEscaped(cell.value, out);
        out += "</v>";
      }
      out += "</c>";
      return;
  }
}

// A sheet's part up to its first row.
std::string SheetStart(const XlsxSheet& sheet, const Flavour& flavour) {
  std::string out(kXmlDeclaration);
  out += "<worksheet xmlns=\"" + std::string(flavour.main) + "\" xmlns:r=\"" +
         std::string(flavour.relationships) + "\">";
  for (const XlsxElement& kept : sheet.kept) {
    if (IsBeforeSheetData(kept))
      AppendKept(kept, out);
  }
  const bool has_height =
      std::any_of(sheet.format.begin(), sheet.format.end(),
                  [](const XlsxAttribute& a) { return a.name == "defaultRowHeight"; });
  if (has_height) {
    out += "<sheetFormatPr";
    AppendAttributes(sheet.format, out);
    out += "/>";
  }
  if (!sheet.columns.empty()) {
    out += "<cols>";
    for (const XlsxAttributes& column : sheet.columns) {
      out += "<col";
      AppendAttributes(column, out);
      out += "/>";
    }
    out += "</cols>";
  }
  out += "<sheetData>";
  return out;
}

// The rest of a sheet's part after its last row.
void AppendSheetEnd(const XlsxSheet& sheet, bool an_file, std::string& out) {
  out += "</sheetData>";
  // The auto-filter comes before the merged ranges, the other carried elements after.
  auto kept = std::find_if(sheet.kept.begin(), sheet.kept.end(),
                           [](const XlsxElement& e) { return !IsBeforeSheetData(e); });
  if (kept != sheet.kept.end() && kept->name == "autoFilter")
    AppendKept(*kept++, out);
  if (!sheet.merges.empty()) {
    out += "<mergeCells count=\"" + std::to_string(sheet.merges.size()) + "\">";
    for (const std::string& merge : sheet.merges)
      out += "<mergeCell ref=\"" + merge + "\"/>";
    out += "</mergeCells>";
  }
  for (; kept != sheet.kept.end(); ++kept)
    AppendKept(*kept, out);
  if (an_file) {
    out +=
        "<ignoredErrors><ignoredError sqref=\"A1:XFD1048576\" numberStoredAsText=\"1\"/>"
        "</ignoredErrors>";
  }
  if (!sheet.pictures.empty())
    out += "<drawing r:id=\"rId1\"/>";
  out += "</worksheet>";
}

std::string WorkbookPart(const XlsxWorkbook& layout, const Flavour& flavour) {
  std::string out(kXmlDeclaration);
  out += "<workbook xmlns=\"" + std::string(flavour.main) + "\" xmlns:r=\"" +
         std::string(flavour.relationships) + "\">";
  if (layout.date1904)
    out += "<workbookPr date1904=\"1\"/>";
  const auto visible = std::find_if(layout.sheets.begin(), layout.sheets.end(),
                                    [](const XlsxSheet& s) { return s.state.empty(); });
  const std::size_t active = visible == layout.sheets.end()
                                 ? 0
                                 : static_cast<std::size_t>(visible - layout.sheets.begin());
  out += "<bookViews><workbookView activeTab=\"" + std::to_string(active) + "\"/></bookViews>";
  out += "<sheets>";
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    const XlsxSheet& sheet = layout.sheets[i];
    out += "<sheet name=\"";
    open_xml::AppendXmlEscaped(sheet.name, out);
    out += "\" sheetId=\"" + std::to_string(i + 1) + '"';
    // A workbook keeps at least one visible sheet.
    if (!sheet.state.empty() && !(visible == layout.sheets.end() && i == 0))
      out += " state=\"" + sheet.state + '"';
    out += " r:id=\"rId" + std::to_string(i + 1) + "\"/>";
  }
  out += "</sheets>";
  if (!layout.names.empty()) {
    out += "<definedNames>";
    for (const XlsxDefinedName& name : layout.names) {
      out += "<definedName";
      AppendAttributes(name.attributes, out);
      out += '>';
      open_xml::AppendXmlEscaped(name.text, out);
      out += "</definedName>";
    }
    out += "</definedNames>";
  }
  out += "<calcPr fullCalcOnLoad=\"1\"/></workbook>";
  return out;
}

// A part to write: built as `bytes`, or copied as `stored` is stored in the package read.
struct Part {
  std::string name;
  std::string bytes;
  const XlsxStoredPart* stored = nullptr;
  const XlsxSheet* sheet = nullptr;  // a sheet's part, written as the pass over cells goes
};

std::optional<std::vector<Part>> PackageParts(const XlsxWorkbook& layout) {
  const Flavour& flavour = layout.strict ? kStrict : kTransitional;
  const std::string types(flavour.types);
  const std::string sheet_ml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  std::vector<open_xml::PartType> part_types = {
      {"xl/workbook.xml", sheet_ml + "sheet.main+xml"},
      {"xl/styles.xml", sheet_ml + "styles+xml"},
  };
  if (layout.theme)
    part_types.push_back(
        {"xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"});
  std::vector<open_xml::RelationshipToWrite> relationships;
  std::vector<Part> sheets;
  std::vector<Part> media;
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    part_types.push_back({"xl/worksheets/sheet" + n + ".xml", sheet_ml + "worksheet+xml"});
    relationships.push_back({"rId" + n, types + "worksheet", "worksheets/sheet" + n + ".xml"});
    sheets.push_back({.name = "xl/worksheets/sheet" + n + ".xml", .sheet = &layout.sheets[i]});
    const std::vector<XlsxPicture>& pictures = layout.sheets[i].pictures;
    if (pictures.empty() || layout.strict)
      continue;
    // The sheet's drawing, its images after it.
    part_types.push_back({"xl/drawings/drawing" + n + ".xml",
                          "application/vnd.openxmlformats-officedocument.drawing+xml"});
    const open_xml::RelationshipToWrite drawing[] = {
        {"rId1", types + "drawing", "../drawings/drawing" + n + ".xml"}};
    sheets.push_back(
        {"xl/worksheets/_rels/sheet" + n + ".xml.rels", open_xml::RelationshipsXml(drawing)});
    sheets.push_back({"xl/drawings/drawing" + n + ".xml", DrawingPart(pictures)});
    std::vector<open_xml::RelationshipToWrite> images;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      const std::optional<std::string_view> type = ImageContentType(pictures[k].extension);
      if (!type)
        return std::nullopt;
      const std::string image =
          "image" + n + "_" + std::to_string(k + 1) + "." + pictures[k].extension;
      images.push_back({"rId" + std::to_string(k + 1), types + "image", "../media/" + image});
      part_types.push_back({"xl/media/" + image, std::string(*type)});
      media.push_back({.name = "xl/media/" + image, .stored = &pictures[k].image});
    }
    sheets.push_back(
        {"xl/drawings/_rels/drawing" + n + ".xml.rels", open_xml::RelationshipsXml(images)});
  }
  const std::string next = std::to_string(layout.sheets.size() + 1);
  relationships.push_back({"rId" + next, types + "styles", "styles.xml"});
  if (layout.theme)
    relationships.push_back({"rId" + next + "t", types + "theme", "theme/theme1.xml"});

  Part styles{.name = "xl/styles.xml"};
  if (layout.styles) {
    styles.stored = &*layout.styles;
  } else {
    styles.bytes = std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" +
                   std::string(flavour.main) + "\">" + std::string(kMinimalStyles) +
                   "</styleSheet>";
  }
  const open_xml::RelationshipToWrite main[] = {
      {"rId1", types + "officeDocument", "xl/workbook.xml"}};
  std::vector<Part> parts;
  parts.push_back({"[Content_Types].xml", open_xml::ContentTypesXml(part_types)});
  parts.push_back({"_rels/.rels", open_xml::RelationshipsXml(main)});
  parts.push_back({"xl/workbook.xml", WorkbookPart(layout, flavour)});
  parts.push_back({"xl/_rels/workbook.xml.rels", open_xml::RelationshipsXml(relationships)});
  parts.push_back(std::move(styles));
  if (layout.theme)
    parts.push_back({.name = "xl/theme/theme1.xml", .stored = &*layout.theme});
  for (Part& sheet : sheets)
    parts.push_back(std::move(sheet));
  for (Part& image : media)
    parts.push_back(std::move(image));
  return parts;
}

// Writes the parts in order, each sheet's part as the pass over the cells reaches it:
// rows and cells as the original gives them, the text cells holding the new texts in turn.
class PartWriter final : public CellSink {
 public:
  PartWriter(const XlsxWorkbook& layout, const std::vector<Part>& parts,
             std::span<const std::u16string> texts, bool an_file, const ByteSink& out)
      : layout_(layout), parts_(parts), texts_(texts), an_file_(an_file), zip_(out) {}

  // The parts up to the sheet `sheet`'s, or all that are left for none.
  bool WriteUpTo(const XlsxSheet* sheet) {
    for (; next_ < parts_.size(); ++next_) {
      const Part& part = parts_[next_];
      if (part.sheet != nullptr) {
        if (part.sheet == sheet)
          return true;
        return false;  // a sheet the pass has not given
      }
      if (!WritePart(part))
        return false;
    }
    return sheet == nullptr;
  }

  bool Finish() { return units_ == texts_.size() && WriteUpTo(nullptr) && zip_.Finish(); }

  bool BeginSheet(std::size_t sheet) override {
    if (sheet >= layout_.sheets.size() || !WriteUpTo(&layout_.sheets[sheet]))
      return false;
    xml_ = SheetStart(layout_.sheets[sheet], layout_.strict ? kStrict : kTransitional);
    return zip_.Begin(parts_[next_].name);
  }
  bool EndSheet() override {
    AppendSheetEnd(*parts_[next_].sheet, an_file_, xml_);
    const bool added = zip_.Append(xml_) && zip_.End();
    xml_ = {};
    ++next_;
    return added;
  }
  bool Row(std::uint32_t row, const XlsxAttributes& attributes) override {
    row_ = row;
    row_open_ = false;
    row_attributes_ = attributes;
    return true;
  }
  bool EndRow() override {
    if (row_open_)
      xml_ += "</row>";
    else if (!row_attributes_.empty())
      OpenRow("/>");
    if (xml_.size() < kPiece)
      return true;
    // The part goes to the zip in pieces: no more than one is held.
    const bool appended = zip_.Append(xml_);
    xml_.clear();
    return appended;
  }
  bool Cell(const XlsxCell& cell, std::u16string&&) override {
    if (!row_open_) {
      OpenRow(">");
      row_open_ = true;
    }
    if (cell.kind == XlsxCellKind::kText) {
      if (units_ >= texts_.size())
        return false;  // the workbook is not the one read
      AppendCell(cell, texts_[units_++], xml_);
    } else {
      AppendCell(cell, {}, xml_);
    }
    return true;
  }

 private:
  void OpenRow(std::string_view end) {
    xml_ += "<row r=\"" + std::to_string(row_) + '"';
    AppendAttributes(row_attributes_, xml_);
    xml_ += end;
  }

  bool WritePart(const Part& part) {
    if (part.stored == nullptr)
      return zip_.Add(part.name, part.bytes);
    // The entry copied must still be the part that was read.
    open_xml::Package* from =
        layout_.source && layout_.source->package ? &*layout_.source->package : nullptr;
    const std::optional<open_xml::Package::StoredItem> stored =
        from != nullptr ? from->Stored(part.stored->item) : std::nullopt;
    return stored && stored->crc == part.stored->crc && stored->size == part.stored->size &&
           zip_.Copy(*from, part.stored->item, part.name);
  }

  static constexpr std::size_t kPiece = std::size_t{1} << 16;

  const XlsxWorkbook& layout_;
  const std::vector<Part>& parts_;
  std::span<const std::u16string> texts_;
  bool an_file_;
  open_xml::ZipWriter zip_;
  std::size_t next_ = 0;  // the next part to write
  std::size_t units_ = 0;
  std::string xml_;
  std::uint32_t row_ = 0;
  bool row_open_ = false;
  XlsxAttributes row_attributes_;
};

// The workbook zipped into `out`: false on any failure, a stored part that cannot be
// copied as it is stored, or a sheet that cannot be read again as it was (the package read
// is damaged there, or gone), among them.
bool Write(const XlsxWorkbook& layout, std::span<const std::u16string> texts, bool an_file,
           const ByteSink& out) {
  if (texts.size() != layout.texts.size() || layout.sheets.empty())
    return false;
  const std::optional<std::vector<Part>> parts = PackageParts(layout);
  if (!parts)
    return false;
  PartWriter writer(layout, *parts, texts, an_file, out);
  return PassOverCells(layout, writer) && writer.Finish();
}

}  // namespace
}  // namespace xlsx

std::optional<std::string> BuildXlsx(const XlsxWorkbook& layout,
                                     std::span<const std::u16string> texts, bool an_file) {
  try {
    std::string bytes;
    const ByteSink into_bytes = [&bytes](std::string_view piece) {
      bytes += piece;
      return true;
    };
    if (!xlsx::Write(layout, texts, an_file, into_bytes))
      return std::nullopt;
    return bytes;
  } catch (...) {
    return std::nullopt;
  }
}

bool WriteXlsx(const XlsxWorkbook& layout, std::span<const std::u16string> texts, bool an_file,
               const ByteSink& out) {
  try {
    return xlsx::Write(layout, texts, an_file, out);
  } catch (...) {
    return false;
  }
}

}  // namespace qevra::formats
