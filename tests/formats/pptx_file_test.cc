// tests/formats/pptx_file_test.cc
//
// The PowerPoint reader and writer, through the kind's row: which paragraphs are units and
// in what order, an an_ deck that holds none of the deck's words anywhere in its package,
// a fu_ deck with every unit back, and the decks refused with nothing to write.
#include "formats/pptx_file.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "formats/file_kinds.h"
#include "formats/text_codecs.h"
#include "tests/formats/pptx_deck_cases.h"
#include "tests/formats/pptx_decks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace qevra::formats {
namespace {

using namespace pptx_decks;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::ZipEntries;
using testing_support::ZipEntryBytes;
using Texts = std::vector<std::u16string>;

// The bytes the row's writer gives, or nothing when it fails.
inline std::optional<std::string> RowWrite(const FileKindRow& row, const FileUnits& shape,
                                           std::vector<std::u16string> texts, Output output) {
  // Every piece the writer hands over is appended in order. The sink always returns true, so only
  // the writer's own result decides between bytes and nullopt.
  std::string bytes;
  const bool written = row.write(shape, std::move(texts), output, [&](std::string_view piece) {
    bytes += piece;
    return true;
  });
  if (!written)
    return std::nullopt;
  return bytes;
}

const FileKindRow& DeckRow() {
  // The row is looked up by extension on each call. EXPECT_NE records a failure without ending the
  // test.
  const FileKindRow* row = FindFileKind(u".pptx");
  EXPECT_NE(row, nullptr);
  return *row;
}

std::string Utf8(std::u16string_view text) {
  // Utf16ToUtf8 refuses a lone surrogate, so such a unit shows as "?" in messages and searches.
  return Utf16ToUtf8(text).value_or("?");
}

// Every entry of a package, inflated, joined: what a search for plaintext looks through.
std::string Everything(std::string_view package) {
  // Each entry adds its name and then its inflated bytes, each followed by a newline. An entry
  // that does not inflate adds only its name. A package that does not open gives an empty string.
  std::string all;
  for (const auto& entry :
       ZipEntries(package).value_or(std::vector<testing_support::ZipEntryInfo>{})) {
    all += entry.name + "\n";
    all += ZipEntryBytes(package, entry.name).value_or("") + "\n";
  }
  return all;
}

std::vector<std::string> EntryNames(std::string_view package) {
  std::vector<std::string> names;
  for (const auto& entry :
       ZipEntries(package).value_or(std::vector<testing_support::ZipEntryInfo>{}))
    names.push_back(entry.name);
  return names;
}

// Overlapping matches count, because the next search starts one byte after the last hit:
// Count("aaa", "aa") is 2.
std::size_t Count(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1))
    ++count;
  return count;
}

// The slide entries' hidden flags, in slide order.
std::vector<bool> HiddenFlags(std::string_view package) {
  std::vector<bool> flags;
  // Slides are probed as slide1.xml, slide2.xml and so on, and the first number with no entry ends
  // the list. A slide counts as hidden when show="0" appears anywhere in its XML.
  for (int n = 1;; ++n) {
    auto slide = ZipEntryBytes(package, "ppt/slides/slide" + std::to_string(n) + ".xml");
    if (!slide)
      break;
    flags.push_back(slide->find("show=\"0\"") != std::string::npos);
  }
  return flags;
}

// The two packages BothJobs wrote, kept for the caller's own package-wide searches.
struct RoundTrip {
  std::string an;
  std::string fu;
};

