// tests/formats/open_xml_package_test.cc
//
// The Open XML package module: target resolution, relationships, item lookup, the
// whole-package inflate budget, the parser's event interface, and zips that office
// programs and mail gateways write a little off the book (a local header that disagrees
// with the central directory, bytes after its end). The Word and Excel readers' own tests
// cover the guard through whole documents.
#include "formats/open_xml_package.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "formats/docx_file.h"
#include "tests/support/temp_dir.h"

namespace qevra::formats::open_xml {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Each case gives the part a relationship belongs to (empty for the package itself) and its
// Target. The resolved item name is expected without a leading slash and with dot segments folded.
// It is nullopt when the path would climb above the root, uses a backslash or another scheme, or
// is left empty.
TEST(OpenXmlPackageTest, TargetsResolveAgainstTheirSourcePart) {
  constexpr struct {
    const char* rule;
    std::string_view source;
    std::string_view target;
    std::optional<std::string_view> item;
  } kCases[] = {
      {"package: relative to the root", "", "xl/workbook.xml", "xl/workbook.xml"},
      {"package: a leading slash", "", "/book/main.xml", "book/main.xml"},
      {"a part: relative to its folder", "xl/workbook.xml", "worksheets/sheet1.xml",
       "xl/worksheets/sheet1.xml"},
      {"a part: absolute from the root", "xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
      {"a part: .. climbs out of its folder", "xl/workbook.xml", "../theme/t.xml", "theme/t.xml"},
      {"a part at the root", "main.xml", "sheet.xml", "sheet.xml"},
      {"dots and empty segments", "a/b/c.xml", "./d//../e.xml", "a/b/e.xml"},
      {"query and fragment dropped", "", "word/document.xml?x=1#top", "word/document.xml"},
      {"climbing above the root", "xl/workbook.xml", "../../etc/passwd", std::nullopt},
      {"climbing above the root from it", "", "../x.xml", std::nullopt},
      {"a backslash", "", "word\\document.xml", std::nullopt},
      {"another scheme", "xl/workbook.xml", "file:///etc/passwd", std::nullopt},
      {"nothing left", "", "/", std::nullopt},
  };
  // For example, "a/b/c.xml" with "./d//../e.xml": the folder is a/b, the "." and the empty
  // segment drop out, and "d" then ".." cancel, leaving a/b/e.xml.
  for (const auto& c : kCases) {
    const std::optional<std::string> item = ResolveTarget(c.source, c.target);
    // The case's string_view is copied into a std::string so that both sides compare as
    // optional<string>.
    const std::optional<std::string> expected =
        c.item ? std::optional<std::string>(*c.item) : std::nullopt;
    EXPECT_EQ(item, expected) << c.rule;
  }
  // A relationships part sits in a _rels folder beside its source part, with .rels added to the
  // source's name. The package's own relationships part is _rels/.rels.
  EXPECT_EQ(RelationshipsPartName(""), "_rels/.rels");
  EXPECT_EQ(RelationshipsPartName("book/main.xml"), "book/_rels/main.xml.rels");
  EXPECT_EQ(RelationshipsPartName("main.xml"), "_rels/main.xml.rels");
}

// Six relationships, of which only rId1, rId3 and rId6 are expected to be listed. rId2 is
// External, rId4 has no Target, and rId5 is in a namespace other than the relationships one.
constexpr std::string_view kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"t/sheet\" Target=\"sheets/one.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"t/link\" Target=\"https://example.com/\" "
    "TargetMode=\"External\"/>"
    "<Relationship Id=\"rId3\" Type=\"t/sheet\" Target=\"../../out.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"t/notarget\"/>"
    "<x:Relationship xmlns:x=\"urn:other\" Id=\"rId5\" Type=\"t/sheet\" Target=\"a.xml\"/>"
    "<Relationship Id=\"rId6\" Type=\"t/styles\" Target=\"/Styles%20Part.xml\"/>"
    "</Relationships>";

// Zips the parts in memory. A failure is recorded as a test failure and yields empty bytes, so the
// caller's open fails as well.
std::string PackageBytes(const std::vector<ZipPart>& parts) {
  std::optional<std::string> bytes = ZipInMemory(parts);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// The rels part is stored as "Book/_Rels/Main.xml.rels" yet is found for "book/main.xml", which
// shows that part lookup ignores letter case.
TEST(OpenXmlPackageTest, RelationshipsListInternalTargetsResolvedAndItemsAreFoundWithoutCase) {
  const std::string bytes = PackageBytes({
      {"Book/_Rels/Main.xml.rels", std::string(kRels)},
      {"book/main.xml", "<w/>"},
      {"Styles Part.xml", "<s/>"},
  });
  std::optional<Package> package = Package::OpenBytes(bytes).package;
  ASSERT_TRUE(package.has_value());
  const std::optional<std::vector<Relationship>> list = package->Relationships("book/main.xml", {});
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u) << "external, target-less and foreign ones are not listed";
  EXPECT_EQ((*list)[0].id, "rId1");
  EXPECT_EQ((*list)[0].target, "book/sheets/one.xml");
  EXPECT_EQ((*list)[1].id, "rId3");
  // rId3 is still listed under its id, but its "../../out.xml" resolves above the root, so its
  // target is empty.
  EXPECT_EQ((*list)[1].target, std::nullopt) << "a target above the root";
  EXPECT_EQ((*list)[2].type, "t/styles");
  ASSERT_TRUE((*list)[2].target.has_value());
  // The stored name has a space where the Target spells %20, so this lookup only succeeds through
  // percent-decoding.
  const std::optional<Package::Item> styles = package->Locate(*(*list)[2].target);
  ASSERT_TRUE(styles.has_value()) << "found percent-decoded";
  EXPECT_EQ(package->Inflate(*styles, 100, {}), "<s/>");
  EXPECT_TRUE(package->Locate("BOOK/MAIN.XML").has_value());
  EXPECT_FALSE(package->Locate("book/other.xml").has_value());
  // No "_rels/.rels" is among the parts, so the package's own relationships come back as nullopt
  // rather than an empty list.
  EXPECT_FALSE(package->Relationships("", {}).has_value()) << "no package relationships part";
}

// With a budget of 1000, inflating a's 600 bytes leaves 400, which is too little for b's 600.
TEST(OpenXmlPackageTest, TheBudgetCountsEveryItemInflated) {
  const std::string bytes = PackageBytes({
      {"a.xml", std::string(600, 'a')},
      {"b.xml", std::string(600, 'b')},
  });
  std::optional<Package> package = Package::OpenBytes(bytes, 1000).package;
  ASSERT_TRUE(package.has_value());
  const std::optional<Package::Item> a = package->Locate("a.xml");
  const std::optional<Package::Item> b = package->Locate("b.xml");
  ASSERT_TRUE(a && b);
  // The second argument caps this one item: 599 is below a's 600 bytes, so the inflate fails. The
  // later check of exactly 400 left shows this failed try drew nothing from the budget.
  EXPECT_FALSE(package->Inflate(*a, 599, {}).has_value()) << "past the item's own cap";
  EXPECT_TRUE(package->Inflate(*a, 600, {}).has_value());
  EXPECT_EQ(package->Budget(), 400u);
  EXPECT_FALSE(package->Inflate(*b, 600, {}).has_value()) << "past what the budget has left";

  // Bytes inflated on its behalf elsewhere (from a package inside it) are charged too.
  std::optional<Package> charged = Package::OpenBytes(bytes, 1300).package;
  ASSERT_TRUE(charged.has_value());
  // Spend charges bytes directly. 1300 less 101 and a's 600 leaves 599, one short of b's 600.
  charged->Spend(101);
  EXPECT_TRUE(charged->Inflate(*a, 600, {}).has_value());
  EXPECT_FALSE(charged->Inflate(*b, 600, {}).has_value()) << "101 + 600 + 600 pass 1300";
  // 1000 exceeds the 599 left, and Budget must report 0 rather than wrap around.
  charged->Spend(1000);
  EXPECT_EQ(charged->Budget(), 0u) << "a charge past the budget leaves nothing";
}

// Records what the parser reports, and refuses at the element named `refuse_at`.
class Recorder final : public XmlHandler {
 public:
  // Logs each start tag as "<uri|local", followed by " uri|local=value" for each attribute. An
  // unprefixed name has an empty URI, so it shows as "|r". Returning false at refuse_at is what
  // stops the parse.
  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    log += "<" + std::string(element.uri) + "|" + std::string(element.local);
    attributes.ForEach([this](const XmlName& name, std::string_view value) {
      log += " " + std::string(name.uri) + "|" + std::string(name.local) + "=" + std::string(value);
    });
    log += ">";
    return element.local != refuse_at;
  }
  // End logs only the local name, which is why the expected logs close tags without a URI.
  bool End(const XmlName& element) override {
    log += "</" + std::string(element.local) + ">";
    return true;
  }
  // Text is appended unmarked, so in the log it sits between the tags as it does in the source.
  bool Text(std::string_view utf8) override {
    log += utf8;
    return true;
  }

  // Empty by default; an element's local name is never empty, so by default nothing is refused.
  std::string refuse_at;
  std::string log;
};

// kCaps is loose except for its 10 attributes per element, which the eleven-attribute case exceeds
// by one.
TEST(OpenXmlPackageTest, PartsAreParsedWithNamespacesDepthAndRefusals) {
  constexpr MarkupCaps kCaps = {.elements = 1000, .attributes = 1000, .attributes_per_element = 10};
  const struct {
    const char* rule;
    std::string xml;
    std::string refuse_at;
    bool parsed;
    std::string log;
  } kCases[] = {
      {"names by URI, a prefixed attribute, text",
       "<p:r xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\">x</p:r>", "", true,
       "<urn:p|r |a=1 urn:p|b=2>x</r>"},
      {"a default namespace", "<r xmlns=\"urn:d\"><s/></r>", "", true,
       "<urn:d|r><urn:d|s></s></r>"},
      {"a handler's refusal ends the parse", "<r><s/><t/></r>", "s", false, "<|r><|s>"},
      {"a DTD is refused", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "", false, ""},
      {"malformed XML", "<r><s></r>", "", false, "<|r><|s>"},
      {"more attributes on one element than the cap",
       "<r a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a10=''/>", "", false, ""},
  };
  // Each case is zipped as its own package and parsed with a 1 MiB cap on the part. The malformed
  // case logs "<|r><|s>" because events reach the handler before the mismatched "</r>" is found.
  // The DTD and eleven-attribute cases log nothing, so they are refused before their first element
  // is reported.
  for (const auto& c : kCases) {
    const std::string bytes = PackageBytes({{"part.xml", c.xml}});
    std::optional<Package> package = Package::OpenBytes(bytes).package;
    ASSERT_TRUE(package.has_value()) << c.rule;
    Recorder recorder;
    recorder.refuse_at = c.refuse_at;
    EXPECT_EQ(package->Parse(*package->Locate("part.xml"), 1 << 20, kCaps, recorder, {}), c.parsed)
        << c.rule;
    EXPECT_EQ(recorder.log, c.log) << c.rule;
  }
  // kMaxDepth nested elements must parse and one level more must fail, so the depth limit is
  // inclusive.
  for (const int levels : {kMaxDepth, kMaxDepth + 1}) {
    std::string xml;
    for (int i = 0; i < levels; ++i)
      xml += "<a>";
    for (int i = 0; i < levels; ++i)
      xml += "</a>";
    const std::string bytes = PackageBytes({{"part.xml", xml}});
    std::optional<Package> package = Package::OpenBytes(bytes).package;
    ASSERT_TRUE(package.has_value());
    Recorder recorder;
    EXPECT_EQ(package->Parse(*package->Locate("part.xml"), 1 << 20, kCaps, recorder, {}),
              levels == kMaxDepth)
        << levels << " levels";
  }
}

// A part is parsed as it is inflated, so it reaches the parser cut anywhere: the parse
// and the markup count must not depend on where. Each part is parsed whole, cut in two at
// every place, and fed one byte at a time.
TEST(OpenXmlPackageTest, APartCutAnywhereIsParsedAndCountedAsWhole) {
  // Three elements and three attributes in all, at most two attributes per element, so each
  // over-cap case passes its cap by exactly one.
  constexpr MarkupCaps kThree = {.elements = 3, .attributes = 3, .attributes_per_element = 2};
  // Builds UTF-16 from ASCII: a byte-order mark first, then each character widened with a zero
  // byte on the side that byte order calls for.
  const auto utf16 = [](std::string_view ascii, bool little_endian) {
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii)
      bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
  };
  // `log` is what the handler hears of a part parsed; of a part refused, what it must
  // never hear (the markup past a cap), wherever the part is cut.
  const struct {
    const char* rule;
    std::string xml;
    bool within_caps;
    bool parsed;
    std::string log;
  } kCases[] = {
      {"markup inside a comment, CDATA and a processing instruction is not counted",
       "<?xml version=\"1.0\"?><r><!-- <a><b><c> --><![CDATA[<d><e>]]><?p <f><g>?>x</r>", true,
       true, "<|r><d><e>x</r>"},
      {"a quoted > and = stay inside their start tag", "<r a=\"x>y\" b='1=2'><s/><t/></r>", true,
       true, "<|r |a=x>y |b=1=2><|s></s><|t></t></r>"},
      {"references", "<r a=\"&amp;&#x41;\">&lt;&#12354;&gt;</r>", true, true,
       "<|r |a=&A><\xE3\x81\x82></r>"},
      {"UTF-16, little-endian", utf16("<r a='1'><s/>x</r>", true), true, true,
       "<|r |a=1><|s></s>x</r>"},
      {"a part that stops inside a tag", "<r><s a='1'", true, false, "<|u"},
      {"one start tag more than the cap", "<r><s/><t/><u/></r>", false, false, "<|u"},
      {"UTF-16, big-endian, one start tag more than the cap", utf16("<r><s/><t/><u/></r>", false),
       false, false, "<|u"},
      {"one attribute more than an element may have", "<r a='1' b='2' c='3'/>", false, false,
       "<|r"},
      {"one attribute more than the part may have", "<r a='1' b='2'><s c='3' d='4'/></r>", false,
       false, "<|s"},
      {"a DTD", "<!DOCTYPE r><r/>", false, false, "<|r"},
  };
  // MarkupWithinCaps is checked on the whole text against the same caps, so each case pins both
  // the up-front count and the streamed parse.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(MarkupWithinCaps(c.xml, kThree), c.within_caps);
    // Whole, cut in two at each place, then byte by byte.
    std::vector<std::vector<std::string_view>> cuts = {{c.xml}};
    // The cut runs from 0 to the size inclusive, so one piece of the first and last pairs is
    // empty, and the parser must accept an empty Feed.
    for (std::size_t cut = 0; cut <= c.xml.size(); ++cut)
      cuts.push_back({std::string_view(c.xml).substr(0, cut), std::string_view(c.xml).substr(cut)});
    // The last entry holds one single-byte view per byte, so UTF-16 units and multi-byte UTF-8
    // characters are split across feeds.
    std::vector<std::string_view>& bytes = cuts.emplace_back();
    for (std::size_t i = 0; i < c.xml.size(); ++i)
      bytes.push_back(std::string_view(c.xml).substr(i, 1));
    for (const std::vector<std::string_view>& pieces : cuts) {
      Recorder recorder;
      XmlPieceParser parser(kThree, recorder, {});
      bool parsed = true;
      for (const std::string_view piece : pieces)
        parsed = parsed && parser.Feed(piece);
      parsed = parser.Finish() && parsed;
      const std::string where =
          pieces.size() == 2 ? "cut at " + std::to_string(pieces[0].size()) : "in pieces";
      EXPECT_EQ(parsed, c.parsed) << where;
      // For a refused part only an absence is checked: the markup past the cap, such as "<|u",
      // must never reach the handler, however the bytes were cut.
      if (c.parsed)
        EXPECT_EQ(recorder.log, c.log) << where;
      else
        EXPECT_EQ(recorder.log.find(c.log), std::string::npos) << where << ": " << recorder.log;
    }
  }
}

