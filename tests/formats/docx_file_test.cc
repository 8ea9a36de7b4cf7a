// tests/formats/docx_file_test.cc
//
// The Word reader and writer. The documents read here are zipped by the tests
// themselves (tests/support/zip_builder.h), from XML written out below, so each case
// shows the one rule it is about.
#include "formats/docx_file.h"

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace qevra::formats {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Paragraphs = std::vector<std::u16string>;

// The paragraphs read, or nullopt when the reader refused the document as not readable
// (or was stopped); any other refusal fails the test.
std::optional<Paragraphs> Readable(Result<Paragraphs> read) {
  if (read.ok())
    return std::move(read.value);
  EXPECT_TRUE(read.outcome == Outcome::kWordReadError || read.outcome == Outcome::kStopped)
      << OutcomeName(read.outcome);
  return std::nullopt;
}

std::optional<Paragraphs> ReadDocxParagraphs(const fs::path& path,
                                             const std::stop_token& stop = {}) {
  return Readable(ReadDocx(path, stop));
}

std::optional<Paragraphs> ReadDocxParagraphsFromBytes(std::string_view bytes,
                                                      const std::stop_token& stop = {}) {
  return Readable(ReadDocxFromBytes(bytes, stop));
}

constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kStrictWordNs = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view kStrictOfficeDocument =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

// Namespaces that the bodies below use besides w:.
constexpr std::string_view kOtherNamespaces =
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\"";

using Part = testing_support::ZipEntry;
using testing_support::ZipMethod;

std::string ZipBytes(const std::vector<Part>& parts) {
  std::optional<std::string> bytes = testing_support::ZipArchive(parts);
  EXPECT_TRUE(bytes) << "the test's own archive";
  return std::move(bytes).value_or("");
}

std::string Rels(std::string_view relationships) {
  std::string xml(kDeclaration);
  xml += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  xml += relationships;
  xml += "</Relationships>";
  return xml;
}

std::string OfficeDocumentRel(std::string_view target, std::string_view type = kOfficeDocument) {
  return Rels("<Relationship Id=\"rId1\" Type=\"" + std::string(type) + "\" Target=\"" +
              std::string(target) + "\"/>");
}

// A main part whose body is `body`, with w: bound to `word_ns`.
std::string DocumentXml(std::string_view body, std::string_view word_ns = kWordNs) {
  std::string xml(kDeclaration);
  xml += "<w:document xmlns:w=\"" + std::string(word_ns) + "\"" + std::string(kOtherNamespaces) +
         "><w:body>";
  xml += body;
  xml += "</w:body></w:document>";
  return xml;
}

// The three parts a reader needs: content types, package relationships, main part.
std::vector<Part> Package(std::string document_xml) {
  std::vector<Part> parts(3);  // filled in place: a bomb's main part is not copied
  parts[0] = {"[Content_Types].xml",
              std::string(kDeclaration) +
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" "
                  "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"};
  parts[1] = {"_rels/.rels", OfficeDocumentRel("word/document.xml")};
  parts[2] = {"word/document.xml", std::move(document_xml)};
  return parts;
}

std::optional<Paragraphs> ReadBytes(std::string_view bytes) {
  const TempDir dir;
  return ReadDocxParagraphs(WriteFile(dir, "in.docx", bytes));
}

std::optional<Paragraphs> ReadParts(const std::vector<Part>& parts) {
  return ReadBytes(ZipBytes(parts));
}

std::optional<Paragraphs> ReadBody(std::string_view body) {
  return ReadParts(Package(DocumentXml(body)));
}

// The bytes of item `name` in the zip `bytes`, or "<missing>".
std::string ItemOf(const std::string& bytes, const char* name) {
  return testing_support::ZipEntryBytes(bytes, name).value_or("<missing>");
}

// ---------------------------------------------------------------------------
// Writing, then reading back.

TEST(DocxRoundTripTest, ReadsBackWhatWasWritten) {
  const struct {
    const char* rule;
    Paragraphs paragraphs;
  } kCases[] = {
      {"three paragraphs, the middle one empty", {u"first", u"", u"third"}},
      {"no paragraphs at all", {}},
      {"only an empty paragraph", {u""}},
      {"tabs and line breaks inside a paragraph, also at its edges",
       {u"Hello\tworld\nsecond line", u"\t", u"\n", u"\tlead and trail\n", u"a\t\tb\n\nc"}},
      {"leading, trailing and repeated spaces kept", {u"  lead", u"trail  ", u" ", u"a   b"}},
      {"Japanese", {u"日本語テキスト、全角　スペース", u"〜～－"}},
      {"characters above U+FFFF as surrogate pairs", {u"𠮷野家", u"🍣 and 𠮷"}},
      {"markup characters escaped", {u"a < b && c > d ]]> \"q\" 'a' &amp;"}},
      {"legal characters at the edges of the forbidden ranges",
       {u"\u0020\u007f\u0085\ud7ff\ue000\ufffd\u2028"}},
  };
  for (const auto& c : kCases) {
    const std::optional<std::string> bytes = BuildDocx(c.paragraphs);
    ASSERT_TRUE(bytes) << c.rule;
    const std::optional<Paragraphs> read = ReadBytes(*bytes);
    ASSERT_TRUE(read) << c.rule;
    EXPECT_EQ(*read, c.paragraphs) << c.rule;
  }
}

TEST(DocxRoundTripTest, EveryLineEndBecomesOneBreak) {
  const struct {
    const char* rule;
    std::u16string written;
    std::u16string read;
  } kCases[] = {
      {"CR LF is one break", u"a\r\nb", u"a\nb"},
      {"a lone CR is one break", u"a\rb\r", u"a\nb\n"},
      {"CR CR LF is two breaks", u"a\r\r\nb", u"a\n\nb"},
      {"LF CR is two breaks", u"a\n\rb", u"a\n\nb"},
  };
  for (const auto& c : kCases) {
    const std::optional<std::string> bytes = BuildDocx({c.written});
    ASSERT_TRUE(bytes) << c.rule;
    EXPECT_EQ(ReadBytes(*bytes), Paragraphs{c.read}) << c.rule;
  }
}

TEST(BuildDocxTest, RefusesCharactersXmlCannotCarry) {
  const struct {
    const char* rule;
    std::u16string text;
  } kCases[] = {
      {"U+0001", u"a\u0001b"},
      {"U+0000", std::u16string(u"a\0b", 3)},
      {"vertical tab", u"a\u000bb"},
      {"form feed", u"a\u000cb"},
      {"U+001F", u"\u001f"},
      {"U+FFFE", u"a\ufffe"},
      {"U+FFFF", u"\uffff"},
      {"lone high surrogate at the end", u"a\xd842"},
      {"lone high surrogate before a letter", u"\xd842x"},
      {"lone low surrogate", u"\xdfb7"},
      {"surrogates in the wrong order", u"\xdfb7\xd842"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BuildDocx({c.text}), std::nullopt) << c.rule;
    EXPECT_EQ(BuildDocx({u"fine", u"", c.text}), std::nullopt)
        << c.rule << ", in a later paragraph";
  }
}

TEST(BuildDocxTest, WritesTheSixPartPackage) {
  const std::optional<std::string> bytes = BuildDocx({u"a\tb", u""});
  ASSERT_TRUE(bytes);

  const std::optional<std::vector<testing_support::ZipEntryInfo>> entries =
      testing_support::ZipEntries(*bytes);
  ASSERT_TRUE(entries) << "opens with the consistency checks";
  std::vector<std::string> names;
  for (const testing_support::ZipEntryInfo& entry : *entries) {
    names.push_back(entry.name);
    EXPECT_EQ(entry.method, ZipMethod::kDeflated) << entry.name;
    EXPECT_FALSE(entry.encrypted) << entry.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                             "word/document.xml", "word/_rels/document.xml.rels",
                                             "word/styles.xml", "word/settings.xml"}));

  const std::string document = ItemOf(*bytes, "word/document.xml");
  EXPECT_NE(document.find("<w:body><w:p><w:r><w:t xml:space=\"preserve\">a</w:t><w:tab/>"
                          "<w:t xml:space=\"preserve\">b</w:t></w:r></w:p><w:p/><w:sectPr>"),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"), std::string::npos) << "A4 page";
  const std::string styles = ItemOf(*bytes, "word/styles.xml");
  EXPECT_NE(styles.find("<w:sz w:val=\"21\"/>"), std::string::npos) << styles;
  EXPECT_NE(styles.find("w:eastAsia=\"ja-JP\""), std::string::npos) << styles;
  EXPECT_EQ(styles.find("w:jc"), std::string::npos) << "no justified text: " << styles;
  EXPECT_NE(ItemOf(*bytes, "word/settings.xml")
                .find("w:name=\"compatibilityMode\" "
                      "w:uri=\"http://schemas.microsoft.com/"
                      "office/word\" w:val=\"15\""),
            std::string::npos);
  EXPECT_NE(ItemOf(*bytes, "[Content_Types].xml")
                .find("PartName=\"/word/document.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\""),
            std::string::npos);
}