// Both jobs through the row, checked as the jobs check them: the an_ deck reads back as its
// digits, the fu_ deck as the original units.
std::optional<RoundTrip> BothJobs(const std::string& original, const Texts& expected) {
  // Each failing step records a gtest failure and returns nullopt, so a caller can skip its
  // further checks instead of reading missing packages.
  TempDir dir;
  const FileKindRow& row = DeckRow();
  const auto in = WriteFile(dir, "deck.pptx", original);
  // The encrypting read uses a character limit of 2000. The an_ read below passes default options.
  Result<FileUnits> read = row.read_input(in, {.character_limit = 2000});
  EXPECT_EQ(read.outcome, Outcome::kDone) << OutcomeName(read.outcome);
  if (!read.ok())
    return std::nullopt;
  Texts texts;
  for (const PlacedUnit& unit : read.value.units)
    texts.push_back(unit.text);
  EXPECT_EQ(texts, expected);

  Texts digits;
  // Unit i gets DigitsFor(i), so each unit's place holds its own digit string.
  for (std::size_t i = 0; i < texts.size(); ++i)
    digits.push_back(DigitsFor(i));
  // The an_ deck is written over the original's shape, with the digits in place of the texts.
  std::optional<std::string> an = RowWrite(row, read.value, digits, Output::kEncrypted);
  EXPECT_TRUE(an);
  if (!an)
    return std::nullopt;
  const auto an_path = WriteFile(dir, "an_deck.pptx", *an);
  // This read is the decrypting job's read. The unit texts must come back exactly as the digits
  // written.
  Result<FileUnits> back = row.read_an_file(an_path, {});
  EXPECT_EQ(back.outcome, Outcome::kDone) << OutcomeName(back.outcome);
  if (!back.ok())
    return std::nullopt;
  Texts read_digits;
  for (const PlacedUnit& unit : back.value.units)
    read_digits.push_back(unit.text);
  EXPECT_EQ(read_digits, digits);
  // The fu_ deck is written over the shape read from the an_ deck, not from the original, so it
  // can carry only what the an_ deck kept.
  std::optional<std::string> fu = RowWrite(row, back.value, texts, Output::kDecrypted);
  EXPECT_TRUE(fu);
  if (!fu)
    return std::nullopt;
  // The fu_ deck is read back through ReadPptxFromBytes rather than the row, so a second path
  // checks it.
  PptxRead again = ReadPptxFromBytes(*fu);
  EXPECT_EQ(again.status, PptxStatus::kRead);
  EXPECT_EQ(again.texts, expected);
  return RoundTrip{.an = std::move(*an), .fu = std::move(*fu)};
}

TEST(PptxDeckTest, UnitsInOrderBothJobsAndNothingOfTheDeckInTheAnFile) {
  // Each case from the shared table runs both jobs, and its outputs are then searched across every
  // entry.
  for (const DeckCase& c : DeckCases()) {
    SCOPED_TRACE(c.rule);
    const std::optional<std::string> original = DeckBytes(c.deck);
    ASSERT_TRUE(original);
    const std::optional<RoundTrip> outputs = BothJobs(*original, c.units);
    // BothJobs has already recorded why it stopped, and the checks below need both packages.
    if (!outputs)
      continue;
    const std::string an = Everything(outputs->an);
    const std::string fu = Everything(outputs->fu);
    // No unit's UTF-8 text may appear anywhere in the an_ package, entry names included.
    for (const std::u16string& unit : c.units) {
      EXPECT_EQ(an.find(Utf8(unit)), std::string::npos) << Utf8(unit);
    }
    for (const std::string& secret : c.secrets) {
      EXPECT_EQ(an.find(secret), std::string::npos) << secret;
      EXPECT_EQ(fu.find(secret), std::string::npos) << secret;
    }
    // A dropped name must occur zero times in both outputs.
    for (const std::string& name : c.dropped) {
      EXPECT_EQ(Count(an, name), 0u) << name;
      EXPECT_EQ(Count(fu, name), 0u) << name;
    }
    const std::string original_all = Everything(*original);
    for (const std::string& fragment : c.kept) {
      // This first checks that the case itself holds the fragment. That tells a mistake in the
      // table apart from a fragment the fu_ deck lost.
      EXPECT_NE(original_all.find(fragment), std::string::npos) << "the case lacks " << fragment;
      EXPECT_NE(fu.find(fragment), std::string::npos) << fragment;
    }
    // The same slides, hidden flags and pictures.
    EXPECT_EQ(HiddenFlags(outputs->an), HiddenFlags(*original));
    EXPECT_EQ(HiddenFlags(outputs->fu), HiddenFlags(*original));
    // Every entry under ppt/media/ in the original must be byte-equal in both outputs. The
    // optionals are compared, so an entry missing from an output also fails.
    for (const std::string& name : EntryNames(*original)) {
      if (!name.starts_with("ppt/media/"))
        continue;
      EXPECT_EQ(ZipEntryBytes(outputs->an, name), ZipEntryBytes(*original, name)) << name;
      EXPECT_EQ(ZipEntryBytes(outputs->fu, name), ZipEntryBytes(*original, name)) << name;
    }
  }
}

