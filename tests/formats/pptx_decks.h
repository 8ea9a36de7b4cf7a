// tests/formats/pptx_decks.h
//
// Presentations for the PowerPoint tests, zipped from XML written out in the tests: a
// Deck names what a case is about (its slides' shapes, notes, master and layout shapes,
// parts beside them) and DeckBytes zips it with a master, a layout and a theme in the
// usual places. Shape helpers write the DrawingML a case needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/zip_builder.h"

namespace qevra::formats::pptx_decks {

// One relationship as Rels writes it: the Type is type_family (or, when that is empty, TypeFamily
// of the deck's strictness) followed by type, and external adds TargetMode="External". The target
// is written as given, relative to the part that owns the rels file.
struct Link {
  std::string id;
  std::string type;  // the last segment: "image", "chart", "hyperlink" ...
  std::string target;
  bool external = false;
  std::string type_family;  // empty: the deck's own family of types
};

// A part put beside the deck, with its content type (empty: none given).
struct Extra {
  // The zip path of the part, without a leading slash, because override_type adds one when it
  // writes an Override.
  std::string name;
  std::string bytes;
  std::string content_type;
};

// One slide. DeckBytes writes it as ppt/slides/slideN.xml, where N is its position counted from 1,
// and gives it its own rels part.
struct Slide {
  std::string shapes;      // inside p:spTree
  std::string after_tree;  // after p:clrMapOvr: p:transition, p:timing ...
  // When true, the slide element gets show="0".
  bool hidden = false;
  std::string name;   // p:cSld's name
  std::string notes;  // the shapes of its notes slide; none when empty
  // The slide's own relationships. DeckBytes appends rIdL for the layout and, when there are
  // notes, rIdNotes, so a case's links should use other ids; nothing here checks for duplicate
  // ids.
  std::vector<Link> links;
};

// What one test case needs. DeckBytes supplies everything else, namely the master, the layout, the
// theme and, when any slide has notes, a notes master.
struct Deck {
  std::vector<Slide> slides;
  std::string master_shapes;  // after the master's title placeholder
  std::string layout_shapes;  // after the layout's title placeholder
  // Switches the namespaces, the relationship type family, the theme namespace and the table uri
  // to their strict forms. The content-type and package-relationship namespaces are the same
  // either way.
  bool strict = false;
  std::string presentation_extra;  // after p:notesSz
  // Appended after the built-in presentation links (master, theme, notes master, slides), so these
  // can point at parts given in extras.
  std::vector<Link> presentation_links;
  std::vector<Link> package_links;
  std::vector<Extra> extras;
  // Written as the Override for ppt/presentation.xml, so a case can swap it to test how a
  // different main content type is handled.
  std::string main_type =
      "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
};

// Each choice starts with a space so it can follow an element name directly, as in "<p:sld" + ns.
inline std::string Namespaces(bool strict) {
  return strict ? " xmlns:a=\"http://purl.oclc.org/ooxml/drawingml/main\""
                  " xmlns:r=\"http://purl.oclc.org/ooxml/officeDocument/relationships\""
                  " xmlns:p=\"http://purl.oclc.org/ooxml/presentationml/main\""
                : " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                  " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                  " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
}

// Ends with a slash so that a Link's short type, such as "image", can be appended to it.
inline std::string TypeFamily(bool strict) {
  return strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships/"
                : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
}

// A paragraph of one run.
inline std::string P(std::string_view text) {
  // The text goes in unescaped, so it must already be valid XML character data; the run's language
  // is always ja-JP.
  return "<a:p><a:r><a:rPr lang=\"ja-JP\" dirty=\"0\"/><a:t>" + std::string(text) +
         "</a:t></a:r></a:p>";
}

// A text box (or, with `placeholder`, a placeholder: "type=\"title\"") holding `paragraphs`.
inline std::string Sp(int id, std::string_view paragraphs, std::string_view placeholder = {},
                      std::string_view properties = {}) {
  // With a placeholder, its text becomes the attributes of p:ph, for example "type=\"title\""
  // gives <p:ph type="title"/>; without one, nvPr stays empty.
  std::string nv = placeholder.empty()
                       ? "<p:nvPr/>"
                       : "<p:nvPr><p:ph " + std::string(placeholder) + "/></p:nvPr>";
  // The properties string is pasted inside the cNvPr start tag after the name, so it must begin
  // with a space. Every shape has the same position, size and 90% autofit font scale, and only id
  // and name vary: Sp(5, ...) is named "Shape 5".
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " +
         std::to_string(id) + "\"" + std::string(properties) + "/><p:cNvSpPr txBox=\"1\"/>" + nv +
         "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"457200\"/>"
         "<a:ext cx=\"4572000\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
         "</a:prstGeom></p:spPr><p:txBody><a:bodyPr><a:normAutofit fontScale=\"90000\"/>"
         "</a:bodyPr><a:lstStyle/>" +
         std::string(paragraphs) + "</p:txBody></p:sp>";
}

// A picture showing the image of relationship `id`.
inline std::string Pic(int id, std::string_view rel_id, std::string_view properties = {}) {
  // The rel_id is written into r:embed and must match an image Link in the slide's links. The
  // properties string is pasted the same way as in Sp.
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " +
         std::to_string(id) + "\"" + std::string(properties) +
         "/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
         std::string(rel_id) +
         "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
         "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// A graphic frame holding `graphic_data` under the data uri `uri`.
inline std::string Frame(int id, std::string_view uri, std::string_view graphic_data) {
  // The graphic_data is inserted unescaped inside a:graphicData; the frame's position and size are
  // fixed.
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"Frame " + std::to_string(id) +
         "\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"4572000\" cy=\"1828800\"/></p:xfrm><a:graphic><a:graphicData "
         "uri=\"" +
         std::string(uri) + "\">" + std::string(graphic_data) +
         "</a:graphicData></a:graphic></p:graphicFrame>";
}

// A table of rows of cells, each cell's XML attributes and paragraphs given.
struct Cell {
  std::string attributes;
  std::string paragraphs;
};
// Builds the a:tbl XML and wraps it with Frame under the table uri chosen by strict. Because
// rows.at(0) throws std::out_of_range when rows is empty, at least one row is needed.
inline std::string Table(int id, const std::vector<std::vector<Cell>>& rows, bool strict = false) {
  std::string xml = "<a:tbl><a:tblPr firstRow=\"1\"/><a:tblGrid>";
  // The grid has as many columns as the first row has cells, each 1524000 wide; the lengths of
  // later rows are not compared with it.
  for (std::size_t c = 0; c < rows.at(0).size(); ++c)
    xml += "<a:gridCol w=\"1524000\"/>";
  xml += "</a:tblGrid>";
  for (const auto& row : rows) {
    xml += "<a:tr h=\"370840\">";
    for (const Cell& cell : row) {
      // A cell's attributes are pasted after "<a:tc", so they must begin with a space. A cell with
      // no paragraphs gets one empty paragraph holding only an end-run property.
      xml += "<a:tc" + cell.attributes + "><a:txBody><a:bodyPr/><a:lstStyle/>" +
             (cell.paragraphs.empty() ? "<a:p><a:endParaRPr lang=\"ja-JP\"/></a:p>"
                                      : cell.paragraphs) +
             "</a:txBody><a:tcPr/></a:tc>";
    }
    xml += "</a:tr>";
  }
  xml += "</a:tbl>";
  return Frame(id,
               strict ? "http://purl.oclc.org/ooxml/drawingml/table"
                      : "http://schemas.openxmlformats.org/drawingml/2006/table",
               xml);
}

// The child offset and extent equal the group's own, so the coordinates of the nested shapes are
// not scaled or moved.
inline std::string Group(int id, std::string_view shapes) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Group " +
         std::to_string(id) +
         "\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"4572000\" cy=\"914400\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt "
         "cx=\"4572000\" cy=\"914400\"/></a:xfrm></p:grpSpPr>" +
         std::string(shapes) + "</p:grpSp>";
}

// The Relationships namespace is the same for strict and transitional decks; only the type prefix
// of a link without its own type_family follows strict.
inline std::string Rels(const std::vector<Link>& links, bool strict) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Link& link : links) {
    xml += "<Relationship Id=\"" + link.id + "\" Type=\"" +
           (link.type_family.empty() ? TypeFamily(strict) : link.type_family) + link.type +
           "\" Target=\"" + link.target + "\"" + (link.external ? " TargetMode=\"External\"" : "") +
           "/>";
  }
  return xml + "</Relationships>";
}