TEST(BuildDocxTest, TheSameParagraphsGiveTheSameBytes) {
  const Paragraphs paragraphs = {u"same", u"", u"bytes"};
  const std::optional<std::string> first = BuildDocx(paragraphs);
  ASSERT_TRUE(first);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // past a zip time step
  EXPECT_TRUE(BuildDocx(paragraphs) == first) << "no clock in the package";
}

TEST(BuildDocxTest, NoParagraphsLeavesOnlyTheSection) {
  const std::optional<std::string> bytes = BuildDocx({});
  ASSERT_TRUE(bytes);
  const std::string document = ItemOf(*bytes, "word/document.xml");
  EXPECT_NE(document.find("<w:body><w:sectPr>"), std::string::npos) << document;
  EXPECT_EQ(document.find("<w:p>"), std::string::npos) << document;
  EXPECT_EQ(document.find("<w:p/>"), std::string::npos) << document;
}

// ---------------------------------------------------------------------------
// Which paragraphs, and what text.

TEST(ReadDocxParagraphsTest, ListsParagraphsAndTheirVisibleText) {
  const struct {
    const char* rule;
    std::string body;
    Paragraphs expected;
  } kCases[] = {
      {"body paragraphs in order; an empty one and one with only properties are kept",
       R"(<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p/>
          <w:p><w:pPr><w:jc w:val="center"/></w:pPr></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>)",
       {u"one", u"", u"", u"two"}},
      {"table cells row by row, a nested table in place; a cell holding a table ends in its "
       "own paragraph",
       R"(<w:p><w:r><w:t>before</w:t></w:r></w:p>
          <w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>
            <w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid>
            <w:tr><w:trPr><w:cantSplit/></w:trPr>
              <w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr>
                <w:p><w:r><w:t>c11</w:t></w:r></w:p></w:tc>
              <w:tc><w:tbl><w:tr>
                  <w:tc><w:p><w:r><w:t>inner 1</w:t></w:r></w:p></w:tc>
                  <w:tc><w:p><w:r><w:t>inner 2</w:t></w:r></w:p></w:tc>
                </w:tr></w:tbl><w:p/></w:tc></w:tr>
            <w:tr><w:tc><w:p><w:r><w:t>c21</w:t></w:r></w:p><w:p><w:r><w:t>c21 more</w:t></w:r></w:p></w:tc>
              <w:tc><w:p/></w:tc></w:tr>
          </w:tbl>
          <w:p><w:r><w:t>after</w:t></w:r></w:p>)",
       {u"before", u"c11", u"inner 1", u"inner 2", u"", u"c21", u"c21 more", u"", u"after"}},
      {"runs inside a hyperlink, a smart tag, inline custom XML and a content control",
       R"(<w:p><w:r><w:t xml:space="preserve">See </w:t></w:r>
          <w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>
            <w:t>the site</w:t></w:r></w:hyperlink>
          <w:smartTag w:uri="urn:x" w:element="place"><w:smartTagPr><w:attr w:name="n" w:val="v"/>
            </w:smartTagPr><w:r><w:t xml:space="preserve"> smart</w:t></w:r></w:smartTag>
          <w:customXml w:element="c"><w:r><w:t xml:space="preserve"> custom</w:t></w:r></w:customXml>
          <w:sdt><w:sdtPr><w:alias w:val="a"/></w:sdtPr><w:sdtContent>
            <w:r><w:t xml:space="preserve"> sdt</w:t></w:r></w:sdtContent></w:sdt></w:p>)",
       {u"See the site smart custom sdt"}},
      {"tracked changes: inserted and moved-here text kept, deleted and moved-away text not",
       R"(<w:p><w:r><w:t xml:space="preserve">kept </w:t></w:r>
          <w:ins w:id="1" w:author="a"><w:r><w:t xml:space="preserve">inserted </w:t></w:r></w:ins>
          <w:del w:id="2" w:author="a"><w:r><w:delText xml:space="preserve">deleted </w:delText></w:r></w:del>
          <w:moveFrom w:id="3" w:author="a"><w:r><w:t xml:space="preserve">moved-away </w:t></w:r></w:moveFrom>
          <w:moveTo w:id="4" w:author="a"><w:r><w:t>moved-here</w:t></w:r></w:moveTo></w:p>)",
       {u"kept inserted moved-here"}},
      {"fields: the result is shown, the instruction (with a field nested in it) is not",
       R"(<w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r>
          <w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>
          <w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r>
          <w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t xml:space="preserve"> / </w:t></w:r>
          <w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> IF </w:instrText></w:r>
            <w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>
            <w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r>
            <w:r><w:fldChar w:fldCharType="end"/></w:r>
          <w:r><w:instrText> = 7 "yes" "no" </w:instrText></w:r>
          <w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>yes</w:t></w:r>
          <w:r><w:fldChar w:fldCharType="end"/></w:r>
          <w:fldSimple w:instr=" NUMPAGES "><w:r><w:t xml:space="preserve"> of 9</w:t></w:r></w:fldSimple></w:p>)",
       {u"Page 7 / yes of 9"}},
      {"a field's instruction may run on into the next paragraph",
       R"(<w:p><w:r><w:t>A</w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>
            <w:r><w:t>hidden 1</w:t></w:r></w:p>
          <w:p><w:r><w:t>hidden 2</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>
            <w:r><w:t>B</w:t></w:r></w:p>)",
       {u"A", u"B"}},
      {"a text box is read once, from the first Choice, and listed after its anchor paragraph",
       R"(<w:p><w:r><w:t xml:space="preserve">before box </w:t></w:r><w:r><mc:AlternateContent>
            <mc:Choice Requires="wps"><w:drawing><wp:anchor><a:graphic><a:graphicData>
              <wps:wsp><wps:txbx><w:txbxContent>
                <w:p><w:r><w:t>box text</w:t></w:r></w:p><w:p><w:r><w:t>box line 2</w:t></w:r></w:p>
              </w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>
            </mc:Choice>
            <mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>
                <w:p><w:r><w:t>box text</w:t></w:r></w:p><w:p><w:r><w:t>box line 2</w:t></w:r></w:p>
              </w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>
          </mc:AlternateContent></w:r><w:r><w:t>after box</w:t></w:r></w:p>
          <w:p><w:r><w:t>next</w:t></w:r></w:p>)",
       {u"before box after box", u"box text", u"box line 2", u"next"}},
      {"alternate content: the first Choice beats later ones and the Fallback; a lone Fallback "
       "is read",
       R"(<w:p><mc:AlternateContent>
            <mc:Choice Requires="wps"><w:r><w:t>CHOICE</w:t></w:r></mc:Choice>
            <mc:Choice Requires="a"><w:r><w:t>SECOND</w:t></w:r></mc:Choice>
            <mc:Fallback><w:r><w:t>FALLBACK</w:t></w:r></mc:Fallback></mc:AlternateContent>
          <w:r><w:t xml:space="preserve"> </w:t></w:r>
          <mc:AlternateContent><mc:Fallback><w:r><w:t>only fallback</w:t></w:r></mc:Fallback>
          </mc:AlternateContent></w:p>)",
       {u"CHOICE only fallback"}},
      {"tab stops in the paragraph properties are not tabs; w:tab and w:ptab are",
       R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/><w:tab w:val="right" w:pos="9000"/>
          </w:tabs></w:pPr><w:r><w:t>tabstops</w:t><w:tab/><w:t>after tab</w:t>
          <w:ptab w:relativeTo="margin" w:alignment="right" w:leader="none"/><w:t>end</w:t></w:r></w:p>)",
       {u"tabstops\tafter tab\tend"}},
      {"furigana guide text left out, the base text kept",
       R"(<w:p><w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="distributeSpace"/></w:rubyPr>
            <w:rt><w:r><w:t>とうきょう</w:t></w:r></w:rt>
            <w:rubyBase><w:r><w:t>東京</w:t></w:r></w:rubyBase></w:ruby></w:r>
          <w:r><w:t>駅</w:t></w:r></w:p>)",
       {u"東京駅"}},
      {"line breaks, carriage returns, hyphens and symbols; page and column breaks add nothing",
       R"(<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:noBreakHyphen/><w:t>c</w:t><w:softHyphen/>
          <w:t>d</w:t><w:sym w:font="Wingdings" w:char="F04A"/><w:tab/><w:t>e</w:t>
          <w:br w:type="page"/><w:t>f</w:t><w:br w:type="column"/><w:cr/><w:t>g</w:t>
          <w:br w:type="textWrapping" w:clear="all"/><w:t>h</w:t></w:r></w:p>)",
       {u"a\nb-cd\uF04A\tef\ng\nh"}},
      {"inside w:t a line end is a space and a tab stays; whitespace-only text is kept",
       "<w:p><w:r><w:t xml:space=\"preserve\">lit&#9;tab&#10;nl&#13;cr\r\nraw </w:t></w:r></w:p>"
       "<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>",
       {u"lit\ttab nl cr raw ", u" "}},
      {"block content controls and block custom XML hold paragraphs",
       R"(<w:sdt><w:sdtPr><w:alias w:val="a"/></w:sdtPr><w:sdtEndPr/><w:sdtContent>
            <w:p><w:r><w:t>sdt para 1</w:t></w:r></w:p><w:p><w:r><w:t>sdt para 2</w:t></w:r></w:p>
          </w:sdtContent></w:sdt>
          <w:customXml w:element="x"><w:p><w:r><w:t>customXml para</w:t></w:r></w:p></w:customXml>)",
       {u"sdt para 1", u"sdt para 2", u"customXml para"}},
      {"equations, references and sections add no text; hidden text is read; text outside a "
       "paragraph is not",
       R"(<w:p><w:r><w:t xml:space="preserve">x = </w:t></w:r>
            <m:oMath><m:r><w:rPr><w:rFonts w:ascii="Cambria Math"/></w:rPr><w:t>y</w:t></m:r></m:oMath>
            <w:r><w:footnoteReference w:id="1"/></w:r></w:p>
          <w:p><w:r><w:rPr><w:vanish/></w:rPr><w:t>hidden</w:t></w:r><w:r><w:t>shown</w:t></w:r></w:p>
          <w:p><w:pPr><w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:pPr>
            <w:r><w:t>end of section 1</w:t></w:r></w:p>
          <w:r><w:t>stray</w:t></w:r>
          <w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)",
       {u"x = ", u"hiddenshown", u"end of section 1"}},
  };
  for (const auto& c : kCases) {
    const std::optional<Paragraphs> read = ReadBody(c.body);
    ASSERT_TRUE(read) << c.rule;
    EXPECT_EQ(*read, c.expected) << c.rule;
  }
}