TEST(PptxDeckTest, AUnitKeepsItsParagraphPropertiesAndTheFirstRunsProperties) {
  // The paragraph has two runs with different properties, plus paragraph and end-of-paragraph
  // properties. Its unit is the two runs' texts joined.
  const std::string paragraph = "<a:p><a:pPr algn=\"ctr\"/>" + BoldRun("太字") +
                                "<a:r><a:rPr lang=\"en-US\" i=\"1\"/><a:t> and more</a:t></a:r>"
                                "<a:endParaRPr lang=\"ja-JP\" sz=\"2400\"/></a:p>";
  const auto original = DeckBytes({.slides = {{.shapes = Sp(2, paragraph)}}});
  ASSERT_TRUE(original);
  const auto outputs = BothJobs(*original, {u"太字 and more"});
  ASSERT_TRUE(outputs);
  const std::string slide = ZipEntryBytes(outputs->an, "ppt/slides/slide1.xml").value_or("");
  const std::string digits = Utf8(DigitsFor(0));
  // The an_ slide must keep pPr and endParaRPr unchanged and hold a single run carrying the
  // digits, with the properties expected from the first run.
  EXPECT_NE(slide.find("<a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"ja-JP\" b=\"1\"/><a:t>" +
                       digits + "</a:t></a:r><a:endParaRPr lang=\"ja-JP\" sz=\"2400\"/></a:p>"),
            std::string::npos)
      << slide;
  // The italic second run's properties must be gone from the whole slide, not only from this
  // paragraph.
  EXPECT_EQ(slide.find("i=\"1\""), std::string::npos);
}

TEST(PptxDeckTest, ADeckSavedAgainWithSplitDigitRunsAndAThumbnailStillReads) {
  const auto original = DeckBytes({.slides = {{.shapes = Sp(2, P("元の文"))}}});
  ASSERT_TRUE(original);
  const auto outputs = BothJobs(*original, {u"元の文"});
  ASSERT_TRUE(outputs);
  // The an_ deck as an office program saves it again: the digits in three runs, a new
  // thumbnail and properties.
  const std::string digits = Utf8(DigitsFor(0));
  std::string slide = ZipEntryBytes(outputs->an, "ppt/slides/slide1.xml").value_or("");
  const std::size_t at = slide.find(digits);
  ASSERT_NE(at, std::string::npos);
  // The digit string is cut at bytes 50 and 150 into pieces of 50, 100 and the rest, each run with
  // different properties. substr throws unless the string is at least 150 bytes long.
  slide.replace(at, digits.size(),
                digits.substr(0, 50) + "</a:t></a:r><a:r><a:rPr lang=\"en-US\" err=\"1\"/><a:t>" +
                    digits.substr(50, 100) + "</a:t></a:r><a:r><a:rPr lang=\"ja-JP\"/><a:t>" +
                    digits.substr(150));
  // The an_ package is rebuilt with the split slide and a thumbnail entry whose bytes also contain
  // the digits.
  const auto resaved = testing_support::ZipWithEntries(
      outputs->an, {{.name = "ppt/slides/slide1.xml", .bytes = slide},
                    {.name = "docProps/thumbnail.jpeg", .bytes = "JFIF " + digits}});
  ASSERT_TRUE(resaved);
  TempDir dir;
  const FileKindRow& row = DeckRow();
  Result<FileUnits> back = row.read_an_file(WriteFile(dir, "an_deck.pptx", *resaved), {});
  ASSERT_EQ(back.outcome, Outcome::kDone);
  // The three runs must read back as one unit holding the whole digit string. The digits inside
  // the thumbnail must add no unit.
  ASSERT_EQ(back.value.units.size(), 1u);
  EXPECT_EQ(back.value.units[0].text, DigitsFor(0));
  const auto fu = RowWrite(row, back.value, {u"元の文"}, Output::kDecrypted);
  ASSERT_TRUE(fu);
  EXPECT_EQ(ReadPptxFromBytes(*fu).texts, Texts{u"元の文"});
  // "JFIF" appears nowhere in the fu_ package, so the thumbnail's bytes were not carried into the
  // fu_ deck.
  EXPECT_EQ(Count(Everything(*fu), "JFIF"), 0u);
}