// Renames every stored copy of `from` in the archive `bytes` (local headers and central
// directory alike) to `to`, of the same length: names libzip would not write.
std::string Renamed(std::string bytes, std::string_view from, std::string_view to) {
  // The names must keep their length so that every byte after them stays at its offset. The search
  // restarts past the replacement, so text that `to` writes is not matched again.
  EXPECT_EQ(from.size(), to.size());
  for (std::size_t at = bytes.find(from); at != std::string::npos;
       at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  return bytes;
}

// Only the stored name of the second entry changes between cases. This shows which name clashes
// stop the package from opening, and how backslash names are looked up.
TEST(OpenXmlPackageTest, ItemNamesAreOneEachAndBackslashesReadAsSlashesWhenThatIsUnique) {
  const std::string two = PackageBytes({{"xl/one.xml", "<a/>"}, {"xl/two.xml", "<b/>"}});
  const struct {
    const char* rule;
    std::string bytes;
    bool opens;
    std::string_view locate;  // looked up when it opens
    std::optional<std::string_view> bytes_found;
  } kCases[] = {
      {"distinct names", two, true, "XL/TWO.xml", "<b/>"},
      {"the same name twice", Renamed(two, "xl/two.xml", "xl/one.xml"), false, "", {}},
      {"the same name in other letter case",
       Renamed(two, "xl/two.xml", "XL/ONE.XML"),
       false,
       "",
       {}},
      {"backslashes read as slashes", Renamed(two, "xl/two.xml", "xl\\two.xml"), true, "xl/two.xml",
       "<b/>"},
      {"backslashes read as slashes, in any letter case", Renamed(two, "xl/two.xml", "XL\\Two.xml"),
       true, "xl/two.XML", "<b/>"},
      {"backslashes as stored when slashes would clash", Renamed(two, "xl/two.xml", "xl\\one.xml"),
       true, "xl/one.xml", "<a/>"},
      {"the clashing backslash name is found as stored", Renamed(two, "xl/two.xml", "xl\\one.xml"),
       true, "xl\\one.xml", "<b/>"},
  };
  // A package that fails to open must report kUnreadable, and one that opens must report kOpen.
  // For those that open, the case's name is looked up and its bytes inflated under a 100-byte cap.
  for (const auto& c : kCases) {
    OpenedPackage opened = Package::OpenBytes(c.bytes);
    ASSERT_EQ(opened.package.has_value(), c.opens) << c.rule;
    EXPECT_EQ(opened.status, c.opens ? PackageStatus::kOpen : PackageStatus::kUnreadable) << c.rule;
    if (!opened.package)
      continue;
    const std::optional<Package::Item> item = opened.package->Locate(c.locate);
    ASSERT_EQ(item.has_value(), c.bytes_found.has_value()) << c.rule;
    if (item) {
      EXPECT_EQ(opened.package->Inflate(*item, 100, {}), std::string(*c.bytes_found)) << c.rule;
    }
  }
}

// What a writer lists ([Content_Types].xml, relationships parts) reads back as listed, and
// the main part is found through the package relationships.
TEST(OpenXmlPackageTest, ListedPartsAndRelationshipsReadBackAndNameTheMainPart) {
  // The types carry parameters and mixed case. Of is expected to return them lower-cased and
  // without parameters, for a part name in any case, with or without a leading slash.
  const PartType types[] = {
      {"ppt/presentation.xml", "application/x-main+xml; charset=\"utf-8\""},
      {"ppt/slides/slide1.xml", "Application/X-Slide+XML"},
      {"a&b.xml", "application/x-amp"},
  };
  // Only rId2 has the office-document type, so it is the one MainPart is expected to follow; rId1
  // is passed over.
  const RelationshipToWrite package_relationships[] = {
      {"rId1", "t/other", "docProps/core.xml"},
      {"rId2", std::string(kOfficeDocumentTransitional), "ppt/presentation.xml"},
  };
  const RelationshipToWrite main_relationships[] = {
      {"rId1", "t/slide", "slides/slide1.xml"},
      {"rId2", "t/odd", "a&b.xml"},
  };
  // The "&" in a part name checks that the written content types and relationships escape it and
  // that reading unescapes it.
  const std::string bytes = PackageBytes({
      {"[Content_Types].xml", ContentTypesXml(types)},
      {"_rels/.rels", RelationshipsXml(package_relationships)},
      {"ppt/_rels/presentation.xml.rels", RelationshipsXml(main_relationships)},
      {"ppt/presentation.xml", "<p/>"},
      {"ppt/slides/slide1.xml", "<s/>"},
      {"a&b.xml", "<x/>"},
      {"media/image1.png", "png"},
  });
  std::optional<Package> package = Package::OpenBytes(bytes).package;
  ASSERT_TRUE(package.has_value());
  EXPECT_EQ(package->MainPart({}), "ppt/presentation.xml");
  const std::optional<ContentTypes> listed = package->ReadContentTypes({});
  ASSERT_TRUE(listed.has_value());
  const struct {
    std::string_view part;
    std::string_view type;
  } kTypes[] = {
      {"ppt/presentation.xml", "application/x-main+xml"},  // parameters left out
      {"/PPT/Slides/Slide1.xml", "application/x-slide+xml"},
      {"a&b.xml", "application/x-amp"},
      {"other.xml", "application/xml"},  // by extension
      {"x/_rels/y.xml.rels", "application/vnd.openxmlformats-package.relationships+xml"},
      {"media/image1.png", ""},
  };
  // "other.xml" and the .rels path are not listed by name but still get types from their
  // extensions, while the unlisted .png reads as an empty string.
  for (const auto& t : kTypes)
    EXPECT_EQ(listed->Of(t.part), t.type) << t.part;
  const std::optional<std::vector<Relationship>> list =
      package->Relationships("ppt/presentation.xml", {});
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].target, "ppt/slides/slide1.xml");
  // "a&b.xml" resolves against the main part's folder, giving "ppt/a&b.xml". Only the relationship
  // is read here, so it does not matter that no part has that name.
  EXPECT_EQ((*list)[1].target, "ppt/a&b.xml");
  EXPECT_EQ((*list)[1].type, "t/odd");

  // These package relationships hold only the slide and odd types, none of the office-document
  // type, so MainPart finds nothing.
  const std::string no_main = PackageBytes({{"_rels/.rels", RelationshipsXml(main_relationships)}});
  EXPECT_EQ(Package::OpenBytes(no_main).package->MainPart({}), std::nullopt);
}