TEST(ReadDocxParagraphsTest, TakesTheFirstChoiceWhoseNamespacesItReads) {
  // The namespaces of Word's newer markup, which the reader does not read.
  constexpr std::string_view kNewer =
      R"( xmlns:w16se="http://schemas.microsoft.com/office/word/2015/wordml/symex")"
      R"( xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml")";
  const struct {
    const char* rule;
    std::string body;
    Paragraphs expected;
  } kCases[] = {
      {"an emoji as Word 2016 writes it: a symbol element in the Choice, the character in the "
       "Fallback",
       R"(<w:p><w:r><w:t>Colored:</w:t></w:r><w:r><mc:AlternateContent>
            <mc:Choice Requires="w16se"><w16se:symEx w16se:font="Segoe UI Emoji" w16se:char="2764"/>
            </mc:Choice><mc:Fallback><w:t>❤</w:t></mc:Fallback></mc:AlternateContent>
            <w:t>️</w:t></w:r><w:r><mc:AlternateContent>
            <mc:Choice Requires="w16se"><w16se:symEx w16se:font="Segoe UI Emoji" w16se:char="1F60F"/>
            </mc:Choice><mc:Fallback><w:t>😏</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>)",
       {u"Colored:❤️😏"}},
      {"a Choice not understood is passed over for a later one that is",
       R"(<w:p><mc:AlternateContent>
            <mc:Choice Requires="w14"><w:r><w:t>NEWER</w:t></w:r></mc:Choice>
            <mc:Choice Requires="wps"><w:r><w:t>shapes</w:t></w:r></mc:Choice>
            <mc:Fallback><w:r><w:t>FALLBACK</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>)",
       {u"shapes"}},
      {"every prefix a Choice lists must be understood",
       R"(<w:p><mc:AlternateContent>
            <mc:Choice Requires="wps w14"><w:r><w:t>ONE UNKNOWN</w:t></w:r></mc:Choice>
            <mc:Choice Requires=" wps
                                  wp	a "><w:r><w:t>all known</w:t></w:r></mc:Choice>
            <mc:Fallback><w:r><w:t>FALLBACK</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>)",
       {u"all known"}},
      {"an undeclared prefix, an empty and a missing Requires are not understood",
       R"(<w:p><mc:AlternateContent>
            <mc:Choice Requires="nosuch"><w:r><w:t>UNDECLARED</w:t></w:r></mc:Choice>
            <mc:Choice Requires=" "><w:r><w:t>EMPTY</w:t></w:r></mc:Choice>
            <mc:Choice><w:r><w:t>MISSING</w:t></w:r></mc:Choice>
            <mc:Fallback><w:r><w:t>fallback</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>)",
       {u"fallback"}},
      {"a prefix means what its innermost declaration says, on the Choice itself too, and only "
       "within it",
       R"(<w:p xmlns:wps="urn:example:not-shapes"><mc:AlternateContent>
            <mc:Choice Requires="wps"><w:r><w:t>REBOUND</w:t></w:r></mc:Choice>
            <mc:Choice xmlns:s="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"
                       Requires="s"><w:r><w:t>declared here</w:t></w:r></mc:Choice>
            </mc:AlternateContent></w:p>
          <w:p><mc:AlternateContent>
            <mc:Choice Requires="s"><w:r><w:t>OUT OF SCOPE</w:t></w:r></mc:Choice>
            <mc:Choice Requires="wps"><w:r><w:t>bound again</w:t></w:r></mc:Choice>
            </mc:AlternateContent></w:p>)",
       {u"declared here", u"bound again"}},
      {"the Strict namespaces and VML are understood",
       R"(<w:p xmlns:ws="http://purl.oclc.org/ooxml/wordprocessingml/main"><mc:AlternateContent>
            <mc:Choice Requires="ws v"><w:r><w:t>strict and vml</w:t></w:r></mc:Choice>
            <mc:Fallback><w:r><w:t>FALLBACK</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>)",
       {u"strict and vml"}},
  };
  for (const auto& c : kCases) {
    std::string xml = DocumentXml(c.body);
    xml.insert(xml.find("><w:body>"), kNewer);
    const std::optional<Paragraphs> read = ReadParts(Package(xml));
    ASSERT_TRUE(read) << c.rule;
    EXPECT_EQ(*read, c.expected) << c.rule;
  }
}

