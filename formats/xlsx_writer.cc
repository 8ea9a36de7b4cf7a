// formats/xlsx_writer.cc
//
// The writer builds every part as text, except the styles and theme parts, which are
// copied as they were read (they parsed, and nothing in them is text of a cell).
#include "formats/xlsx_writer.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/open_xml_package.h"
#include "formats/xlsx_drawing.h"
#include "formats/xlsx_kept.h"

namespace qevra::formats {
namespace xlsx {
namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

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

void AppendEscaped(std::string_view text, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // As references, so that neither line-end handling nor attribute normalisation
      // changes them.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

void AppendAttributes(const XlsxAttributes& attributes, std::string& out) {
  for (const XlsxAttribute& a : attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    AppendEscaped(a.value, out);
    out += '"';
  }
}

bool AppendCell(const XlsxCell& cell, std::span<const std::u16string> texts, std::string& out) {
  out += "<c r=\"" + CellRef(cell.row, cell.column) + '"';
  if (!cell.style.empty())
    out += " s=\"" + cell.style + '"';
  switch (cell.kind) {
    case XlsxCellKind::kEmpty:
      out += "/>";
      return true;
    case XlsxCellKind::kText:
      if (cell.unit >= texts.size())
        return false;
      out += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
      AppendCellText(texts[cell.unit], out);
      out += "</t></is></c>";
      return true;
    case XlsxCellKind::kValue:
    case XlsxCellKind::kFormula:
      if (!cell.type.empty() && !cell.value.empty())
        out += " t=\"" + cell.type + '"';
      out += '>';
      if (cell.kind == XlsxCellKind::kFormula) {
        out += "<f";
        AppendAttributes(cell.formula_attributes, out);
        out += '>';
        AppendEscaped(cell.formula, out);
        out += "</f>";
      }
      if (!cell.value.empty()) {
        out += "<v>";
        AppendEscaped(cell.value, out);
        out += "</v>";
      }
      out += "</c>";
      return true;
  }
  return false;
}

std::optional<std::string> SheetPart(const XlsxSheet& sheet, const Flavour& flavour,
                                     std::span<const std::u16string> texts, bool an_file) {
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
  auto row = sheet.rows.begin();
  auto cell = sheet.cells.begin();
  while (row != sheet.rows.end() || cell != sheet.cells.end()) {
    const std::uint32_t r = row == sheet.rows.end()     ? cell->row
                            : cell == sheet.cells.end() ? row->row
                                                        : std::min(row->row, cell->row);
    out += "<row r=\"" + std::to_string(r) + '"';
    if (row != sheet.rows.end() && row->row == r) {
      AppendAttributes(row->attributes, out);
      ++row;
    }
    out += '>';
    for (; cell != sheet.cells.end() && cell->row == r; ++cell) {
      if (!AppendCell(*cell, texts, out))
        return std::nullopt;
    }
    out += "</row>";
  }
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
  return out;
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
    AppendEscaped(sheet.name, out);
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
      AppendEscaped(name.text, out);
      out += "</definedName>";
    }
    out += "</definedNames>";
  }
  out += "<calcPr fullCalcOnLoad=\"1\"/></workbook>";
  return out;
}

std::optional<std::string> BuildPackage(const XlsxWorkbook& layout,
                                        std::span<const std::u16string> texts, bool an_file) {
  const Flavour& flavour = layout.strict ? kStrict : kTransitional;
  const std::string types(flavour.types);
  constexpr std::string_view kSheetType =
      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  std::string content_types(kXmlDeclaration);
  content_types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  if (layout.theme) {
    content_types +=
        "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.theme+xml\"/>";
  }
  std::string relationships(kXmlDeclaration);
  relationships +=
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<open_xml::ZipPart> sheets;
  std::vector<open_xml::ZipPart> media;
  std::set<std::string> extensions;
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    content_types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
                     std::string(kSheetType) + "\"/>";
    relationships += "<Relationship Id=\"rId" + n + "\" Type=\"" + types +
                     "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::optional<std::string> part = SheetPart(layout.sheets[i], flavour, texts, an_file);
    if (!part)
      return std::nullopt;
    sheets.push_back({"xl/worksheets/sheet" + n + ".xml", std::move(*part)});
    const std::vector<XlsxPicture>& pictures = layout.sheets[i].pictures;
    if (pictures.empty() || layout.strict)
      continue;
    // The sheet's drawing, its images after it.
    content_types += "<Override PartName=\"/xl/drawings/drawing" + n +
                     ".xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.drawing+xml\"/>";
    sheets.push_back(
        {"xl/worksheets/_rels/sheet" + n + ".xml.rels",
         std::string(kXmlDeclaration) + "<Relationships xmlns=\"" +
             std::string(open_xml::kPackageRelationships) + "\"><Relationship Id=\"rId1\" Type=\"" +
             types + "drawing\" Target=\"../drawings/drawing" + n + ".xml\"/></Relationships>"});
    sheets.push_back({"xl/drawings/drawing" + n + ".xml", DrawingPart(pictures)});
    std::string drawing_relationships = std::string(kXmlDeclaration) + "<Relationships xmlns=\"" +
                                        std::string(open_xml::kPackageRelationships) + "\">";
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      const std::string image =
          "image" + n + "_" + std::to_string(k + 1) + "." + pictures[k].extension;
      drawing_relationships += "<Relationship Id=\"rId" + std::to_string(k + 1) + "\" Type=\"" +
                               types + "image\" Target=\"../media/" + image + "\"/>";
      media.push_back({"xl/media/" + image, pictures[k].image});
      extensions.insert(pictures[k].extension);
    }
    sheets.push_back({"xl/drawings/_rels/drawing" + n + ".xml.rels",
                      drawing_relationships + "</Relationships>"});
  }
  for (const std::string& extension : extensions) {
    const std::optional<std::string_view> type = ImageContentType(extension);
    if (!type)
      return std::nullopt;
    content_types +=
        "<Default Extension=\"" + extension + "\" ContentType=\"" + std::string(*type) + "\"/>";
  }
  const std::string next = std::to_string(layout.sheets.size() + 1);
  relationships +=
      "<Relationship Id=\"rId" + next + "\" Type=\"" + types + "styles\" Target=\"styles.xml\"/>";
  if (layout.theme) {
    relationships += "<Relationship Id=\"rId" + next + "t\" Type=\"" + types +
                     "theme\" Target=\"theme/theme1.xml\"/>";
  }
  relationships += "</Relationships>";
  content_types += "</Types>";

  std::string styles;
  if (layout.styles) {
    styles = *layout.styles;
  } else {
    styles = std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + std::string(flavour.main) +
             "\">" + std::string(kMinimalStyles) + "</styleSheet>";
  }
  std::vector<open_xml::ZipPart> parts = {
      {"[Content_Types].xml", std::move(content_types)},
      {"_rels/.rels",
       std::string(kXmlDeclaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           types + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", WorkbookPart(layout, flavour)},
      {"xl/_rels/workbook.xml.rels", std::move(relationships)},
      {"xl/styles.xml", std::move(styles)},
  };
  if (layout.theme)
    parts.push_back({"xl/theme/theme1.xml", *layout.theme});
  for (open_xml::ZipPart& sheet : sheets)
    parts.push_back(std::move(sheet));
  for (open_xml::ZipPart& image : media)
    parts.push_back(std::move(image));
  return open_xml::ZipInMemory(parts);
}

}  // namespace
}  // namespace xlsx

std::optional<std::string> BuildXlsx(const XlsxWorkbook& layout,
                                     std::span<const std::u16string> texts, bool an_file) {
  try {
    if (texts.size() != layout.texts.size() || layout.sheets.empty())
      return std::nullopt;
    return xlsx::BuildPackage(layout, texts, an_file);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qevra::formats