// ---------------------------------------------------------------------------
// Refusals: nothing to write.

TEST(PptxRefusalTest, EachRefusalHasItsOutcome) {
  // A deck that fails to build becomes an empty string, which the ASSERT_FALSE in the loop
  // catches.
  const auto with = [](Deck deck) { return DeckBytes(deck).value_or(""); };
  const Deck plain{.slides = {{.shapes = Sp(2, P("本文"))}}};
  std::string two_slides_one_part;
  {
    Deck deck = plain;
    // A second presentation link, rIdS9, targets the same slide part as the first slide. A second
    // sldId using it is inserted right after the first.
    deck.presentation_links.push_back(
        {.id = "rIdS9", .type = "slide", .target = "slides/slide1.xml"});
    std::string bytes = with(deck);
    // A second slide id on the first slide's part.
    auto presentation = ZipEntryBytes(bytes, "ppt/presentation.xml").value_or("");
    const std::string one = "<p:sldId id=\"256\" r:id=\"rIdS1\"/>";
    presentation.replace(presentation.find(one), one.size(),
                         one + "<p:sldId id=\"257\" r:id=\"rIdS9\"/>");
    two_slides_one_part = testing_support::ZipWithEntries(
                              bytes, {{.name = "ppt/presentation.xml", .bytes = presentation}})
                              .value_or("");
  }
  std::string layout_is_master;
  {
    std::string bytes = with(plain);
    // The master's relations are replaced so that its slideLayout relation targets the master's
    // own part.
    layout_is_master =
        testing_support::ZipWithEntries(
            bytes,
            {{.name = "ppt/slideMasters/_rels/slideMaster1.xml.rels",
              .bytes = Rels({{.id = "rId1", .type = "slideLayout", .target = "slideMaster1.xml"},
                             {.id = "rId2", .type = "theme", .target = "../theme/theme1.xml"}},
                            false)}})
            .value_or("");
  }
  // Both slides use the same relation id and the same SmartArtLinks arguments, so one diagram data
  // part serves two slides.
  Deck shared_smartart{
      .slides = {{.shapes = SmartArtFrame(3, "rIdD"), .links = SmartArtLinks("rIdD", "1")},
                 {.shapes = SmartArtFrame(3, "rIdD"), .links = SmartArtLinks("rIdD", "1")}}};
  shared_smartart.extras = SmartArtParts("x");
  shared_smartart.extras.push_back(
      {.name = "ppt/diagrams/data1.xml",
       .bytes = SmartArtData("図"),
       .content_type = "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml"});
  // The equation sits inside an mc:AlternateContent choice that requires a14, with a picture as
  // the fallback. The case expects kEquations, not a read error.
  const std::string equation =
      "<mc:AlternateContent "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" "
      "Requires=\"a14\">" +
      Sp(2,
         "<a:p><a14:m><m:oMathPara xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "math\"><m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath></m:oMathPara></a14:m></a:p>") +
      "</mc:Choice><mc:Fallback>" + Pic(2, "rIdI") + "</mc:Fallback></mc:AlternateContent>";
  Deck macro = plain;
  // The deck is otherwise plain: only the main part's content type differs.
  macro.main_type = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";
  Deck vba = plain;
  // The presentation gets a vbaProject relationship, plus the part it targets with its own content
  // type.
  vba.presentation_links.push_back(
      {.id = "rIdV",
       .type = "vbaProject",
       .target = "vbaProject.bin",
       .type_family = "http://schemas.microsoft.com/office/2006/relationships/"});
  vba.extras.push_back({.name = "ppt/vbaProject.bin",
                        .bytes = "VBA",
                        .content_type = "application/vnd.ms-office.vbaProject"});
  Deck not_a_presentation = plain;
  not_a_presentation.main_type =
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
  std::string dtd = with(plain);
  // The slide's first 55 bytes give way to an XML prolog whose DOCTYPE declares an internal
  // entity. The rest of the slide is kept.
  dtd = testing_support::ZipWithEntries(
            dtd, {{.name = "ppt/slides/slide1.xml",
                   .bytes = "<?xml version=\"1.0\"?><!DOCTYPE p:sld [<!ENTITY x \"y\">]>" +
                            ZipEntryBytes(dtd, "ppt/slides/slide1.xml").value_or("").substr(55)}})
            .value_or("");
  const std::string whole = with(plain);

  // Each case pairs the bytes with the outcome read_input must give, and the loop derives the
  // decrypting outcome from it. The OLE case is an eight-byte signature padded with zeros to 512
  // bytes in all. The damaged zip is the first half of a whole deck.
  const struct {
    const char* rule;
    std::string bytes;
    Outcome encrypting;
  } kCases[] = {
      {"an OLE file: a password-protected or old deck",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
       Outcome::kPasswordOrOldFormat},
      {"a damaged zip", whole.substr(0, whole.size() / 2), Outcome::kWordReadError},
      {"not a presentation", with(not_a_presentation), Outcome::kWordReadError},
      {"a DTD", dtd, Outcome::kWordReadError},
      {"two slides on one part", two_slides_one_part, Outcome::kWordReadError},
      {"a layout that is its own master", layout_is_master, Outcome::kWordReadError},
      {"one SmartArt data part on two slides", with(shared_smartart), Outcome::kWordReadError},
      {"equations", with({.slides = {{.shapes = Sp(3, P("式の説明")) + equation}}}),
       Outcome::kEquations},
      {"a macro-enabled main part", with(macro), Outcome::kWordReadError},
      {"a macro part", with(vba), Outcome::kWordReadError},
      {"no paragraph with text",
       with({.slides = {{.shapes = Sp(2, "<a:p><a:endParaRPr/></a:p>")}}}), Outcome::kNoText},
  };
  const FileKindRow& row = DeckRow();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    // An empty case means its deck failed to build, so the test stops rather than test empty
    // bytes.
    ASSERT_FALSE(c.bytes.empty());
    TempDir dir;
    const auto path = WriteFile(dir, "deck.pptx", c.bytes);
    // Outcomes are compared by name so that a failure prints readable names.
    EXPECT_EQ(OutcomeName(row.read_input(path, {.character_limit = 2000}).outcome),
              OutcomeName(c.encrypting));
    // The same bytes are read as an an_ file. A deck with no text still reads, the OLE case keeps
    // its own outcome, and every other refusal becomes kReadError.
    const Outcome decrypting = row.read_an_file(path, {}).outcome;
    if (c.encrypting == Outcome::kNoText)
      EXPECT_EQ(decrypting, Outcome::kDone);  // read, and the job finds no digits in it
    else if (c.encrypting == Outcome::kPasswordOrOldFormat)
      EXPECT_EQ(decrypting, Outcome::kPasswordOrOldFormat);
    else
      EXPECT_EQ(OutcomeName(decrypting), OutcomeName(Outcome::kReadError));
  }
}