TEST(ReadDocxParagraphsTest, JoinsAParagraphWhoseMarkWasDeleted) {
  // A paragraph mark deleted with tracked changes on, as Word records it.
  constexpr std::string_view kDeletedMark =
      R"(<w:pPr><w:pStyle w:val="Body"/><w:rPr><w:b/>)"
      R"(<w:del w:id="9" w:author="A" w:date="2024-01-01T00:00:00Z"/></w:rPr></w:pPr>)";
  const auto deleted = [&](std::string_view text) {
    return "<w:p>" + std::string(kDeletedMark) + "<w:r><w:t xml:space=\"preserve\">" +
           std::string(text) + "</w:t></w:r></w:p>";
  };
  const auto kept = [](std::string_view text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
  };
  const struct {
    const char* rule;
    std::string body;
    Paragraphs expected;
  } kCases[] = {
      {"joined with the next paragraph",
       kept("zero") + deleted("first ") + kept("second"),
       {u"zero", u"first second"}},
      {"several deleted marks in a row join them all",
       deleted("a ") + deleted("b ") + R"(<w:p/>)" + kept("c"),
       {u"a b ", u"c"}},
      {"a mark moved away joins as well",
       R"(<w:p><w:pPr><w:rPr><w:moveFrom w:id="3" w:author="A"/></w:rPr></w:pPr>
            <w:moveFrom w:id="4" w:author="A"><w:r><w:t>moved</w:t></w:r></w:moveFrom></w:p>)" +
           kept("stays"),
       {u"stays"}},
      {"an inserted mark, a deletion in the old properties and a deleted run keep them apart",
       R"(<w:p><w:pPr><w:rPr><w:ins w:id="1" w:author="A"/></w:rPr></w:pPr>
            <w:r><w:t>inserted mark</w:t></w:r></w:p>
          <w:p><w:pPr><w:pPrChange w:id="2" w:author="A"><w:pPr><w:rPr><w:del w:id="5" w:author="A"/>
            </w:rPr></w:pPr></w:pPrChange></w:pPr><w:r><w:t>old properties</w:t></w:r></w:p>
          <w:p><w:r><w:rPr><w:b/></w:rPr><w:t>run</w:t></w:r><w:del w:id="6" w:author="A"><w:r>
            <w:delText>gone</w:delText></w:r></w:del></w:p>)" +
           kept("last"),
       {u"inserted mark", u"old properties", u"run", u"last"}},
      {"the last paragraph of a cell is not joined with the next cell's",
       "<w:tbl><w:tr><w:tc>" + deleted("cell 1") + "</w:tc><w:tc>" + kept("cell 2") +
           "</w:tc></w:tr></w:tbl>" + deleted("last of the body"),
       {u"cell 1", u"cell 2", u"last of the body"}},
      {"a paragraph before a table keeps its place",
       deleted("before") + "<w:tbl><w:tr><w:tc>" + kept("cell") + "</w:tc></w:tr></w:tbl>" +
           kept("after"),
       {u"before", u"cell", u"after"}},
      {"joined across a text box: the box's paragraphs follow the joined paragraph",
       R"(<w:p>)" + std::string(kDeletedMark) +
           R"(<w:r><w:t xml:space="preserve">anchor </w:t></w:r><w:r><w:pict><v:shape><v:textbox>
            <w:txbxContent>)" +
           deleted("box 1") + R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)" +
           kept("next"),
       {u"anchor next", u"box 1"}},
  };
  for (const auto& c : kCases) {
    const std::optional<Paragraphs> read = ReadBody(c.body);
    ASSERT_TRUE(read) << c.rule;
    EXPECT_EQ(*read, c.expected) << c.rule;
  }
}

// Packages whose main part imports other parts with w:altChunk, as Word and document
// libraries write them: the main part's relationships name the parts, the content types
// say what they hold.
std::vector<Part> ChunkPackage(std::string_view body, std::string_view relationships,
                               std::vector<Part> chunks) {
  constexpr std::string_view kWordMain =
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
  std::vector<Part> parts = {
      {"[Content_Types].xml",
       std::string(kDeclaration) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"TXT\" ContentType=\"Text/Plain; charset=utf-8\"/>"
           "<Default Extension=\"html\" ContentType=\"text/html\"/>"
           "<Default Extension=\"rtf\" ContentType=\"application/rtf\"/>"
           "<Override PartName=\"/word/document.xml\" ContentType=\"" +
           std::string(kWordMain) +
           "\"/>"
           "<Override PartName=\"/word/Chunk%20One.XML\" ContentType=\"" +
           std::string(kWordMain) +
           "\"/>"
           "<Override PartName=\"/word/sub/inner.xml\" ContentType=\"" +
           std::string(kWordMain) + "\"/></Types>"},
      {"_rels/.rels", OfficeDocumentRel("word/document.xml")},
      {"word/document.xml", DocumentXml(body)},
      {"word/_rels/document.xml.rels", Rels(relationships)},
  };
  for (Part& chunk : chunks)
    parts.push_back(std::move(chunk));
  return parts;
}

std::string ChunkRel(std::string_view id, std::string_view target,
                     std::string_view mode = "Internal") {
  return "<Relationship Id=\"" + std::string(id) +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk\""
         " Target=\"" +
         std::string(target) + "\" TargetMode=\"" + std::string(mode) + "\"/>";
}

TEST(ReadDocxParagraphsTest, ReadsThePartsThatAltChunkImportsInTheirPlace) {
  const std::string around =
      R"(<w:p><w:r><w:t>before</w:t></w:r></w:p><w:altChunk r:id="rId5"><w:altChunkPr>
           <w:matchSrc/></w:altChunkPr></w:altChunk><w:p><w:r><w:t>after</w:t></w:r></w:p>)";
  const std::string in_cell =
      R"(<w:tbl><w:tr><w:tc><w:altChunk r:id="rId5"/><w:p/></w:tc>
           <w:tc><w:p><w:r><w:t>next cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
  const std::string word_chunk = DocumentXml(
      R"(<w:p><w:r><w:t>imported 1</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r>
           <w:t>imported cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)");
  std::string utf16 = "\xFF\xFE";
  for (const char16_t c : std::u16string_view(u"一行\r\n𠮷")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const struct {
    const char* rule;
    std::string body;
    std::string relationships;
    std::vector<Part> chunks;
    Paragraphs expected;
  } kCases[] = {
      {"a plain-text part, one paragraph a line; its type is matched without case or "
       "parameters",
       around,
       ChunkRel("rId5", "chunk.txt"),
       {{"word/chunk.txt", "\xEF\xBB\xBFone\r\ntwo\tcols\n\nthree\r"}},
       {u"before", u"one", u"two\tcols", u"", u"three", u"after"}},
      {"a plain-text part in UTF-16",
       around,
       ChunkRel("rId5", "chunk.txt"),
       {{"word/chunk.txt", utf16}},
       {u"before", u"一行", u"𠮷", u"after"}},
      {"an empty plain-text part adds nothing",
       around,
       ChunkRel("rId5", "chunk.txt"),
       {{"word/chunk.txt", ""}},
       {u"before", u"after"}},
      {"a WordprocessingML part, found by its percent-encoded name",
       around,
       ChunkRel("rId5", "Chunk%20One.XML"),
       {{"word/Chunk One.xml", word_chunk}},
       {u"before", u"imported 1", u"imported cell", u"after"}},
      {"in a table cell, and by a target from the package root",
       in_cell,
       ChunkRel("rId5", "/word/chunk.txt"),
       {{"word/chunk.txt", "cell text"}},
       {u"cell text", u"", u"next cell"}},
      {"an imported part that imports a part of its own",
       around,
       ChunkRel("rId5", "sub/inner.xml"),
       {{"word/sub/inner.xml",
         DocumentXml(R"(<w:p><w:r><w:t>inner</w:t></w:r></w:p><w:altChunk r:id="rId1"/>)")},
        {"word/sub/_rels/inner.xml.rels", Rels(ChunkRel("rId1", "../chunk.txt"))},
        {"word/chunk.txt", "innermost"}},
       {u"before", u"inner", u"innermost", u"after"}},
      {"a whole Word package: its main document in the import's place",
       around,
       ChunkRel("rId5", "sub/inner.xml"),
       {{"word/sub/inner.xml",
         ZipBytes(Package(DocumentXml("<w:p><w:r><w:t>merged</w:t></w:r></w:p>")))}},
       {u"before", u"merged", u"after"}},
      {"a whole package that imports a package of its own",
       around,
       ChunkRel("rId5", "sub/inner.xml"),
       {{"word/sub/inner.xml",
         ZipBytes(ChunkPackage(
             around, ChunkRel("rId5", "sub/inner.xml"),
             {{"word/sub/inner.xml", ZipBytes(Package(DocumentXml("<w:p><w:r><w:t>deep</w:t></w:r>"
                                                                  "</w:p>")))}}))}},
       {u"before", u"before", u"deep", u"after", u"after"}},
      {"a paragraph whose mark was deleted is not joined with imported text",
       R"(<w:p><w:pPr><w:rPr><w:del w:id="1" w:author="A"/></w:rPr></w:pPr><w:r><w:t>kept</w:t>
           </w:r></w:p><w:altChunk r:id="rId5"/>)",
       ChunkRel("rId5", "chunk.txt"),
       {{"word/chunk.txt", "chunk"}},
       {u"kept", u"chunk"}},
      {"an altChunk in a Choice not taken is not read",
       R"(<w:p/><mc:AlternateContent><mc:Choice Requires="nosuch"><w:altChunk r:id="rId5"/>
           </mc:Choice></mc:AlternateContent>)",
       ChunkRel("rId5", "chunk.html"),
       {{"word/chunk.html", "<p>never</p>"}},
       {u""}},
  };
  for (const auto& c : kCases) {
    const std::optional<Paragraphs> read =
        ReadParts(ChunkPackage(c.body, c.relationships, c.chunks));
    ASSERT_TRUE(read) << c.rule;
    EXPECT_EQ(*read, c.expected) << c.rule;
  }
}