// A one-pixel picture.
inline std::string PngBytes() {
  static constexpr char kPng[] =
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
      "IDATx\x9c"
      "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae"
      "B`\x82";
  // The length is passed explicitly because the literal contains NUL bytes. Subtracting 1 drops
  // the terminator that the literal adds, so the string holds exactly the picture's bytes.
  return std::string(kPng, sizeof(kPng) - 1);
}

inline std::string Theme(bool strict) {
  const std::string a = strict ? "http://purl.oclc.org/ooxml/drawingml/main"
                               : "http://schemas.openxmlformats.org/drawingml/2006/main";
  std::string colours;
  // All twelve scheme colours get the same value, which is enough for a theme that only needs to
  // be present and complete.
  for (const char* name : {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4",
                           "accent5", "accent6", "hlink", "folHlink"})
    colours += std::string("<a:") + name + "><a:srgbClr val=\"336699\"/></a:" + name + ">";
  std::string fills = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  std::string lines =
      "<a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>";
  // Each style list holds three identical entries of fills, lines, empty effects or background
  // fills, all using the placeholder colour.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a:theme xmlns:a=\"" + a +
         "\" name=\"Office Theme\"><a:themeElements><a:clrScheme name=\"Office\">" + colours +
         "</a:clrScheme><a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri\"/>"
         "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin "
         "typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
         "</a:fontScheme><a:fmtScheme name=\"Office\"><a:fillStyleLst>" +
         fills + fills + fills + "</a:fillStyleLst><a:lnStyleLst>" + lines + lines + lines +
         "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle>"
         "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>"
         "</a:effectStyle></a:effectStyleLst><a:bgFillStyleLst>" +
         fills + fills + fills + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

// The deck's package: slide N at ppt/slides/slideN.xml, its notes at
// ppt/notesSlides/notesSlideN.xml, one master, one layout, one theme, a notes master when
// a slide has notes, and the extras.
inline std::optional<std::string> DeckBytes(const Deck& deck) {
  using testing_support::ZipEntry;
  const bool strict = deck.strict;
  const std::string ns = Namespaces(strict);
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  // Every spTree opens with a group of id 1 and an empty name, so shapes given by a case start at
  // id 2, as the prompt title on the master and the layout does.
  const std::string tree_start =
      "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>";
  // Written only in the master and the notes master; the slides, notes slides and the layout map
  // to the master's colours.
  const std::string color_map =
      "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
      "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
      "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>";
  // Decides whether the notes master part, its Override, its rIdN link and the notesMasterIdLst
  // are written at all.
  bool any_notes = false;
  for (const Slide& slide : deck.slides)
    any_notes = any_notes || !slide.notes.empty();

  std::string types =
      decl +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
  // Every call appends to types. The closing </Types> is added only when the entries are finished,
  // so each Override, including those for extras, must be added before that.
  const auto override_type = [&](std::string_view part, std::string_view type) {
    types += "<Override PartName=\"/" + std::string(part) + "\" ContentType=\"" +
             std::string(type) + "\"/>";
  };
  const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
  override_type("ppt/presentation.xml", deck.main_type);
  override_type("ppt/slideMasters/slideMaster1.xml", pml + "slideMaster+xml");
  override_type("ppt/slideLayouts/slideLayout1.xml", pml + "slideLayout+xml");
  override_type("ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  if (any_notes)
    override_type("ppt/notesMasters/notesMaster1.xml", pml + "notesMaster+xml");

  std::vector<ZipEntry> entries;
  // The fixed ids rIdM and rIdT (and rIdN) are the ones that presentation.xml refers to by name
  // further down.
  std::vector<Link> presentation_links = {
      {.id = "rIdM", .type = "slideMaster", .target = "slideMasters/slideMaster1.xml"},
      {.id = "rIdT", .type = "theme", .target = "theme/theme1.xml"}};
  if (any_notes)
    presentation_links.push_back(
        {.id = "rIdN", .type = "notesMaster", .target = "notesMasters/notesMaster1.xml"});
  std::string slide_ids;
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const Slide& slide = deck.slides[i];
    const std::string n = std::to_string(i + 1);
    const std::string name = "ppt/slides/slide" + n + ".xml";
    override_type(name, pml + "slide+xml");
    presentation_links.push_back(
        {.id = "rIdS" + n, .type = "slide", .target = "slides/slide" + n + ".xml"});
    // Slide ids count from 256 in slide order: the third slide gets id="258" and r:id="rIdS3",
    // which matches the link pushed just above.
    slide_ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rIdS" + n + "\"/>";
    // Layout: declaration, p:sld with namespaces and the optional show="0", then p:cSld with an
    // optional name, the spTree holding the case's shapes, the master colour mapping, and finally
    // after_tree.
    entries.push_back(
        {.name = name,
         .bytes = decl + "<p:sld" + ns + (slide.hidden ? " show=\"0\"" : "") + "><p:cSld" +
                  (slide.name.empty() ? "" : " name=\"" + slide.name + "\"") + ">" + tree_start +
                  slide.shapes +
                  "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>" +
                  slide.after_tree + "</p:sld>"});
    // The slide's links are copied, so the Deck is left unchanged when the layout and notes links
    // are appended.
    std::vector<Link> links = slide.links;
    links.push_back(
        {.id = "rIdL", .type = "slideLayout", .target = "../slideLayouts/slideLayout1.xml"});
    // A notes slide shares its slide's number and links back to it and to the notes master; all
    // notes slides use the same notes master.
    if (!slide.notes.empty()) {
      const std::string notes = "ppt/notesSlides/notesSlide" + n + ".xml";
      override_type(notes, pml + "notesSlide+xml");
      links.push_back({.id = "rIdNotes",
                       .type = "notesSlide",
                       .target = "../notesSlides/notesSlide" + n + ".xml"});
      entries.push_back({.name = notes,
                         .bytes = decl + "<p:notes" + ns + "><p:cSld>" + tree_start + slide.notes +
                                  "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/>"
                                  "</p:clrMapOvr></p:notes>"});
      entries.push_back(
          {.name = "ppt/notesSlides/_rels/notesSlide" + n + ".xml.rels",
           .bytes = Rels(
               {{.id = "rId1", .type = "notesMaster", .target = "../notesMasters/notesMaster1.xml"},
                {.id = "rId2", .type = "slide", .target = "../slides/slide" + n + ".xml"}},
               strict)});
    }
    entries.push_back(
        {.name = "ppt/slides/_rels/slide" + n + ".xml.rels", .bytes = Rels(links, strict)});
  }
  // Added last, after every slide link, so a case link with an id that already exists is written
  // as a second relationship rather than replacing the first.
  for (const Link& link : deck.presentation_links)
    presentation_links.push_back(link);

  // One title placeholder of id 2, placed on both the master and the layout ahead of the case's
  // master and layout shapes.
  const std::string prompt_title =
      Sp(2,
         "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Click to edit Master title style</a:t></a:r>"
         "</a:p>",
         "type=\"title\"");
  // The sldIdLst is left out when there are no slides, so an empty deck still yields a
  // presentation part. The slide size is 4:3 in EMU, and presentation_extra follows notesSz.
  entries.push_back(
      {.name = "ppt/presentation.xml",
       .bytes = decl + "<p:presentation" + ns +
                "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdM\"/>"
                "</p:sldMasterIdLst>" +
                (any_notes ? "<p:notesMasterIdLst><p:notesMasterId r:id=\"rIdN\"/>"
                             "</p:notesMasterIdLst>"
                           : "") +
                (slide_ids.empty() ? "" : "<p:sldIdLst>" + slide_ids + "</p:sldIdLst>") +
                "<p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" "
                "cy=\"9144000\"/>" +
                deck.presentation_extra + "</p:presentation>"});
  entries.push_back(
      {.name = "ppt/_rels/presentation.xml.rels", .bytes = Rels(presentation_links, strict)});
  // The master refers to the single layout through rId1, which its rels file below points at the
  // layout part.
  entries.push_back({.name = "ppt/slideMasters/slideMaster1.xml",
                     .bytes = decl + "<p:sldMaster" + ns + "><p:cSld>" + tree_start + prompt_title +
                              deck.master_shapes + "</p:spTree></p:cSld>" + color_map +
                              "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                              "</p:sldLayoutIdLst></p:sldMaster>"});
  entries.push_back(
      {.name = "ppt/slideMasters/_rels/slideMaster1.xml.rels",
       .bytes = Rels(
           {{.id = "rId1", .type = "slideLayout", .target = "../slideLayouts/slideLayout1.xml"},
            {.id = "rId2", .type = "theme", .target = "../theme/theme1.xml"}},
           strict)});
  entries.push_back({.name = "ppt/slideLayouts/slideLayout1.xml",
                     .bytes = decl + "<p:sldLayout" + ns +
                              " type=\"title\"><p:cSld name=\"Title Slide\">" + tree_start +
                              prompt_title + deck.layout_shapes +
                              "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/>"
                              "</p:clrMapOvr></p:sldLayout>"});
  entries.push_back(
      {.name = "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
       .bytes = Rels(
           {{.id = "rId1", .type = "slideMaster", .target = "../slideMasters/slideMaster1.xml"}},
           strict)});
  entries.push_back({.name = "ppt/theme/theme1.xml", .bytes = Theme(strict)});
  // The notes master has an empty shape tree and points only at the shared theme.
  if (any_notes) {
    entries.push_back({.name = "ppt/notesMasters/notesMaster1.xml",
                       .bytes = decl + "<p:notesMaster" + ns + "><p:cSld>" + tree_start +
                                "</p:spTree></p:cSld>" + color_map + "</p:notesMaster>"});
    entries.push_back(
        {.name = "ppt/notesMasters/_rels/notesMaster1.xml.rels",
         .bytes =
             Rels({{.id = "rId1", .type = "theme", .target = "../theme/theme1.xml"}}, strict)});
  }
  // Extras are zipped with exactly the name and bytes given, even if the name equals a generated
  // part's path, and get an Override only when they have a content type.
  for (const Extra& extra : deck.extras) {
    entries.push_back({.name = extra.name, .bytes = extra.bytes});
    if (!extra.content_type.empty())
      override_type(extra.name, extra.content_type);
  }
  // The package relationship rId1 to ppt/presentation.xml comes first; the case's package links
  // follow it.
  std::vector<Link> package_links = {
      {.id = "rId1", .type = "officeDocument", .target = "ppt/presentation.xml"}};
  for (const Link& link : deck.package_links)
    package_links.push_back(link);
  entries.push_back({.name = "_rels/.rels", .bytes = Rels(package_links, strict)});
  // The content types entry is built last, when every Override is known, and is inserted at the
  // front so that it is the first entry in the archive.
  entries.insert(entries.begin(), {.name = "[Content_Types].xml", .bytes = types + "</Types>"});
  // The result is whatever ZipArchive returns for these entries, and the callers use value_or("")
  // on it.
  return testing_support::ZipArchive(entries);
}

}  // namespace qevra::formats::pptx_decks