TEST(PptxRefusalTest, TextsThatDoNotMatchTheDeckWriteNothing) {
  // Two paragraphs give two units, so exactly two texts match this shape.
  const auto original = DeckBytes({.slides = {{.shapes = Sp(2, P("一") + P("二"))}}});
  ASSERT_TRUE(original);
  TempDir dir;
  const FileKindRow& row = DeckRow();
  Result<FileUnits> read =
      row.read_input(WriteFile(dir, "deck.pptx", *original), {.character_limit = 2000});
  ASSERT_TRUE(read.ok());
  // The control-character literal is split after \x01, because a hex escape would otherwise take
  // the following b as another digit.
  const struct {
    const char* rule;
    Texts texts;
  } kCases[] = {
      {"one text short", {u"1"}},
      {"one text too many", {u"1", u"2", u"3"}},
      {"a lone surrogate", {u"1", std::u16string(1, char16_t{0xD800})}},
      {"a control character XML cannot hold",
       {u"1",
        u"a\x01"
        u"b"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    // Each wrong set of texts makes the writer fail, so RowWrite gives nullopt.
    EXPECT_FALSE(RowWrite(row, read.value, c.texts, Output::kDecrypted));
  }
  // The same shape still writes with two plain texts, so the refusals above come from the texts
  // alone.
  EXPECT_TRUE(RowWrite(row, read.value, {u"1", u"2"}, Output::kEncrypted));
}

}  // namespace
}  // namespace qevra::formats