// A document whose imported text cannot be read is refused: encrypted without it, that
// text would be missing from both outputs while the job reports success.
// Packages inside packages are bounded as imported parts are: eight deep at most.
TEST(ReadDocxParagraphsTest, BoundsWholePackagesImportedInsideEachOther) {
  const std::string around = R"(<w:p><w:r><w:t>x</w:t></w:r></w:p><w:altChunk r:id="rId5"/>)";
  for (const int levels : {8, 9}) {
    std::string package = ZipBytes(Package(DocumentXml("<w:p/>")));
    for (int i = 0; i < levels; ++i) {
      package = ZipBytes(ChunkPackage(around, ChunkRel("rId5", "sub/inner.xml"),
                                      {{"word/sub/inner.xml", package}}));
    }
    const std::optional<Paragraphs> read = ReadBytes(package);
    EXPECT_EQ(read.has_value(), levels == 8) << levels << " packages deep";
  }
}

TEST(ReadDocxParagraphsTest, RefusesADocumentWhoseImportedPartItCannotRead) {
  const std::string body = R"(<w:p/><w:altChunk r:id="rId5"/>)";
  const struct {
    const char* rule;
    std::string relationships;
    std::vector<Part> chunks;
  } kCases[] = {
      {"an HTML part", ChunkRel("rId5", "chunk.html"), {{"word/chunk.html", "<p>text</p>"}}},
      {"an RTF part", ChunkRel("rId5", "chunk.rtf"), {{"word/chunk.rtf", "{\\rtf1 text}"}}},
      {"a part of no known type", ChunkRel("rId5", "chunk.bin"), {{"word/chunk.bin", "text"}}},
      {"no such relationship", ChunkRel("rId6", "chunk.txt"), {{"word/chunk.txt", "text"}}},
      {"an external target", ChunkRel("rId5", "file:///etc/passwd", "External"), {}},
      {"a target that is not in the package", ChunkRel("rId5", "missing.txt"), {}},
      {"a target above the package root",
       ChunkRel("rId5", "../../chunk.txt"),
       {{"chunk.txt", "text"}}},
      {"plain text that is not UTF-8",
       ChunkRel("rId5", "chunk.txt"),
       {{"word/chunk.txt", "\x93\xFA\x96\x7B"}}},
      {"plain text with a control code a document cannot hold",
       ChunkRel("rId5", "chunk.txt"),
       {{"word/chunk.txt", "a\x01z"}}},
      {"a part that imports itself",
       ChunkRel("rId5", "sub/inner.xml"),
       {{"word/sub/inner.xml", DocumentXml(R"(<w:p/><w:altChunk r:id="rId1"/>)")},
        {"word/sub/_rels/inner.xml.rels", Rels(ChunkRel("rId1", "inner.xml"))}}},
      {"an imported WordprocessingML part with a DTD",
       ChunkRel("rId5", "sub/inner.xml"),
       {{"word/sub/inner.xml",
         "<!DOCTYPE w:document []>" + DocumentXml("<w:p/>").substr(kDeclaration.size())}}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadParts(ChunkPackage(body, c.relationships, c.chunks)), std::nullopt) << c.rule;
  }
  EXPECT_EQ(ReadParts(Package(DocumentXml(body))), std::nullopt) << "no relationships at all";
}

// The imported paragraphs count against the document's caps with its own, and a document
// imports at most 1,000 parts.
TEST(ReadDocxParagraphsTest, CountsImportsAndTheirParagraphsAgainstTheCaps) {
  const std::string body = R"(<w:p/><w:altChunk r:id="rId5"/>)";
  const auto read = [&](std::size_t lines) {
    return ReadParts(ChunkPackage(body, ChunkRel("rId5", "chunk.txt"),
                                  {{"word/chunk.txt", std::string(lines, '\n')}}));
  };
  const std::optional<Paragraphs> at_cap = read(kMaxDocxParagraphs - 1);
  ASSERT_TRUE(at_cap);
  EXPECT_EQ(at_cap->size(), kMaxDocxParagraphs);
  EXPECT_EQ(read(kMaxDocxParagraphs), std::nullopt);

  const auto imports = [&](std::size_t count) {
    std::string many;
    for (std::size_t i = 0; i < count; ++i)
      many += R"(<w:altChunk r:id="rId5"/>)";
    return ReadParts(
        ChunkPackage(many, ChunkRel("rId5", "chunk.txt"), {{"word/chunk.txt", "line"}}));
  };
  EXPECT_EQ(imports(1000), Paragraphs(1000, u"line"));
  EXPECT_EQ(imports(1001), std::nullopt);
}

// The main part and the parts it imports share the cap on inflated bytes: two parts that
// each fit are refused when together they do not.
TEST(ReadDocxParagraphsTest, ImportedPartsShareTheInflatedBytesCap) {
  const auto read = [](std::size_t comment_bytes) {
    const std::string comment = "<!--" + std::string(comment_bytes, 'x') + "-->";
    std::vector<Part> parts = ChunkPackage(
        comment + R"(<w:p><w:r><w:t>main</w:t></w:r></w:p><w:altChunk r:id="rId5"/>)",
        ChunkRel("rId5", "sub/inner.xml"),
        {{"word/sub/inner.xml", DocumentXml(comment + "<w:p><w:r><w:t>inner</w:t></w:r></w:p>")}});
    for (Part& part : parts)
      part.method = ZipMethod::kStored;  // quicker to write than to deflate
    return ReadParts(parts);
  };
  EXPECT_EQ(read(kDocxMainPartCap / 2 - 4096), (Paragraphs{u"main", u"inner"}));
  EXPECT_EQ(read(kDocxMainPartCap / 2), std::nullopt);
}

TEST(ReadDocxParagraphsTest, MatchesNamespacesNotPrefixes) {
  const std::string strict_body =
      R"(<w:p><w:r><w:t>strict</w:t><w:br w:type="page"/><w:tab/>
         <w:sym w:char="F04A"/></w:r></w:p><w:p/>)";
  const std::string default_namespace = std::string(kDeclaration) + R"(
    <document xmlns="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
              xmlns:x="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
              xmlns:f="urn:example:not-word"><body>
      <p><r><t>default</t></r></p>
      <x:p><x:r><x:t>prefixed</x:t><tab/><t>mixed</t></x:r></x:p>
      <f:p><f:r><f:t>foreign</f:t></f:r></f:p>
      <p xmlns:w="urn:example:not-word"><w:r><w:t>fake w</w:t></w:r><w:br/><r><t>real</t></r></p>
    </body></document>)";
  const struct {
    const char* rule;
    std::vector<Part> parts;
    Paragraphs expected;
  } kCases[] = {
      {"Strict namespaces, for elements, attributes and the relationship",
       {{"_rels/.rels", OfficeDocumentRel("word/document.xml", kStrictOfficeDocument)},
        {"word/document.xml", DocumentXml(strict_body, kStrictWordNs)}},
       {u"strict\t\uF04A", u""}},
      {"default namespace, a second prefix, and look-alikes in a foreign namespace",
       Package(default_namespace),
       {u"default", u"prefixed\tmixed", u"real"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadParts(c.parts), c.expected) << c.rule;
  }
}