// A document as BuildDocx writes it, reshaped as some writers leave zips; read back whole.
TEST(OpenXmlPackageTest, ZipsThatDisagreeWithThemselvesHarmlesslyAreRead) {
  const std::vector<std::u16string> paragraphs = {u"一行目", u"second"};
  const std::optional<std::string> built = BuildDocx(paragraphs);
  ASSERT_TRUE(built.has_value());
  // The bytes must start with a local file header signature, so offsets 10 and 12 fall inside the
  // first entry's local header.
  ASSERT_EQ(built->compare(0, 4, "PK\x03\x04"), 0);

  std::string other_time = *built;
  // The XOR changes the stamps in the local header only; the central directory keeps the
  // originals.
  other_time[10] = static_cast<char>(other_time[10] ^ 0x21);  // the local header's time
  other_time[12] = static_cast<char>(other_time[12] ^ 0x01);  // and date
  // The length 16 keeps the embedded NULs, which a plain literal would end at.
  const std::string trailing = *built + std::string("\r\n\0\0 stray bytes", 16);

  const struct {
    const char* rule;
    // The cases hold references to the strings above, which outlive the loop.
    const std::string& bytes;
  } kCases[] = {
      {"a local header's time stamp differs from its central-directory entry", other_time},
      {"stray bytes after the end of the central directory", trailing},
  };
  // Each reshaped zip must read as the same paragraphs both from memory and from a file on disk.
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadDocxFromBytes(c.bytes).value, paragraphs) << c.rule;
    const TempDir dir;
    EXPECT_EQ(ReadDocx(WriteFile(dir, "shape.docx", c.bytes)).value, paragraphs) << c.rule;
  }
}

}  // namespace
}  // namespace qevra::formats::open_xml