TEST(ReadDocxParagraphsTest, FindsTheMainPartThroughTheRelationships) {
  const std::string main = DocumentXml("<w:p><w:r><w:t>main</w:t></w:r></w:p>");
  const Part decoy = {"word/document.xml", DocumentXml("<w:p><w:r><w:t>decoy</w:t></w:r></w:p>")};
  const std::string other_rel =
      "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/extended-properties\" Target=\"word/document.xml\"/>";
  const std::string external_rel = "<Relationship Id=\"rId8\" Type=\"" +
                                   std::string(kOfficeDocument) +
                                   "\" Target=\"word/document.xml\" TargetMode=\"External\"/>";
  const struct {
    const char* rule;
    std::vector<Part> parts;
  } kCases[] = {
      {"item name kept percent-encoded",
       {{"_rels/.rels", OfficeDocumentRel("/content/Main%20Doc.xml")},
        {"content/Main%20Doc.xml", main},
        decoy}},
      {"item name stored decoded",
       {{"_rels/.rels", OfficeDocumentRel("/content/Main%20Doc.xml")},
        {"content/Main Doc.xml", main},
        decoy}},
      {"names compared without case; dot segments resolved; fragment dropped",
       {{"_Rels/.RELS", OfficeDocumentRel("./Content/../CONTENT/main%20doc.XML#x")},
        {"content/Main%20Doc.xml", main},
        decoy}},
      {"the first internal officeDocument relationship counts",
       {{"_rels/.rels", Rels(other_rel + external_rel + "<Relationship Id=\"rId1\" Type=\"" +
                             std::string(kOfficeDocument) + "\" Target=\"body/main.xml\"/>" +
                             "<Relationship Id=\"rId2\" Type=\"" + std::string(kOfficeDocument) +
                             "\" Target=\"word/document.xml\"/>")},
        {"body/main.xml", main},
        decoy}},
      {"stored (not deflated) items",
       {{"_rels/.rels", OfficeDocumentRel("word/document.xml"), ZipMethod::kStored},
        {"word/document.xml", main, ZipMethod::kStored}}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadParts(c.parts), Paragraphs{u"main"}) << c.rule;
  }
}

TEST(ReadDocxParagraphsTest, ReadsAMainPartInUtf16) {
  const std::string utf8 =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
      DocumentXml("<w:p><w:r><w:t>sixteen</w:t></w:r></w:p>").substr(kDeclaration.size());
  std::string utf16 = "\xff\xfe";
  for (const char c : utf8) {  // the XML is ASCII
    utf16 += c;
    utf16 += '\0';
  }
  EXPECT_EQ(ReadParts(Package(utf16)), Paragraphs{u"sixteen"});
}

TEST(ReadDocxParagraphsTest, ReadsAParagraphLongerThanOneReadChunk) {
  std::u16string long_text;
  std::string xml_text;
  for (int i = 0; i < 120000; ++i) {  // 3 bytes each: characters straddle every chunk edge
    long_text += u"日本語"[i % 3];
    xml_text += std::string_view("日本語").substr(static_cast<std::size_t>(i % 3) * 3, 3);
  }
  EXPECT_EQ(ReadBody("<w:p><w:r><w:t>" + xml_text + "</w:t></w:r></w:p><w:p/>"),
            (Paragraphs{long_text, u""}));
}

// ---------------------------------------------------------------------------
// Files that are not documents, damaged or hostile.

// Each refusal names its cause, and a package stored as some Windows tools store it reads.
TEST(ReadDocxTest, SaysWhyADocumentIsNotRead) {
  const std::vector<Part> good = Package(DocumentXml("<w:p><w:r><w:t>ok</w:t></w:r></w:p>"));
  std::vector<Part> backslashes = good;
  for (Part& part : backslashes)
    std::replace(part.name.begin(), part.name.end(), '/', '\\');
  std::vector<Part> twice = good;
  twice.push_back({"Word/Document.XML", DocumentXml("<w:p><w:r><w:t>hidden</w:t></w:r></w:p>")});
  const struct {
    const char* rule;
    std::string bytes;
    Outcome want;
  } kCases[] = {
      {"a package", ZipBytes(good), Outcome::kDone},
      {"every name with backslashes", ZipBytes(backslashes), Outcome::kDone},
      {"a compound file (password-protected, or an old .doc)",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       Outcome::kPasswordOrOldFormat},
      {"the main part stored twice, in other letter case", ZipBytes(twice),
       Outcome::kWordReadError},
      {"not a zip", "PK not really", Outcome::kWordReadError},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    const Result<Paragraphs> read = ReadDocx(WriteFile(dir, "in.docx", c.bytes));
    EXPECT_EQ(read.outcome, c.want) << c.rule;
    EXPECT_EQ(read.value, c.want == Outcome::kDone ? Paragraphs{u"ok"} : Paragraphs{}) << c.rule;
    EXPECT_EQ(ReadDocxFromBytes(c.bytes).outcome, c.want) << c.rule;
  }
}

TEST(ReadDocxParagraphsTest, RefusesFilesThatAreNotReadableDocuments) {
  const std::string good_document = DocumentXml("<w:p><w:r><w:t>ok</w:t></w:r></w:p>");
  const std::string good_zip = ZipBytes(Package(good_document));
  ASSERT_EQ(ReadBytes(good_zip), Paragraphs{u"ok"}) << "the package the cases start from";

  const auto with_main = [](std::string document_xml) {
    return ZipBytes(Package(std::move(document_xml)));
  };
  const auto with_rels = [&](std::string rels) {
    std::vector<Part> parts = Package(good_document);
    parts[1].bytes = std::move(rels);
    return ZipBytes(parts);
  };
  const auto with_text = [&](std::string_view text) {
    return with_main(DocumentXml("<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"));
  };
  const std::string laughs = std::string(kDeclaration) +
                             "<!DOCTYPE w:document [<!ENTITY a \"lol\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                             "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>" +
                             "<w:document xmlns:w=\"" + std::string(kWordNs) +
                             "\"><w:body><w:p><w:r><w:t>&d;</w:t></w:r></w:p></w:body>"
                             "</w:document>";
  std::string deep = "<w:p><w:pPr>";
  for (int i = 0; i < 600; ++i)
    deep += "<w:x>";
  for (int i = 0; i < 600; ++i)
    deep += "</w:x>";
  deep += "</w:pPr></w:p>";
  std::string many_fields = "<w:p>";
  for (int i = 0; i < 65; ++i)
    many_fields += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  many_fields += "</w:p>";
  std::string crc_damaged;
  {
    std::vector<Part> parts = Package(DocumentXml("<w:p><w:r><w:t>MARKER</w:t></w:r></w:p>"));
    parts[2].method = ZipMethod::kStored;
    crc_damaged = ZipBytes(parts);
    const std::size_t at = crc_damaged.find("MARKER");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
      crc_damaged[at] = 'N';  // still well-formed XML
  }
  std::vector<Part> no_rels = Package(good_document);
  no_rels.erase(no_rels.begin() + 1);
  std::vector<Part> no_main = Package(good_document);
  no_main.pop_back();

  const struct {
    const char* rule;
    std::string bytes;
  } kCases[] = {
      {"not a zip", "This is plain text, not a package.\n"},
      {"empty file", ""},
      {"zip cut in half", good_zip.substr(0, good_zip.size() / 2)},
      {"zip missing its last bytes", good_zip.substr(0, good_zip.size() - 10)},
      {"stored part whose bytes no longer match its CRC", crc_damaged},
      {"no package relationships", ZipBytes(no_rels)},
      {"relationships without an officeDocument",
       with_rels(
           Rels("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/styles\" Target=\"word/document.xml\"/>"))},
      {"only an external officeDocument",
       with_rels(Rels("<Relationship Id=\"rId1\" Type=\"" + std::string(kOfficeDocument) +
                      "\" Target=\"word/document.xml\" TargetMode=\"External\"/>"))},
      {"target climbing above the root", with_rels(OfficeDocumentRel("../word/document.xml"))},
      {"target with a backslash", with_rels(OfficeDocumentRel("word\\document.xml"))},
      {"target with a scheme", with_rels(OfficeDocumentRel("file:///word/document.xml"))},
      {"main part missing", ZipBytes(no_main)},
      {"malformed relationships", with_rels("<Relationships><Relationship")},
      {"relationships holding a DTD",
       with_rels(std::string(kDeclaration) + "<!DOCTYPE Relationships>" +
                 OfficeDocumentRel("word/document.xml").substr(kDeclaration.size()))},
      {"relationships over 1 MiB",
       with_rels(Rels("<!--" + std::string(std::size_t{1} << 20, ' ') + "-->" +
                      "<Relationship Id=\"rId1\" Type=\"" + std::string(kOfficeDocument) +
                      "\" Target=\"word/document.xml\"/>"))},
      {"root is not w:document", with_main(std::string(kDeclaration) + "<w:body xmlns:w=\"" +
                                           std::string(kWordNs) + "\"><w:p/></w:body>")},
      {"w:document in another namespace",
       with_main(DocumentXml("<w:p><w:r><w:t>ok</w:t></w:r></w:p>", "urn:example:not-word"))},
      {"a spreadsheet as main part",
       with_main(std::string(kDeclaration) +
                 "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                 "main\"><sheetData/></worksheet>")},
      {"DOCTYPE with entity expansion", with_main(laughs)},
      {"DOCTYPE without any declaration",
       with_main(std::string(kDeclaration) + "<!DOCTYPE w:document>" +
                 good_document.substr(kDeclaration.size()))},
      {"malformed XML", with_main(DocumentXml("<w:p><w:r><w:t>open</w:r></w:p>"))},
      {"document cut short", with_main(good_document.substr(0, good_document.size() - 20))},
      {"reference to U+0001", with_text("a&#1;b")},
      {"raw U+0001", with_text("a\x01"
                               "b")},
      {"reference to U+FFFE", with_text("a&#xFFFE;b")},
      {"undeclared entity", with_text("a&nbsp;b")},
      {"invalid UTF-8", with_text("a\xff\xfe"
                                  "b")},
      {"declared in an encoding the parser lacks",
       with_main("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" +
                 good_document.substr(kDeclaration.size()))},
      {"nesting deeper than 512, inside skipped properties", with_main(DocumentXml(deep))},
      {"65 fields open at once", with_main(DocumentXml(many_fields))},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadBytes(c.bytes), std::nullopt) << c.rule;
  }
}

TEST(ReadDocxParagraphsTest, RefusesAMissingFile) {
  const TempDir dir;
  EXPECT_EQ(ReadDocxParagraphs(dir.path() / "absent.docx"), std::nullopt);
  EXPECT_EQ(ReadDocxParagraphs(dir.path()), std::nullopt) << "a folder";
}

TEST(ReadDocxParagraphsTest, AcceptsNestingUpToTheLimit) {
  std::string deep = "<w:p><w:pPr>";  // document, body, p, pPr: 4 levels
  for (int i = 0; i < 508; ++i)
    deep += "<w:x>";
  for (int i = 0; i < 508; ++i)
    deep += "</w:x>";
  deep += "</w:pPr><w:r><w:t>deep</w:t></w:r></w:p>";
  EXPECT_EQ(ReadBody(deep), Paragraphs{u"deep"});
  std::string fields = "<w:p>";
  for (int i = 0; i < 64; ++i)
    fields += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  fields += "<w:r><w:t>hidden</w:t></w:r>";
  for (int i = 0; i < 64; ++i)
    fields += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  fields += "<w:r><w:t>shown</w:t></w:r></w:p>";
  EXPECT_EQ(ReadBody(fields), Paragraphs{u"shown"});
}

TEST(ReadDocxParagraphsTest, StopsAZipBombAtTheCap) {
  // 100 MiB of spaces between two paragraphs, well-formed XML, packed to a few hundred
  // KiB. (Letters in a w:t would pass the character limit before the cap.)
  const std::string frame = DocumentXml("<w:p/>@<w:p/>");
  const std::size_t at = frame.find('@');
  const std::size_t spaces = std::size_t{100} << 20;
  std::string document;
  document.reserve(frame.size() + spaces);
  document.append(frame, 0, at).append(spaces, ' ').append(frame, at + 1);
  const std::vector<Part> parts = Package(std::move(document));
  const TempDir dir;
  const fs::path path = WriteFile(dir, "bomb.docx", ZipBytes(parts));
  ASSERT_LT(fs::file_size(path), std::uintmax_t{2} << 20);
  EXPECT_EQ(ReadDocxParagraphs(path), std::nullopt);
}

// `count` copies of `piece`.
std::string Repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    out += piece;
  return out;
}

TEST(ReadDocxParagraphsTest, CapsTheParagraphsOfADocument) {
  const std::string default_ns_open =
      std::string(kDeclaration) + "<document xmlns=\"" + std::string(kWordNs) + "\"><body>";
  const struct {
    const char* rule;
    std::vector<Part> package;
    std::optional<std::size_t> paragraphs;  // nothing: refused
  } kCases[] = {
      {"100,000 empty paragraphs are read",
       Package(DocumentXml(Repeated("<w:p/>", kMaxDocxParagraphs))), kMaxDocxParagraphs},
      {"100,001 are refused", Package(DocumentXml(Repeated("<w:p/>", kMaxDocxParagraphs + 1))),
       std::nullopt},
      {"100,001 in their shortest form, the main namespace as default",
       Package(default_ns_open + Repeated("<p/>", kMaxDocxParagraphs + 1) + "</body></document>"),
       std::nullopt},
      {"text-box paragraphs count too",
       Package(
           DocumentXml(Repeated("<w:p><w:r><w:pict><w:txbxContent><w:p/></w:txbxContent></w:pict>"
                                "</w:r></w:p>",
                                kMaxDocxParagraphs / 2) +
                       "<w:p/>")),
       std::nullopt},
      {"100,000 over the main part and the part it imports are read",
       ChunkPackage(
           Repeated("<w:p/>", kMaxDocxParagraphs / 2) + R"(<w:altChunk r:id="rId5"/>)",
           ChunkRel("rId5", "sub/inner.xml"),
           {{"word/sub/inner.xml", DocumentXml(Repeated("<w:p/>", kMaxDocxParagraphs / 2))}}),
       kMaxDocxParagraphs},
      // Each part alone, and the main part's own paragraphs alone, are under the cap.
      {"100,001 spread over the main part and the part it imports are refused",
       ChunkPackage(
           Repeated("<w:p/>", kMaxDocxParagraphs / 2) + R"(<w:altChunk r:id="rId5"/><w:p/>)",
           ChunkRel("rId5", "sub/inner.xml"),
           {{"word/sub/inner.xml", DocumentXml(Repeated("<w:p/>", kMaxDocxParagraphs / 2))}}),
       std::nullopt},
  };
  for (const auto& c : kCases) {
    const std::string zip = ZipBytes(c.package);
    EXPECT_LT(zip.size(), std::size_t{32} << 10) << c.rule << ": the fixture is small";
    const std::optional<Paragraphs> read = ReadBytes(zip);
    EXPECT_EQ(read.has_value(), c.paragraphs.has_value()) << c.rule;
    if (read && c.paragraphs) {
      EXPECT_EQ(read->size(), *c.paragraphs) << c.rule;
      EXPECT_TRUE(std::all_of(read->begin(), read->end(), [](auto& p) { return p.empty(); }))
          << c.rule;
    }
  }
}

TEST(ReadDocxParagraphsTest, CapsTheTextOfADocument) {
  const std::size_t half = kMaxDocxTextBytes / 2;
  const std::string runs = "<w:r><w:t>" + std::string(half, 'a') + "</w:t><w:tab/></w:r>";
  const struct {
    const char* rule;
    std::string body;
    Outcome want;
  } kCases[] = {
      {"exactly the cap, in two paragraphs",
       "<w:p><w:r><w:t>" + std::string(half, 'a') + "</w:t></w:r></w:p><w:p><w:r><w:t>" +
           std::string(half, 'b') + "</w:t></w:r></w:p>",
       Outcome::kDone},
      {"one byte over, in one w:t",
       "<w:p><w:r><w:t>" + std::string(kMaxDocxTextBytes + 1, 'a') + "</w:t></w:r></w:p>",
       Outcome::kTooManyCharacters},
      {"over by the tabs between runs", "<w:p>" + runs + runs + "</w:p>",
       Outcome::kTooManyCharacters},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    const fs::path path = WriteFile(dir, "in.docx", ZipBytes(Package(DocumentXml(c.body))));
    EXPECT_EQ(ReadDocx(path).outcome, c.want) << c.rule;
  }
}

// `count` attributes a0="" a1="" ... for one element.
std::string Attributes(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += " a" + std::to_string(i) + "=\"\"";
  return out;
}

std::string Utf16Le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(ReadDocxParagraphsTest, CapsTheElementsAndAttributesOfADocument) {
  const std::string most = Attributes(kMaxDocxAttributesPerElement);
  const std::string over = Attributes(kMaxDocxAttributesPerElement + 1);
  const std::string text = "<w:p><w:r><w:t>ok</w:t></w:r></w:p>";
  const std::string namespaces = [] {
    std::string out;
    for (std::size_t i = 0; i <= kMaxDocxAttributesPerElement; ++i)
      out += " xmlns:n" + std::to_string(i) + "=\"urn:n\"";
    return out;
  }();
  const std::string equals(5000, '=');
  const struct {
    const char* rule;
    std::string document;
    bool read;
  } kCases[] = {
      {"1000 attributes on one element", DocumentXml("<w:p" + most + "/>" + text), true},
      {"1001 attributes on one element", DocumentXml("<w:p" + over + "/>" + text), false},
      {"1001 namespace declarations on the root",
       std::string(kDeclaration) + "<w:document xmlns:w=\"" + std::string(kWordNs) + "\"" +
           namespaces + "><w:body>" + text + "</w:body></w:document>",
       false},
      {"\"=\" and \">\" in values, text, comments, CDATA and instructions are not attributes",
       DocumentXml("<w:p" + most.substr(0, most.size() - 3) + "=\"" + equals + ">'\"/><!-- " +
                   equals + " --><?pi " + equals + "?><w:p><w:r><w:t>" + equals + "<![CDATA[" +
                   equals + "]]></w:t></w:r></w:p>"),
       true},
      {"1,000,000 elements in all", DocumentXml(Repeated("<w:x/>", kMaxDocxElements - 10) + text),
       true},
      {"1,000,001 elements in all", DocumentXml(Repeated("<w:x/>", kMaxDocxElements) + text),
       false},
      {"1,000,001 attributes in all",
       DocumentXml(
           Repeated("<w:x" + most + "/>", kMaxDocxAttributes / kMaxDocxAttributesPerElement) +
           "<w:x a=\"\"/>" + text),
       false},
      {"a UTF-16 document's attributes are counted too",
       Utf16Le(std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") +
               "<w:document xmlns:w=\"" + std::string(kWordNs) + "\"><w:body><w:p" + over +
               "/></w:body></w:document>"),
       false},
  };
  for (const auto& c : kCases) {
    const std::string zip = ZipBytes(Package(c.document));
    EXPECT_LT(zip.size(), std::size_t{256} << 10) << c.rule << ": the fixture is small";
    const std::optional<Paragraphs> read = ReadBytes(zip);
    EXPECT_EQ(read.has_value(), c.read) << c.rule;
  }
}

TEST(BuildDocxTest, WritesNothingTheReaderWouldRefuse) {
  const Paragraphs most(kMaxDocxParagraphs);
  const std::optional<std::string> bytes = BuildDocx(most);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(ReadBytes(*bytes), most);
  EXPECT_EQ(BuildDocx(Paragraphs(kMaxDocxParagraphs + 1)), std::nullopt) << "one paragraph more";
  EXPECT_EQ(BuildDocx({std::u16string(kMaxDocxTextBytes + 1, u'a')}), std::nullopt)
      << "text over the cap";
  EXPECT_EQ(BuildDocx({std::u16string(kMaxDocxElements, u'\t')}), std::nullopt)
      << "a tab is an element";
  const std::optional<std::string> at_cap = BuildDocx(
      {std::u16string(kMaxDocxTextBytes / 2, u'a'), std::u16string(kMaxDocxTextBytes / 2, u'b')});
  ASSERT_TRUE(at_cap) << "text at the cap";
  EXPECT_TRUE(ReadBytes(*at_cap).has_value()) << "text at the cap";
}

TEST(ReadDocxParagraphsFromBytesTest, ReadsAPackageInMemory) {
  const std::optional<std::string> bytes = BuildDocx({u"一", u"", u"three	four"});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(ReadDocxParagraphsFromBytes(*bytes), (Paragraphs{u"一", u"", u"three\tfour"}));
  EXPECT_EQ(ReadDocxParagraphsFromBytes(""), std::nullopt);
  EXPECT_EQ(ReadDocxParagraphsFromBytes("not a package"), std::nullopt);
  EXPECT_EQ(ReadDocxParagraphsFromBytes(std::string_view(*bytes).substr(0, bytes->size() / 2)),
            std::nullopt);
}

TEST(ReadDocxParagraphsTest, ReturnsNothingOnceStopped) {
  const std::optional<std::string> bytes = BuildDocx({u"one", u"two"});
  ASSERT_TRUE(bytes);
  const TempDir dir;
  const fs::path path = WriteFile(dir, "in.docx", *bytes);
  std::stop_source stop;
  ASSERT_TRUE(ReadDocxParagraphs(path, stop.get_token()).has_value()) << "not yet stopped";
  stop.request_stop();
  EXPECT_EQ(ReadDocxParagraphs(path, stop.get_token()), std::nullopt);
  EXPECT_EQ(ReadDocxParagraphsFromBytes(*bytes, stop.get_token()), std::nullopt);
}

TEST(ReadDocxParagraphsTest, RefusesMoreThan20000Items) {
  std::vector<Part> parts = Package(DocumentXml("<w:p/>"));
  for (int i = 0; parts.size() < 20001; ++i) {
    parts.push_back({.name = "x/" + std::to_string(i), .bytes = "", .method = ZipMethod::kStored});
  }
  EXPECT_EQ(ReadParts(parts), std::nullopt);
  parts.pop_back();
  EXPECT_EQ(ReadParts(parts), Paragraphs{u""}) << "20,000 items are still read";
}

TEST(ReadDocxParagraphsTest, RefusesOtherCompressionAndEncryption) {
  const std::string document = DocumentXml("<w:p><w:r><w:t>ok</w:t></w:r></w:p>");
  bool tried = false;
  if (testing_support::ZipCanWrite(ZipMethod::kBzip2)) {
    std::vector<Part> parts = Package(document);
    parts[2].method = ZipMethod::kBzip2;
    EXPECT_EQ(ReadParts(parts), std::nullopt) << "bzip2 main part";
    parts[2].method = ZipMethod::kDeflated;
    parts[1].method = ZipMethod::kBzip2;
    EXPECT_EQ(ReadParts(parts), std::nullopt) << "bzip2 relationships";
    tried = true;
  }
  if (testing_support::ZipCanEncrypt()) {
    std::vector<Part> parts = Package(document);
    parts[2].encrypted = true;
    EXPECT_EQ(ReadParts(parts), std::nullopt) << "encrypted main part";
    tried = true;
  }
  if (!tried)
    GTEST_SKIP() << "this libzip writes neither bzip2 nor encrypted items";
}

}  // namespace
}  // namespace qevra::formats
